// Whole runs with --help and --version: each prints its screen on standard
// output and ends with status 0 before anything is read, walked or written,
// whatever else the command line asks for.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

// Expected screens and one table-driven test for the two options that print and stop. The two
// strings hold the complete standard output, so a change to the wording, the order of lines or the
// blank lines of the tool's help must be made here too. The test runs each argument list in a new
// sandbox and compares output, status and the file tree with what stood there before. In the
// --bios entry two neighbouring literals join into one line; a comma between them would make it
// two.
const std::string kHelp =
    kBanner + UsageScreen(false) +
    TextFile({
        "Words the screen above leaves out:",
        "",
        "nodb       = neither read nor write NoltINTV.db",
        "nosep      = remove the blanks of new names",
        "fnames32   = shorten new names longer than 60 characters",
        "mess_crcs  = write the table as a MESS CRC list on standard output",
        "version    = show the banner, walk the start folder, change nothing",
        "",
        "Options (they may stand anywhere on the command line):",
        "",
        "--dry-run  = show what rename/move/list would do, change nothing",
        "--help     = print this screen and stop",
        "--version  = print the version and the licence and stop",
        "--dat=FILE = use the DAT file FILE as the table of known ROMs",
        "--fixdat   = with --dat=, also write INTVMiss.dat of the missing ROMs",
        "--verify   = with rename/move/list, unpack and check every ZIP member,",
        "             and the SHA-1 (else MD5) and SHA-256 the DAT gives",
        "--fresh    = with rename/move/list, start from an empty record",
        "--bios=DIR = with rename/move/list, copy the system ROMs found into "
        "DIR",
        "             for jzIntv, FreeIntv and MAME, and say what DIR serves",
        "--playlist=FILE = with rename/move/list, write a RetroArch playlist",
        "             of INTVRen to FILE.lpl or into the playlists folder FILE",
        "--mame=DIR = with a MAME software list as --dat=, write the images",
        "             to DIR/intv/ as MAME's rom folders (rename/move/list)",
        "--jzintv-cfg = with a MAME software list as --dat=, write the .cfg",
        "             jzIntv needs beside each image (rename/move/list)",
        "--jzintv-cfg=LIST = the same, the maps from the software list LIST",
        "--dat-out=FILE = with scan/scannew, write the listed images to FILE",
        "             as a DAT with their size, CRC-32, MD5 and SHA-1",
        "--zip      = with rename/move, write each image as a one-image",
        "             TorrentZip archive (for MAME, RetroArch); with --mame=,",
        "             each item as DIR/intv/ITEM.zip",
        "--unzip    = with rename/move, write each image as a plain file",
        "             taken out of its archive (for jzIntv)",
        "",
    });

// Unlike the help screen, this text does not start with kBanner, and the comparison is with the
// whole output, so an added banner would fail the test.
const std::string kVersion =
    TextFile({"NoltINTV: Intellivision collection keeper V 0.999.1 BETA",
              "Free software under the MIT License; there is NO WARRANTY."});

// The rows put the option alone, after other words and before them. With both options given,
// --help wins even when --version stands first: that row expects kHelp.
TEST(HelpVersionTest, PrintTheirScreenAndDoNothingElse) {
  const struct {
    std::vector<std::string> args;
    const std::string& out;
  } kCases[] = {
      {{"--help"}, kHelp},
      {{"rename", "dirs", "--help"}, kHelp},
      {{"--version", "--help"}, kHelp},
      {{"--dry-run", "--help", "convert"}, kHelp},
      {{"--version"}, kVersion},
      {{"list", "changes", "--version", "--dry-run"}, kVersion},
      {{"scan", "list", "--version"}, kVersion},
  };
  // A known image and a folder under the log's name give a run that went on something to list,
  // move or trip over. The snapshot comes after both are made, so they count as the starting
  // state.
  for (const auto& c : kCases) {
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    SCOPED_TRACE("args" + joined);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/a.bin", ForgeImage(256, 0xfab2992c));
    box.MakeDir("work/INTVLog.txt");
    const auto before = box.Tree();
    // A line on standard input stays unread: nothing waits for ENTER.
    RunResult r = box.Run(c.args, "\n");
    // Normal runs print the banner on standard error; here that stream must stay empty. The last
    // check compares paths and contents, so a file added, removed, renamed or altered shows up.
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(before, box.Tree());
  }
}

}  // namespace
}  // namespace nolt_test
