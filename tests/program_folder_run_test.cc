// Whole runs with the packages' program folder: the .deb and the Windows zip
// both put an empty folder named NoltINTV.db beside the executable, so that
// every collection keeps its own database in its start folder and no two
// collections mix their records.

#include <cstdint>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

constexpr uint32_t kAstroCrc = 0xfab2992c;
constexpr uint32_t kPitfallCrc = 0x9c75efcc;

// Runs `list` in two new collections, work/a with Astrosmash and work/b
// with Pitfall!, and returns b's have list.
std::string SecondHaveList(ToolSandbox& box) {
  box.WriteFile("work/a/astro.bin", ForgeImage(8192, kAstroCrc, 1));
  box.WriteFile("work/b/pitfall.bin", ForgeImage(8192, kPitfallCrc, 2));
  EXPECT_EQ(0, box.Run({"list"}, std::nullopt, "work/a").exit_code);
  const RunResult r = box.Run({"list"}, std::nullopt, "work/b");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(std::string::npos, r.out.find("copies")) << r.out;
  return box.ReadFile("work/b/INTVHave.txt");
}

TEST(ProgramFolderRunTest, EmptyDatabaseFolderGivesEachCollectionItsOwn) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.MakeDir("prog/NoltINTV.db");
  const std::string have = SecondHaveList(box);
  EXPECT_NE(std::string::npos, have.find("Pitfall!")) << have;
  EXPECT_EQ(std::string::npos, have.find("Astrosmash")) << have;
  EXPECT_TRUE(box.Exists("work/a/NoltINTV.db"));
  EXPECT_TRUE(box.Exists("work/b/NoltINTV.db"));
  EXPECT_TRUE(box.Tree("prog/NoltINTV.db").empty()) << "the folder stays empty";
}

// Without the folder, as after removing it, the collections share the one
// database beside the executable.
TEST(ProgramFolderRunTest, WithoutTheFolderCollectionsShareOneDatabase) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  const std::string have = SecondHaveList(box);
  EXPECT_NE(std::string::npos, have.find("Pitfall!")) << have;
  EXPECT_NE(std::string::npos, have.find("Astrosmash")) << have;
  EXPECT_TRUE(box.Exists("prog/NoltINTV.db"));
  EXPECT_FALSE(box.Exists("work/a/NoltINTV.db"));
}

}  // namespace
}  // namespace nolt_test
