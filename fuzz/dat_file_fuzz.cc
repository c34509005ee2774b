// Feeds arbitrary bytes to the DAT loader as a DAT file's content: Logiqx
// XML, clrmamepro text, a MAME software list, or a ZIP archive holding one
// of them, told from the content as for a file named with --dat=. The
// loader must return either a table or one line of error, and a table must
// be in order: non-empty names, each its rom name less ".bin" or ".int"
// (a software list's item: its file name and ".bin", its segments in
// increasing address order, apart, and joining to the entry's CRC-32 and
// size), sorted after conversion to lower case, no name twice.
//
// Every kFileRunEvery-th input (the first one of a run among them, so that
// a single input given to reproduce a crash takes this path too) is also
// written to a file and loaded from there as --dat= loads it (LoadDatFile
// and its streaming source): the outcome must be the one from memory, the
// same table or the same line of error.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "catalog/dat_file.h"
#include "catalog/dat_values.h"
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

constexpr char kDatName[] = "input.dat";
constexpr unsigned kFileRunEvery = 32;

bool SameTables(const KnownTable& a, const KnownTable& b) {
  if (a.entries.size() != b.entries.size() || a.FromDat != b.FromDat ||
      a.DatName != b.DatName || a.DatVersion != b.DatVersion) {
    return false;
  }
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const KnownImage& x = a.entries[i];
    const KnownImage& y = b.entries[i];
    if (x.Crc != y.Crc || x.Size != y.Size || x.Name != y.Name) return false;
    const KnownImageDetails dx = a.Details(x);
    const KnownImageDetails dy = b.Details(y);
    if (dx.RomName != dy.RomName || dx.Md5 != dy.Md5 || dx.Sha1 != dy.Sha1 ||
        dx.Sha256 != dy.Sha256 || dx.Year != dy.Year ||
        dx.Manufacturer != dy.Manufacturer) {
      return false;
    }
  }
  return true;
}

// Loads the input again from a file, as --dat= does.
void CheckFileRound(std::string_view bytes, bool loaded,
                    const KnownTable& table, const std::string& error) {
  static unsigned count = 0;
  if (count++ % kFileRunEvery != 0) return;
  std::FILE* file = std::fopen(kDatName, "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() &&
      std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  if (std::fclose(file) != 0) std::abort();
  KnownTable from_file;
  DatLoadReport report;
  std::string file_error;
  const bool file_loaded = LoadDatFile(kDatName, from_file, report, file_error);
  if (file_loaded != loaded) Fail("file and memory differ in the outcome");
  if (file_error != error) Fail("file and memory differ in the error");
  if (loaded && !SameTables(table, from_file)) {
    Fail("file and memory differ in the table");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  KnownTable table;
  DatLoadReport report;
  std::string error;
  const bool loaded = LoadDatBytes(bytes, kDatName, table, report, error);
  CheckFileRound(bytes, loaded, table, error);
  if (!loaded) {
    if (error.rfind(kDatName, 0) != 0) Fail("error names no file");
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
    // Made safe as it entered the table: what every output prints is the
    // name the rename writes.
    if (entry.Name.find_first_of("/\\<>:\"|?*") != std::string::npos ||
        HoldsControl(entry.Name)) {
      Fail("unsafe name");
    }
    const std::string rom = table.Details(entry).RomName;
    if (const SoftwareItem* item = table.Item(entry)) {
      if (rom != entry.Name + ".bin") Fail("item's rom name");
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
