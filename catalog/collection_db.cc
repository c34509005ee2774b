#include "catalog/collection_db.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/known_table.h"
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
  if (read_from.empty() || read_from == written_to) return;
  // Only a database written to a later place than the one it was read from
  // hides behind the old one; one written to an earlier place is read first.
  for (const std::string& place : ToolFilePlaces(kDatabaseName)) {
    if (place == written_to) return;
    if (place == read_from) break;
  }
  std::fprintf(stderr,
               "%s was read from %s but is written to %s; runs that read %s "
               "first will not see this run's entries\n",
               kDatabaseName, read_from.c_str(), written_to.c_str(),
               read_from.c_str());
}

void LoadCollectionState() {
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
  std::string bytes;
  std::string read_from;
  if (!ReadToolFile(kDatabaseName, "rb", bytes, &read_from)) return false;
  if (!LoadDatabaseBytes(bytes)) return false;
  g_database_place.ReadFrom = read_from;
  return true;
}

bool LoadDatabaseBytes(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Only the low byte of the system word is compared; its upper bytes have
  // never been checked, and databases with other bytes there load.
  bool header_ok = bytes.size() >= 8 && std::memcmp(data, "NOLT", 4) == 0 &&
                   data[7] == kSystemIndex;
  if (!header_ok) return false;
  // A partial record at the end is ignored.
  for (size_t at = 8; at + 4 <= bytes.size(); at += 4) {
    int index = FindKnownByCrc(BigEndian32(data + at));
    if (index >= 0) g_have_counts.count[index] = 1;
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

  int next = 0;
  size_t at = 0;
  std::string line;
  while (ReadTextPiece(text, at, line, kHaveLinePiece)) {
    if (line.empty()) continue;
    auto first = static_cast<unsigned char>(line[0]);
    if (first < 0x21 || first > 0x7F) continue;
    if (line.size() < 3) continue;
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
