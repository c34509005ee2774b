/*
 * Prints the tool's banner, usage screen, help, version and dry-run notice as fixed text through C
 * streams. Small helpers take the stream as a parameter, so PrintUsage and PrintHelp share one
 * screen text: the first sends it to standard error and waits for ENTER, the second to standard
 * output without a wait. The public functions keep no state and return nothing about failed
 * writes. Standard output is flushed after each block, which keeps the order right when both
 * streams end up in the same place.
 */
#include "run/usage.h"

#include <cstdio>

// The version comes from the project version of the build (CMakeLists.txt),
// which names the packages too.
#ifndef NOLT_VERSION
#error "NOLT_VERSION must be defined by the build"
#endif

namespace {

// Adjacent string literals are joined at compile time, so NOLT_VERSION must itself be a quoted
// string; a bare number would not compile.
constexpr char kToolVersion[] = NOLT_VERSION " BETA";

constexpr char kLicenceLine[] =
    "Free software under the MIT License; there is NO WARRANTY.\n";

constexpr char kDryRunNotice[] =
    "Dry run: nothing is moved, renamed, created or written.\n";

// Kept apart from the second line because PrintVersionInfo puts the licence line there instead. It
// does not flush; its callers do.
void PrintBannerFirstLine(std::FILE* out) {
  std::fprintf(out, "%s: %s V %s\n", kToolName,
               "Intellivision collection keeper", kToolVersion);
}

// The audit tests compare a run's whole standard error with the banner, so an extra line or blank
// here makes them fail.
void PrintBannerOn(std::FILE* out) {
  PrintBannerFirstLine(out);
  std::fprintf(out, "*** Keep your cartridge images in order ***\n");
  std::fflush(out);
}

// Everything of the usage screen after the banner. With `wait` it asks for
// ENTER half-way: one line of at most 15 characters, the rest of a longer
// line staying unread; end of input (a closed standard input) ends the wait
// at once.
void PrintUsageScreen(std::FILE* err, bool wait) {
  std::fprintf(err,
               "Usage: %s [rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n",
               kToolName);
  // This text is a format string without arguments, so a percent sign added here would have to be
  // doubled; the fputs texts below are printed as they stand.
  std::fprintf(err,
               "       [changes[-]] [changesnew[-]] [quiet] [dirs] [deep] "
               "[sep_]\n\n");
  // Words are padded by hand to 11 columns, one more than the longest, "changesnew", so that the
  // equals signs line up.
  std::fputs(
      "rename     = rename ROMs\n"
      "move       = move ROMs\n"
      "scan       = generate listing of all ROMs [w/dirs]\n"
      "scannew    = generate listing of unknown ROMs [w/dirs]\n"
      "list       = lists ROMs you have/need [w/dirs]\n"
      "audit      = prints names not matching any line in Noltinfo.cfg\n"
      "changes    = log rename/move operations (- reverses)\n"
      "changesnew = log rename/move operations that change a filename\n"
      "dirs       = move to dirs using Noltinfo.cfg info\n"
      "quiet      = suppress most non-error messages\n"
      "sepX       = replaces space in filenames with char X\n"
      "deep       = adds more detail to scanfiles where applicable\n",
      err);
  if (wait) {
    std::fputs("Hit ENTER to continue ", err);
    // The prompt has no line feed, so without the flush a buffering stream could hold it back
    // while the tool already waits.
    std::fflush(err);
    char answer[16];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
      // Clears the sticky end-of-file or error mark, so that a later read of standard input tries
      // again instead of failing at once.
      std::clearerr(stdin);
    }
  }
  std::fputs("\n", err);
  std::fputs(
      "Several output files are created depending on selected options:\n"
      "\n",
      err);
  const char* const kFiles[][2] = {
      {"NoltINTV.db", "database of scanned ROMs"},
      {"INTVMiss.txt", "ROMs missing (if in rename/move/list mode)"},
      {"INTVHave.txt", "ROMS present (if in rename/move/list mode)"},
      {"INTVScan.txt", "log of 'scan' and 'scannew'"},
      {"INTVLog.txt", "log of 'changes' and 'changesnew'"},
      {"Nolt_ZIP.txt", "log of ZIP errors"},
  };
  for (const auto& file : kFiles) {
    // The name is padded to 13 columns: "INTVMiss.txt" (12 characters) gets one blank,
    // "NoltINTV.db" (11) gets two. A name of 13 or more would touch or shift the equals sign.
    std::fprintf(err, "%-13s= %s\n", file[0], file[1]);
  }
  std::fputs("\n", err);
}

}  // namespace

void PrintBanner(const RunOptions& options) {
  PrintBannerOn(options.ShowVersion ? stdout : stderr);
}

// Only the banner follows ShowVersion: with it on, the banner goes to standard output while the
// screen still goes to standard error.
void PrintUsage(const RunOptions& options) {
  PrintBanner(options);
  PrintUsageScreen(stderr, true);
}

void PrintHelp() {
  PrintBannerOn(stdout);
  PrintUsageScreen(stdout, false);
  std::fputs(
      "Words the screen above leaves out:\n"
      "\n"
      "nodb       = neither read nor write NoltINTV.db\n"
      "nosep      = remove the blanks of new names\n"
      "fnames32   = shorten new names longer than 60 characters\n"
      "mess_crcs  = write the table as a MESS CRC list on standard output\n"
      "version    = show the banner, walk the start folder, change nothing\n"
      "\n",
      stdout);
  // Continuation lines are indented 13 columns, the 11 of the word plus the equals sign and its
  // blank; longer options simply run past that column.
  std::fputs(
      "Options (they may stand anywhere on the command line):\n"
      "\n"
      "--dry-run  = show what rename/move/list would do, change nothing\n"
      "--help     = print this screen and stop\n"
      "--version  = print the version and the licence and stop\n"
      "--dat=FILE = use the DAT file FILE as the table of known ROMs\n"
      "--fixdat   = with --dat=, also write INTVMiss.dat of the missing ROMs\n"
      "--verify   = with rename/move/list, unpack and check every ZIP member,\n"
      "             and the SHA-1 (else MD5) and SHA-256 the DAT gives\n"
      "--fresh    = with rename/move/list, start from an empty record\n"
      "--bios=DIR = with rename/move/list, copy the system ROMs found into "
      "DIR\n"
      "             for jzIntv, FreeIntv and MAME, and say what DIR serves\n"
      "--playlist=FILE = with rename/move/list, write a RetroArch playlist\n"
      "             of INTVRen to FILE.lpl or into the playlists folder FILE\n"
      "--mame=DIR = with a MAME software list as --dat=, write the images\n"
      "             to DIR/intv/ as MAME's rom folders (rename/move/list)\n"
      "--jzintv-cfg = with a MAME software list as --dat=, write the .cfg\n"
      "             jzIntv needs beside each image (rename/move/list)\n"
      "--jzintv-cfg=LIST = the same, the maps from the software list LIST\n"
      "--dat-out=FILE = with scan/scannew, write the listed images to FILE\n"
      "             as a DAT with their size, CRC-32, MD5 and SHA-1\n"
      "--zip      = with rename/move, write each image as a one-image\n"
      "             TorrentZip archive (for MAME, RetroArch); with --mame=,\n"
      "             each item as DIR/intv/ITEM.zip\n"
      "--unzip    = with rename/move, write each image as a plain file\n"
      "             taken out of its archive (for jzIntv)\n"
      "\n",
      stdout);
  // PrintUsageScreen leaves its last lines unflushed, so this one flush covers them and both
  // blocks above.
  std::fflush(stdout);
}

void PrintVersionInfo() {
  PrintBannerFirstLine(stdout);
  std::fputs(kLicenceLine, stdout);
  std::fflush(stdout);
}

// The pointer refers to a static array: it stays valid for the whole run and must not be freed.
const char* ToolVersionText() { return kToolVersion; }

void PrintDryRunNotice() {
  std::fputs(kDryRunNotice, stdout);
  std::fflush(stdout);
}
