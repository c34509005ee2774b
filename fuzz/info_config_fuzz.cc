// Fuzzes the NoltInfo.cfg reader: each input is read, as the file's content,
// into a fresh record, and every table name is then matched against the
// rules it gave. Checks what every read must leave behind: at most 64 rules,
// each folder ending in the separator and free of control characters, short
// extensions, and group lookups that agree with the patterns.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/known_table.h"
#include "config/info_config.h"
#include "platform/file_services.h"

namespace {

// Each input asks about every 87th table entry, starting at an entry that
// moves with the input's size: each input stays quick, and every entry is
// asked across inputs.
constexpr int kEntryStep = 87;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckSlots(const InfoConfig& config) {
  bool ended = false;
  for (const InfoGroup& g : config.InfoGroupTable) {
    // Every stored rule has a folder; the first slot without one ends them.
    if (g.Folder.empty()) ended = true;
    if (ended) {
      Check(g.Folder.empty() && g.Pattern.empty() && g.Extension.empty() &&
            g.Counted);
      continue;
    }
    Check(g.Folder.back() == kPathSeparator);
    for (char c : g.Folder) {
      auto u = static_cast<unsigned char>(c);
      Check(u >= 0x20 && u < 0x80 && c != ';');
      if (kPathSeparator == '/') Check(c != '\\');
    }
    Check(g.Extension.size() <= 5 &&
          g.Extension.find(';') == std::string::npos);
    Check(g.Pattern.find(':') == std::string::npos &&
          g.Pattern.find('\n') == std::string::npos &&
          g.Pattern.find('\0') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader prints its messages; keep the fuzzer's output to its own.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Read straight into the run's record, which FindGroup consults; every
  // input starts from a fresh one, so that a finding reproduces alone.
  InfoConfig& config = g_info_config;
  config = InfoConfig{};
  ReadInfoConfigText(
      std::string_view(reinterpret_cast<const char*>(data), size), config);
  config.InfoLoaded = true;
  CheckSlots(config);

  for (const InfoGroup& g : config.InfoGroupTable) {
    if (g.Pattern.empty()) continue;
    // Stars at the ends add nothing, and the parts written together always
    // hold every part.
    std::string joined;
    for (char c : g.Pattern) {
      if (c != '*') joined += c;
    }
    Check(MatchPattern(joined.c_str(), g.Pattern));
    const std::string starred = "*" + g.Pattern + "*";
    // A spread of names that moves with the input keeps each input quick.
    for (int entry = static_cast<int>(size % kEntryStep);
         entry < kBuiltInImageCount; entry += kEntryStep) {
      const char* name = DisplayName(entry);
      Check(MatchPattern(name, starred) == MatchPattern(name, g.Pattern));
    }
  }

  // The same spread of entries: each input stays quick, and every entry is
  // asked across inputs.
  for (int entry = static_cast<int>(size % kEntryStep);
       entry < kBuiltInImageCount; entry += kEntryStep) {
    const char* name = DisplayName(entry);
    int group = FindGroup(entry);
    Check(group >= -1 && group < kInfoGroupSlots);
    // The answer is the first rule that matches, before any empty pattern.
    int expected = -1;
    for (int i = 0; i < kInfoGroupSlots; ++i) {
      const std::string& pattern = g_info_config.InfoGroupTable[i].Pattern;
      if (pattern.empty()) break;
      if (MatchPattern(name, pattern)) {
        expected = i;
        break;
      }
    }
    Check(group == expected);
  }
  return 0;
}
