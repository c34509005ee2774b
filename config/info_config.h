#ifndef CONFIG_INFO_CONFIG_H_
#define CONFIG_INFO_CONFIG_H_

// NoltInfo.cfg, beside the executable: the "[INTV]" section's grouping rules
// (pattern, folder below INTVRen, extension, whether missing images count)
// and the KEY= mask that the CRC lookups and scan lines use.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kInfoGroupSlots = 64;
inline constexpr char kInfoConfigName[] = "NoltInfo.cfg";

struct InfoGroup {
  // Empty marks an empty slot.
  std::string Pattern;
  // Relative to INTVRen; ends in the path separator once set.
  std::string Folder;
  // Without the dot; empty means the image keeps its own extension.
  std::string Extension;
  bool Counted = true;
};

struct InfoConfig {
  std::array<InfoGroup, kInfoGroupSlots> InfoGroupTable{};
  uint32_t KeyMask = 0;
  bool InfoLoaded = false;
  // Whether the "[INTV DAT]" section's rules are read too, after those
  // before them: they are for the names of a DAT (--dat=), so that the
  // built-in names keep their folders and no run with the built-in table
  // makes the folders of those rules.
  bool DatRules = false;
};

extern InfoConfig g_info_config;

// Reads ProgramDirectory + "NoltInfo.cfg" into g_info_config, unless it was
// read already; with a table from a DAT, its "[INTV DAT]" rules too. A missing
// file prints "Cannot open PATH Using Defaults" and leaves InfoLoaded false, so
// a later call tries again.
void ReadInfoConfig();

// Reads the configuration file at `path` into `config` (slots emptied and
// KeyMask cleared first). Returns false when the file cannot be opened.
// Leaves InfoLoaded alone.
bool ReadInfoConfigFile(const std::string& path, InfoConfig& config);

// Reads the configuration text `text` (the file's content) into `config`,
// as ReadInfoConfigFile does once the file is open.
void ReadInfoConfigText(std::string_view text, InfoConfig& config);

// True when every '*'-separated part of `pattern` occurs in `name`, each on
// its own, in any order.
bool MatchPattern(const char* name, const std::string& pattern);

// The first rule (0 to 63) whose pattern matches the display name of entry
// `entry_index`, or -1. The search stops at the first empty slot.
int FindGroup(int entry_index);

#endif  // CONFIG_INFO_CONFIG_H_
