// Whole dry runs (--dry-run): over each collection of a table the dry run
// prints what the same run without --dry-run prints, plus the lines its
// change log would get, and leaves every file of the sandbox (collection,
// program folder, home folder) byte for byte as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

constexpr uint32_t kAstroCrc = 0xfab2992c;     // Astrosmash (1981) (Mattel)
constexpr uint32_t kBeamCrc = 0xeaf650cc;      // BeamRider (1983) (Activision)
constexpr uint32_t kPitfallCrc = 0x9c75efcc;   // Pitfall! (1982) (Activision)
constexpr uint32_t kBaseballCrc = 0xdab36628;  // Baseball (1978) (Mattel)
constexpr uint32_t kUnknownCrc = 0x12345678;

const std::string kNotice =
    TextFile({"Dry run: nothing is moved, renamed, created or written."});

std::string Image(uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(256, crc, seed);
}

std::string Zip(std::vector<ZipMember> members) {
  return BuildZip({.members = std::move(members)});
}

// The rules of a NoltInfo.cfg with group folders at two levels.
std::string GroupRules() {
  return TextFile({"[INTV]", "(Activision):Activision;rom",
                   "Baseball (1978):Sports\\Ball",
                   "Astrosmash:Sports\\Space\\"});
}

// A collection as each case starts from: the same in every sandbox.
using Collection = std::function<void(ToolSandbox&)>;

void Messy(ToolSandbox& box) {
  box.WriteFile("prog/NoltInfo.cfg", GroupRules());
  box.WriteFile("work/astro.bin", Image(kAstroCrc, 1));
  box.WriteFile("work/astro2.BIN", Image(kAstroCrc, 2));
  box.WriteFile("work/astro3.bin", Image(kAstroCrc, 3));
  box.WriteFile("work/beam.bin", Image(kBeamCrc));
  box.WriteFile("work/beam.cfg", "beam cfg");
  box.WriteFile("work/beam.key", "beam key");
  box.WriteFile("work/base.int", Image(kBaseballCrc));
  box.WriteFile("work/unknown.bin", Image(kUnknownCrc));
  box.WriteFile("work/short.bin", std::string(100, 's'));
  box.WriteFile("work/pit.zip",
                Zip({{.name = "pit.bin", .data = Image(kPitfallCrc)}}));
  box.WriteFile("work/two.zip",
                Zip({{.name = "a.bin", .data = Image(kAstroCrc, 4)},
                     {.name = "b.bin", .data = Image(kBeamCrc, 4)}}));
  box.WriteFile(
      "work/deflated.zip",
      Zip({{.name = "x.int", .data = Image(kBeamCrc, 5), .method = 8}}));
  box.WriteFile("work/bad.zip", "PK not really an archive");
  box.WriteFile("work/Sub/sub.bin", Image(kPitfallCrc, 6));
}

void OtherAlphabets(ToolSandbox& box) {
  box.WriteFile("prog/NoltInfo.cfg",
                TextFile({"[INTV]", "(Mattel):Mattel/Space"}));
  box.WriteFile("work/ж.bin", Image(kAstroCrc, 1));
  box.WriteFile("work/Ωmega astro.bin", Image(kAstroCrc, 2));
  box.WriteFile("work/café.INT", Image(kPitfallCrc));
  box.WriteFile("work/日本.cfg", "companion");
  box.WriteFile("work/日本.bin", Image(kBaseballCrc));
}

// The state an earlier real run leaves: INTVRen filled, the lists, the
// database and the change log written; then new images arrive.
void SecondRun(ToolSandbox& box) {
  Messy(box);
  RunResult first = box.Run({"rename", "dirs", "changes"});
  EXPECT_EQ(0, first.exit_code);
  box.WriteFile("work/astro4.bin", Image(kAstroCrc, 7));
  box.WriteFile("work/pit2.bin", Image(kPitfallCrc, 8));
}

// INTVRen taken by a file, and the places of the change log and the have
// list by folders.
void PlacesTaken(ToolSandbox& box) {
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("work/INTVRen", "a file where the folder would go");
#ifndef _WIN32
  // The last resort on Windows, C:\, is shared by every test: no run may
  // leave its files there.
  box.MakeDir("work/INTVLog.txt");
  box.MakeDir("work/INTVHave.txt");
#endif
  box.WriteFile("work/astro.bin", Image(kAstroCrc));
  box.WriteFile("work/astro2.bin", Image(kAstroCrc, 2));
}

// A group rule two levels deep whose first level is taken by a file in
// INTVRen: the move fails for the reason the system gives.
void GroupFolderTaken(ToolSandbox& box) {
  box.WriteFile("prog/NoltInfo.cfg",
                TextFile({"[INTV]", "(Mattel):Mattel/Space"}));
  box.WriteFile("work/INTVRen/Mattel", "a file where the group would go");
  box.WriteFile("work/astro.bin", Image(kAstroCrc));
}

// The same with the image in an archive, for --unzip.
void GroupFolderTakenZipped(ToolSandbox& box) {
  box.WriteFile("prog/NoltInfo.cfg",
                TextFile({"[INTV]", "(Mattel):Mattel/Space"}));
  box.WriteFile("work/INTVRen/Mattel", "a file where the group would go");
  box.WriteFile("work/astro.zip",
                Zip({{.name = "astro.bin", .data = Image(kAstroCrc)}}));
}

// INTVDupes already holds the names the duplicates would take, so they
// count on to numbered names.
void DupesTaken(ToolSandbox& box) {
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("work/INTVRen/Astrosmash (1981) (Mattel).bin", "old");
  box.WriteFile("work/INTVDupes/Astrosmash (1981) (Mattel).bin", "old dupe");
  box.WriteFile("work/INTVDupes/Astrosmash (1981) (Mattel).bi0", "old dupe 0");
  box.WriteFile("work/astro.bin", Image(kAstroCrc, 1));
  box.WriteFile("work/astro2.bin", Image(kAstroCrc, 2));
  box.WriteFile("work/astro.cfg", "follows the first");
}

bool IsLogLine(std::string_view line) {
  return line.starts_with("N: \"") || line.starts_with("O: \"");
}

// The lines of `text` split into change-log lines and the others.
void SplitLines(std::string_view text, std::vector<std::string>& log,
                std::vector<std::string>& other) {
  for (size_t end; (end = text.find(kEol)) != std::string_view::npos;
       text.remove_prefix(end + kEol.size())) {
    std::string line(text.substr(0, end));
    (IsLogLine(line) ? log : other).push_back(line);
  }
  if (!text.empty()) other.emplace_back(text);
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> log, other;
  SplitLines(text, log, other);
  log.insert(log.end(), other.begin(), other.end());
  return log;
}

// `text` with the sandbox's root written as "ROOT", so that two sandboxes
// compare.
std::string Rooted(std::string text, const ToolSandbox& box) {
  const std::string root = box.Root();
  for (size_t at; (at = text.find(root)) != std::string::npos;) {
    text.replace(at, root.size(), "ROOT");
  }
  return text;
}

// The change log of a run in `box`: in the start folder, or where it goes
// when a folder stands in its place there.
std::string ChangeLog(const ToolSandbox& box) {
  for (std::string rel : {std::string("work/INTVLog.txt"),
                          std::string(kSandboxStateRel) + "/INTVLog.txt"}) {
    if (std::filesystem::is_regular_file(box.Path(rel))) {
      return box.ReadFile(rel);
    }
  }
  return "";
}

bool HasWord(const std::vector<std::string>& args, std::string_view start) {
  for (const std::string& a : args) {
    if (a.size() >= start.size() && a.compare(0, start.size(), start) == 0) {
      return true;
    }
  }
  return false;
}

TEST(DryRunTest, PrintsTheRealRunAndItsChangeLogAndChangesNothing) {
  const struct {
    const char* what;
    Collection setup;
    std::vector<std::string> args;
    bool fails = false;  // The real run fails and so moves nothing.
  } kCases[] = {
      {"duplicates, companions, archives", Messy, {"rename"}},
      {"changes, dry run first", Messy, {"--dry-run", "r", "changes"}},
      {"group folders", Messy, {"rename", "dirs", "changesnew"}},
      {"quiet group folders", Messy, {"rename", "dirs", "quiet", "changes-"}},
      {"quiet without changes", Messy, {"rename", "quiet"}},
      {"move", Messy, {"move", "changes"}},
      {"list into sub-folders", Messy, {"listd"}},
      {"separator and short names", Messy, {"rename", "sep_", "fnames32"}},
      {"no database", Messy, {"rename", "nodb", "dirs"}},
      {"other alphabets", OtherAlphabets, {"rename", "dirs", "changes"}},
      {"second run", SecondRun, {"rename", "dirs"}},
      {"second list", SecondRun, {"list", "changes"}},
      {"places taken", PlacesTaken, {"rename", "changes"}, true},
      {"group folder taken", GroupFolderTaken, {"rename", "dirs"}, true},
      {"group folder taken, zipped",
       GroupFolderTaken,
       {"rename", "dirs", "--zip"},
       true},
      {"group folder taken, unzipped",
       GroupFolderTakenZipped,
       {"rename", "dirs", "--unzip"},
       true},
      {"dupes taken", DupesTaken, {"rename"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const bool logs = HasWord(c.args, "changes");
    const bool quiet = HasWord(c.args, "quiet");
    std::vector<std::string> real_args;
    for (const std::string& a : c.args) {
      if (a != "--dry-run") real_args.push_back(a);
    }
    std::vector<std::string> dry_args = c.args;
    if (!HasWord(c.args, "--dry-run")) dry_args.push_back("--dry-run");

    ToolSandbox real(NOLT_EXECUTABLE);
    c.setup(real);
    const size_t log_before = ChangeLog(real).size();
    const RunResult r = real.Run(real_args);
    ASSERT_EQ(c.fails ? 1 : 0, r.exit_code);
    // The lines the change log gets, from this run or from the same run
    // with changes.
    std::string log = ChangeLog(real).substr(log_before);
    RunResult with_log = r;
    if (!logs) {
      ToolSandbox logged(NOLT_EXECUTABLE);
      c.setup(logged);
      std::vector<std::string> args = real_args;
      args.push_back("changes");
      const size_t logged_before = ChangeLog(logged).size();
      with_log = logged.Run(args);
      log = ChangeLog(logged).substr(logged_before);
    }

    ToolSandbox dry(NOLT_EXECUTABLE);
    c.setup(dry);
    const auto before = dry.Tree();
    const RunResult d = dry.Run(dry_args);
    EXPECT_EQ(r.exit_code, d.exit_code);
    EXPECT_EQ(before, dry.Tree());
    EXPECT_FALSE(dry.Exists(kSandboxStateRel));
    EXPECT_EQ(Rooted(r.err, real), Rooted(d.err, dry));
    ASSERT_TRUE(d.out.starts_with(kNotice));
    const std::string shown = d.out.substr(kNotice.size());
    if (!quiet) {
      // Where the console shows the log's lines anyway, each stands once,
      // in its place.
      EXPECT_EQ(Rooted(with_log.out, real), Rooted(shown, dry));
    }
    std::vector<std::string> real_log, real_other, dry_log, dry_other;
    SplitLines(r.out, real_log, real_other);
    SplitLines(shown, dry_log, dry_other);
    EXPECT_EQ(real_other, dry_other);
    EXPECT_EQ(Lines(log), dry_log);
    // Where INTVRen or its group cannot be made nothing moves, so nothing
    // is logged.
    EXPECT_EQ(c.fails, log.empty());
  }
}

#ifndef _WIN32
// A dry run where the real one would use the last-resort folder says so on
// standard error as the real run does, and makes no folder for it.
TEST(DryRunTest, LastResortPlaceIsNamedButNotMade) {
  for (bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry" : "real");
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.MakeDir("work/INTVScan.txt");
    box.WriteFile("work/a.bin", Image(kAstroCrc));
    std::vector<std::string> args = {"scan"};
    if (dry_run) args.push_back("--dry-run");
    const RunResult r = box.Run(args);
    EXPECT_EQ(kBanner + TextFile({"Using default log: " + box.State() +
                                  "/INTVScan.txt"}),
              r.err);
    EXPECT_EQ(!dry_run, box.Exists(kSandboxStateRel));
    EXPECT_EQ(dry_run ? "" : TextFile({"\"fab2992c a\","}),
              box.ReadFile(std::string(kSandboxStateRel) + "/INTVScan.txt"));
  }
}
#endif

}  // namespace
}  // namespace nolt_test
