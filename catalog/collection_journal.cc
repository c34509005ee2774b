#include "catalog/collection_journal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/collection_db.h"
#include "catalog/known_table.h"
#include "platform/text_lines.h"
#include "run/run_options.h"
#include "run/tool_files.h"

CollectionJournal g_collection_journal;

namespace {

constexpr uint64_t kHeaderBytes = 8;
constexpr uint64_t kRecordBytes = 4;
// What list gathers before a write: one write per image would cost a list
// of thousands of archives, which reads only their directories, a quarter
// of its time.
constexpr size_t kListPiece = 4096;

// The journal's places: beside each place of the database, but where a
// folder stands in the database's place (an installed copy keeps one in
// its shared program folder, so that no collection's state goes there).
std::vector<std::string> JournalPlaces() {
  std::vector<std::string> places;
  for (const std::string& db : ToolFilePlaces(kDatabaseName)) {
    if (db.empty() || PathIsFolder(db)) continue;
    places.push_back(db + "-journal");
  }
  return places;
}

int MarkedCount() {
  int marked = 0;
  for (auto count : g_have_counts.count) {
    if (count != 0) ++marked;
  }
  return marked;
}

// True when the file `path` begins with the header this run would write.
bool HasJournalHeader(const std::string& path) {
  std::string header;
  WriteDatabaseHeader(header);
  std::string start(header.size(), '\0');
  std::FILE* stream = OpenStream(path, "rb");
  if (stream == nullptr) return false;
  size_t got = std::fread(start.data(), 1, start.size(), stream);
  std::fclose(stream);
  return got == start.size() && start == header;
}

// Opens the journal at the first place that takes it. One already there
// (another run's, or a killed one's) loses a record cut short at its end,
// and one with a wrong header everything, so that the next record starts
// where a reader expects one.
bool OpenJournal(CollectionJournal& journal) {
  for (const std::string& place : JournalPlaces()) {
    if (!OpenAppendFile(place, false, journal.file)) continue;
    journal.path = place;
    uint64_t whole = WholeJournalLength(journal.file.length);
    if (whole > 0 && !HasJournalHeader(place)) whole = 0;
    if (whole != journal.file.length) {
      if (!CutAppendFile(journal.file, whole)) {
        CloseAppendFile(journal.file);
        continue;
      }
      journal.file.length = whole;
    }
    return true;
  }
  return false;
}

}  // namespace

int LoadJournalBytes(std::string_view bytes) {
  const int before = MarkedCount();
  if (!LoadDatabaseBytes(bytes)) return -1;
  return MarkedCount() - before;
}

uint64_t WholeJournalLength(uint64_t length) {
  if (length < kHeaderBytes) return 0;
  return length - (length - kHeaderBytes) % kRecordBytes;
}

void LoadCollectionJournal(CollectionJournal& journal) {
  bool any = false;
  int recorded = 0;
  for (const std::string& place : JournalPlaces()) {
    bool seen = false;
    for (const std::string& found : journal.found) seen |= found == place;
    if (seen) continue;
    // A fresh record reads none, but the database this run writes takes
    // their place, so they go with the rest at the end.
    if (g_run_options.FreshRecord) {
      if (EntryExists(place)) journal.found.push_back(place);
      continue;
    }
    std::FILE* stream = OpenStream(place, "rb");
    if (stream == nullptr) continue;
    std::string bytes;
    ReadBoundedStream(stream, bytes, kMaxToolFileBytes);
    std::fclose(stream);
    int added = LoadJournalBytes(bytes);
    journal.found.push_back(place);
    if (added < 0) continue;
    any = true;
    recorded += added;
  }
  if (any && !g_run_options.Quiet) {
    std::printf("Found %s: %d images of an interrupted run recorded\n",
                kJournalName, recorded);
  }
}

void JournalIdentified(CollectionJournal& journal, int index) {
  if (g_run_options.DryRun || journal.failed) return;
  WriteDatabaseRecord(journal.pending, g_known_crc_values.value[index]);
  if (!g_run_options.ListMode || journal.pending.size() >= kListPiece) {
    FlushCollectionJournal(journal);
  }
}

void FlushCollectionJournal(CollectionJournal& journal) {
  if (journal.pending.empty() || journal.failed) return;
  if (!journal.open) {
    journal.open = OpenJournal(journal);
    if (!journal.open) {
      journal.failed = true;
      return;
    }
  }
  std::string record;
  if (journal.file.length == 0) WriteDatabaseHeader(record);
  record += journal.pending;
  journal.pending.clear();
  if (!AppendToFile(journal.file, record)) {
    // The records before stay for the next run; a part of this one would
    // only be in the way, and a journal this run began holds nothing then.
    ReportWriteFailure(journal.path, journal.file.error);
    journal.failed = true;
    CutAppendFile(journal.file, journal.file.length);
    if (journal.file.length == 0) {
      CloseAppendFile(journal.file);
      journal.open = false;
      RemoveFile(journal.path);
    }
    return;
  }
  journal.file.length += record.size();
}

void RemoveCollectionJournal(CollectionJournal& journal) {
  if (g_run_options.DryRun) return;
  if (journal.open) {
    CloseAppendFile(journal.file);
    journal.open = false;
    RemoveFile(journal.path);
  }
  for (const std::string& found : journal.found) RemoveFile(found);
  journal.found.clear();
}
