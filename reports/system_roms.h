#ifndef REPORTS_SYSTEM_ROMS_H_
#define REPORTS_SYSTEM_ROMS_H_

// The console's own ROMs (the Executive ROM, the Graphics ROM, the ECS and
// Intellivoice ROMs) as the walk meets them, and the folder of --bios=DIR
// that lays them out for jzIntv, FreeIntv and MAME under the names each
// of them looks for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum SystemRomId {
  kExecRom,
  kExecRomIntv2,
  kExecRomSears,
  kGraphicsRom,
  kEcsRom20,
  kEcsRom70,
  kEcsRomE0,
  kEcsRom,
  kVoiceRom,
  kSystemRomCount
};

struct SystemRom {
  const char* what;
  uint32_t size;
  uint32_t crc;
};

extern const SystemRom kSystemRoms[kSystemRomCount];

// The largest of them, the ECS ROM in one piece.
inline constexpr size_t kMaxSystemRomSize = 24576;

// The bytes of each system ROM the walk found; empty where none.
struct SystemRomsFound {
  std::array<std::string, kSystemRomCount> bytes;
};

extern SystemRomsFound g_system_roms;

// The system ROM of this CRC-32 and size, or -1.
int FindSystemRom(uint32_t crc, uint32_t size);

// Whether the walk still wants the bytes of an image of this CRC-32 and
// size: a system ROM not found yet.
bool WantsSystemRom(uint32_t crc, uint32_t size,
                    const SystemRomsFound& found = g_system_roms);

// Keeps `bytes` when they are a system ROM not found yet.
void NoteSystemRom(const uint8_t* bytes, size_t size,
                   SystemRomsFound& found = g_system_roms);

// Whether `name` is one of MAME's own file names for a system ROM
// ("ro-3-9503-003.u21", "ecs_rom.20"): the walk reads such files with
// --bios= although they are no .bin or .int image.
bool IsSystemRomFileName(const char* name);

// Fills the ECS ROM from its three pieces, or the pieces from the ROM.
void CompleteEcsRom(SystemRomsFound& found);

// Lays out the ROMs found in `dir` (a dry run says what it would copy),
// then prints one line per emulator on what `dir` serves.
void WriteBiosFolder(const std::string& dir,
                     SystemRomsFound& found = g_system_roms);

#endif  // REPORTS_SYSTEM_ROMS_H_
