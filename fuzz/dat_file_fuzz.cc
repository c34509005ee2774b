// Feeds arbitrary bytes to the DAT loader as a DAT file's content: Logiqx
// XML, clrmamepro text, or a ZIP archive holding one of them, told from the
// content as for a file named with --dat=. The loader must return either a
// table or one line of error, and a table must be in order: non-empty
// names, each its rom name less ".bin" or ".int", sorted after conversion
// to lower case, no name twice.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "catalog/dat_file.h"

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
    if (rom.size() != entry.Name.size() + 4 ||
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
