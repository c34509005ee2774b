// Feeds arbitrary bytes to the DAT loader as a DAT file's content: Logiqx
// XML, clrmamepro text, a MAME software list, or a ZIP archive holding one
// of them, told from the content as for a file named with --dat=. The
// loader must return either a table or one line of error, and a table must
// be in order: non-empty names, each its rom name less ".bin" or ".int"
// (a software list's item: its file name and ".bin", its segments in
// increasing address order, apart, and joining to the entry's CRC-32 and
// size), sorted after conversion to lower case, no name twice.
//
// A software list's item also gets the writers' checks: its jzIntv map
// (JzintvCfgText) is well formed, maps the file's words in order, each
// inside $FFFF, adding up to the joined size, with the cartridge RAM's
// [memattr] line inside $FFFF; NeedsJzintvCfg says true exactly when that
// map differs from jzIntv's default one or there is RAM. And the file name
// SoftwareFileName makes of any text (the input's own bytes among them) is
// safe: no separator, no character Windows refuses, no C0 control.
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

// A name that may reach no other folder and that every system can hold.
bool IsSafeFileName(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return name.find_first_of("/\\<>:\"|?*") == std::string_view::npos;
}

// Where jzIntv's default map puts file word `word`: $0000-$1FFF at $5000,
// $2000-$2FFF at $D000, $3000-$3FFF at $F000; -1 beyond.
int64_t DefaultMapAddress(uint32_t word) {
  if (word < 0x2000) return 0x5000 + word;
  if (word < 0x3000) return 0xD000 + (word - 0x2000);
  if (word < 0x4000) return 0xF000 + (word - 0x3000);
  return -1;
}

// Reads "$XXXX" at `at` in `text`, moving past it.
bool ReadHexWord(std::string_view text, size_t& at, uint32_t& value) {
  if (at + 5 > text.size() || text[at] != '$') return false;
  value = 0;
  for (size_t i = at + 1; i < at + 5; ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  at += 5;
  return true;
}

// Reads "$S - $E = $A" or "$S - $E = RAM 8" (`ram`) and the line end.
bool ReadMapLine(std::string_view text, size_t& at, uint32_t& start,
                 uint32_t& end, uint32_t& address, bool ram) {
  if (!ReadHexWord(text, at, start) || text.substr(at, 3) != " - ") {
    return false;
  }
  at += 3;
  if (!ReadHexWord(text, at, end) || text.substr(at, 3) != " = ") return false;
  at += 3;
  if (ram) {
    if (text.substr(at, 6) != "RAM 8\n") return false;
    at += 6;
    return true;
  }
  if (!ReadHexWord(text, at, address) || text.substr(at, 1) != "\n") {
    return false;
  }
  at += 1;
  return true;
}

void CheckJzintvMap(const SoftwareItem& item, uint32_t joined_size) {
  const std::string text = JzintvCfgText(item);
  constexpr std::string_view kMapping = "[mapping]\n";
  if (text.compare(0, kMapping.size(), kMapping) != 0) Fail("map heading");
  size_t at = kMapping.size();
  uint32_t words = 0;
  bool default_map = item.RamSize == 0;
  while (at < text.size() && text[at] == '$') {
    uint32_t start = 0, end = 0, address = 0;
    if (!ReadMapLine(text, at, start, end, address, false)) Fail("map line");
    if (start != words || end < start) Fail("map out of file order");
    if (address + (end - start) > 0xFFFF) Fail("map past $FFFF");
    for (uint32_t w = start; w <= end && default_map; ++w) {
      default_map = DefaultMapAddress(w) == address + (w - start);
    }
    words = end + 1;
  }
  if (uint64_t{words} * 2 != joined_size) Fail("map not the joined size");
  if (item.RamSize != 0) {
    constexpr std::string_view kMemattr = "\n[memattr]\n";
    if (text.compare(at, kMemattr.size(), kMemattr) != 0) Fail("RAM heading");
    at += kMemattr.size();
    uint32_t start = 0, end = 0, unused = 0;
    if (!ReadMapLine(text, at, start, end, unused, true) || start != 0xD000 ||
        end < start || end - start + 1 != item.RamSize) {
      Fail("RAM line");
    }
  }
  if (at != text.size()) Fail("map text after its lines");
  if (NeedsJzintvCfg(item) == default_map) Fail("NeedsJzintvCfg is wrong");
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
  if (!IsSafeFileName(SoftwareFileName(bytes.substr(0, 4096)))) {
    Fail("unsafe software file name");
  }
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
      CheckJzintvMap(*item, entry.Size);
      if (!IsSafeFileName(rom)) Fail("unsafe rom name");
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
