// Whole runs of the walk and the scan listing: which files are examined and
// in what order, which sub-folders are entered, the image-size window, and
// the exact lines appended to INTVScan.txt.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nolt_test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAstrosmash = 0xfab2992c;  // Entry 8.
constexpr uint32_t kMeteor = 0x00be8bba;      // Entry 9, leading zeros.
constexpr uint32_t kZaxxon = 0x15c65dc5;      // Entry 173.

std::string Scanning(const std::string& folder) {
  return NativePath("Scanning " + folder + "/*.bin.int");
}

std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

// A sandbox with an empty configuration, so a run prints nothing about it.
class WalkScanTest : public testing::Test {
 protected:
  WalkScanTest() : box_(NOLT_EXECUTABLE) {
    box_.WriteFile("prog/NoltInfo.cfg", "");
  }

  // Writes a forged image of `size` bytes with CRC-32 `crc` to `rel`.
  void Image(const std::string& rel, uint32_t crc, size_t size = 1024) {
    box_.WriteFile(rel, ForgeImage(size, crc, ++seed_));
  }

  // The standard output of a walking run up to its first walk line.
  static std::string Head() { return kStats + TextFile({Scanning(".")}); }

  std::string ScanList() { return box_.ReadFile("work/INTVScan.txt"); }

  ToolSandbox box_;
  uint32_t seed_ = 0;
};

TEST_F(WalkScanTest, FilesAreMetInNameOrderAndOnlyImagesAreRead) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows walks in the file system's order, and B.BIN and "
                  "b.bin are one file there";
#endif
  // Folded to upper case first, ties by plain bytes: "_" sorts after "Z"
  // but before "b" in plain byte order, so neither a plain nor a locale
  // sort gives this order.
  Image("work/b.bin", 0x0000000b);
  Image("work/B.BIN", 0x000000b0);
  Image("work/Z.int", 0x0000000f);
  Image("work/_x.bin", 0x00000005);
  Image("work/a.Bin", 0x0000000a);
  Image("work/GAME.INT", kAstrosmash);
  Image("work/game.rom", 0x11111111);
  Image("work/game.bin.bak", 0x22222222);
  Image("work/readme.txt", 0x33333333);
  box_.MakeDir("work/x.bin");
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head(), r.out);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(TextFile({
                "\"0000000a a\",",
                "\"000000b0 B\",",
                "\"0000000b b\",",
                "\"fab2992c GAME\",",
                "\"0000000f Z\",",
                "\"00000005 _x\",",
            }),
            ScanList());
}

TEST_F(WalkScanTest, SubFoldersOnlyWithTheirModesAndNeverHidden) {
  const struct {
    std::vector<std::string> args;
    bool subfolders;
    bool lists;
  } kCases[] = {
      {{"scan"}, false, true},          {{"scand"}, true, true},
      {{"scannewd"}, true, true},       {{"scannew"}, false, true},
      {{"quiet", "scand"}, true, true}, {{"listd"}, true, false},
      {{"list"}, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", "");
    box.WriteFile("work/a.bin", ForgeImage(500, 0xaaaa0001, 1));
    box.WriteFile("work/Sub/b.bin", ForgeImage(500, 0xaaaa0002, 2));
    box.WriteFile("work/Sub/.h.bin", ForgeImage(500, 0xaaaa0003, 3));
    box.WriteFile("work/Sub/Deeper/c.bin", ForgeImage(500, 0xaaaa0004, 4));
    box.WriteFile("work/.hidden/d.bin", ForgeImage(500, 0xaaaa0005, 5));
    box.WriteFile("work/Sub/.git/e.bin", ForgeImage(500, 0xaaaa0006, 6));
    box.WriteFile("work/z.bin", ForgeImage(500, 0xaaaa0007, 7));
#ifdef _WIN32
    // Windows hides by attribute, not by a leading dot.
    for (const char* hidden :
         {"work/Sub/.h.bin", "work/.hidden", "work/Sub/.git"}) {
      SetFileAttributesA(box.Path(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
#endif
    RunResult r = box.Run(c.args);
    EXPECT_EQ(0, r.exit_code);
    const std::string walk_lines =
        c.subfolders ? TextFile({Scanning("./Sub"), Scanning("./Deeper")}) : "";
    if (c.args.back() == "listd" || c.args.back() == "list") {
      // The list mode's own report follows the walk.
      EXPECT_EQ(Head() + walk_lines,
                r.out.substr(0, Head().size() + walk_lines.size()));
      EXPECT_EQ(std::string::npos,
                r.out.find("Scanning", Head().size() + walk_lines.size()));
    } else {
      EXPECT_EQ(Head() + walk_lines, r.out);
    }
    if (!c.lists) {
      EXPECT_FALSE(box.Exists("work/INTVScan.txt"));
    } else if (c.subfolders) {
      // Depth-first where the walk meets each folder; hidden files count.
      EXPECT_EQ(
          TextFile({"\"aaaa0001 a\",", "\"aaaa0003 .h\",", "\"aaaa0002 b\",",
                    "\"aaaa0004 c\",", "\"aaaa0007 z\","}),
          box.ReadFile("work/INTVScan.txt"));
    } else {
      EXPECT_EQ(TextFile({"\"aaaa0001 a\",", "\"aaaa0007 z\","}),
                box.ReadFile("work/INTVScan.txt"));
    }
  }
}

#ifndef _WIN32
TEST_F(WalkScanTest, NoFolderIsWalkedTwice) {
  Image("work/a.bin", 0xbbbb0001);
  Image("work/Sub/b.bin", 0xbbbb0002);
  std::error_code ec;
  // A link back to the start folder, and a second name for Sub.
  fs::create_directory_symlink("..", box_.Path("work/Sub/loop"), ec);
  ASSERT_FALSE(ec) << ec.message();
  fs::create_directory_symlink("Sub", box_.Path("work/Link"), ec);
  ASSERT_FALSE(ec) << ec.message();
  RunResult r = box_.Run({"scand"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head() + TextFile({Scanning("./Link")}), r.out);
  EXPECT_EQ(TextFile({"\"bbbb0001 a\",", "\"bbbb0002 b\","}), ScanList());
}
#endif

#ifndef _WIN32
// Deeper than one system call can take as a path: the folders are made and
// removed one level at a time, from inside.
class DeepFolders {
 public:
  DeepFolders(const std::string& base, int levels)
      : base_(base), levels_(levels), name_(200, 'd') {
    Descend(true);
  }
  ~DeepFolders() {
    Descend(false);
    std::error_code ec;
    for (const char* entry : {"a", "b", "z.bin"}) fs::remove_all(entry, ec);
    for (int i = 0; i < levels_; ++i) {
      fs::current_path("..", ec);
      fs::remove(name_, ec);
    }
    fs::current_path(saved_, ec);
  }
  const std::string& Name() const { return name_; }

 private:
  // Changes into the deepest folder, making the levels when `make`.
  void Descend(bool make) {
    std::error_code ec;
    saved_ = fs::current_path();
    fs::current_path(base_, ec);
    for (int i = 0; i < levels_ && !ec; ++i) {
      if (make) fs::create_directory(name_, ec);
      if (!ec) fs::current_path(name_, ec);
    }
    EXPECT_FALSE(ec) << ec.message();
    if (!make) return;
    fs::create_directory("a", ec);
    fs::create_directory("b", ec);
    for (const char* file : {"a/a.bin", "b/b.bin", "z.bin"}) {
      std::FILE* f = std::fopen(file, "wb");
      ASSERT_NE(nullptr, f);
      const std::string bytes = ForgeImage(300, 0xeeee0000 + file[0], 1);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    fs::current_path(saved_, ec);
  }

  std::string base_;
  int levels_;
  std::string name_;
  fs::path saved_;
};

TEST_F(WalkScanTest, WalkGetsBackFromFoldersOfAnyDepth) {
  const int kLevels = 25;  // Some 5,000 characters of path.
  DeepFolders deep(box_.Work(), kLevels);
  RunResult r = box_.Run({"scand"});
  EXPECT_EQ(0, r.exit_code);
  std::string walk;
  for (int i = 0; i < kLevels; ++i)
    walk += TextFile({Scanning("./" + deep.Name())});
  EXPECT_EQ(Head() + walk + TextFile({Scanning("./a"), Scanning("./b")}),
            r.out);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(TextFile({"\"eeee0061 a\",", "\"eeee0062 b\",", "\"eeee007a z\","}),
            ScanList());
}
#endif

TEST_F(WalkScanTest, SizeWindowIs222To50176Bytes) {
  Image("work/s221.bin", 0xcccc0221, 221);
  Image("work/s222.bin", 0xcccc0222, 222);
  Image("work/s50176.bin", 0xcccc0176, 50176);
  Image("work/s50177.bin", 0xcccc0177, 50177);
  box_.WriteFile("work/s0.int", "");
  // Larger than the buffer the run reserves: it is replaced, and the images
  // after it are identified as usual.
  Image("work/s6000000.bin", 0xcccc6000, 6000000);
  Image("work/t.bin", kZaxxon, 300);
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head() + TextFile({"Unrecognized image size in s0.int",
                               "Unrecognized image size in s221.bin",
                               "Unrecognized image size in s50177.bin",
                               "Unrecognized image size in s6000000.bin"}),
            r.out);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(TextFile({"\"cccc0222 s222\",", "\"cccc0176 s50176\",",
                      "\"15c65dc5 t\","}),
            ScanList());
}

TEST_F(WalkScanTest, FilesOf4GiBOrMoreNeverWrapIntoTheWindow) {
  // Sparse files: 4 GiB + 300 bytes would wrap to 300, inside the window.
  for (const char* name : {"huge.bin", "wrap.bin"}) {
    box_.WriteFile(std::string("work/") + name, "");
  }
  std::error_code ec;
  fs::resize_file(box_.Path("work/huge.bin"), 0xFFFFFFFFull, ec);
  if (!ec) fs::resize_file(box_.Path("work/wrap.bin"), 0x10000012Cull, ec);
  if (ec) GTEST_SKIP() << "no sparse 4 GiB files here: " << ec.message();
  Image("work/z.bin", kAstrosmash, 300);
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head() + TextFile({"Unrecognized image size in huge.bin",
                               "Unrecognized image size in wrap.bin"}),
            r.out);
  EXPECT_EQ(TextFile({"\"fab2992c z\","}), ScanList());
}

#ifndef _WIN32
TEST_F(WalkScanTest, UnreadableFileSaysCannotOpenOnStandardError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Image("work/a.bin", kAstrosmash);
  Image("work/locked.bin", kZaxxon);
  // Even a length outside the window: the file is opened first.
  box_.WriteFile("work/locked0.int", "");
  fs::permissions(box_.Path("work/locked.bin"), fs::perms::none);
  fs::permissions(box_.Path("work/locked0.int"), fs::perms::none);
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head(), r.out);
  EXPECT_EQ(
      kBanner + TextFile({"Cannot open locked.bin", "Cannot open locked0.int"}),
      r.err);
  EXPECT_EQ(TextFile({"\"fab2992c a\","}), ScanList());
}

TEST_F(WalkScanTest, PipesWithImageOrArchiveNamesDoNotHoldTheRunUp) {
  Image("work/a.bin", kAstrosmash);
  ASSERT_EQ(0, mkfifo(box_.Path("work/pipe.bin").c_str(), 0600));
  ASSERT_EQ(0, mkfifo(box_.Path("work/pipe.zip").c_str(), 0600));
  // A pipe where the listing would go is passed over like a folder would be.
  ASSERT_EQ(0, mkfifo(box_.Path("work/INTVScan.txt").c_str(), 0600));
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  // A pipe has no bytes to give: its length of 0 is outside the window.
  EXPECT_EQ(Head() + TextFile({"Unrecognized image size in pipe.bin",
                               "Error in zipfile pipe.zip",
                               "Your filesystem seems to be corrupt, please "
                               "check it"}),
            r.out);
  EXPECT_EQ(kBanner + TextFile({"Using default log: " + box_.State() +
                                "/INTVScan.txt"}),
            r.err);
  EXPECT_EQ(TextFile({"\"fab2992c a\","}),
            box_.ReadFile("home/.local/state/noltintv/INTVScan.txt"));
}
#endif

TEST_F(WalkScanTest, ScanScannewAndDeepListTheirImages) {
  const struct {
    std::vector<std::string> args;
    std::string list;
  } kCases[] = {
      {{"scan"},
       TextFile({"\"fab2992c Astrosmash\",", "\"00be8bba meteor\",",
                 "\"0000abcd odd.one\",", "\"12345678 Unknown\","})},
      {{"scannew"},
       TextFile({"\"0000abcd odd.one\",", "\"12345678 Unknown\","})},
      {{"scannew", "deep"},
       TextFile({"\"fab2992c Astrosmash\",", "\"00be8bba meteor\",",
                 "\"0000abcd odd.one\",", "\"12345678 Unknown\","})},
      // deep alone is no mode; with scan it adds nothing.
      {{"deep", "scan"},
       TextFile({"\"fab2992c Astrosmash\",", "\"00be8bba meteor\",",
                 "\"0000abcd odd.one\",", "\"12345678 Unknown\","})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", "");
    box.WriteFile("work/Astrosmash.bin", ForgeImage(4096, kAstrosmash, 1));
    box.WriteFile("work/meteor.BIN", ForgeImage(8192, kMeteor, 2));
    box.WriteFile("work/odd.one.int", ForgeImage(222, 0x0000abcd, 3));
    box.WriteFile("work/Unknown.bin", ForgeImage(50176, 0x12345678, 4));
    RunResult r = box.Run(c.args);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(Head(), r.out);
    EXPECT_EQ(kBanner, r.err);
    EXPECT_EQ(c.list, box.ReadFile("work/INTVScan.txt"));
    // A scan moves and writes nothing else.
    auto tree = box.Tree("work");
    EXPECT_EQ(5u, tree.size());
    EXPECT_FALSE(box.Exists("prog/NoltINTV.db"));
  }
}

TEST_F(WalkScanTest, ListedNamesLoseOnlyTheirLastExtension) {
  Image("work/.bin", 0xdddd0001);
  Image("work/a.b.bin", 0xdddd0002);
  Image("work/c..int", 0xdddd0003);
  Image("work/.x.bin", 0xdddd0004);
  Image("work/with blank.bin", 0xdddd0005);
  // An archive is listed under its own name less ".zip".
  box_.WriteFile("work/pack.zip",
                 BuildZip({.members = {{.name = "inner.bin",
                                        .data = ForgeImage(400, 0xdddd0006, 9),
                                        .method = 8}}}));
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head(), r.out);
  EXPECT_EQ(TextFile({"\"dddd0001 .bin\",", "\"dddd0004 .x\",",
                      "\"dddd0002 a.b\",", "\"dddd0003 c.\",",
                      "\"dddd0006 pack\",", "\"dddd0005 with blank\","}),
            ScanList());
}

TEST_F(WalkScanTest, ListingIsAppendedAcrossRuns) {
  box_.WriteFile("work/INTVScan.txt", TextFile({"kept from before"}));
  Image("work/a.bin", kAstrosmash);
  Image("work/b.bin", 0x0badf00d);
  EXPECT_EQ(0, box_.Run({"scan"}).exit_code);
  EXPECT_EQ(0, box_.Run({"scannew"}).exit_code);
  EXPECT_EQ(0, box_.Run({"scan"}).exit_code);
  EXPECT_EQ(TextFile({"kept from before", "\"fab2992c a\",", "\"0badf00d b\",",
                      "\"0badf00d b\",", "\"fab2992c a\",", "\"0badf00d b\","}),
            ScanList());
}

#ifndef _WIN32
// The last resort is the home folder here; on Windows it is the root of
// drive C:, which a test must not write to.
TEST_F(WalkScanTest, ListingFallsBackToHomeWhenTheStartFolderRefusesIt) {
  Image("work/a.bin", kAstrosmash);
  Image("work/b.bin", 0x0badf00d);
  // A folder in the way of the listing: the start folder cannot take it.
  box_.MakeDir("work/INTVScan.txt");
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head(), r.out);
  EXPECT_EQ(kBanner + TextFile({"Using default log: " + box_.State() + kSep +
                                "INTVScan.txt"}),
            r.err);
  EXPECT_EQ(TextFile({"\"fab2992c a\",", "\"0badf00d b\","}),
            box_.ReadFile("home/.local/state/noltintv/INTVScan.txt"));
}

TEST_F(WalkScanTest, ReadOnlyStartFolderUsesHome) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  Image("work/a.bin", kAstrosmash);
  Image("work/Sub/b.bin", 0x0badf00d);
  fs::permissions(
      box_.Path("work"),
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
      fs::perm_options::remove);
  RunResult r = box_.Run({"scand"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(Head() + TextFile({Scanning("./Sub")}), r.out);
  EXPECT_EQ(kBanner + TextFile({"Using default log: " + box_.State() + kSep +
                                "INTVScan.txt"}),
            r.err);
  EXPECT_EQ(TextFile({"\"fab2992c a\",", "\"0badf00d b\","}),
            box_.ReadFile("home/.local/state/noltintv/INTVScan.txt"));
}

// A log that no place takes is said once, as the lists are, however many
// lines it would have had, and fails the run; the run does all the rest.
TEST_F(WalkScanTest, LogThatNoPlaceTakesIsSaidOnce) {
  const struct {
    std::vector<std::string> args;
    const char* log;
  } kCases[] = {
      {{"scan"}, "INTVScan.txt"},
      {{"list", "changes"}, "INTVLog.txt"},
      {{"rename", "changes", "--dry-run"}, "INTVLog.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.log);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", "");
    box.WriteFile("work/a.bin", ForgeImage(8192, kAstrosmash));
    box.WriteFile("work/b.bin", ForgeImage(8192, kZaxxon));
    box.WriteFile("work/short.bin", ForgeImage(100, 0x0badf00d));
    box.MakeDir(std::string("work/") + c.log);
    box.MakeDir(std::string("home/.local/state/noltintv/") + c.log);
    RunResult r = box.Run(c.args);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos,
              r.out.find("Unrecognized image size in short.bin"))
        << r.out;
    EXPECT_EQ(kBanner + TextFile({std::string("Cannot write ") + c.log +
                                  ": no folder could take it"}),
              r.err);
  }
}
#endif

TEST_F(WalkScanTest, VersionWalksWithoutActing) {
  Image("work/Astrosmash.bin", kAstrosmash);
  Image("work/unknown.bin", 0x0badf00d);
  Image("work/small.bin", 0x0badf00e, 100);
  Image("work/Sub/deep.bin", kZaxxon);
  const auto before = box_.Tree();
  RunResult r = box_.Run({"version"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(
      kBanner + Head() + TextFile({"Unrecognized image size in small.bin"}),
      r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(before, box_.Tree());
}

}  // namespace
}  // namespace nolt_test
