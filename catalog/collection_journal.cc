#include "catalog/collection_journal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/collection_db.h"
#include "catalog/known_table.h"
#include "platform/file_services.h"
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

// Byte 6 of the header (an upper byte of the system word, which no loader
// compares) is set in a journal that a run left because its lists could not
// be written, so that the next run does not take it for a killed run's.
constexpr size_t kLeftMarkAt = 6;
constexpr char kLeftMark = '\x01';

// True when `start` begins with the header this run writes, marked or not.
bool HasJournalHeader(std::string_view start, bool* left = nullptr) {
  std::string header;
  WriteDatabaseHeader(header);
  if (start.size() < header.size()) return false;
  std::string found(start.substr(0, header.size()));
  const bool marked = found[kLeftMarkAt] == kLeftMark;
  if (marked) found[kLeftMarkAt] = header[kLeftMarkAt];
  if (found != header) return false;
  if (left != nullptr) *left = marked;
  return true;
}

// Says once per place that what stands there is no journal and stays.
void ReportNoJournal(CollectionJournal& journal, const std::string& place) {
  for (const std::string& refused : journal.refused) {
    if (refused == place) return;
  }
  journal.refused.push_back(place);
  std::fprintf(stderr,
               "%s is not a journal of NoltINTV (a link, a folder, a device "
               "or another file): it is left as it is\n",
               place.c_str());
}

// Opens the journal at the first place that takes it: a regular file that
// this run makes, or one that holds a journal already (another run's, or a
// killed one's), never through a link. A record cut short at the end of one
// found is cut off, so that the next record starts where a reader expects
// one, and the mark of a journal left by a run whose lists failed goes, as
// the records that follow are this run's. Anything else in the place stays
// as it is, and the next place is tried.
bool OpenJournal(CollectionJournal& journal) {
  for (const std::string& place : JournalPlaces()) {
    bool created = false;
    GuardToolFilePlace(place, false);
    const int opened = OpenPlainAppendFile(place, journal.file, created);
    if (opened == kPlainNotPlain) ReportNoJournal(journal, place);
    if (opened != kPlainOpened) continue;
    if (!created && journal.file.length > 0) {
      std::string start;
      bool left = false;
      if (ReadPlainFile(place, start, kHeaderBytes) != kPlainOpened ||
          !HasJournalHeader(start, &left)) {
        CloseAppendFile(journal.file);
        ReportNoJournal(journal, place);
        continue;
      }
      if (left) {
        std::string header;
        WriteDatabaseHeader(header);
        WritePlainFileAt(place, 0, header);
      }
    }
    uint64_t whole = WholeJournalLength(journal.file.length);
    if (whole != journal.file.length) {
      if (!CutAppendFile(journal.file, whole)) {
        CloseAppendFile(journal.file);
        continue;
      }
      journal.file.length = whole;
    }
    journal.path = place;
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
  int recorded = 0;
  bool left = false;
  for (const std::string& place : JournalPlaces()) {
    bool seen = false;
    // One journal under two names (the program folder is the start
    // folder) is read once.
    for (const std::string& found : journal.found) {
      seen |= found == place || IsSameFile(found, place);
    }
    if (seen) continue;
    std::string bytes;
    GuardToolFilePlace(place, true);
    const int read = ReadPlainFile(place, bytes, kMaxToolFileBytes);
    if (read == kPlainNotPlain) ReportNoJournal(journal, place);
    if (read != kPlainOpened) continue;
    // An empty file is a journal whose first record never came.
    bool marked = false;
    if (!bytes.empty() && !HasJournalHeader(bytes, &marked)) {
      ReportNoJournal(journal, place);
      continue;
    }
    // A fresh record reads none and keeps none: the journal goes now, so
    // that the one this run keeps starts empty and a run that cannot write
    // its lists leaves only what it found. One that cannot be removed goes
    // with the rest at the end.
    if (g_run_options.FreshRecord) {
      if (g_run_options.DryRun || !RemoveFile(place)) {
        journal.found.push_back(place);
      }
      continue;
    }
    journal.found.push_back(place);
    int added = LoadJournalBytes(bytes);
    if (added <= 0) continue;
    recorded += added;
    left |= marked;
  }
  if (recorded > 0 && !g_run_options.Quiet) {
    std::printf(
        "Found %s: %d images of %s recorded\n", kJournalName, recorded,
        left ? "a run whose lists could not be written" : "an interrupted run");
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

void KeepCollectionJournal(CollectionJournal& journal) {
  if (g_run_options.DryRun) return;
  if (journal.open) {
    CloseAppendFile(journal.file);
    journal.open = false;
  }
  std::vector<std::string> kept = journal.found;
  if (!journal.path.empty()) kept.push_back(journal.path);
  const std::string mark(1, kLeftMark);
  for (const std::string& place : kept) {
    std::string start;
    if (ReadPlainFile(place, start, kHeaderBytes) == kPlainOpened &&
        HasJournalHeader(start)) {
      WritePlainFileAt(place, kLeftMarkAt, mark);
    }
  }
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
