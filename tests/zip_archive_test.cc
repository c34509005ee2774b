// Whole runs over folders of ZIP archives: which archives are skipped and
// with what lines, what list mode marks present from the directory alone,
// when a member is identified from its directory CRC-32 instead of its
// bytes, the scan lines of archives, and Nolt_ZIP.txt.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

constexpr uint32_t kTris = 0xd7c78754;        // Entry 0.
constexpr uint32_t kBackgammon = 0xa60e25fc;  // Entry 1.
constexpr uint32_t kAstrosmash = 0xfab2992c;  // Entry 8.
constexpr uint32_t kMeteor = 0x00be8bba;      // Entry 9.
constexpr uint32_t kUnknown = 0x12345678;     // In no entry.

constexpr char kCorrupt[] = "The zipfile seems to be corrupt, please check it";
constexpr char kUnsupported[] =
    "The format of this zipfile is not supported, please recompress it";

// Member data that no inflater accepts (an invalid block type).
const std::string kNotDeflate(64, '\xff');

std::string Head() {
  return TextFile(
      {"", "Stats: 174 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps",
       NativePath("Scanning ./*.bin.int")});
}

std::string Summary(int have) {
  std::string out = TextFile({"You are missing " + std::to_string(174 - have) +
                                  " of 174 known Mattel Intellivision ROMS",
                              ""});
  if (have > 0) {
    out += TextFile({"You have " + std::to_string(have) +
                         " of 174 known Mattel Intellivision ROMS",
                     ""});
  }
  return out;
}

std::string Report(const std::string& archive, const char* message) {
  return TextFile({"Error in zipfile " + archive, message});
}

// A sandbox with an empty configuration, so that a run prints nothing about
// it.
class ZipArchiveTest : public testing::Test {
 protected:
  ZipArchiveTest() : box_(NOLT_EXECUTABLE) {
    box_.WriteFile("prog/NoltInfo.cfg", "");
  }

  // A forged image member of 4,096 bytes with CRC-32 `crc`.
  ZipMember Image(const std::string& name, uint32_t crc, uint16_t method = 8) {
    return {
        .name = name, .data = ForgeImage(4096, crc, ++seed_), .method = method};
  }

  void Zip(const std::string& name, std::vector<ZipMember> members) {
    box_.WriteFile("work/" + name, BuildZip({.members = std::move(members)}));
  }

  // A second sandbox with copies of the named archives, for a run in
  // another mode over the same files.
  std::unique_ptr<ToolSandbox> Copy(const std::vector<std::string>& names) {
    auto copy = std::make_unique<ToolSandbox>(NOLT_EXECUTABLE);
    copy->WriteFile("prog/NoltInfo.cfg", "");
    for (const std::string& name : names) {
      copy->WriteFile("work/" + name, box_.ReadFile("work/" + name));
    }
    return copy;
  }

  ToolSandbox box_;
  uint32_t seed_ = 0;
};

TEST_F(ZipArchiveTest, SkippedArchivesPrintTheirLinesAndStayPut) {
  ZipMember long_name = Image("game.bin", kUnknown);
  box_.WriteFile("work/badname.zip",
                 BuildZip({.members = {long_name}, .directory_size = 46 + 7}));
  box_.WriteFile("work/broken.zip", "not a zip");
  Zip("distro.zip", {Image("game.bin", kTris), Image("emu.exe", kUnknown)});
  box_.WriteFile("work/empty.zip", "");
  Zip("exeonly.zip", {Image("emu.exe", kUnknown), Image("readme.txt", 1)});
  Zip("method.zip", {Image("game.bin", kUnknown, 12)});
  Zip("multi.zip", {Image("a.bin", kAstrosmash), Image("b.INT", kMeteor)});
  Zip("readme.zip", {Image("readme.txt", kUnknown)});
  const auto before = box_.Tree("work");

  // Both passes over badname.zip meet its broken entry, which is said
  // once; method.zip gets the reader's lines and then the walk's.
  const std::string noisy = Report("badname.zip", kCorrupt);
  const std::string no_roms_badname =
      TextFile({"NO Mattel Intellivision ROMS found in badname.zip"});
  const std::string middle =
      Report("broken.zip", kCorrupt) +
      TextFile(
          {"I don't rename ROMS inside EMU distros ... skipping distro.zip",
           "Multiple ROMS found in distro.zip ... skipping"}) +
      Report("empty.zip", kCorrupt) + Report("method.zip", kUnsupported) +
      TextFile({"Error reading method.zip ... skipping",
                "Multiple ROMS found in multi.zip ... skipping"});
  const std::string no_roms_readme =
      TextFile({"NO Mattel Intellivision ROMS found in readme.zip"});
  const std::string log =
      TextFile({"Error in zipfile badname.zip: Invalid filename length in "
                "directory",
                "Error in zipfile broken.zip: Reading ECD (end of central "
                "directory)",
                "Error in zipfile empty.zip: Empty file",
                "Error in zipfile method.zip: Compression method unsupported"});

  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(
      Head() + noisy + no_roms_badname + middle + no_roms_readme + Summary(0),
      r.out);
  EXPECT_EQ(log, box_.ReadFile("work/Nolt_ZIP.txt"));

  // Quiet holds back only the lines about archives without a usable member;
  // the log keeps the first run's lines.
  r = box_.Run({"rename", "quiet"});
  EXPECT_EQ(Head() + noisy + middle + Summary(0), r.out);
  EXPECT_EQ(log + log, box_.ReadFile("work/Nolt_ZIP.txt"));

  auto after = box_.Tree("work");
  EXPECT_EQ(1u, after.erase("Nolt_ZIP.txt"));
  EXPECT_EQ(1u, after.erase("INTVMiss.txt"));
  EXPECT_EQ(before, after);
}

// One broken entry behind two known images is one fault, said once on the
// console and once in Nolt_ZIP.txt, however many passes --verify makes.
TEST_F(ZipArchiveTest, BrokenEntrySaidOnceWithAndWithoutVerify) {
  ZipMember bad = Image("c.bin", kUnknown);
  bad.name_length = 0xFFFF;
  const std::string two = BuildZip(
      {.members = {Image("a.bin", kAstrosmash), Image("b.bin", kMeteor), bad}});
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "--verify" : "");
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", "");
    box.WriteFile("work/two.zip", two);
    std::vector<std::string> args = {"list"};
    if (verify) args.push_back("--verify");
    const RunResult r = box.Run(args);
    EXPECT_EQ(0, r.exit_code);
    // --verify also tells the archive's form, after the reader's lines.
    EXPECT_EQ(verify
                  ? Head() + Report("two.zip", kCorrupt) +
                        TextFile({"two.zip is not TorrentZip"}) + Summary(2) +
                        TextFile({"0 of 1 archives are TorrentZip"})
                  : Head() + Report("two.zip", kCorrupt) + Summary(2),
              r.out);
    EXPECT_EQ(TextFile({"Error in zipfile two.zip: Invalid filename length in "
                        "directory"}),
              box.ReadFile("work/Nolt_ZIP.txt"));
  }
}

TEST_F(ZipArchiveTest, ListMarksMembersOfMultiImageArchivesFromTheDirectory) {
  // No member data can be unpacked: the marks come from the directory.
  auto broken = [this](const std::string& name, uint32_t crc) {
    ZipMember m = Image(name, crc);
    m.raw_payload = kNotDeflate;
    return m;
  };
  Zip("distro.zip", {broken("emu.exe", kUnknown), broken("game.int", kTris)});
  Zip("multi.zip", {broken("a.bin", kAstrosmash), broken("b.bin", kMeteor),
                    broken("c.bin", kUnknown)});
  // Marked again, not counted twice.
  Zip("multi2.zip", {broken("a.bin", kMeteor), broken("b.bin", kAstrosmash)});
  // Not an image member: its known CRC-32 marks nothing.
  Zip("notes.zip", {broken("notes.txt", kBackgammon), broken("y.bin", 1),
                    broken("z.bin", 2)});
  const auto before = box_.Tree("work");

  RunResult r = box_.Run({"list"});
  EXPECT_EQ(Head() + Summary(3), r.out);
  EXPECT_EQ(TextFile({" You have 3 of 174 known Mattel Intellivision ROMS", "",
                      "4-TRIS (2000) (PD)", "Astrosmash (1981) (Mattel)",
                      "Astrosmash - Meteor (1981) (Mattel)"}),
            box_.ReadFile("work/INTVHave.txt"));
  EXPECT_FALSE(box_.Exists("work/Nolt_ZIP.txt"));
  auto after = box_.Tree("work");
  after.erase("INTVHave.txt");
  after.erase("INTVMiss.txt");
  EXPECT_EQ(before, after);
}

TEST_F(ZipArchiveTest, ListIdentifiesSingleImageArchivesWithoutMovingThem) {
  Zip("single.zip", {Image("game.bin", kBackgammon), Image("readme.txt", 1)});
  RunResult r = box_.Run({"listd"});
  EXPECT_EQ(Head() + Summary(1), r.out);
  EXPECT_EQ(TextFile({" You have 1 of 174 known Mattel Intellivision ROMS", "",
                      "ABPA Backgammon (1978) (Mattel)"}),
            box_.ReadFile("work/INTVHave.txt"));
  EXPECT_TRUE(box_.Exists("work/single.zip"));
  EXPECT_FALSE(box_.Exists("work/INTVRen"));
}

TEST_F(ZipArchiveTest, RenameTrustsTheDirectoryCrcAndScanUnpacks) {
  // The directory says Astrosmash, the data cannot be inflated.
  ZipMember trusted = Image("beam.bin", kAstrosmash);
  trusted.raw_payload = kNotDeflate;
  Zip("games.zip", {trusted});
  // The directory CRC-32 is unknown, the bytes are Meteor's.
  ZipMember unpacked = Image("meteor.bin", kMeteor);
  unpacked.crc = kUnknown;
  Zip("wrongcrc.zip", {Image("readme.txt", 1), unpacked});
  const std::string games = box_.ReadFile("work/games.zip");
  const std::string wrongcrc = box_.ReadFile("work/wrongcrc.zip");

  auto scan_box = Copy({"games.zip", "wrongcrc.zip"});

  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(Head() + Summary(2), r.out);
  EXPECT_EQ((std::map<std::string, std::string>{
                {"INTVMiss.txt", box_.ReadFile("work/INTVMiss.txt")},
                {"INTVHave.txt", box_.ReadFile("work/INTVHave.txt")},
                {"INTVRen/", ""},
                {"INTVRen/Astrosmash (1981) (Mattel).zip", games},
                {"INTVRen/Astrosmash - Meteor (1981) (Mattel).zip", wrongcrc}}),
            box_.Tree("work"));

  r = scan_box->Run({"scan"});
  EXPECT_EQ(Head() + Report("games.zip", kCorrupt) +
                TextFile({"Error reading games.zip ... skipping"}),
            r.out);
  // The log opens on that report, too late for the inflater's own detail.
  EXPECT_EQ(TextFile({"Error in zipfile games.zip: Inflating compressed data"}),
            scan_box->ReadFile("work/Nolt_ZIP.txt"));
  EXPECT_EQ(TextFile({"\"00be8bba wrongcrc\","}),
            scan_box->ReadFile("work/INTVScan.txt"));
}

TEST_F(ZipArchiveTest, MacResourceForksAreNeverImages) {
  // A Mac's own compressor stores an AppleDouble companion beside each file.
  const std::string fork =
      std::string("\x00\x05\x16\x07", 4) + std::string(300, '\0');
  Zip("astro.zip", {Image("astro.bin", kAstrosmash),
                    {.name = "__MACOSX/._astro.bin", .data = fork}});
  Zip("meteor.zip", {{.name = "__MACOSX/games/._meteor.int", .data = fork},
                     Image("games/meteor.int", kMeteor),
                     {.name = "games/._meteor.int", .data = fork}});
  // Companions are never taken, not even by a known CRC-32.
  ZipMember known_fork = Image("__MACOSX/tris.bin", kTris);
  Zip("forks.zip", {known_fork, Image("._tris.bin", kBackgammon)});
  const std::string astro = box_.ReadFile("work/astro.zip");
  const std::string meteor = box_.ReadFile("work/meteor.zip");

  auto scan_box = Copy({"astro.zip", "meteor.zip"});

  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(Head() +
                TextFile({"NO Mattel Intellivision ROMS found in forks.zip"}) +
                Summary(2),
            r.out);
  auto tree = box_.Tree("work");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : tree) names.push_back(name);
  EXPECT_EQ(
      (std::vector<std::string>{
          "INTVHave.txt", "INTVMiss.txt", "INTVRen/",
          "INTVRen/Astrosmash (1981) (Mattel).zip",
          "INTVRen/Astrosmash - Meteor (1981) (Mattel).zip", "forks.zip"}),
      names);
  EXPECT_TRUE(tree["INTVRen/Astrosmash (1981) (Mattel).zip"] == astro);
  EXPECT_TRUE(tree["INTVRen/Astrosmash - Meteor (1981) (Mattel).zip"] ==
              meteor);

  r = scan_box->Run({"scan"});
  EXPECT_EQ(Head(), r.out);
  EXPECT_EQ(TextFile({"\"fab2992c astro\",", "\"00be8bba meteor\","}),
            scan_box->ReadFile("work/INTVScan.txt"));
}

TEST_F(ZipArchiveTest, ScanListsArchivesUnderTheirNamesAndSizes) {
  Zip("Astro Games.zip", {Image("beam.bin", kAstrosmash)});
  ZipMember huge = Image("huge.bin", kUnknown);
  huge.uncompressed_size = 0xFFFFFFF0u;
  Zip("big.zip", {huge});
  const std::string exact = ForgeImage(50176, kUnknown, 7);
  Zip("exact.zip", {{.name = "exact.int", .data = exact, .method = 8}});
  const std::string homebrew = ForgeImage(222, 0x0000abcd, 8);
  Zip("homebrew.ZIP", {{.name = "hb.INT", .data = homebrew}});
  // Known by its CRC-32 but not named as an image: taken, never unpacked.
  ZipMember notes = Image("notes.txt", kBackgammon);
  notes.raw_payload = kNotDeflate;
  Zip("notes.zip", {notes});
  Zip("small.zip", {{.name = "small.bin", .data = ForgeImage(221, 1, 9)}});
  Zip("toolarge.zip",
      {{.name = "big.bin", .data = ForgeImage(50177, 1, 10), .method = 8}});

  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(Head() + TextFile({"Unrecognized image size in big.zip",
                               "Unrecognized image size in small.zip",
                               "Unrecognized image size in toolarge.zip"}),
            r.out);
  EXPECT_EQ(TextFile({"\"fab2992c Astro Games\",", "\"12345678 exact\",",
                      "\"0000abcd homebrew\",", "\"a60e25fc notes\","}),
            box_.ReadFile("work/INTVScan.txt"));
  EXPECT_FALSE(box_.Exists("work/Nolt_ZIP.txt"));
}

}  // namespace
}  // namespace nolt_test
