/*
 * Checks how argument lists turn into a RunOptions, both for the words matched by letter positions
 * and for the options that begin with "--". A table row pairs an argument list with a text of the
 * options it changes, which Changed builds by comparing the parsed object with a default one.
 * ExpectParses runs a word row through ParseArguments and CountModes and expects nothing on
 * standard output. The long options go through ParseLongOptions instead, where a row may expect an
 * error line. Rows share no state, since each starts from a new RunOptions.
 */
#include "run/run_options.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// The fields of `o` that differ from a fresh RunOptions, in declaration
// order, so a table row names exactly what an argument list sets.
std::string Changed(const RunOptions& o) {
  // The defaults come from the type itself, so an option that is on by default appears when it is
  // turned off: "changesnew" gives "LogUnchangedNames=0".
  const RunOptions d;
  std::string s;
  // Writes the new value, not the old one. The blank goes in only once `s` holds something, so the
  // first entry has none before it and the rows can be compared as exact text.
  auto flag = [&s](bool now, bool was, const char* name) {
    if (now != was)
      s += std::string(s.empty() ? "" : " ") + name + "=" + (now ? "1" : "0");
  };
  flag(o.RenameMode, d.RenameMode, "RenameMode");
  flag(o.MoveMode, d.MoveMode, "MoveMode");
  flag(o.ListMode, d.ListMode, "ListMode");
  flag(o.ListSubfolders, d.ListSubfolders, "ListSubfolders");
  flag(o.ScanMode, d.ScanMode, "ScanMode");
  flag(o.ScanNewOnly, d.ScanNewOnly, "ScanNewOnly");
  flag(o.ScanSubfolders, d.ScanSubfolders, "ScanSubfolders");
  flag(o.AuditMode, d.AuditMode, "AuditMode");
  flag(o.AuditLongNames, d.AuditLongNames, "AuditLongNames");
  flag(o.AuditShowParens, d.AuditShowParens, "AuditShowParens");
  flag(o.AuditShowBrackets, d.AuditShowBrackets, "AuditShowBrackets");
  // A number, not a flag: "mess_crcs" sets 1 and a separator together with "nosep" sets 2, and the
  // text must tell the two apart.
  if (o.MessExport != d.MessExport) {
    s += std::string(s.empty() ? "" : " ") +
         "MessExport=" + std::to_string(o.MessExport);
  }
  flag(o.ShowVersion, d.ShowVersion, "ShowVersion");
  flag(o.Quiet, d.Quiet, "Quiet");
  flag(o.UseGroupDirs, d.UseGroupDirs, "UseGroupDirs");
  flag(o.Deep, d.Deep, "Deep");
  flag(o.NoDatabase, d.NoDatabase, "NoDatabase");
  flag(o.ShortenLongNames, d.ShortenLongNames, "ShortenLongNames");
  flag(o.ReplaceSpaces, d.ReplaceSpaces, "ReplaceSpaces");
  flag(o.RemoveSpaces, d.RemoveSpaces, "RemoveSpaces");
  // The character is appended as it is, so "SEP-" shows as "SeparatorChar=-". One equal to the
  // default leaves no entry, as the row with "sep " expects.
  if (o.SeparatorChar != d.SeparatorChar) {
    s += std::string(s.empty() ? "" : " ") + "SeparatorChar=" + o.SeparatorChar;
  }
  flag(o.LogChanges, d.LogChanges, "LogChanges");
  flag(o.LogUnchangedNames, d.LogUnchangedNames, "LogUnchangedNames");
  flag(o.LogReversed, d.LogReversed, "LogReversed");
  flag(o.DryRun, d.DryRun, "DryRun");
  flag(o.ShowHelp, d.ShowHelp, "ShowHelp");
  flag(o.ShowVersionInfo, d.ShowVersionInfo, "ShowVersionInfo");
  // Paths go in without quotes, so a blank inside one looks like the blank between entries:
  // "DatPath=No Intro.dat WriteFixdat=1" is two entries.
  if (o.DatPath != d.DatPath) {
    s += std::string(s.empty() ? "" : " ") + "DatPath=" + o.DatPath;
  }
  flag(o.WriteFixdat, d.WriteFixdat, "WriteFixdat");
  if (o.BiosDir != d.BiosDir) {
    s += std::string(s.empty() ? "" : " ") + "BiosDir=" + o.BiosDir;
  }
  if (o.PlaylistPath != d.PlaylistPath) {
    s += std::string(s.empty() ? "" : " ") + "PlaylistPath=" + o.PlaylistPath;
  }
  return s;
}

// The brackets keep the argument borders visible in a failure message: {"sep ", "nosep"} becomes
// "[sep ][nosep]", and an empty argument still shows as "[]".
std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

// One row: the arguments, the text expected from Changed and the number expected from CountModes.
// That number can exceed the modes named, because a separator conflict raises it too.
struct ParseCase {
  std::vector<std::string> args;
  std::string changed;
  int modes;
};

void ExpectParses(const ParseCase& c) {
  RunOptions o;
  // The capture spans the parse alone and ends before the checks, since gtest prints its failure
  // messages to standard output and they would be swallowed.
  testing::internal::CaptureStdout();
  ParseArguments(c.args, o);
  std::string out = testing::internal::GetCapturedStdout();
  // Changed runs before CountModes, so a "MessExport=2" in a row was already set by ParseArguments
  // and not by the count.
  EXPECT_EQ(c.changed, Changed(o)) << "args: " << Joined(c.args);
  EXPECT_EQ(c.modes, CountModes(o)) << "args: " << Joined(c.args);
  EXPECT_EQ("", out) << "args: " << Joined(c.args);
}

// Positions count from 1 and letters between them are free, so "scandal" is a scan with
// sub-folders: N is fourth and D fifth. In "scanxxxd" the eighth letter is D but the fifth is not
// N, so it adds nothing. One word may pass several tests, as "sepn" does.
TEST(RunOptionsTest, EachTestAtItsLetterPositions) {
  const ParseCase kCases[] = {
      // 1: V first, N seventh.
      {{"version"}, "ShowVersion=1", 1},
      {{"VxxxxxN"}, "ShowVersion=1", 1},
      {{"versio"}, "", 0},
      {{"versiox"}, "", 0},
      // 2: L first; D fifth for sub-folders.
      {{"l"}, "ListMode=1", 1},
      {{"list"}, "ListMode=1", 1},
      {{"LISTD"}, "ListMode=1 ListSubfolders=1", 1},
      {{"listx"}, "ListMode=1", 1},
      // 3: R first.
      {{"r"}, "RenameMode=1", 1},
      {{"Rename"}, "RenameMode=1", 1},
      {{"RENAME"}, "RenameMode=1", 1},
      {{"-rename"}, "", 0},
      // 4 and 5: D first, S or P fourth.
      {{"dirs"}, "UseGroupDirs=1", 0},
      {{"DIRS"}, "UseGroupDirs=1", 0},
      {{"deep"}, "Deep=1", 0},
      {{"dee"}, "", 0},
      {{"d"}, "", 0},
      // 6: S first, N fourth; N fifth for new only, D eighth after it for
      // sub-folders; D fifth for sub-folders.
      {{"scan"}, "ScanMode=1", 1},
      {{"sca"}, "", 0},
      {{"scand"}, "ScanMode=1 ScanSubfolders=1", 1},
      {{"scannew"}, "ScanMode=1 ScanNewOnly=1", 1},
      {{"SCANNEWD"}, "ScanMode=1 ScanNewOnly=1 ScanSubfolders=1", 1},
      {{"scannewx"}, "ScanMode=1 ScanNewOnly=1", 1},
      {{"scanxxxd"}, "ScanMode=1", 1},
      {{"scandal"}, "ScanMode=1 ScanSubfolders=1", 1},
      // 7: Q first.
      {{"q"}, "Quiet=1", 0},
      {{"quiet"}, "Quiet=1", 0},
      // 8: A first, T fifth; the sixth exactly 2, 3 or 4.
      {{"audit"}, "AuditMode=1", 1},
      {{"audit2"}, "AuditMode=1 AuditLongNames=1", 1},
      {{"AUDIT3"}, "AuditMode=1 AuditShowParens=1", 1},
      {{"audit4"}, "AuditMode=1 AuditShowBrackets=1", 1},
      {{"audit5"}, "AuditMode=1", 1},
      {{"audit24"}, "AuditMode=1 AuditLongNames=1", 1},
      {{"audi"}, "", 0},
      // 9: N first, B fourth.
      {{"nodb"}, "NoDatabase=1", 0},
      {{"nod"}, "", 0},
      // 10: F first, 3 seventh.
      {{"fnames32"}, "ShortenLongNames=1", 0},
      {{"fnames"}, "", 0},
      // 11: N first, P fifth.
      {{"nosep"}, "ReplaceSpaces=1 RemoveSpaces=1", 0},
      {{"NOSEP"}, "ReplaceSpaces=1 RemoveSpaces=1", 0},
      // 12: S first, P third, exactly four characters; the fourth as typed.
      {{"sep_"}, "ReplaceSpaces=1 SeparatorChar=_", 0},
      {{"SEP-"}, "ReplaceSpaces=1 SeparatorChar=-", 0},
      {{"sep__"}, "", 0},
      {{"sep"}, "", 0},
      // 6 and 12 at once.
      {{"sepn"}, "ScanMode=1 ReplaceSpaces=1 SeparatorChar=n", 1},
      {{"SEPN"}, "ScanMode=1 ReplaceSpaces=1 SeparatorChar=N", 1},
      // 13: C first, H second; N eighth (and - eleventh) or - eighth.
      {{"ch"}, "LogChanges=1", 0},
      {{"changes"}, "LogChanges=1", 0},
      {{"changes-"}, "LogChanges=1 LogReversed=1", 0},
      {{"changesnew"}, "LogChanges=1 LogUnchangedNames=0", 0},
      {{"CHANGESNEW-"}, "LogChanges=1 LogUnchangedNames=0 LogReversed=1", 0},
      {{"changesnewx"}, "LogChanges=1 LogUnchangedNames=0", 0},
      // 15: M first, V third.
      {{"move"}, "RenameMode=1 MoveMode=1", 1},
      {{"MOVE"}, "RenameMode=1 MoveMode=1", 1},
      {{"m"}, "", 0},
      {{"mo"}, "", 0},
      // 16: M first, S ninth.
      {{"mess_crcs"}, "MessExport=1", 1},
      {{"mess_crc"}, "", 0},
      // Nothing matches.
      {{""}, "", 0},
      {{"x"}, "", 0},
      {{"1scan"}, "", 0},
  };
  for (const ParseCase& c : kCases) ExpectParses(c);
}

// The arguments of a row add up in one RunOptions. Repeating a mode does not raise the count, and
// "rename" with "move" is still 1. A separator conflict adds 2, so {"rename", "sep_", "nosep"}
// gives 1 + 2 = 3, and even without a mode the count exceeds the 1 that RunNoltIntv accepts. The
// expected text follows the order in Changed, not that of the arguments.
TEST(RunOptionsTest, ModeCountOverSeveralArguments) {
  const ParseCase kCases[] = {
      {{}, "", 0},
      {{"quiet", "deep", "dirs", "nodb"},
       "Quiet=1 UseGroupDirs=1 Deep=1 NoDatabase=1",
       0},
      {{"rename", "move"}, "RenameMode=1 MoveMode=1", 1},
      {{"scan", "scannew"}, "ScanMode=1 ScanNewOnly=1", 1},
      {{"list", "listd"}, "ListMode=1 ListSubfolders=1", 1},
      {{"audit", "audit2"}, "AuditMode=1 AuditLongNames=1", 1},
      {{"scan", "list"}, "ListMode=1 ScanMode=1", 2},
      {{"rename", "list"}, "RenameMode=1 ListMode=1", 2},
      {{"version", "scan"}, "ScanMode=1 ShowVersion=1", 2},
      {{"mess_crcs", "audit"}, "AuditMode=1 MessExport=1", 2},
      {{"rename", "scan", "list", "audit", "version", "mess_crcs"},
       "RenameMode=1 ListMode=1 ScanMode=1 AuditMode=1 MessExport=1 "
       "ShowVersion=1",
       6},
      // sepX with nosep fails the count even with one mode, whatever the
      // order; a blank separator is no conflict.
      {{"rename", "sep_", "nosep"},
       "RenameMode=1 MessExport=2 ReplaceSpaces=1 RemoveSpaces=1 "
       "SeparatorChar=_",
       3},
      {{"nosep", "sep_"},
       "MessExport=2 ReplaceSpaces=1 RemoveSpaces=1 SeparatorChar=_",
       2},
      {{"rename", "sep ", "nosep"},
       "RenameMode=1 ReplaceSpaces=1 RemoveSpaces=1",
       1},
      // The last sepX wins.
      {{"sep_", "sep-"}, "ReplaceSpaces=1 SeparatorChar=-", 0},
  };
  for (const ParseCase& c : kCases) ExpectParses(c);
}

// Kept out of the tables because ExpectParses demands silence. Of the four words two match, in
// either case, while "conv" is too short and prints nothing.
TEST(RunOptionsTest, ConvertPrintsOnceForEachMatchAndSelectsNothing) {
  RunOptions o;
  testing::internal::CaptureStdout();
  ParseArguments({"convert", "scan", "CONVERT", "conv"}, o);
  EXPECT_EQ(
      "Cannot convert this system to other formats\n"
      "Cannot convert this system to other formats\n",
      testing::internal::GetCapturedStdout());
  // "scan" stands after the first "convert", so its flag also shows that a match does not end the
  // parsing.
  EXPECT_EQ("ScanMode=1", Changed(o));
}

// Options that begin with "--" are taken whole; the letter tests never see
// a word that begins with '-' as anything, so "--dry-run" selects no mode.
TEST(RunOptionsTest, LongOptions) {
  // Only ParseLongOptions runs here, so "rename" beside "--dry-run" leaves no RenameMode, and
  // words with a single '-' pass without an error. Unlike the words, these options are matched in
  // their exact case. The value starts after the first '=', so "--dat=a=b.xml" gives "a=b.xml".
  const struct {
    std::vector<std::string> args;
    bool ok;
    std::string result;  // What changed, or the error line.
  } kCases[] = {
      {{"--dry-run", "rename"}, true, "DryRun=1"},
      {{"--help"}, true, "ShowHelp=1"},
      {{"--version"}, true, "ShowVersionInfo=1"},
      {{"--fixdat", "--dat=No Intro.dat"},
       true,
       "DatPath=No Intro.dat WriteFixdat=1"},
      {{"--dat=a=b.xml"}, true, "DatPath=a=b.xml"},
      {{"-rename", "-", "-x", "r"}, true, ""},
      {{"--dry-rn"}, false, "unknown option '--dry-rn'"},
      {{"rename", "--DRY-RUN"}, false, "unknown option '--DRY-RUN'"},
      {{"--"}, false, "unknown option '--'"},
      {{"--dry-run=yes"}, false, "unknown option '--dry-run=yes'"},
      {{"--dat"}, false, "option '--dat' needs a file: --dat=FILE"},
      {{"--dat="}, false, "option '--dat' needs a file: --dat=FILE"},
      {{"--dat=a.dat", "--dat=b.dat"},
       false,
       "option '--dat=' may be given only once"},
      {{"--bios=My System", "--playlist=a.lpl"},
       true,
       "BiosDir=My System PlaylistPath=a.lpl"},
      {{"--bios"}, false, "option '--bios' needs a folder: --bios=DIR"},
      {{"--bios="}, false, "option '--bios' needs a folder: --bios=DIR"},
      {{"--playlist="},
       false,
       "option '--playlist' needs a file: --playlist=FILE"},
      {{"--bios=a", "--bios=a"},
       false,
       "option '--bios=' may be given only once"},
      {{"--playlist=a", "--playlist=b"},
       false,
       "option '--playlist=' may be given only once"},
      {{"--biosx"}, false, "unknown option '--biosx'"},
  };
  for (const auto& c : kCases) {
    // New for each row, or a path set by one row would show up in the result of the next.
    RunOptions o;
    std::string error;
    EXPECT_EQ(c.ok, ParseLongOptions(c.args, o, error))
        << "args: " << Joined(c.args);
    // Relies on the call above having filled `o` or `error`. For a row that must fail only the
    // error line is compared, so it says nothing about what `o` holds by then.
    EXPECT_EQ(c.result, c.ok ? Changed(o) : error)
        << "args: " << Joined(c.args);
  }
}

}  // namespace
