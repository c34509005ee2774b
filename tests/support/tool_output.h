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

// The usage screen after the banner; with `waits`, as shown when it waits
// for ENTER half-way, with its prompt.
inline std::string UsageScreen(bool waits) {
  std::string text = TextFile({
      "Usage: NoltINTV [rename|move|scan[d]|scannew[d]|list[d]|audit[2]",
      "       [changes[-]] [changesnew[-]] [quiet] [dirs] [deep] [sep_]",
      "",
      "rename     = rename ROMs",
      "move       = move ROMs",
      "scan       = generate listing of all ROMs [w/dirs]",
      "scannew    = generate listing of unknown ROMs [w/dirs]",
      "list       = lists ROMs you have/need [w/dirs]",
      "audit      = prints names not matching any line in Noltinfo.cfg",
      "changes    = log rename/move operations (- reverses)",
      "changesnew = log rename/move operations that change a filename",
      "dirs       = move to dirs using Noltinfo.cfg info",
      "quiet      = suppress most non-error messages",
      "sepX       = replaces space in filenames with char X",
      "deep       = adds more detail to scanfiles where applicable",
  });
  return text + (waits ? "Hit ENTER to continue " : "") +
         TextFile({
             "",
             "Several output files are created depending on selected options:",
             "",
             "NoltINTV.db  = database of scanned ROMs",
             "INTVMiss.txt = ROMs missing (if in rename/move/list mode)",
             "INTVHave.txt = ROMS present (if in rename/move/list mode)",
             "INTVScan.txt = log of 'scan' and 'scannew'",
             "INTVLog.txt  = log of 'changes' and 'changesnew'",
             "Nolt_ZIP.txt = log of ZIP errors",
             "",
         });
}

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
