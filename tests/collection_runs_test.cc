// Whole runs that remember the collection: what rename, move and list leave
// in INTVMiss.txt, INTVHave.txt, INTVDupes.txt and NoltINTV.db, how the next
// run picks that up, where the files go when their usual place is taken,
// and the MESS CRC export.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/collection_files.h"
#include "tests/support/forge.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

const std::string kFound =
    TextFile({"Found NoltINTV.db, Ignoring INTVHave.txt"});
const std::string kStatsAndWalk =
    kStats + TextFile({std::string("Scanning .") + kSep + "*.bin.int"});

std::string Image(uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(8192, crc, seed);
}

// No file of the sandbox is a left-over temporary of a replaced list.
std::string TemporaryFiles(const ToolSandbox& box) {
  std::string found;
  for (const auto& [path, content] : box.Tree()) {
    if (path.find(".tmp") != std::string::npos) found += path + "\n";
  }
  return found;
}

class CollectionRunsTest : public ::testing::Test {
 protected:
  CollectionRunsTest() : box_(NOLT_EXECUTABLE) {
    // An empty section keeps "Cannot open ... Using Defaults" off the
    // console.
    box_.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  }

  ToolSandbox box_;
};

TEST_F(CollectionRunsTest, ThreeRunsRememberAndCountAcrossRuns) {
  const std::string astro = "INTVRen/Astrosmash (1981) (Mattel).bin";
  // Run 1 finds two images.
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  box_.WriteFile("work/zaxxon.bin", Image(kZaxxonCrc));
  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out,
            kStatsAndWalk + TextFile({Missing(172, 174), "", Have(2), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVMiss.txt"),
            ListFile(Missing(172, 174), AllBut({kAstro, kZaxxon})));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(2), {kAstro, kZaxxon}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kZaxxonCrc}));
  EXPECT_FALSE(box_.Exists("work/INTVDupes.txt"));
  EXPECT_EQ(TemporaryFiles(box_), "");

  // Run 2: a second Astrosmash joins the one recorded, Pong is new, and
  // Zaxxon, no longer in the folder, stays recorded. The walk found one
  // Astrosmash, so it is had but no duplicate, whatever the record holds.
  box_.WriteFile("work/astro2.bin", Image(kAstroCrc, 2));
  box_.WriteFile("work/pong.bin", Image(kPongCrc));
  r = box_.Run({"rename"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, kFound + kStatsAndWalk +
                       TextFile({"File " + NativePath(astro) +
                                     " already exists (Original: astro2.bin)",
                                 Missing(171, 174), "", Have(3), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVMiss.txt"),
            ListFile(Missing(171, 174), AllBut({kAstro, kPong, kZaxxon})));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(3), {kAstro, kPong, kZaxxon}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kPongCrc, kZaxxonCrc}));
  EXPECT_FALSE(box_.Exists("work/INTVDupes.txt"));
  EXPECT_EQ(TemporaryFiles(box_), "");

  // Run 3 lists a folder holding two more Astrosmash: the two this walk
  // found are the duplicate, and INTVDupes.txt gets its line.
  box_.WriteFile("work/astro3.bin", Image(kAstroCrc, 3));
  box_.WriteFile("work/astro4.bin", Image(kAstroCrc, 4));
  r = box_.Run({"list"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, kFound + kStatsAndWalk +
                       TextFile({Missing(171, 174), "", Have(3), "",
                                 "Multiple copies of the following were found:",
                                 "Astrosmash (1981) (Mattel) [2 copies]"}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(3), {kAstro, kPong, kZaxxon}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kPongCrc, kZaxxonCrc}));
  EXPECT_EQ(box_.ReadFile("work/INTVDupes.txt"),
            TextFile({"Astrosmash (1981) (Mattel) [2 copies]"}));
  EXPECT_TRUE(box_.Exists("work/astro3.bin"));
  EXPECT_EQ(TemporaryFiles(box_), "");
}

// A copy on record that a later walk finds again is had once: re-runs over
// a sorted collection name no duplicate, and two copies that one walk finds
// are two.
TEST_F(CollectionRunsTest, RerunsCountEachCopyOnce) {
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  box_.WriteFile("work/zaxxon.bin", Image(kZaxxonCrc));
  ASSERT_EQ(0, box_.Run({"rename", "dirs"}).exit_code);
  for (const char* mode : {"listd", "list", "listd"}) {
    SCOPED_TRACE(mode);
    const RunResult r = box_.Run({mode});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.out.find(Have(2))) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Multiple copies")) << r.out;
    EXPECT_FALSE(box_.Exists("work/INTVDupes.txt"));
  }
  // The second Astrosmash goes to INTVDupes; only a walk that meets both
  // has two.
  box_.WriteFile("work/astro2.bin", Image(kAstroCrc, 2));
  RunResult r = box_.Run({"rename", "dirs"});
  EXPECT_EQ(std::string::npos, r.out.find("Multiple copies")) << r.out;
  r = box_.Run({"listd"});
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"Multiple copies of the following were found:",
                                 "Astrosmash (1981) (Mattel) [2 copies]"})))
      << r.out;
  EXPECT_EQ(box_.ReadFile("work/INTVDupes.txt"),
            TextFile({"Astrosmash (1981) (Mattel) [2 copies]"}));
}

// Without a database the have list (here as written on Windows) is the
// memory; the next run writes the database and reads that instead.
TEST_F(CollectionRunsTest, HaveListSeedsDatabase) {
  box_.WriteFile("work/INTVHave.txt",
                 " You have 2 of 174 known Mattel Intellivision ROMS\r\n\r\n"
                 "Pong (1999) (PD)\r\nZaxxon (1982) (Coleco)");
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.out,
            kStatsAndWalk + TextFile({Missing(171, 174), "", Have(3), ""}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kPongCrc, kZaxxonCrc}));

  // A have list that names less no longer matters: the database is read.
  box_.WriteFile("work/INTVHave.txt", "");
  std::remove(box_.Path("work/astro.bin").c_str());
  r = box_.Run({"list"});
  EXPECT_EQ(r.out, kFound + kStatsAndWalk +
                       TextFile({Missing(171, 174), "", Have(3), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(3), {kAstro, kPong, kZaxxon}));
}

TEST_F(CollectionRunsTest, NothingPresentWritesOnlyMissingList) {
  box_.WriteFile("work/INTVHave.txt", "kept as it is\n");
  box_.WriteFile("work/INTVDupes.txt", "kept too\n");
  box_.WriteFile("work/other.bin", Image(0x01020304));
  const auto before = box_.Tree();
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, kStatsAndWalk + TextFile({Missing(174, 174), ""}));
  auto after = box_.Tree();
  EXPECT_EQ(after["work/INTVMiss.txt"],
            ListFile(Missing(174, 174), AllBut({})));
  after.erase("work/INTVMiss.txt");
  EXPECT_EQ(after, before);  // No have list, database or duplicates.
}

TEST_F(CollectionRunsTest, EverythingPresentLeavesEmptyMissingList) {
  std::vector<uint32_t> all;
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    all.push_back(static_cast<uint32_t>(
        std::stoul(std::string(KnownImageTable[i], 8), nullptr, 16)));
  }
  box_.WriteFile("prog/NoltINTV.db", DatabaseBytes(all));
  RunResult r = box_.Run({"list", "quiet"});
  EXPECT_EQ(r.out,
            kStatsAndWalk + TextFile({Missing(0, 174), "", Have(174), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVMiss.txt"), ListFile(Missing(0, 174), {}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(174), AllBut({})));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"), DatabaseBytes(all));
}

// The Coleco images do not count as missing, except the two Donkey Kong
// ones that a counted rule claims first; Zaxxon is present and counts as
// neither.
TEST_F(CollectionRunsTest, ExclusionCounts) {
  box_.WriteFile("prog/NoltInfo.cfg",
                 TextFile({"[INTV]", "Donkey Kong:DK", "(Coleco):Coleco;;N"}));
  box_.WriteFile("work/zaxxon.bin", Image(kZaxxonCrc));
  RunResult r = box_.Run({"list"});
  const std::string summary = Missing(169, 170, " (4 excluded)");
  EXPECT_EQ(r.out, kStatsAndWalk + TextFile({summary, "", Have(1), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVMiss.txt"),
            ListFile(summary, AllBut({67, 86, 162, 168, kZaxxon})));
}

// The databases beside the executable and in the start folder are both
// read, and what either records counts; the new one is always written
// beside the executable.
TEST_F(CollectionRunsTest, DatabasePlaces) {
  box_.WriteFile("prog/NoltINTV.db", DatabaseBytes({kAstroCrc}));
  box_.WriteFile("work/NoltINTV.db", DatabaseBytes({kZaxxonCrc}));
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.out, kFound + kStatsAndWalk +
                       TextFile({Missing(172, 174), "", Have(2), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(2), {kAstro, kZaxxon}));

  std::remove(box_.Path("prog/NoltINTV.db").c_str());
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  r = box_.Run({"list"});
  EXPECT_EQ(r.out, kFound + kStatsAndWalk +
                       TextFile({Missing(172, 174), "", Have(2), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(2), {kAstro, kZaxxon}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kZaxxonCrc}));
  EXPECT_EQ(box_.ReadFile("work/NoltINTV.db"), DatabaseBytes({kZaxxonCrc}));
  EXPECT_EQ(r.err, kBanner);
}

TEST_F(CollectionRunsTest, NoDatabase) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string first_line;
  } kCases[] = {
      {"nodb", {"list", "nodb"}, "NODB specified, ignoring NoltINTV.db"},
      {"nodb quiet", {"list", "nodb", "quiet"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("prog/NoltINTV.db", DatabaseBytes({kAstroCrc}));
    box.WriteFile("work/INTVHave.txt", ListFile(Have(1), {kZaxxon}));
    box.WriteFile("work/pong.bin", Image(kPongCrc));
    RunResult r = box.Run(c.args);
    EXPECT_EQ(r.out, (c.first_line.empty() ? "" : TextFile({c.first_line})) +
                         kStatsAndWalk +
                         TextFile({Missing(172, 174), "", Have(2), "",
                                   "NODB specified, NoltINTV.db NOT updated"}));
    EXPECT_EQ(box.ReadFile("prog/NoltINTV.db"), DatabaseBytes({kAstroCrc}));
    EXPECT_FALSE(box.Exists("work/NoltINTV.db"));
    EXPECT_EQ(box.ReadFile("work/INTVHave.txt"),
              ListFile(Have(2), {kPong, kZaxxon}));
  }
}

TEST_F(CollectionRunsTest, MessExport) {
  // Neither the database nor the have list shows in the export.
  box_.WriteFile("prog/NoltINTV.db", DatabaseBytes({kAstroCrc}));
  const auto before = box_.Tree();
  RunResult r = box_.Run({"mess_crcs"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box_.Tree(), before);
  std::vector<std::string> lines;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 5u + 174u);
  EXPECT_EQ(r.out.substr(r.out.size() - kEol.size()), kEol);
  const std::vector<std::string> header = {
      "# This MESS CRC file was generated from Ostrevy's Nolt databases",
      "# Please keep this notice intact if editing this file",
      "# crc= Game Name | Year | Manufacturer | Emulation Status", "",
      "[intv]"};
  for (size_t i = 0; i < header.size(); ++i) {
    EXPECT_EQ(lines[i], header[i]) << "line " << i + 1;
  }
  const std::map<int, std::string> kEntries = {
      {0, "d7c78754= 4-TRIS (2000) (PD) |  | | "},
      {8, "fab2992c= Astrosmash (Mattel) | 1981 | | "},
      {22, "999cceed= Bump 'N' Jump (Mattel) | 1982-83 | | "},
      {76, "7d0f8162= Maze Demo #1 (PD) |  | | "},
      {107, "1682d0b4= Robot Rubble (Prototype) (Activision) | 1983 | | "},
      {132, "f8ef3e5a= Space Cadet | 1982 | | "},
      {173, "15c65dc5= Zaxxon (Coleco) | 1982 | | "},
  };
  for (const auto& [index, line] : kEntries) {
    EXPECT_EQ(lines[5 + index], line) << "entry " << index;
  }
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    EXPECT_EQ(lines[5 + i].substr(0, 10),
              std::string(KnownImageTable[i], 8) + "= ")
        << "entry " << i;
  }
}

#ifndef _WIN32

// A folder named INTVHave.txt in the start folder cannot take the have list:
// it goes to the next place, HOME, and says so.
TEST_F(CollectionRunsTest, HaveListPlaceTakenByFolder) {
  box_.MakeDir("work/INTVHave.txt");
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.err, kBanner + TextFile({"Using default log: " + box_.State() +
                                       "/INTVHave.txt"}));
  EXPECT_EQ(r.out,
            kStatsAndWalk + TextFile({Missing(173, 174), "", Have(1), ""}));
  EXPECT_EQ(box_.ReadFile("home/.local/state/noltintv/INTVHave.txt"),
            ListFile(Have(1), {kAstro}));
  EXPECT_EQ(box_.Tree("work/INTVHave.txt"),
            (std::map<std::string, std::string>{}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"), DatabaseBytes({kAstroCrc}));
  EXPECT_EQ(TemporaryFiles(box_), "");
}

// A run that cannot finish writing its files (a full disk, here a file
// size limit) leaves the old ones as they were and no temporary behind.
TEST_F(CollectionRunsTest, OldFilesStayWhenNewOnesCannotBeWritten) {
  box_.WriteFile("work/INTVMiss.txt", "old missing list\n");
  box_.WriteFile("work/INTVHave.txt", ListFile(Have(1), {kZaxxon}));
  box_.WriteFile("prog/NoltINTV.db", DatabaseBytes({kPongCrc}));
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  const auto before = box_.Tree();

  // Less than the smallest of the three files.
  RunResult r = RunOnFullDisk(box_, 10, {"list"});

  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kFound + kStatsAndWalk +
                       TextFile({Missing(172, 174), "", Have(2), ""}));
  EXPECT_EQ(box_.Tree(), before);
}

// A list linked elsewhere is replaced where the link points; a list sent to
// a device is written to the device; a replaced file keeps its permissions.
TEST_F(CollectionRunsTest, ReplacedFilesKeepLinksAndPermissions) {
  namespace fs = std::filesystem;
  box_.WriteFile("prog/NoltINTV.db", DatabaseBytes({kPongCrc}));
  chmod(box_.Path("prog/NoltINTV.db").c_str(), 0640);
  box_.MakeDir("home/lists");
  box_.WriteFile("home/lists/have.txt", "old\n");
  fs::create_symlink("../home/lists/have.txt", box_.Path("work/INTVHave.txt"));
  fs::create_symlink("/dev/null", box_.Path("work/INTVMiss.txt"));
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.out, kFound + kStatsAndWalk +
                       TextFile({Missing(172, 174), "", Have(2), ""}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kPongCrc}));
  struct stat st {};
  ASSERT_EQ(stat(box_.Path("prog/NoltINTV.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(fs::is_symlink(box_.Path("work/INTVHave.txt")));
  EXPECT_TRUE(fs::is_symlink(box_.Path("work/INTVMiss.txt")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(box_.ReadFile("home/lists/have.txt"),
            ListFile(Have(2), {kAstro, kPong}));
  EXPECT_EQ(TemporaryFiles(box_), "");
}

// A list file the user made read-only, or a read-only start folder, sends
// the list to the next place. Root writes anyway, so only others can check.
TEST_F(CollectionRunsTest, ReadOnlyPlacesAreSkipped) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  box_.WriteFile("work/INTVMiss.txt", "read-only\n");
  chmod(box_.Path("work/INTVMiss.txt").c_str(), 0444);
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.err, kBanner + TextFile({"Using default log: " + box_.State() +
                                       "/INTVMiss.txt"}));
  EXPECT_EQ(box_.ReadFile("work/INTVMiss.txt"), "read-only\n");
  EXPECT_EQ(box_.ReadFile("home/.local/state/noltintv/INTVMiss.txt"),
            ListFile(Missing(173, 174), AllBut({kAstro})));

  box_.WriteFile("work/astro2.bin", Image(kAstroCrc));
  chmod(box_.Path("work").c_str(), 0555);
  r = box_.Run({"list"});
  chmod(box_.Path("work").c_str(), 0755);
  // The existing have list may still be written where it is; Astrosmash,
  // found twice by this run, needs a new INTVDupes.txt.
  EXPECT_EQ(
      r.err,
      kBanner +
          TextFile({"Using default log: " + box_.State() + "/INTVMiss.txt",
                    "Using default log: " + box_.State() + "/INTVDupes.txt"}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"), ListFile(Have(1), {kAstro}));
  EXPECT_EQ(box_.ReadFile("work/INTVMiss.txt"), "read-only\n");
  EXPECT_EQ(TemporaryFiles(box_), "");
}

// A tool file whose place holds a device (here links to /dev/zero and
// /dev/urandom) counts as a file that cannot be opened, so every mode ends
// as it would without it, instead of reading forever.
TEST_F(CollectionRunsTest, DevicesInToolFilePlacesAreNotRead) {
  namespace fs = std::filesystem;
  fs::remove(box_.Path("prog/NoltInfo.cfg"));
  fs::create_symlink("/dev/zero", box_.Path("prog/NoltInfo.cfg"));
  fs::create_symlink("/dev/urandom", box_.Path("prog/NoltINTV.db"));
  fs::create_symlink("/dev/zero", box_.Path("work/INTVHave.txt"));
  box_.SetTimeout(std::chrono::seconds(10));
  const std::string defaults =
      TextFile({"Cannot open " + box_.Prog() + "/NoltInfo.cfg Using Defaults"});
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, defaults + kStatsAndWalk);
  r = box_.Run({"audit4"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(0, defaults.size()), defaults);
}

// Temporaries that killed runs left beside the collection files go with the
// next run that replaces those files; one that a run is writing right now
// (it holds it locked) stays, and so does a file that only looks like one.
TEST_F(CollectionRunsTest, TemporariesOfKilledRunsAreRemoved) {
  for (const char* left :
       {"work/INTVHave.txt.tmpQ7fK2a", "work/INTVHave.txt.tmp0AbCde",
        "work/INTVMiss.txt.tmpZZ9z00", "prog/NoltINTV.db.tmpx1Y2z3"}) {
    box_.WriteFile(left, "cut short");
  }
  box_.WriteFile("work/INTVHave.txt.tmpBusy01", "being written");
  box_.WriteFile("work/INTVHave.txt.tmp-notours", "the user's");
  int busy = open(box_.Path("work/INTVHave.txt.tmpBusy01").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX | LOCK_NB), 0);
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  RunResult r = box_.Run({"list"});
  close(busy);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out,
            kStatsAndWalk + TextFile({Missing(173, 174), "", Have(1), ""}));
  EXPECT_EQ(TemporaryFiles(box_),
            "work/INTVHave.txt.tmp-notours\nwork/INTVHave.txt.tmpBusy01\n");
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"), ListFile(Have(1), {kAstro}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"), DatabaseBytes({kAstroCrc}));
}

// A start folder that takes no new file has its lists rewritten where they
// stand; on a full disk (a file-size limit) they keep their old content
// instead of being cut. Root writes into any folder, so only others check.
TEST_F(CollectionRunsTest, ListsRewrittenInPlaceSurviveAFullDisk) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write read-only folders";
  box_.WriteFile("work/INTVMiss.txt", "old missing list\n");
  box_.WriteFile("work/INTVHave.txt", ListFile(Have(1), {kZaxxon}));
  box_.WriteFile("work/astro.bin", Image(kAstroCrc));
  const auto before = box_.Tree("work");
  chmod(box_.Path("work").c_str(), 0555);

  // More than the old lists, less than the new ones.
  RunResult r = RunOnFullDisk(box_, 90, {"list"});
  chmod(box_.Path("work").c_str(), 0755);

  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(box_.Tree("work"), before);
}

#endif  // _WIN32

}  // namespace
}  // namespace nolt_test
