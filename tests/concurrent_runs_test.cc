// Two runs at once in one folder: rename with rename, with list and with
// move over a forged collection of known, duplicate and unknown images and
// single-image archives. Whatever order their moves and writes fall in,
// every image's bytes are still there exactly once and every collection
// file is whole: INTVMiss.txt and INTVHave.txt a summary and the names it
// counts in table order, NoltINTV.db a header and records in table order.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

// The tool's own files in the start folder; everything else there is an
// image, an archive or a companion.
bool IsCollectionFile(const std::string& path) {
  for (const char* name : {"INTVMiss.txt", "INTVHave.txt", "INTVDupes.txt",
                           "INTVLog.txt", "INTVScan.txt", "Nolt_ZIP.txt"}) {
    if (path == name) return true;
  }
  return false;
}

// The images (and archives) below the start folder, by content -> count.
std::map<std::string, int> ImageContents(const ToolSandbox& box) {
  std::map<std::string, int> contents;
  for (const auto& [path, content] : box.Tree("work")) {
    if (path.back() == '/' || IsCollectionFile(path)) continue;
    ++contents[content];
  }
  return contents;
}

uint32_t TableCrc(int index) {
  return static_cast<uint32_t>(
      std::stoul(std::string(KnownImageTable[index], 8), nullptr, 16));
}

int TableIndexOf(const std::string& name) {
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    if (name == DisplayName(i)) return i;
  }
  return -1;
}

// "" when `text` is a whole list: `summary_start` and a count N of names,
// the rest of the summary line, an empty line, then N display names in
// table order. Otherwise what is wrong.
std::string ListProblems(const std::string& text,
                         const std::string& summary_start) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (text.empty() || text.back() != '\n') return "does not end in a line end";
  if (lines.size() < 2 || lines[0].rfind(summary_start, 0) != 0 ||
      !lines[1].empty()) {
    return "no summary: " + text.substr(0, 80);
  }
  const size_t counted = std::stoul(lines[0].substr(summary_start.size()));
  if (counted != lines.size() - 2) {
    return "counts " + std::to_string(counted) + " names and holds " +
           std::to_string(lines.size() - 2);
  }
  int last = -1;
  for (size_t i = 2; i < lines.size(); ++i) {
    int index = TableIndexOf(lines[i]);
    if (index <= last) return "name out of place: " + lines[i];
    last = index;
  }
  return "";
}

std::string DatabaseProblems(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.size() % 4 != 0 ||
      bytes.compare(0, 8, std::string("NOLT\0\0\0\x14", 8)) != 0) {
    return "not a whole database of " + std::to_string(bytes.size()) + " bytes";
  }
  int last = -1;
  for (size_t at = 8; at < bytes.size(); at += 4) {
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
      value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    }
    int index = -1;
    for (int i = 0; i < kBuiltInImageCount && index < 0; ++i) {
      if (TableCrc(i) == value) index = i;
    }
    if (index <= last) return "record out of place at " + std::to_string(at);
    last = index;
  }
  return "";
}

// Every known image once, every tenth a second time with other bytes,
// unknown images, single-image archives and a companion file.
void ForgeCollection(ToolSandbox& box) {
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    const size_t size = 222 + static_cast<size_t>(i) * 97 % 9000;
    const std::string name = "work/image" + std::to_string(i);
    box.WriteFile(name + (i % 2 == 0 ? ".bin" : ".INT"),
                  ForgeImage(size, TableCrc(i), 1));
    if (i % 10 == 0) {
      box.WriteFile(name + "b.bin", ForgeImage(size, TableCrc(i), 2));
    }
    if (i % 25 == 0) box.WriteFile(name + ".cfg", "companion " + name);
    if (i % 15 == 0) {
      ZipLayout zip;
      zip.members.push_back(
          {.name = "inner.bin", .data = ForgeImage(size, TableCrc(i), 3)});
      box.WriteFile(name + "z.zip", BuildZip(zip));
    }
  }
  for (uint32_t k = 0; k < 120; ++k) {
    box.WriteFile("work/unknown" + std::to_string(k) + ".bin",
                  ForgeImage(300 + k * 13, 0x01020304u + k * 0x10001u, 4));
  }
}

TEST(ConcurrentRunsTest, TwoRunsAtOnceLoseNothingAndLeaveWholeFiles) {
  const std::vector<std::string> kPairs[] = {
      {"rename", "rename"}, {"rename", "list"}, {"rename", "move"}};
  for (int trial = 0; trial < 2; ++trial) {
    for (const auto& pair : kPairs) {
      SCOPED_TRACE(pair[0] + " with " + pair[1] + ", trial " +
                   std::to_string(trial));
      ToolSandbox box(NOLT_EXECUTABLE);
      box.WriteFile("prog/NoltInfo.cfg",
                    TextFile({"[INTV]", "(Mattel):Mattel", "(Coleco):Coleco"}));
      ForgeCollection(box);
      const auto before = ImageContents(box);

      RunResult results[2];
      std::thread first([&] { results[0] = box.Run({pair[0], "dirs"}); });
      std::thread second([&] { results[1] = box.Run({pair[1]}); });
      first.join();
      second.join();

      for (const RunResult& r : results) {
#ifdef _WIN32
        // Windows refuses to move a file that the other run has open (a
        // sharing violation), and to replace a list or the database while
        // the other run replaces it: each refusal is said and fails that
        // run, and the image or the old file stays. Nothing is lost either
        // way (below), and no folder fails.
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("Error creating dir")) << r.err;
#else
        EXPECT_EQ(0, r.exit_code) << r.err;
#endif
      }
      EXPECT_EQ(before, ImageContents(box));
      EXPECT_EQ("", ListProblems(box.ReadFile("work/INTVMiss.txt"),
                                 " You are missing "));
      EXPECT_EQ("",
                ListProblems(box.ReadFile("work/INTVHave.txt"), " You have "));
      EXPECT_EQ("", DatabaseProblems(box.ReadFile("prog/NoltINTV.db")));
      for (const auto& [path, content] : box.Tree()) {
        EXPECT_EQ(std::string::npos, path.find(".tmp")) << path;
      }
    }
  }
}

// A second run started while the first holds the collection waits for it,
// says so, and then reads what the first wrote: after both, the record
// holds every image of both. The first run is held at a chosen point by
// the preloaded library (see tests/support/signal_shim.cc): during its
// moves, or between the replacement of the have list and the database's.
TEST(ConcurrentRunsTest, ASecondRunWaitsAndReadsWhatTheFirstWrote) {
#ifdef NOLT_SIGNAL_SHIM
  const std::vector<std::string> kPairs[] = {
      {"rename", "rename"}, {"rename", "move"}, {"rename", "list"}};
  const char* const kHolds[] = {"move * 3 0", "rename INTVHave.txt 1 0"};
  const std::vector<int> kFirst = {0, 1, 2, 3, 4, 5};
  const std::vector<int> kSecond = {10, 11, 12, 13};
  for (const char* hold : kHolds) {
    for (const auto& pair : kPairs) {
      SCOPED_TRACE(pair[0] + " with " + pair[1] + ", held at " + hold);
      ToolSandbox box(NOLT_EXECUTABLE);
      box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
      for (int i : kFirst) {
        box.WriteFile("work/first" + std::to_string(i) + ".bin",
                      ForgeImage(300 + static_cast<size_t>(i), TableCrc(i), 1));
      }
      const std::string hold_file = box.Path("hold");
      PreloadSignalShim(box, NOLT_SIGNAL_SHIM);
      box.SetEnv("NOLT_TEST_SIGNAL_AT", std::string(hold));
      box.SetEnv("NOLT_TEST_HOLD_FILE", hold_file);

      RunResult results[2];
      std::thread first([&] { results[0] = box.Run({pair[0]}); });
      for (int wait = 0; wait < 2000 && !box.Exists("hold"); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_TRUE(box.Exists("hold"));
      // Images that only the second run finds: the first listed the folder
      // before it was held.
      for (int i : kSecond) {
        box.WriteFile("work/second" + std::to_string(i) + ".bin",
                      ForgeImage(300 + static_cast<size_t>(i), TableCrc(i), 1));
      }
      box.SetEnv("LD_PRELOAD", std::nullopt);
      box.SetEnv("NOLT_TEST_SIGNAL_AT", std::nullopt);
      std::atomic<bool> second_done = false;
      std::thread second([&] {
        results[1] = box.Run({pair[1]});
        second_done = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      EXPECT_FALSE(second_done);
      std::remove(hold_file.c_str());
      first.join();
      second.join();

      EXPECT_EQ(0, results[0].exit_code);
      EXPECT_EQ(0, results[1].exit_code);
      const std::string waiting = "Waiting for another run of NoltINTV in ";
      EXPECT_EQ(results[1].err.rfind(kBanner + waiting, 0), 0u)
          << results[1].err;
      EXPECT_EQ(results[0].err, kBanner);
      // Every image of both, in table order.
      std::vector<std::string> names;
      for (int i = 0; i < kBuiltInImageCount; ++i) {
        bool held = false;
        for (int k : kFirst) held |= k == i;
        for (int k : kSecond) held |= k == i;
        if (held) names.push_back(DisplayName(i));
      }
      std::string have = " You have " + std::to_string(names.size()) +
                         " of 174 known Mattel Intellivision ROMS\n\n";
      for (const std::string& name : names) have += name + "\n";
      EXPECT_EQ(have, box.ReadFile("work/INTVHave.txt"));
      std::string db("NOLT\0\0\0\x14", 8);
      for (int i = 0; i < kBuiltInImageCount; ++i) {
        if (std::find(names.begin(), names.end(), DisplayName(i)) ==
            names.end()) {
          continue;
        }
        const uint32_t crc = TableCrc(i);
        for (int shift = 24; shift >= 0; shift -= 8) {
          db.push_back(static_cast<char>(crc >> shift));
        }
      }
      EXPECT_EQ(db, box.ReadFile("prog/NoltINTV.db"));
      for (const auto& [path, content] : box.Tree()) {
        EXPECT_EQ(std::string::npos, path.find("-journal")) << path;
      }
    }
  }
#else
  GTEST_SKIP() << "needs the preloaded library of POSIX";
#endif
}

// Ctrl+C while a run waits for another ends it at once: it read and wrote
// nothing, and the first run goes on as if it had not been there. A scan
// meanwhile does not wait at all.
TEST(ConcurrentRunsTest, InterruptedWhileWaitingEndsAtOnce) {
#ifdef NOLT_SIGNAL_SHIM
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  for (int i = 0; i < 4; ++i) {
    box.WriteFile("work/image" + std::to_string(i) + ".bin",
                  ForgeImage(300 + static_cast<size_t>(i), TableCrc(i), 1));
  }
  const std::string hold_file = box.Path("hold");
  const std::string pid_file = box.Path("pid");
  PreloadSignalShim(box, NOLT_SIGNAL_SHIM);
  box.SetEnv("NOLT_TEST_SIGNAL_AT", std::string("move * 2 0"));
  box.SetEnv("NOLT_TEST_HOLD_FILE", hold_file);
  RunResult results[2];
  std::thread first([&] { results[0] = box.Run({"rename"}); });
  for (int wait = 0; wait < 2000 && !box.Exists("hold"); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(box.Exists("hold"));
  box.SetEnv("NOLT_TEST_SIGNAL_AT", std::nullopt);
  // scan writes no record and waits for no run.
  const RunResult scan = box.Run({"scan"});
  EXPECT_EQ(kBanner, scan.err);
  const auto held = box.Tree("work");
  box.SetEnv("NOLT_TEST_PID_FILE", pid_file);
  box.SetSignalDeathAllowed(true);
  std::thread second([&] { results[1] = box.Run({"list", "--dry-run"}); });
  for (int wait = 0; wait < 2000 && !box.Exists("pid"); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(box.Exists("pid"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(static_cast<pid_t>(std::stol(box.ReadFile("pid"))), SIGINT);
  second.join();
  EXPECT_EQ(box.Tree("work"), held);
  std::remove(hold_file.c_str());
  first.join();

  EXPECT_EQ(128 + SIGINT, results[1].exit_code);
  EXPECT_EQ("Dry run: nothing is moved, renamed, created or written.\n",
            results[1].out);
  const std::string waiting = "Waiting for another run of NoltINTV in ";
  ASSERT_EQ(results[1].err.rfind(kBanner + waiting, 0), 0u) << results[1].err;
  const std::string after = results[1].err.substr(kBanner.size());
  EXPECT_EQ(after.substr(after.find('\n') + 1),
            "Interrupted by SIGINT while waiting: nothing was read or "
            "written\n");
  EXPECT_EQ(0, results[0].exit_code);
  EXPECT_EQ(results[0].err, kBanner);
#else
  GTEST_SKIP() << "needs the preloaded library of POSIX";
#endif
}

}  // namespace
}  // namespace nolt_test
