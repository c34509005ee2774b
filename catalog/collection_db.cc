#include "catalog/collection_db.h"

#include <cstring>
#include <string>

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

void PutBigEndian32(std::FILE* out, uint32_t value) {
  unsigned char b[4] = {static_cast<unsigned char>(value >> 24),
                        static_cast<unsigned char>(value >> 16),
                        static_cast<unsigned char>(value >> 8),
                        static_cast<unsigned char>(value)};
  std::fwrite(b, 1, sizeof b, out);
}

}  // namespace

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
  std::FILE* db = OpenToolFile(kDatabaseName, "rb");
  if (db == nullptr) return false;
  unsigned char word[4];
  // Only the low byte of the system word is compared; its upper bytes have
  // never been checked, and databases with other bytes there load.
  bool header_ok = std::fread(word, 1, 4, db) == 4 &&
                   std::memcmp(word, "NOLT", 4) == 0 &&
                   std::fread(word, 1, 4, db) == 4 && word[3] == kSystemIndex;
  if (!header_ok) {
    std::fclose(db);
    return false;
  }
  while (std::fread(word, 1, 4, db) == 4) {
    int index = FindKnownByCrc(BigEndian32(word));
    if (index >= 0) g_have_counts.count[index] = 1;
  }
  std::fclose(db);
  return true;
}

void LoadHaveList() {
  std::FILE* list = OpenToolFile(kHaveListName, "r");
  if (list == nullptr) return;
  int next = 0;
  std::string line;
  while (ReadTextPiece(list, line, kHaveLinePiece)) {
    if (line.empty()) continue;
    auto first = static_cast<unsigned char>(line[0]);
    if (first < 0x21 || first > 0x7F) continue;
    if (line.size() < 3) continue;
    if (line.back() == '\n') line.pop_back();
    for (int i = next; i < kKnownImageCount; ++i) {
      if (line == DisplayName(i)) {
        g_have_counts.count[i] = 1;
        next = i;
        break;
      }
    }
  }
  std::fclose(list);
}

void WriteDatabaseHeader(std::FILE* db) {
  std::fwrite("NOLT", 1, 4, db);
  PutBigEndian32(db, kSystemIndex);
}

void WriteDatabaseRecord(std::FILE* db, uint32_t crc) {
  PutBigEndian32(db, crc);
}
