#include "config/info_config.h"

#include <cstdio>
#include <cstring>

#include "catalog/known_table.h"
#include "platform/file_services.h"
#include "platform/text_lines.h"
#include "run/tool_files.h"

InfoConfig g_info_config;

namespace {

// Configuration lines are read in pieces of this many characters.
constexpr size_t kConfigLinePiece = 199;
constexpr int kMaxExtension = 5;

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The KEY= value, read as a 32-bit strtoul with base 16 reads it: leading
// blanks, a sign and a 0x prefix are accepted; an overflow gives the largest
// 32-bit value.
uint32_t ParseKeyValue(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  auto hex_digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      hex_digit(text[2]) >= 0) {
    text += 2;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; hex_digit(*text) >= 0; ++text) {
    value = (value << 4) | static_cast<uint64_t>(hex_digit(*text));
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value &= 0xFFFFFFFFull;
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  uint32_t result = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - result) : result;
}

bool ClosesSection(const std::string& line) {
  return line[0] == '[' && line.find(']', 1) != std::string::npos &&
         line.find(':') == std::string::npos;
}

InfoGroup ParseRule(const std::string& line) {
  InfoGroup group;
  size_t colon = line.find(':');
  group.Pattern = line.substr(0, colon);
  std::string folder = line.substr(colon + 1);
  // The folder part ends before the first control or non-ASCII character,
  // which also takes the line end off.
  for (size_t i = 0; i < folder.size(); ++i) {
    auto c = static_cast<unsigned char>(folder[i]);
    if (c < 0x20 || c >= 0x80) {
      folder.resize(i);
      break;
    }
  }
  size_t semi = folder.find(';');
  if (semi != std::string::npos) {
    std::string extension = folder.substr(semi + 1);
    folder.resize(semi);
    size_t flag = extension.find(';');
    if (flag != std::string::npos) {
      if (flag + 1 < extension.size()) {
        char c = extension[flag + 1];
        if (c == 'N' || c == 'n') group.Counted = false;
      }
      extension.resize(flag);
    }
    if (extension.size() <= kMaxExtension) group.Extension = extension;
  }
  // Folders are written with backslashes or slashes, as the user's own
  // system has it; either one is a folder level and becomes the system's
  // separator, so one NoltInfo.cfg serves Windows and POSIX alike.
  for (char& c : folder) {
    if (c == '\\' || c == '/') c = kPathSeparator;
  }
  if (folder.empty() || folder.back() != kPathSeparator) {
    folder.push_back(kPathSeparator);
  }
  group.Folder = folder;
  return group;
}

}  // namespace

bool ReadInfoConfigFile(const std::string& path, InfoConfig& config) {
  std::FILE* file = OpenStream(path, "r");
  if (file == nullptr) {
    ReadInfoConfigText("", config);
    return false;
  }
  std::string text;
  ReadBoundedStream(file, text, kMaxToolFileBytes);
  std::fclose(file);
  ReadInfoConfigText(text, config);
  return true;
}

void ReadInfoConfigText(std::string_view text, InfoConfig& config) {
  for (InfoGroup& group : config.InfoGroupTable) {
    group.Pattern.clear();
    group.Folder.clear();
    group.Extension.clear();
    group.Counted = true;
  }
  // Without the file, or without a KEY= line in it, there is no mask.
  config.KeyMask = 0;
  bool in_section = false;
  int rules = 0;
  size_t at = 0;
  std::string line;
  while (rules < kInfoGroupSlots &&
         ReadTextPiece(text, at, line, kConfigLinePiece)) {
    if (line.size() <= 2 || line[0] == '#') continue;
    if (in_section && ClosesSection(line)) in_section = false;
    if (!in_section) {
      in_section = StartsWith(line, "[INTV]") ||
                   (config.DatRules && StartsWith(line, "[INTV DAT]"));
      continue;
    }
    bool is_key = StartsWith(line, "KEY=");
    if (is_key) config.KeyMask = ParseKeyValue(line.c_str() + 4);
    if (line.find(':') != std::string::npos) {
      config.InfoGroupTable[rules++] = ParseRule(line);
      if (rules == kInfoGroupSlots) {
        std::printf("Only %d patterns allowed!\n", kInfoGroupSlots);
      }
    } else if (!is_key) {
      std::printf("Cannot interpret \"%s\"\n", line.c_str());
    }
  }
}

void ReadInfoConfig() {
  if (g_info_config.InfoLoaded) return;
  g_info_config.DatRules = g_known_table.FromDat;
  std::string path = g_tool_dirs.ProgramDirectory + kInfoConfigName;
  if (!ReadInfoConfigFile(path, g_info_config)) {
    std::printf("Cannot open %s Using Defaults\n", path.c_str());
    return;
  }
  g_info_config.InfoLoaded = true;
}

bool MatchPattern(const char* name, const std::string& pattern) {
  const std::string_view text(name);
  std::string_view rest(pattern);
  while (true) {
    size_t star = rest.find('*');
    std::string_view part = rest.substr(0, star);
    if (!part.empty() && text.find(part) == std::string_view::npos) {
      return false;
    }
    if (star == std::string_view::npos) return true;
    rest.remove_prefix(star + 1);
  }
}

int FindGroup(int entry_index) {
  const char* name = DisplayName(entry_index);
  for (int i = 0; i < kInfoGroupSlots; ++i) {
    const InfoGroup& group = g_info_config.InfoGroupTable[i];
    if (group.Pattern.empty()) return -1;
    if (MatchPattern(name, group.Pattern)) return i;
  }
  return -1;
}
