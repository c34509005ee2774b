// Whole runs with the change log: INTVLog.txt and its console echo for
// changes, changes-, changesnew and changesnew-, with the separator options
// and quiet, in list mode (which logs without moving) and in rename and move.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

constexpr uint32_t kAstroCrc = 0xfab2992c;    // Astrosmash (1981) (Mattel)
constexpr uint32_t kPitfallCrc = 0x9c75efcc;  // Pitfall! (1982) (Activision)
constexpr uint32_t kMastersCrc = 0x573b9b6d;
constexpr char kAstro[] = "Astrosmash (1981) (Mattel)";
constexpr char kMasters[] =
    "Masters of the Universe - The Power of He-Man! (1983) (Mattel)";

std::string Image(uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(256, crc, seed);
}

std::string Line(const std::string& new_name, const std::string& old_name) {
  return "N: \"" + new_name + "\"  O: \"" + old_name + "\"";
}
std::string Reversed(const std::string& new_name, const std::string& old_name) {
  return "O: \"" + old_name + "\"  N: \"" + new_name + "\"";
}

// work/ without the lists every run rewrites and without the change log.
Files ImagesOf(const ToolSandbox& box) {
  Files files = box.Tree("work");
  for (const char* list :
       {"INTVHave.txt", "INTVMiss.txt", "INTVDupes.txt", "INTVLog.txt"})
    files.erase(list);
  return files;
}

// Runs the tool in work/ and checks that every content of work/ but the
// change log (which the run appends to) is still there afterwards.
RunResult RunKeeping(ToolSandbox& box, const std::vector<std::string>& args) {
  const Files before = ImagesOf(box);
  RunResult r = box.Run(args);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("", MissingContents(before, box.Tree("work")))
      << "args: " << testing::PrintToString(args);
  return r;
}

struct Put {
  std::string name;
  std::string bytes;
};

TEST(ChangeLogRunTest, ListModeLogsEveryVariantWithoutMoving) {
  const std::string same = std::string(kAstro) + ".BIN";
  // Two names that differ only in case would be one file on some systems,
  // so the lower-case copy gets cases of its own.
  const std::string lower = "astrosmash (1981) (mattel).bin";
  const std::vector<Put> astro_two = {{"astro.bin", Image(kAstroCrc, 1)},
                                      {same, Image(kAstroCrc, 2)}};
  const std::vector<Put> lower_one = {{lower, Image(kAstroCrc, 3)}};
  const std::string lower_old = "astrosmash (1981) (mattel)";
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::vector<Put> files;
    std::vector<std::string> lines;  // Empty: no INTVLog.txt at all.
    bool echoed;
  } kCases[] = {
      {"no log", {"list"}, astro_two, {}, false},
      {"changes",
       {"list", "changes"},
       astro_two,
       {Line(kAstro, "astro"), Line(kAstro, kAstro)},
       true},
      {"changes-",
       {"list", "changes-"},
       astro_two,
       {Reversed(kAstro, "astro"), Reversed(kAstro, kAstro)},
       true},
      // The extension plays no part; the case does.
      {"changesnew",
       {"list", "changesnew"},
       astro_two,
       {Line(kAstro, "astro")},
       true},
      {"changesnew-",
       {"list", "changesnew-"},
       astro_two,
       {Reversed(kAstro, "astro")},
       true},
      {"changesnew, name kept",
       {"list", "changesnew"},
       {{same, Image(kAstroCrc)}},
       {},
       false},
      {"changesnew, case differs",
       {"list", "changesnew"},
       lower_one,
       {Line(kAstro, lower_old)},
       true},
      {"changesnew-, case differs",
       {"list", "changesnew-"},
       lower_one,
       {Reversed(kAstro, lower_old)},
       true},
      {"quiet",
       {"list", "changes", "quiet"},
       astro_two,
       {Line(kAstro, "astro"), Line(kAstro, kAstro)},
       false},
      {"sep_",
       {"list", "changesnew", "sep_"},
       {{"Astrosmash_(1981)_(Mattel).bin", Image(kAstroCrc, 1)},
        {"astro.bin", Image(kAstroCrc, 2)}},
       {Line("Astrosmash_(1981)_(Mattel)", "astro")},
       true},
      {"nosep",
       {"list", "changesnew-", "nosep"},
       {{"Astrosmash(1981)(Mattel).bin", Image(kAstroCrc, 1)},
        {"astro.bin", Image(kAstroCrc, 2)},
        {same, Image(kAstroCrc, 3)}},
       {Reversed("Astrosmash(1981)(Mattel)", "astro"),
        Reversed("Astrosmash(1981)(Mattel)", kAstro)},
       true},
      // Long names are not shortened in the log.
      {"fnames32",
       {"list", "changes", "fnames32"},
       {{"masters.bin", Image(kMastersCrc)}},
       {Line(kMasters, "masters")},
       true},
      {"archive",
       {"list", "changes"},
       {{"foo.zip", BuildZip({.members = {{.name = "pit.bin",
                                           .data = Image(kPitfallCrc)}}})}},
       {Line("Pitfall! (1982) (Activision)", "foo")},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    ToolSandbox box(NOLT_EXECUTABLE);
    for (const Put& put : c.files) box.WriteFile("work/" + put.name, put.bytes);
    const Files before = ImagesOf(box);
    RunResult r = RunKeeping(box, c.args);
    EXPECT_EQ(before, ImagesOf(box));
    std::string log;
    for (const std::string& line : c.lines) log += TextFile({line});
    EXPECT_EQ(c.echoed ? log : "", WalkOutput(r.out));
    EXPECT_EQ(!c.lines.empty(), box.Exists("work/INTVLog.txt"));
    EXPECT_EQ(log, box.ReadFile("work/INTVLog.txt"));
  }
}

// The line is written before the move, so a copy that goes to INTVDupes is
// logged too, ahead of the notice about its taken name.
TEST(ChangeLogRunTest, RenameLogsEveryCopyBeforeMovingIt) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/a.bin", Image(kAstroCrc, 1));
  box.WriteFile("work/b.bin", Image(kAstroCrc, 2));
  RunResult r = RunKeeping(box, {"rename", "changes", "sep_"});
  const std::string log = TextFile({Line("Astrosmash_(1981)_(Mattel)", "a"),
                                    Line("Astrosmash_(1981)_(Mattel)", "b")});
  EXPECT_EQ(TextFile({Line("Astrosmash_(1981)_(Mattel)", "a"),
                      Line("Astrosmash_(1981)_(Mattel)", "b"),
                      "File " +
                          NativePath("INTVRen/Astrosmash_(1981)_(Mattel)"
                                     ".bin") +
                          " already exists (Original: b.bin)"}),
            WalkOutput(r.out));
  EXPECT_EQ(log, box.ReadFile("work/INTVLog.txt"));
  EXPECT_EQ(
      (Files{
          {"INTVRen/", ""},
          {"INTVDupes/", ""},
          {"INTVRen/Astrosmash_(1981)_(Mattel).bin", Image(kAstroCrc, 1)},
          {"INTVDupes/Astrosmash (1981) (Mattel).bin", Image(kAstroCrc, 2)}}),
      ImagesOf(box));
}

// Move keeps the file's own name, but the log still gives the table's.
TEST(ChangeLogRunTest, MoveLogsTheDisplayName) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/astro.BIN", Image(kAstroCrc));
  RunResult r = RunKeeping(box, {"move", "changesnew-", "quiet"});
  EXPECT_EQ("", WalkOutput(r.out));
  EXPECT_EQ(TextFile({Reversed(kAstro, "astro")}),
            box.ReadFile("work/INTVLog.txt"));
  EXPECT_EQ((Files{{"INTVRen/", ""}, {"INTVRen/astro.BIN", Image(kAstroCrc)}}),
            ImagesOf(box));
}

// The log is appended to, run after run, and stays in the start folder
// while the walk is down in a sub-folder.
TEST(ChangeLogRunTest, LogKeepsEarlierRunsAndStaysInStartFolder) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/INTVLog.txt", TextFile({"an earlier line"}));
  box.WriteFile("work/sub/astro.bin", Image(kAstroCrc));
  RunKeeping(box, {"listd", "changes", "nodb"});
  RunKeeping(box, {"listd", "changes-", "nodb"});
  EXPECT_EQ(TextFile({"an earlier line", Line(kAstro, "astro"),
                      Reversed(kAstro, "astro")}),
            box.ReadFile("work/INTVLog.txt"));
  EXPECT_FALSE(box.Exists("work/sub/INTVLog.txt"));
}

// A start folder that cannot take the log: it goes to the home folder, with
// the notice once, and the console still shows every line.
TEST(ChangeLogRunTest, LogFallsBackToHomeFolder) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/a.bin", Image(kAstroCrc, 1));
  box.WriteFile("work/b.bin", Image(kAstroCrc, 2));
  const fs::path work = box.Path("work");
  std::error_code error;
  fs::permissions(
      work,
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
      fs::perm_options::remove, error);
  if (fs::create_directory(work / "probe", error)) {
    GTEST_SKIP() << "read-only folders are writable";
  }
  RunResult r = RunKeeping(box, {"list", "changes"});
  const std::string log = TextFile({Line(kAstro, "a"), Line(kAstro, "b")});
  EXPECT_EQ(log, WalkOutput(r.out));
  EXPECT_EQ(log, box.ReadFile("home/.local/state/noltintv/INTVLog.txt"));
  const std::string notice =
      TextFile({"Using default log: " + box.State() + kSep + "INTVLog.txt"});
  const size_t at = r.err.find(notice);
  EXPECT_NE(std::string::npos, at) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find(notice, at + 1)) << r.err;
}

}  // namespace
}  // namespace nolt_test
