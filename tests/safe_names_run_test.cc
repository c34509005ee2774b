// Whole runs of rename with DAT names that not every system can hold: the
// characters and the device names Windows refuses are made safe the same way
// on every system, and a name longer than the file system takes is a move
// that fails, is said, and fails the run, while the image stays and is still
// counted as had.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

struct NamedRom {
  std::string rom;      // The name in the DAT.
  std::string renamed;  // What rename makes of it.
};

std::string HexCrc(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

constexpr uint32_t kSize = 4096;

uint32_t CrcOf(size_t i) { return 0x51000001u + static_cast<uint32_t>(i); }

// A Logiqx DAT with one game for each rom, its CRC-32 CrcOf(i), named
// "Game <i>" unless `games` names it.
std::string DatOf(const std::vector<std::string>& roms,
                  const std::vector<std::string>& games) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Names</name>"
      "</header>\n";
  for (size_t i = 0; i < roms.size(); ++i) {
    const std::string game =
        i < games.size() ? games[i] : "Game " + std::to_string(i);
    xml += "<game name=\"" + XmlText(game) + "\"><rom name=\"" +
           XmlText(roms[i]) + "\" size=\"" + std::to_string(kSize) +
           "\" crc=\"" + HexCrc(CrcOf(i)) + "\"/></game>\n";
  }
  return xml + "</datafile>\n";
}

// Runs rename with the DAT of `roms` beside the start folder, one image of
// each in it as image<i>.bin.
RunResult RenameWith(ToolSandbox& box, const std::vector<std::string>& roms,
                     const std::vector<std::string>& words = {"rename"},
                     const std::vector<std::string>& games = {}) {
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("names.xml", DatOf(roms, games));
  for (size_t i = 0; i < roms.size(); ++i) {
    box.WriteFile("work/image" + std::to_string(i) + ".bin",
                  ForgeImage(kSize, CrcOf(i), 1));
  }
  std::vector<std::string> args = words;
  args.push_back("--dat=../names.xml");
  return box.Run(args);
}

TEST(SafeNamesRunTest, NamesWindowsRefusesAreMadeSafeOnEverySystem) {
  const std::vector<NamedRom> kRoms = {
      {"What? A \"Game\" <One> | Two * Three.int",
       "What_ A _Game_ _One_ _ Two _ Three.int"},
      {"CON.bin", "CON_.bin"},
      {"nul.bin", "nul_.bin"},
      {"lpt1.bin", "lpt1_.bin"},
      {"aux.int", "aux_.int"},
      {"COM1.int", "COM1_.int"},
      {"Com9.tar.int", "Com9_.tar.int"},
      {"prn .bin", "prn _.bin"},
      {"COM10.int", "COM10.int"},
      {"LPT0.int", "LPT0.int"},
      {"Console.int", "Console.int"},
      {"CON (USA).int", "CON (USA).int"},
  };
  std::vector<std::string> roms;
  for (const NamedRom& r : kRoms) roms.push_back(r.rom);
  ToolSandbox box(NOLT_EXECUTABLE);
  const RunResult r = RenameWith(box, roms);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  Files renamed;
  for (const auto& [path, content] : box.Tree("work/INTVRen")) {
    renamed[path] = "";
  }
  Files expected;
  for (const NamedRom& rom : kRoms) expected[rom.renamed] = "";
  EXPECT_EQ(expected, renamed);
  for (size_t i = 0; i < kRoms.size(); ++i) {
    EXPECT_TRUE(ForgeImage(kSize, CrcOf(i), 1) ==
                box.ReadFile("work/INTVRen/" + kRoms[i].renamed))
        << kRoms[i].renamed;
  }
}

// A second copy goes to INTVDupes under the game's name, made safe too.
TEST(SafeNamesRunTest, SecondCopyGoesToIntvDupesUnderASafeName) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/other.bin", ForgeImage(kSize, CrcOf(0), 2));
  const RunResult r =
      RenameWith(box, {"aux.int"}, {"rename", "quiet"}, {"Aux"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ((Files{{"aux_.int", ForgeImage(kSize, CrcOf(0), 1)}}),
            box.Tree("work/INTVRen"));
  EXPECT_EQ((Files{{"aux_.bin", ForgeImage(kSize, CrcOf(0), 2)}}),
            box.Tree("work/INTVDupes"));
}

// A DAT's name is made safe once, as it enters the table: the change log,
// the dry run and the lists name the file that the rename writes, for a
// Logiqx DAT and for a software list whose description holds separators.
TEST(SafeNamesRunTest, OneSafeNameInEveryOutput) {
  const uint32_t crc = CrcOf(0);
  const std::string size = std::to_string(kSize);
  const struct {
    const char* what;
    std::string dat;
    std::string name;  // In the table, the lists and the change log.
  } kCases[] = {
      {"logiqx", DatOf({"What? A \"Game\" <One>.bin"}, {}),
       "What_ A _Game_ _One_"},
      {"device name", DatOf({"con.bin"}, {}), "con_"},
      {"software list",
       "<?xml version=\"1.0\"?>\n<softwarelist name=\"intv\">\n"
       "<software name=\"esc\"><description>../../Escaped/Out: \\Back"
       "</description><year>1983</year><publisher>&lt;Pub&gt;</publisher>"
       "<part name=\"cart\" interface=\"intv_cart\"><dataarea name=\"5000\" "
       "size=\"" +
           size + "\"><rom name=\"esc.bin\" size=\"" + size + "\" crc=\"" +
           HexCrc(crc) + "\"/></dataarea></part></software>\n</softwarelist>\n",
       ".._.._Escaped_Out - _Back (1983) (Pub)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string log_line = "N: \"" + c.name + "\"  O: \"image0\"";
    for (bool dry : {false, true}) {
      SCOPED_TRACE(dry ? "dry run" : "real run");
      ToolSandbox box(NOLT_EXECUTABLE);
      box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
      box.WriteFile("names.xml", c.dat);
      box.WriteFile("work/image0.bin", ForgeImage(kSize, crc, 1));
      std::vector<std::string> args = {"rename", "changes",
                                       "--dat=../names.xml"};
      if (dry) args.push_back("--dry-run");
      const RunResult r = box.Run(args);
      EXPECT_EQ(0, r.exit_code) << r.err;
      EXPECT_NE(std::string::npos, r.out.find(TextFile({log_line}))) << r.out;
      if (dry) continue;
      EXPECT_EQ((Files{{c.name + ".bin", ForgeImage(kSize, crc, 1)}}),
                box.Tree("work/INTVRen"));
      EXPECT_EQ(TextFile({log_line}), box.ReadFile("work/INTVLog.txt"));
      EXPECT_NE(std::string::npos,
                box.ReadFile("work/INTVHave.txt").find(TextFile({c.name})));
    }
  }
}

// A name the file system cannot hold whole (300 letters; 94 CJK characters,
// 282 bytes in UTF-8) is never cut: the move fails, is said with the
// system's reason, and the run ends with status 1 after writing its lists;
// the image stays where it was and is still counted as had.
TEST(SafeNamesRunTest, NameLongerThanTheFileSystemTakesIsAFailedMove) {
  std::string cjk;
  for (int i = 0; i < 94; ++i) cjk += "\xE6\xBC\xA2";  // U+6F22
  const std::vector<std::string> kNames = {std::string(300, 'L') + ".int",
                                           cjk + ".int"};
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name.substr(0, 6));
    ToolSandbox box(NOLT_EXECUTABLE);
    const RunResult r =
        RenameWith(box, {name, "Fine (USA).int"}, {"rename", "changes"});
    EXPECT_EQ(1, r.exit_code);
    // The change log holds the rename that happened, not the one that
    // failed: a script that undoes the log must find every file it names.
    EXPECT_NE(std::string::npos, r.out.find("O: \"image1\"")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("O: \"image0\"")) << r.out;
    const std::string line =
        "Cannot move image0.bin to " + NativePath("INTVRen/") + name + ": ";
    ASSERT_TRUE(r.err.starts_with(kBanner + line)) << r.err;
    // One line, with a reason after the colon.
    const std::string rest = r.err.substr(kBanner.size() + line.size());
    EXPECT_NE(std::string::npos, rest.find_first_not_of("\r\n")) << r.err;
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << r.err;
    EXPECT_EQ(ForgeImage(kSize, CrcOf(0), 1), box.ReadFile("work/image0.bin"));
    const Files renamed = box.Tree("work/INTVRen");
    EXPECT_EQ((Files{{"Fine (USA).int", ForgeImage(kSize, CrcOf(1), 1)}}),
              renamed);
    EXPECT_NE(std::string::npos,
              r.out.find("You have 2 of 2 known Mattel Intellivision ROMS"))
        << r.out;
    // Listed under its name from the DAT.
    EXPECT_NE(std::string::npos, box.ReadFile("work/INTVHave.txt")
                                     .find(name.substr(0, name.size() - 4)));
  }
}

}  // namespace
}  // namespace nolt_test
