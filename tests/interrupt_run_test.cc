// Runs that end early or cannot write: a request to stop (SIGINT, SIGTERM,
// SIGHUP) ends the walk between two files and the run as a complete one
// ends; a run killed at any step of its writes is caught up by the next
// one through NoltINTV.db-journal; logs take whole lines; a file that
// cannot be written is named on standard error.
//
// On POSIX a preloaded library (tests/support/signal_shim.cc) raises the
// signal at an exact call of the tool; a file-size limit stands for a full
// disk.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

const std::string kScanning =
    TextFile({std::string("Scanning .") + kSep + "*.bin.int"});

std::string Image(uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(8192, crc, seed);
}

std::string Renamed(int index, const char* extension = ".bin") {
  return std::string("work/INTVRen/") + DisplayName(index) + extension;
}

std::string JournalNote(int images) {
  return TextFile({"Found NoltINTV.db-journal: " + std::to_string(images) +
                   " images of an interrupted run recorded"});
}

// The journals and temporaries anywhere in the sandbox.
std::string LeftOvers(const ToolSandbox& box) {
  std::string found;
  for (const auto& [path, content] : box.Tree()) {
    if (path.find(".tmp") != std::string::npos ||
        path.find("-journal") != std::string::npos) {
      found += path + "\n";
    }
  }
  return found;
}

class InterruptRunTest : public ::testing::Test {
 protected:
  InterruptRunTest() : box_(NOLT_EXECUTABLE) {
    box_.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  }

  // Three images in the start folder, walked in this order; Pong has a
  // companion.
  void WriteCollection(ToolSandbox& box) {
    box.WriteFile("work/a.bin", Image(kAstroCrc));
    box.WriteFile("work/b.bin", Image(kPongCrc));
    box.WriteFile("work/b.cfg", "pong settings");
    box.WriteFile("work/c.bin", Image(kZaxxonCrc));
  }

  ToolSandbox box_;
};

// A run that finds the journal of a killed run adds its entries before the
// walk, says so, and removes the journal once the lists are written; a
// record cut short at the end is passed over.
TEST_F(InterruptRunTest, JournalOfAKilledRunIsCaughtUp) {
  box_.WriteFile("prog/NoltINTV.db", DatabaseBytes({kZaxxonCrc}));
  box_.WriteFile("prog/NoltINTV.db-journal",
                 DatabaseBytes({kAstroCrc, kPongCrc}) + "\x15\xc6");
  box_.WriteFile(Renamed(kAstro), Image(kAstroCrc));
  box_.WriteFile(Renamed(kPong), Image(kPongCrc));
  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, TextFile({"Found NoltINTV.db, Ignoring INTVHave.txt"}) +
                       kStats + JournalNote(2) + kScanning +
                       TextFile({Missing(171, 174), "", Have(3), ""}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(3), {kAstro, kPong, kZaxxon}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kPongCrc, kZaxxonCrc}));
  EXPECT_EQ(LeftOvers(box_), "");
}

std::string NotAJournal(const ToolSandbox& box) {
  return TextFile({box.Prog() + kSep +
                   "NoltINTV.db-journal is not a journal of NoltINTV (a link, "
                   "a folder, a device or another file): it is left as it "
                   "is"});
}

// quiet keeps the note off the console; a file with another start in the
// journal's place is said and left as it is; a journal that adds nothing
// is not mentioned; --dry-run reads a journal and prints what the real run
// would, but leaves it.
TEST_F(InterruptRunTest, JournalNoteAndOddJournals) {
  box_.WriteFile("prog/NoltINTV.db-journal", DatabaseBytes({kAstroCrc}));
  RunResult r = box_.Run({"list", "quiet"});
  EXPECT_EQ(r.out.find("journal"), std::string::npos) << r.out;
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"), ListFile(Have(1), {kAstro}));
  EXPECT_EQ(LeftOvers(box_), "");

  box_.WriteFile("prog/NoltINTV.db-journal", "not a journal at all");
  r = box_.Run({"list"});
  EXPECT_EQ(r.out.find("journal"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, kBanner + NotAJournal(box_));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db-journal"), "not a journal at all");

  // Astrosmash is in the database already.
  box_.WriteFile("prog/NoltINTV.db-journal", DatabaseBytes({kAstroCrc}));
  r = box_.Run({"list"});
  EXPECT_EQ(r.out.find("journal"), std::string::npos) << r.out;
  EXPECT_EQ(LeftOvers(box_), "");

  const std::string journal = DatabaseBytes({kPongCrc});
  box_.WriteFile("prog/NoltINTV.db-journal", journal);
  r = box_.Run({"list", "--dry-run"});
  EXPECT_NE(r.out.find(JournalNote(1)), std::string::npos) << r.out;
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db-journal"), journal);
}

// A run that writes the lists removes the temporaries killed runs left
// beside all three collection files, also those it does not rewrite (no
// image found: no have list, no database).
TEST_F(InterruptRunTest, StaleTemporariesGoInEveryListRun) {
  box_.WriteFile("work/INTVHave.txt.tmpQ7fK2a", "cut short");
  box_.WriteFile("prog/NoltINTV.db.tmpx1Y2z3", "cut short");
  box_.WriteFile("work/INTVMiss.txt.tmpZZ9z00", "cut short");
  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(LeftOvers(box_), "");
  EXPECT_FALSE(box_.Exists("work/INTVHave.txt"));
}

// Each log gets a line end after a last line an older version cut short,
// so the first new line stands alone; otherwise it gets what it would.
TEST_F(InterruptRunTest, LogsEndACutLineBeforeTheirFirstNewOne) {
  struct Case {
    const char* log;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"INTVLog.txt", {"rename", "changes"}},
      {"INTVScan.txt", {"scan"}},
      {"INTVDupes.txt", {"list"}},
      {"Nolt_ZIP.txt", {"scan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    std::string fresh;
    for (bool cut : {false, true}) {
      ToolSandbox box(NOLT_EXECUTABLE);
      box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
      box.WriteFile("work/a.bin", Image(kAstroCrc));
      box.WriteFile("work/a2.bin", Image(kAstroCrc, 2));
      box.WriteFile("work/bad.zip", "PK\x03\x04 not an archive");
      const std::string log = std::string("work/") + c.log;
      if (cut) box.WriteFile(log, "Pitfall! (1982) (Activisio");
      box.Run(c.args);
      if (!cut) {
        fresh = box.ReadFile(log);
        EXPECT_NE(fresh, "");
      } else {
        EXPECT_EQ(box.ReadFile(log),
                  "Pitfall! (1982) (Activisio" + std::string(kEol) + fresh);
      }
    }
  }
}

#ifndef _WIN32

// Runs the tool with the signal library preloaded and `steps` in
// NOLT_TEST_SIGNAL_AT; a run that a signal ends is expected.
RunResult RunWithSignals(ToolSandbox& box, const std::string& steps,
                         const std::vector<std::string>& args) {
  box.SetSignalDeathAllowed(true);
  PreloadSignalShim(box, NOLT_SIGNAL_SHIM);
  box.SetEnv("NOLT_TEST_SIGNAL_AT", steps);
  RunResult r = box.Run(args);
  box.SetEnv("LD_PRELOAD", std::nullopt);
  box.SetEnv("NOLT_TEST_SIGNAL_AT", std::nullopt);
  box.SetSignalDeathAllowed(false);
  return r;
}

std::string InterruptedLine(const char* name) {
  return TextFile({std::string("Interrupted by ") + name +
                   ": INTVMiss.txt, INTVHave.txt and NoltINTV.db hold what "
                   "this run did before it stopped"});
}

// A signal while Pong is being opened, or between the moves of its
// companion (the first move to a name with "Pong") and of Pong itself: Pong and
// its companion still move together, Zaxxon stays, the lists hold what was
// done, one line says so (also with quiet), and the run ends by the signal.
TEST_F(InterruptRunTest, SignalDuringTheWalkStopsAfterTheCurrentImage) {
  struct Case {
    int signal_number;
    const char* name;
    bool quiet;
    const char* at;
  };
  for (const Case& c : {Case{SIGINT, "SIGINT", false, "open b.bin"},
                        Case{SIGTERM, "SIGTERM", false, "open b.bin"},
                        Case{SIGHUP, "SIGHUP", false, "open b.bin"},
                        Case{SIGINT, "SIGINT", true, "open b.bin"},
                        Case{SIGINT, "SIGINT", false, "move Pong"}}) {
    SCOPED_TRACE(std::string(c.name) + (c.quiet ? " quiet " : " ") + c.at);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    WriteCollection(box);
    std::vector<std::string> args = {"rename"};
    if (c.quiet) args.push_back("quiet");
    RunResult r = RunWithSignals(
        box, std::string(c.at) + " 1 " + std::to_string(c.signal_number), args);
    EXPECT_EQ(r.exit_code, 128 + c.signal_number);
    EXPECT_EQ(r.err, kBanner + InterruptedLine(c.name));
    if (!c.quiet) {
      EXPECT_EQ(r.out, kStats + kScanning +
                           TextFile({Missing(172, 174), "", Have(2), ""}));
    }
    EXPECT_TRUE(box.ReadFile(Renamed(kAstro)) == Image(kAstroCrc));
    EXPECT_TRUE(box.ReadFile(Renamed(kPong)) == Image(kPongCrc));
    EXPECT_EQ(box.ReadFile(Renamed(kPong, ".cfg")), "pong settings");
    EXPECT_TRUE(box.ReadFile("work/c.bin") == Image(kZaxxonCrc));
    EXPECT_EQ(box.ReadFile("work/INTVHave.txt"),
              ListFile(Have(2), {kAstro, kPong}));
    EXPECT_EQ(box.ReadFile("prog/NoltINTV.db"),
              DatabaseBytes({kAstroCrc, kPongCrc}));
    EXPECT_EQ(LeftOvers(box), "");
  }
}

// An interrupted dry run says that it changed nothing, and did not.
TEST_F(InterruptRunTest, InterruptedDryRunChangesNothing) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  WriteCollection(box);
  const auto before = box.Tree();
  RunResult r = RunWithSignals(box, "open b.bin 1 2", {"rename", "--dry-run"});
  EXPECT_EQ(r.exit_code, 128 + SIGINT);
  EXPECT_EQ(r.err, kBanner + TextFile({"Interrupted by SIGINT: the dry run "
                                       "stopped before its end and changed "
                                       "nothing"}));
  EXPECT_EQ(before, box.Tree());
}

// A signal during the final writes lets them finish; a second one ends the
// run at once, leaving the old files whole and the journal, from which the
// next run catches up.
TEST_F(InterruptRunTest, SignalsDuringTheFinalWrites) {
  WriteCollection(box_);
  RunResult r = RunWithSignals(box_, "fsync * 1 2", {"rename"});
  EXPECT_EQ(r.exit_code, 128 + SIGINT);
  EXPECT_EQ(r.err, kBanner + InterruptedLine("SIGINT"));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"),
            ListFile(Have(3), {kAstro, kPong, kZaxxon}));
  EXPECT_EQ(LeftOvers(box_), "");

  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  WriteCollection(box);
  r = RunWithSignals(box, "open b.bin 1 2; fsync * 1 2", {"rename"});
  EXPECT_EQ(r.exit_code, 128 + SIGINT);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_FALSE(box.Exists("work/INTVMiss.txt"));
  EXPECT_FALSE(box.Exists("work/INTVHave.txt"));
  EXPECT_EQ(box.ReadFile("prog/NoltINTV.db-journal"),
            DatabaseBytes({kAstroCrc, kPongCrc}));

  r = box.Run({"rename"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, kStats + JournalNote(2) + kScanning +
                       TextFile({Missing(171, 174), "", Have(3), ""}));
  EXPECT_EQ(box.ReadFile("work/INTVHave.txt"),
            ListFile(Have(3), {kAstro, kPong, kZaxxon}));
  EXPECT_EQ(box.ReadFile("prog/NoltINTV.db"),
            DatabaseBytes({kAstroCrc, kPongCrc, kZaxxonCrc}));
  EXPECT_EQ(LeftOvers(box), "");
}

// SIGKILL at every write (the journal's records and the files'), every
// fsync and every rename of a rename or list run, with and without an
// earlier database: the next complete run always ends with every image
// recorded, nothing lost, and no journal or temporary left.
TEST_F(InterruptRunTest, KillAtEveryStepIsCaughtUpByTheNextRun) {
  for (const char* mode : {"rename", "list"}) {
    for (const char* call : {"write", "fsync", "rename"}) {
      for (bool earlier_db : {false, true}) {
        bool completed = false;
        for (int n = 1; n <= 40 && !completed; ++n) {
          SCOPED_TRACE(std::string(mode) + ", " + call + " " +
                       std::to_string(n) +
                       (earlier_db ? " with an earlier database" : ""));
          ToolSandbox box(NOLT_EXECUTABLE);
          box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
          box.WriteFile("work/a.bin", Image(kAstroCrc));
          box.WriteFile("work/b.bin", Image(kPongCrc));
          std::vector<int> held = {kAstro, kPong};
          std::vector<uint32_t> records = {kAstroCrc, kPongCrc};
          if (earlier_db) {
            box.WriteFile("prog/NoltINTV.db", DatabaseBytes({kZaxxonCrc}));
            held.push_back(kZaxxon);
            records.push_back(kZaxxonCrc);
          }
          const auto before = box.Tree("work");
          RunResult r = RunWithSignals(
              box, std::string(call) + " * " + std::to_string(n) + " 9",
              {mode});
          completed = r.exit_code == 0;
          if (!completed) {
            EXPECT_EQ(r.exit_code, 128 + SIGKILL);
          }
          box.Run({mode});
          EXPECT_EQ(MissingContents(before, box.Tree("work")), "");
          EXPECT_EQ(box.ReadFile("work/INTVHave.txt"),
                    ListFile(Have(static_cast<int>(held.size())), held));
          EXPECT_EQ(box.ReadFile("prog/NoltINTV.db"), DatabaseBytes(records));
          EXPECT_EQ(LeftOvers(box), "");
        }
        EXPECT_TRUE(completed) << call;
      }
    }
  }
}

// On a full disk every collection file and every log that cannot be
// written is named on standard error with the system's reason; the old
// lists and database stay as they were.
TEST_F(InterruptRunTest, FullDiskIsSaidForEveryFile) {
  box_.WriteFile("work/INTVMiss.txt", "old missing list\n");
  box_.WriteFile("work/INTVHave.txt", ListFile(Have(1), {kZaxxon}));
  box_.WriteFile("prog/NoltINTV.db", DatabaseBytes({kPongCrc}));
  box_.WriteFile("work/a.bin", Image(kAstroCrc));
  box_.WriteFile("work/a2.bin", Image(kAstroCrc, 2));
  box_.WriteFile("work/bad.zip", "PK\x03\x04 not an archive");
  const auto lists = box_.Tree();

  RunResult r = RunOnFullDisk(box_, 10, {"list", "changes"});
  EXPECT_EQ(r.exit_code, 1);
  for (const std::string& file :
       {box_.Prog() + "/NoltINTV.db-journal", box_.Work() + "/INTVLog.txt",
        box_.Work() + "/Nolt_ZIP.txt", box_.Work() + "/INTVMiss.txt",
        box_.Work() + "/INTVHave.txt", box_.Prog() + "/NoltINTV.db",
        box_.Work() + "/INTVDupes.txt"}) {
    const std::string line = "Cannot write " + file + ": File too large\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
  }
  for (const char* file :
       {"work/INTVMiss.txt", "work/INTVHave.txt", "prog/NoltINTV.db"}) {
    EXPECT_EQ(box_.ReadFile(file), lists.at(file)) << file;
  }
  EXPECT_EQ(LeftOvers(box_), "");

  r = RunOnFullDisk(box_, 10, {"scan"});
  EXPECT_NE(r.err.find("Cannot write " + box_.Work() +
                       "/INTVScan.txt: File too large\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.exit_code, 1);
}

// A database read from the program folder but written to the start folder
// (the program folder takes no new file and the old database is read-only,
// or the program folder is full) is named on standard error, once; the old
// one stays, and the next run reads both, so its have list holds
// everything. Root writes anyway, so only others check the read-only case.
TEST_F(InterruptRunTest, DatabaseWrittenElsewhereIsSaidAndReadBack) {
  const bool root = geteuid() == 0;
  for (const bool full : {false, true}) {
    if (!full && root) continue;
    SCOPED_TRACE(full ? "full program folder" : "read-only program folder");
    ToolSandbox box(NOLT_EXECUTABLE);
    const std::string read = box.Prog() + "/NoltINTV.db";
    const std::string moved = "NoltINTV.db was read from " + read +
                              " but is written to " + box.Work() +
                              "/NoltINTV.db; later runs read both";
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("prog/NoltINTV.db", DatabaseBytes({kPongCrc}));
    box.WriteFile("work/a.bin", Image(kAstroCrc));
    RunResult r;
    if (full) {
      PreloadSignalShim(box, NOLT_SIGNAL_SHIM);
      box.SetEnv("NOLT_TEST_SIGNAL_AT",
                 std::string("write prog/.NoltINTV.db.noltintv-tmp 1 -28"));
      r = box.Run({"list"});
      box.SetEnv("LD_PRELOAD", std::nullopt);
      EXPECT_EQ(r.err, kBanner + TextFile({"Cannot write " + read +
                                               ": No space left on device",
                                           moved}));
    } else {
      chmod(box.Path("prog/NoltINTV.db").c_str(), 0444);
      chmod(box.Prog().c_str(), 0555);
      r = box.Run({"list"});
      EXPECT_EQ(r.err, kBanner + TextFile({moved}));
    }
    EXPECT_EQ(box.ReadFile("work/NoltINTV.db"),
              DatabaseBytes({kAstroCrc, kPongCrc}));
    EXPECT_EQ(box.ReadFile("prog/NoltINTV.db"), DatabaseBytes({kPongCrc}));
    EXPECT_EQ(LeftOvers(box), "");

    // The next run, with the program folder's old database read first.
    box.WriteFile("work/z.bin", Image(kZaxxonCrc));
    std::remove(box.Path("work/a.bin").c_str());
    r = box.Run({"list"});
    chmod(box.Prog().c_str(), 0755);
    EXPECT_EQ(box.ReadFile("work/INTVHave.txt"),
              ListFile(Have(3), {kAstro, kPong, kZaxxon}));
  }
}

// Whatever stands in the journal's place but a journal (a link to a file,
// to a folder or to a device) is said once and never followed, cut,
// written or removed; the run keeps its journal at the next place.
TEST_F(InterruptRunTest, JournalPlaceHoldsNoJournal) {
  namespace fs = std::filesystem;
  box_.MakeDir("home/folder");
  box_.WriteFile("home/folder/inside.txt", "stays");
  box_.WriteFile("home/notes.txt", "24 bytes of the user's.\n");
  for (const std::string& target :
       {box_.Path("home/notes.txt"), box_.Path("home/folder"),
        std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    const std::string journal = box_.Path("prog/NoltINTV.db-journal");
    fs::remove(journal);
    fs::create_symlink(target, journal);
    box_.WriteFile("work/a.bin", Image(kAstroCrc));
    RunResult r = box_.Run({"rename"});
    EXPECT_EQ(r.err, kBanner + NotAJournal(box_));
    EXPECT_TRUE(fs::is_symlink(journal));
    EXPECT_EQ(fs::read_symlink(journal), target);
    EXPECT_EQ(box_.ReadFile("home/notes.txt"), "24 bytes of the user's.\n");
    EXPECT_EQ(box_.Tree("home/folder"),
              (std::map<std::string, std::string>{{"inside.txt", "stays"}}));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(box_.Exists("work/NoltINTV.db-journal"));
    EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"), DatabaseBytes({kAstroCrc}));
    fs::remove(box_.Path("prog/NoltINTV.db"));
    fs::remove(box_.Path(Renamed(kAstro)));
  }
}

// A folder that takes no lock (a file system without locks) does not stop
// the run: one line says that runs are not guarded there.
TEST_F(InterruptRunTest, FolderWithoutLocksIsSaidAndTheRunGoesOn) {
  box_.WriteFile("work/a.bin", Image(kAstroCrc));
  PreloadSignalShim(box_, NOLT_SIGNAL_SHIM);
  box_.SetEnv("NOLT_TEST_SIGNAL_AT", std::string("flock /work 1 -37"));
  RunResult r = box_.Run({"list"});
  box_.SetEnv("LD_PRELOAD", std::nullopt);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, kBanner + TextFile({"Runs of NoltINTV are not guarded "
                                       "against each other in " +
                                       box_.Work() + ": No locks available"}));
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"), ListFile(Have(1), {kAstro}));
  EXPECT_EQ(box_.ReadFile("prog/NoltINTV.db"), DatabaseBytes({kAstroCrc}));
}

// A run whose have list could not be written keeps its journal, and the
// next run names it for what it is: no run was interrupted.
TEST_F(InterruptRunTest, JournalLeftByFailedListsIsNamedSo) {
  box_.WriteFile("work/a.bin", Image(kAstroCrc));
  PreloadSignalShim(box_, NOLT_SIGNAL_SHIM);
  box_.SetEnv("NOLT_TEST_SIGNAL_AT",
              std::string("write .INTVHave.txt.noltintv-tmp 1 -28"));
  RunResult r = box_.Run({"list"});
  box_.SetEnv("LD_PRELOAD", std::nullopt);
  EXPECT_NE(r.err.find("Cannot write " + box_.Work() +
                       "/INTVHave.txt: No space left on device\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(box_.Exists("prog/NoltINTV.db-journal"));
  // The database went and holds Astrosmash: the journal adds nothing.
  std::remove(box_.Path("prog/NoltINTV.db").c_str());
  r = box_.Run({"list"});
  EXPECT_NE(r.out.find("Found NoltINTV.db-journal: 1 images of a run whose "
                       "lists could not be written recorded\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"), ListFile(Have(1), {kAstro}));
  EXPECT_EQ(LeftOvers(box_), "");
}

// A fresh run that cannot write its lists leaves a journal of what it
// found alone, never one that still holds an earlier run's records.
TEST_F(InterruptRunTest, FreshRunLeavesNoOldRecordInItsJournal) {
  box_.WriteFile("prog/NoltINTV.db-journal", DatabaseBytes({kPongCrc}));
  box_.WriteFile("work/a.bin", Image(kAstroCrc));
  PreloadSignalShim(box_, NOLT_SIGNAL_SHIM);
  box_.SetEnv("NOLT_TEST_SIGNAL_AT",
              std::string("write .INTVHave.txt.noltintv-tmp 1 -28"));
  RunResult r = box_.Run({"list", "--fresh"});
  box_.SetEnv("LD_PRELOAD", std::nullopt);
  EXPECT_EQ(1, r.exit_code) << r.err;
  std::remove(box_.Path("prog/NoltINTV.db").c_str());
  r = box_.Run({"list"});
  EXPECT_EQ(box_.ReadFile("work/INTVHave.txt"), ListFile(Have(1), {kAstro}));
  EXPECT_EQ(LeftOvers(box_), "");
}

#endif  // _WIN32

}  // namespace
}  // namespace nolt_test
