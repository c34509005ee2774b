// Whole runs over images whose names are written in other alphabets: every
// name reaches the file system whole, and the tool prints and writes it as
// the same UTF-8 bytes on every system (console, INTVScan.txt, INTVLog.txt).
// The group folders come from a NoltInfo.cfg written with '/', which names
// the same folder levels as '\' does.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

constexpr uint32_t kAstroCrc = 0xfab2992c;     // Astrosmash (1981) (Mattel)
constexpr uint32_t kPitfallCrc = 0x9c75efcc;   // Pitfall! (1982) (Activision)
constexpr uint32_t kBaseballCrc = 0xdab36628;  // Baseball (1978) (Mattel)
constexpr uint32_t kUnknownCrc = 0x12345678;

// The lines of `text`, sorted: the walk meets a folder's entries in the
// file system's order on Windows.
std::vector<std::string> SortedLines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t end; (end = text.find(kEol)) != std::string_view::npos;
       text.remove_prefix(end + kEol.size())) {
    lines.emplace_back(text.substr(0, end));
  }
  if (!text.empty()) lines.emplace_back(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(NamesRunTest, NamesInOtherAlphabetsAreFoundMovedAndWrittenWhole) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg",
                TextFile({"[INTV]", "(Mattel):Mattel/Space"}));
  const std::string start = "work/Коллекция";
  const Files images = {{"ж.bin", ForgeImage(256, kAstroCrc, 1)},
                        {"café.INT", ForgeImage(256, kPitfallCrc, 1)},
                        {"Ωmega.bin", ForgeImage(256, kUnknownCrc, 1)},
                        {"Папка/日本.bin", ForgeImage(256, kBaseballCrc, 1)}};
  for (const auto& [name, bytes] : images) {
    box.WriteFile(start + "/" + name, bytes);
  }

  const RunResult scan = box.Run({"scand"}, std::nullopt, start);
  EXPECT_EQ(0, scan.exit_code);
  EXPECT_EQ(kBanner, scan.err);
  EXPECT_EQ(kStats + TextFile({NativePath("Scanning ./*.bin.int"),
                               NativePath("Scanning ./Папка/*.bin.int")}),
            scan.out);
  EXPECT_EQ(
      (std::vector<std::string>{"\"12345678 Ωmega\",", "\"9c75efcc café\",",
                                "\"dab36628 日本\",", "\"fab2992c ж\","}),
      SortedLines(box.ReadFile(start + "/INTVScan.txt")));

  const RunResult rename =
      box.Run({"rename", "dirs", "changes"}, std::nullopt, start);
  EXPECT_EQ(0, rename.exit_code);
  EXPECT_EQ(kBanner, rename.err) << "no name may be lost on the way";
  const std::string astro_line = "N: \"Astrosmash (1981) (Mattel)\"  O: \"ж\"";
  const std::string pitfall_line =
      "N: \"Pitfall! (1982) (Activision)\"  O: \"café\"";
  EXPECT_EQ(
      (std::vector<std::string>{"Creating " + NativePath("Mattel/Space/") +
                                    std::string(25 - 13, ' ') + "  ",
                                astro_line, pitfall_line}),
      SortedLines(WalkOutput(rename.out)));
  EXPECT_EQ((std::vector<std::string>{astro_line, pitfall_line}),
            SortedLines(box.ReadFile(start + "/INTVLog.txt")));

  Files after = box.Tree(start);
  for (const char* file :
       {"INTVHave.txt", "INTVMiss.txt", "INTVScan.txt", "INTVLog.txt"}) {
    EXPECT_EQ(1u, after.erase(file)) << file;
  }
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {"INTVRen/Mattel/", ""},
                   {"INTVRen/Mattel/Space/", ""},
                   {"INTVRen/Mattel/Space/Astrosmash (1981) (Mattel).bin",
                    images.at("ж.bin")},
                   {"INTVRen/Pitfall! (1982) (Activision).int",
                    images.at("café.INT")},
                   {"Ωmega.bin", images.at("Ωmega.bin")},
                   {"Папка/", ""},
                   {"Папка/日本.bin", images.at("Папка/日本.bin")}}),
            after);
}

}  // namespace
}  // namespace nolt_test
