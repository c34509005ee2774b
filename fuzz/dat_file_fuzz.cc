// Feeds arbitrary bytes to the DAT loader as a DAT file's content: Logiqx
// XML, clrmamepro text, a MAME software list, or a ZIP archive holding one
// of them, told from the content as for a file named with --dat=. The
// loader must return either a table or one line of error, and a table must
// be in order: non-empty names, each its rom name less ".bin" or ".int"
// (a software list's item: its file name and ".bin", its segments in
// increasing address order, apart, and joining to the entry's CRC-32 and
// size), sorted after conversion to lower case, no name twice.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "catalog/dat_file.h"
#include "catalog/software_list.h"

namespace {

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "DAT loader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  KnownTable table;
  DatLoadReport report;
  std::string error;
  if (!LoadDatBytes(bytes, "input.dat", table, report, error)) {
    if (error.rfind("input.dat", 0) != 0) Fail("error names no file");
    if (error.find('\n') != std::string::npos) Fail("error of two lines");
    if (!table.entries.empty()) Fail("table changed on a failure");
    return 0;
  }
  if (!table.FromDat || table.entries.empty()) Fail("empty table");
  if (report.skipped_roms < 0 || report.dropped_duplicates < 0) {
    Fail("negative count");
  }
  std::unordered_set<std::string> names;
  std::string previous;
  for (const KnownImage& entry : table.entries) {
    if (entry.Name.empty()) Fail("empty name");
    const std::string rom = table.Details(entry).RomName;
    if (const SoftwareItem* item = table.Item(entry)) {
      if (rom != SoftwareFileName(entry.Name) + ".bin") Fail("item's rom name");
      if (item->Segments.empty()) Fail("item without segments");
      uint32_t end = 0;
      for (const SoftwareSegment& segment : item->Segments) {
        if (segment.Address < end) Fail("segments overlap or out of order");
        end = segment.Address + segment.Size / 2;
        if (end > 0x10000) Fail("segment past $FFFF");
      }
      if (JoinedCrc(*item) != entry.Crc || JoinedSize(*item) != entry.Size) {
        Fail("item does not join to its entry");
      }
    } else if (rom.size() != entry.Name.size() + 4 ||
               rom.compare(0, entry.Name.size(), entry.Name) != 0) {
      Fail("name is not the rom name less its extension");
    }
    if (!names.insert(entry.Name).second) Fail("name twice");
    const std::string lower = Lower(entry.Name);
    if (lower < previous) Fail("out of order");
    previous = lower;
  }
  return 0;
}
