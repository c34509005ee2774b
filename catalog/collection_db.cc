#include "catalog/collection_db.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "platform/file_services.h"
#include "platform/text_lines.h"
#include "run/run_options.h"
#include "run/tool_files.h"

namespace {

// Have-list lines are read in pieces of this many characters.
constexpr size_t kHaveLinePiece = 199;

uint32_t BigEndian32(const unsigned char* b) {
  return (static_cast<uint32_t>(b[0]) << 24) |
         (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

void PutBigEndian32(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

}  // namespace

DatabasePlace g_database_place;

void ReportDatabaseMoved(const std::string& written_to) {
  const std::string& read_from = g_database_place.ReadFrom;
  if (read_from.empty() || read_from == written_to ||
      IsSameFile(read_from, written_to)) {
    return;
  }
  // Only a database written to a later place than the one it was read from
  // hides behind the old one; one written to an earlier place is read first.
  for (const std::string& place : ToolFilePlaces(kDatabaseName)) {
    if (place == written_to) return;
    if (place == read_from) break;
  }
  std::fprintf(stderr,
               "%s was read from %s but is written to %s; later runs read "
               "both\n",
               kDatabaseName, read_from.c_str(), written_to.c_str());
}

KeptRecords g_kept_records;

void LoadCollectionState() {
  // Only a database read in this run has records to keep.
  g_kept_records.crc.clear();
  if (g_run_options.FreshRecord) {
    if (!g_run_options.Quiet) {
      std::printf("--fresh given, ignoring %s, %s and %s\n", kDatabaseName,
                  kHaveListName, kJournalName);
    }
    return;
  }
  if (LoadCollectionDatabase()) {
    if (!g_run_options.Quiet && g_run_options.MessExport == 0) {
      std::printf("Found %s.db, Ignoring %s\n", "NoltINTV", kHaveListName);
    }
    return;
  }
  LoadHaveList();
}

bool LoadCollectionDatabase() {
  if (g_run_options.NoDatabase) {
    // The MESS export's list on standard output stays free of start-up
    // notices.
    if (!g_run_options.Quiet && g_run_options.MessExport == 0) {
      std::printf("NODB specified, ignoring %s\n", kDatabaseName);
    }
    return false;
  }
  // Every place is read, and what they record is put together: a database
  // that could not be replaced (a full or read-only program folder) stays
  // beside the newer one a later place took, and neither may hide the
  // other. The last-resort folder is shared by every collection of the
  // user, so its database joins only when no place of this collection's
  // holds one (as it always has): another collection's record stays out.
  bool loaded = false;
  ForEachToolFile(kDatabaseName, "rb",
                  [&loaded](const std::string& place, std::string& bytes) {
                    if (!LoadDatabaseBytes(bytes)) return false;
                    if (!loaded) g_database_place.ReadFrom = place;
                    loaded = true;
                    return true;
                  });
  return loaded;
}

bool LoadDatabaseBytes(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Only the low byte of the system word is compared; its upper bytes have
  // never been checked, and databases with other bytes there load.
  bool header_ok = bytes.size() >= 8 && std::memcmp(data, "NOLT", 4) == 0 &&
                   data[7] == kSystemIndex;
  if (!header_ok) return false;
  // A journal read after the database adds to its kept records: both
  // belong in the database the run writes.
  std::unordered_set<uint32_t> kept(g_kept_records.crc.begin(),
                                    g_kept_records.crc.end());
  // A partial record at the end is ignored.
  for (size_t at = 8; at + 4 <= bytes.size(); at += 4) {
    const uint32_t crc = BigEndian32(data + at);
    int index = FindKnownByCrc(crc);
    if (index >= 0) {
      g_have_counts.count[index] = 1;
    } else if (kept.insert(crc).second) {
      g_kept_records.crc.push_back(crc);
    }
  }
  return true;
}

void LoadHaveList() {
  std::string text;
  if (ReadToolFile(kHaveListName, "r", text)) LoadHaveListText(text);
}

void LoadHaveListText(std::string_view text) {
  // The entries chained by the first letter of their display names, in
  // table order, so that a line is compared only with the entries that
  // begin as it does: the same entries, in the same order, as a pass from
  // `next` to the end of the table would compare it with.
  const int kEnd = KnownImageCount();
  std::array<int32_t, 256> first_with;
  first_with.fill(kEnd);
  std::vector<int32_t> next_with(static_cast<size_t>(kEnd), kEnd);
  for (int i = kEnd - 1; i >= 0; --i) {
    auto letter = static_cast<unsigned char>(DisplayName(i)[0]);
    next_with[i] = first_with[letter];
    first_with[letter] = i;
  }

  // A line is read whole when it can hold the longest name and its line
  // feed, so that every name of a DAT reads back; the compiled-in names are
  // far shorter than the piece, and a built-in run reads as it always has.
  size_t piece = kHaveLinePiece;
  for (int i = 0; i < kEnd; ++i) {
    const size_t needed = std::strlen(DisplayName(i)) + 1;
    if (needed > piece) piece = needed;
  }

  int next = 0;
  size_t at = 0;
  std::string line;
  while (ReadTextPiece(text, at, line, piece)) {
    if (line.empty()) continue;
    auto first = static_cast<unsigned char>(line[0]);
    // A blank first (the summary line) or a control character is no name.
    // Lines that begin with a byte above 0x7F or are shorter than three
    // characters used to be passed over too; no compiled-in name is either,
    // but a DAT's may be, and must read back.
    if (first < 0x21) continue;
    if (line.back() == '\n') line.pop_back();
    int i = first_with[first];
    while (i < next) i = next_with[i];
    for (; i != kEnd; i = next_with[i]) {
      if (std::strcmp(line.c_str(), DisplayName(i)) == 0) {
        g_have_counts.count[i] = 1;
        next = i;
        break;
      }
    }
  }
}

void WriteDatabaseHeader(std::string& db) {
  db.append("NOLT");
  PutBigEndian32(db, kSystemIndex);
}

void WriteDatabaseRecord(std::string& db, uint32_t crc) {
  PutBigEndian32(db, crc);
}

void WriteKeptRecords(std::string& db) {
  for (uint32_t crc : g_kept_records.crc) PutBigEndian32(db, crc);
}
