// What the tool prints around every run, for whole-run tests that compare
// its output exactly.

#ifndef TESTS_SUPPORT_TOOL_OUTPUT_H_
#define TESTS_SUPPORT_TOOL_OUTPUT_H_

#include <string>
#include <vector>

#include "tests/support/text.h"

namespace nolt_test {

// The two banner lines.
inline const std::string kBanner =
    TextFile({"NoltINTV: Intellivision collection keeper V 0.999.1 BETA",
              "*** Keep your cartridge images in order ***"});

// The empty line and the Stats line of the compiled-in table.
inline const std::string kStats = TextFile(
    {"", "Stats: 174 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps"});

// What the walk printed: the text between the first "Scanning" line and the
// missing summary that follows every rename, move and list run.
inline std::string WalkOutput(const std::string& out) {
  const std::string start =
      NativePath("Scanning ./*.bin.int") + std::string(kEol);
  size_t from = out.find(start);
  size_t to = out.find("You are missing ");
  if (from == std::string::npos || to == std::string::npos || to < from) {
    return "<no walk in>\n" + out;
  }
  from += start.size();
  return out.substr(from, to - from);
}

// Every table index from 0 to `count` - 1 but those of `left_out`.
inline std::vector<int> AllBut(const std::vector<int>& left_out,
                               int count = 174) {
  std::vector<int> indices;
  for (int i = 0; i < count; ++i) {
    bool out = false;
    for (int j : left_out) out = out || i == j;
    if (!out) indices.push_back(i);
  }
  return indices;
}

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_TOOL_OUTPUT_H_
