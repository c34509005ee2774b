#include "reports/system_roms.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "ident/crc32.h"
#include "platform/file_services.h"
#include "reports/emulator_files.h"
#include "run/run_options.h"

SystemRomsFound g_system_roms;

// The rows stand in the order of SystemRomId, because its values index this table and
// SystemRomsFound::bytes alike. A row larger than kMaxSystemRomSize would never be noted, as
// NoteSystemRom turns such sizes away before it looks here.
const SystemRom kSystemRoms[kSystemRomCount] = {
    {"Executive ROM", 8192, 0xcbce86f7},
    {"Executive ROM, Intellivision II", 8704, 0xdd7e1237},
    {"Executive ROM, Sears", 8192, 0xea552a22},
    {"Graphics ROM", 2048, 0x683a4158},
    {"ECS ROM, first piece", 8192, 0x5f9d05e5},
    {"ECS ROM, second piece", 8192, 0x46bb1f48},
    {"ECS ROM, third piece", 8192, 0xc2ebcd90},
    {"ECS ROM", 24576, 0xea790a06},
    {"Intellivoice speech ROM", 2048, 0x0de7579d},
};

namespace {

// One file of the layout: its path below the folder ('/' between levels)
// and the ROM it holds. jzIntv and FreeIntv read exec.bin as the 8 KiB of
// the standard Executive ROM alone: the Intellivision II's is laid out
// otherwise, and the Sears one is another program.
struct BiosFile {
  const char* path;
  SystemRomId rom;
};

// The Executive ROMs that serve only their own MAME sets. Earlier versions
// copied them as exec.bin when the standard one was missing: such a copy is
// replaced once the standard ROM is found.
constexpr SystemRomId kOtherExecRoms[] = {kExecRomIntv2, kExecRomSears};

// These values index both kBiosFiles and the `serves` array of WriteBiosFolder, so a new file
// needs its enumerator and its row at the same place.
enum BiosFileId {
  kJzExec,
  kJzGrom,
  kJzEcs,
  kMameExec,
  kMameExecIntv2,
  kMameExecSears,
  kMameGrom,
  kMameEcs20,
  kMameEcs70,
  kMameEcsE0,
  kMameVoice,
  kMameEcsVoice,
  kBiosFileCount
};

const BiosFile kBiosFiles[kBiosFileCount] = {
    {"exec.bin", kExecRom},
    {"grom.bin", kGraphicsRom},
    {"ecs.bin", kEcsRom},
    {"intv/exec.bin", kExecRom},
    {"intv2/ro-3-9506-010.ic6", kExecRomIntv2},
    {"intvsrs/searsexc.bin", kExecRomSears},
    {"stic/ro-3-9503-003.u21", kGraphicsRom},
    {"intv_ecs/ecs_rom.20", kEcsRom20},
    {"intv_ecs/ecs_rom.70", kEcsRom70},
    {"intv_ecs/ecs_rom.e0", kEcsRomE0},
    {"intv_voice/sp0256-012.bin", kVoiceRom},
    {"intvecs/sp0256-012.bin", kVoiceRom},
};

// What an emulator needs of the layout: a MAME set its own files and its
// devices' (the parent set's Executive ROM, the STIC's Graphics ROM).
struct Emulator {
  const char* name;
  std::vector<BiosFileId> needs;
};

// jzIntv has to stay the first row, since WriteBiosFolder recognises it by its address to add the
// note on ECS games. Its ecs.bin is not among the needs, so a folder without that file still
// serves it.
const Emulator kEmulators[] = {
    {"jzIntv", {kJzExec, kJzGrom}},
    {"FreeIntv", {kJzExec, kJzGrom}},
    {"MAME intv", {kMameExec, kMameGrom}},
    {"MAME intvecs",
     {kMameExec, kMameEcsVoice, kMameGrom, kMameEcs20, kMameEcs70, kMameEcsE0}},
    {"MAME intvoice", {kMameExec, kMameGrom, kMameVoice}},
    {"MAME intv2", {kMameExecIntv2, kMameGrom}},
    {"MAME intvsrs", {kMameExecSears, kMameGrom}},
};

// The order is that of the bytes in the joined ROM: CompleteEcsRom appends the pieces in this
// order and cuts piece i at i * 8192.
constexpr SystemRomId kEcsPieces[] = {kEcsRom20, kEcsRom70, kEcsRomE0};

// Whether the file at `path` is the system ROM `rom`, by its size and
// CRC-32.
bool HoldsSystemRom(const std::string& path, int rom) {
  // The sign is tested first because `rom` is an index and other_rom may be -1.
  return rom >= 0 &&
         FileHoldsImage(path, kSystemRoms[rom].size, kSystemRoms[rom].crc);
}

}  // namespace

int FindSystemRom(uint32_t crc, uint32_t size) {
  for (int i = 0; i < kSystemRomCount; ++i) {
    if (kSystemRoms[i].crc == crc && kSystemRoms[i].size == size) return i;
  }
  return -1;
}

bool WantsSystemRom(uint32_t crc, uint32_t size, const SystemRomsFound& found) {
  const int rom = FindSystemRom(crc, size);
  // An unknown image gives -1, which must be ruled out before it is used as an index.
  return rom >= 0 && found.bytes[rom].empty();
}

void NoteSystemRom(const uint8_t* bytes, size_t size, SystemRomsFound& found) {
  // Larger data cannot match a row, so it is dropped before the CRC-32 is computed; the limit also
  // keeps the cast to 32 bits from losing anything.
  if (size > kMaxSystemRomSize) return;
  const auto length = static_cast<uint32_t>(size);
  const int rom = FindSystemRom(Crc32(bytes, size), length);
  // The first copy stays, and later ones with the same CRC-32 and size change nothing.
  if (rom < 0 || !found.bytes[rom].empty()) return;
  found.bytes[rom].assign(reinterpret_cast<const char*>(bytes), size);
}

// Compares `name` with the part of each layout path after its last '/', so "intv_ecs/ecs_rom.20"
// matches "ecs_rom.20" but not "intv_ecs". The match is exact, case included, and names without a
// folder, such as "exec.bin", count too.
bool IsSystemRomFileName(const char* name) {
  for (const BiosFile& file : kBiosFiles) {
    const char* slash = std::strrchr(file.path, '/');
    const char* base = slash != nullptr ? slash + 1 : file.path;
    if (std::strcmp(base, name) == 0) return true;
  }
  return false;
}

// Works in one direction per call: with no whole ROM it joins the pieces, otherwise it cuts out
// those that are missing. A second call finds nothing left to fill.
void CompleteEcsRom(SystemRomsFound& found) {
  std::string& whole = found.bytes[kEcsRom];
  const size_t piece = kSystemRoms[kEcsRom20].size;
  if (whole.empty()) {
    for (SystemRomId id : kEcsPieces) {
      // A single missing piece leaves the whole empty, so a partial ROM is never stored.
      if (found.bytes[id].empty()) return;
    }
    for (SystemRomId id : kEcsPieces) whole += found.bytes[id];
    return;
  }
  for (size_t i = 0; i < 3; ++i) {
    std::string& part = found.bytes[kEcsPieces[i]];
    // Pieces already found keep their own bytes. For i = 1 the cut takes bytes 8192 to 16383.
    if (part.empty()) part = whole.substr(i * piece, piece);
  }
}

namespace {

// The other Executive ROM that the file at `path` holds, or -1.
int OtherExecRomIn(const std::string& path) {
  for (SystemRomId rom : kOtherExecRoms) {
    if (HoldsSystemRom(path, rom)) return rom;
  }
  return -1;
}

// Why jzIntv and FreeIntv go without exec.bin although an Executive ROM was
// found: " (ROM found serves only its MAME set)", or empty.
std::string WhyNoExec(const SystemRomsFound& found) {
  if (!found.bytes[kExecRom].empty()) return "";
  std::string roms;
  int count = 0;
  for (SystemRomId rom : kOtherExecRoms) {
    if (found.bytes[rom].empty()) continue;
    if (count++ > 0) roms += " and ";
    roms += kSystemRoms[rom].what;
  }
  if (count == 0) return "";
  return " (" + roms +
         (count == 1 ? " found serves only its MAME set)"
                     : " found serve only their MAME sets)");
}

}  // namespace

void WriteBiosFolder(const std::string& dir, SystemRomsFound& found) {
  const RunOptions& o = g_run_options;
  CompleteEcsRom(found);
  bool serves[kBiosFileCount] = {};
  for (int i = 0; i < kBiosFileCount; ++i) {
    const BiosFile& file = kBiosFiles[i];
    const std::string path = PathInFolder(dir, file.path);
    const SystemRomId rom = file.rom;
    if (found.bytes[rom].empty()) {
      if (!o.DryRun) RemoveStaleTemporaries(path);
      // A file of the user's may serve all the same.
      serves[i] = HoldsSystemRom(path, rom);
      continue;
    }
    const std::span<const uint8_t> bytes = AsBytes(found.bytes[rom]);
    // Our own earlier copy of another Executive ROM as exec.bin.
    const int fallback = i == kJzExec ? OtherExecRomIn(path) : -1;
    if (fallback >= 0) {
      const bool replaced =
          o.DryRun || WriteEmulatorFile(path, bytes) == PlacedFile::kWritten;
      if (replaced && (o.DryRun || !o.Quiet)) {
        std::printf(
            "%s %s in %s by the %s\n", o.DryRun ? "Would replace" : "Replaced",
            kSystemRoms[fallback].what, path.c_str(), kSystemRoms[rom].what);
      }
      serves[i] = replaced;
      continue;
    }
    const PlacedFile placed = o.DryRun ? CheckEmulatorFile(path, bytes)
                                       : PlaceEmulatorFile(path, bytes);
    if (placed == PlacedFile::kWritten && (o.DryRun || !o.Quiet)) {
      std::printf("%s %s to %s\n", o.DryRun ? "Would copy" : "Copied",
                  kSystemRoms[rom].what, path.c_str());
    }
    serves[i] =
        placed == PlacedFile::kWritten || placed == PlacedFile::kAlreadyThere;
  }
  for (const Emulator& emulator : kEmulators) {
    std::string missing;
    bool lacks_exec = false;
    for (BiosFileId id : emulator.needs) {
      if (serves[id]) continue;
      if (!missing.empty()) missing += ", ";
      missing += PathInFolder("", kBiosFiles[id].path);
      lacks_exec |= id == kJzExec;
    }
    if (!missing.empty()) {
      std::printf("%s: %s lacks %s%s\n", emulator.name, dir.c_str(),
                  missing.c_str(), lacks_exec ? WhyNoExec(found).c_str() : "");
    } else if (&emulator == &kEmulators[0] && !serves[kJzEcs]) {
      std::printf("%s: %s serves it; ECS games need %s too\n", emulator.name,
                  dir.c_str(), kBiosFiles[kJzEcs].path);
    } else {
      std::printf("%s: %s serves it\n", emulator.name, dir.c_str());
    }
  }
}
