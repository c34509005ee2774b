// Whole runs with --zip and --unzip: images placed as one-image archives in
// TorrentZip form and back as plain files, byte for byte the same on every
// run and every system; what is left whole, what goes to INTVDupes, what
// the change log says, what --verify tells about the form, and runs killed
// at any step.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/collection_files.h"
#include "tests/support/forge.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

std::string Image(uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(8192, crc, seed);
}

std::string Name(int index, const char* extension) {
  return std::string(DisplayName(index)) + extension;
}

const std::string kScanning =
    TextFile({std::string("Scanning .") + kSep + "*.bin.int"});

std::string Ren(int index, const char* extension) {
  return std::string("INTVRen") + kSep + Name(index, extension);
}

#ifndef _WIN32
// Runs `command` with the archive `path`; its exit status.
int Judge(const std::string& command, const std::string& path) {
  return std::system((command + " '" + path + "' >/dev/null 2>&1").c_str());
}
#endif

class ZipFormsRunTest : public ::testing::Test {
 protected:
  ZipFormsRunTest() : box_(NOLT_EXECUTABLE) {
    box_.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  }

  // Astrosmash plain with a companion, Pong in an archive of another form,
  // Zaxxon in TorrentZip form under its new member name already.
  void WriteCollection(ToolSandbox& box) {
    box.WriteFile("work/a.bin", Image(kAstroCrc));
    box.WriteFile("work/a.cfg", "astro settings");
    box.WriteFile("work/p.zip", BuildZip({.members = {{.name = "pong.BIN",
                                                       .data = Image(kPongCrc),
                                                       .method = 8}}}));
    box.WriteFile(
        "work/z.zip",
        TorrentZipByHand({{Name(kZaxxon, ".bin"), Image(kZaxxonCrc)}}));
  }

  ToolSandbox box_;
};

// The three forms give the same tree: every image a TorrentZip archive
// under its new name holding it under its new file name, the companion
// plain beside it; the TorrentZip archive is renamed as it was. The
// archives' bytes are those written by hand from the rules, and the same
// constant on every system.
TEST_F(ZipFormsRunTest, RenameZipWritesTheForm) {
  WriteCollection(box_);
  const RunResult r = box_.Run({"rename", "--zip"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(kStats + kScanning + CollectionSummaries(171, 3, 174), r.out);
  const std::string astro =
      TorrentZipByHand({{Name(kAstro, ".bin"), Image(kAstroCrc)}});
  const std::string pong =
      TorrentZipByHand({{Name(kPong, ".bin"), Image(kPongCrc)}});
  const std::string zaxxon =
      TorrentZipByHand({{Name(kZaxxon, ".bin"), Image(kZaxxonCrc)}});
  Files tree = box_.Tree("work/INTVRen");
  const Files expected = {{Name(kAstro, ".zip"), astro},
                          {Name(kAstro, ".cfg"), "astro settings"},
                          {Name(kPong, ".zip"), pong},
                          {Name(kZaxxon, ".zip"), zaxxon}};
  EXPECT_TRUE(expected == tree);
  EXPECT_EQ(ListFile(Have(3), {kAstro, kPong, kZaxxon}),
            box_.ReadFile("work/INTVHave.txt"));
  EXPECT_EQ(DatabaseBytes({kAstroCrc, kPongCrc, kZaxxonCrc}),
            box_.ReadFile("prog/NoltINTV.db"));
  // The same bytes on Linux and under Wine, whatever zlib each links.
  EXPECT_EQ(0xdc47045bu, Crc32Of(astro + pong));
  EXPECT_EQ(astro, tree[Name(kAstro, ".zip")]);
  EXPECT_EQ(pong, tree[Name(kPong, ".zip")]);

  // A second collection gives the same bytes again.
  ToolSandbox again(NOLT_EXECUTABLE);
  again.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  WriteCollection(again);
  again.Run({"rename", "--zip"});
  EXPECT_TRUE(tree == again.Tree("work/INTVRen"));
}

// Other readers take the archives back: Python's zipfile and Info-ZIP's
// unzip test every member; the tool's own reader unpacks them with --unzip,
// which gives back the exact images and their companion, and --verify tells
// each archive's form.
TEST_F(ZipFormsRunTest, ArchivesReadBackEverywhere) {
  WriteCollection(box_);
  box_.Run({"rename", "--zip"});
  const Files zipped = box_.Tree("work/INTVRen");
#ifndef _WIN32
  // Each judge where it is installed.
  const bool python = std::system("python3 -c pass >/dev/null 2>&1") == 0;
  const bool unzip = std::system("command -v unzip >/dev/null 2>&1") == 0;
  for (const auto& [name, bytes] : zipped) {
    if (name.ends_with(".cfg")) continue;
    const std::string path = box_.Path("work/INTVRen/" + name);
    if (python) {
      EXPECT_EQ(0, Judge("python3 -c 'import sys, zipfile; "
                         "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is "
                         "not None)'",
                         path))
          << name;
    }
    if (unzip) {
      EXPECT_EQ(0, Judge("unzip -tqq", path)) << name;
    }
  }
#endif
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  for (const auto& [name, bytes] : zipped) box.WriteFile("work/" + name, bytes);
  box.WriteFile("work/other.zip",
                BuildZip({.members = {{.name = "x.bin",
                                       .data = Image(kPongCrc, 2),
                                       .method = 8}}}));
  // A second Pong, in an archive of another form, goes to INTVDupes.
  const RunResult r = box.Run({"rename", "--unzip", "--verify"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(kStats + kScanning +
                TextFile({Name(kAstro, ".zip") + " is TorrentZip",
                          "other.zip is not TorrentZip",
                          Name(kPong, ".zip") + " is TorrentZip",
                          "File " + Ren(kPong, ".bin") +
                              " already exists (Original: " +
                              Name(kPong, ".zip") + ")",
                          Name(kZaxxon, ".zip") + " is TorrentZip"}) +
                CollectionSummaries(171, 3, 174) +
                TextFile({"Multiple copies of the following were found:",
                          Name(kPong, " [2 copies]"),
                          "3 of 4 archives are TorrentZip"}),
            r.out);
  Files expected = {{"INTVRen/", ""},
                    {"INTVRen/" + Name(kAstro, ".bin"), Image(kAstroCrc)},
                    {"INTVRen/" + Name(kAstro, ".cfg"), "astro settings"},
                    {"INTVRen/" + Name(kPong, ".bin"), Image(kPongCrc, 2)},
                    {"INTVDupes/", ""},
                    {"INTVDupes/" + Name(kPong, ".bin"), Image(kPongCrc)},
                    {"INTVRen/" + Name(kZaxxon, ".bin"), Image(kZaxxonCrc)}};
  for (const char* list : {"INTVMiss.txt", "INTVHave.txt", "INTVDupes.txt"}) {
    expected[list] = box.ReadFile(std::string("work/") + list);
  }
  EXPECT_TRUE(expected == box.Tree("work"));
}

// Move keeps the images' own names: a plain image becomes its own name's
// archive holding it, an archive's member takes the archive's base name;
// --unzip gives back the plain files under those names.
TEST_F(ZipFormsRunTest, MoveKeepsTheOwnNames) {
  WriteCollection(box_);
  RunResult r = box_.Run({"move", "--zip"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  const Files zipped = {
      {"a.zip", TorrentZipByHand({{"a.bin", Image(kAstroCrc)}})},
      {"a.cfg", "astro settings"},
      {"p.zip", TorrentZipByHand({{"p.BIN", Image(kPongCrc)}})},
      {"z.zip", TorrentZipByHand({{"z.bin", Image(kZaxxonCrc)}})}};
  EXPECT_TRUE(zipped == box_.Tree("work/INTVRen"));

  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  for (const auto& [name, bytes] : zipped) box.WriteFile("work/" + name, bytes);
  r = box.Run({"move", "--unzip"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  const Files plain = {{"a.bin", Image(kAstroCrc)},
                       {"a.cfg", "astro settings"},
                       {"p.BIN", Image(kPongCrc)},
                       {"z.bin", Image(kZaxxonCrc)}};
  EXPECT_TRUE(plain == box.Tree("work/INTVRen"));
}

// Archives that --zip and --unzip leave whole, each said in one line and in
// the exit status, since they are not in the form asked for: one of several
// images is skipped as ever, one with a member that is no image is renamed
// as ever.
TEST_F(ZipFormsRunTest, ArchivesOfMoreThanOneImageAreLeftWhole) {
  const std::string several =
      BuildZip({.members = {{.name = "a.bin", .data = Image(kAstroCrc)},
                            {.name = "b.bin", .data = Image(kPongCrc)}}});
  const std::string with_text = TorrentZipByHand(
      {{Name(kZaxxon, ".bin"), Image(kZaxxonCrc)}, {"readme.txt", "hi"}});
  // Larger than any archive of one image: told from its directory alone.
  const std::string big = BuildZip(
      {.members = {{.name = "a.bin", .data = Image(kAstroCrc)},
                   {.name = "video.mp4", .data = std::string(65 << 20, 'v')}}});
  const std::string renamed = "INTVRen/" + Name(kZaxxon, ".zip");
  for (const char* option : {"--zip", "--unzip"}) {
    // Each archive alone, so that each line is seen to give the status.
    struct Case {
      std::string name;
      std::string bytes;
      std::string lines;
      std::string kept_at;
      std::string summaries;
    };
    const Case cases[] = {
        {"s.zip", several,
         TextFile({"Multiple ROMS found in s.zip ... skipping",
                   std::string(option) +
                       " left s.zip whole: it holds several images"}),
         "s.zip",
         TextFile({"You are missing 174 of 174 known Mattel Intellivision ROMS",
                   ""})},
        {"t.zip", with_text,
         TextFile({std::string(option) +
                   " left t.zip whole: it holds members that are no images"}),
         renamed, CollectionSummaries(173, 1, 174)},
        {"big.zip", big,
         TextFile({std::string(option) +
                   " left big.zip whole: it holds members that are no images"}),
         "INTVRen/" + Name(kAstro, ".zip"), CollectionSummaries(173, 1, 174)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(option) + " " + c.name);
      ToolSandbox box(NOLT_EXECUTABLE);
      box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
      box.WriteFile("work/" + c.name, c.bytes);
      const RunResult r = box.Run({"rename", option});
      EXPECT_EQ(1, r.exit_code);
      EXPECT_EQ(kStats + kScanning + c.lines + c.summaries, r.out);
      // Not EXPECT_EQ: the large archive would be printed whole.
      EXPECT_TRUE(c.bytes == box.ReadFile("work/" + c.kept_at));
      EXPECT_EQ(kBanner, r.err);
    }
  }
}

// --verify reads an archive whole to tell its form only where one of its
// images could make it so large: a larger one is said to be left unchecked,
// and is not counted among the archives checked.
TEST_F(ZipFormsRunTest, VerifyLeavesTheFormOfAHugeArchiveUnchecked) {
  box_.WriteFile(
      "work/big.zip",
      BuildZip({.members = {{.name = "a.bin", .data = Image(kAstroCrc)},
                            {.name = "video.mp4",
                             .data = std::string(65 << 20, 'v')}}}));
  const RunResult r = box_.Run({"list", "--verify"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(kStats + kScanning +
                TextFile({"big.zip is not checked for TorrentZip: it is over "
                          "64 MiB"}) +
                CollectionSummaries(173, 1, 174),
            r.out);
}

// An archive whose image fails its CRC-32 as it is taken out is said once,
// in the ZIP reader's words, and, as with --verify, neither placed nor
// counted: two such copies are no duplicates and nothing is had.
TEST_F(ZipFormsRunTest, UnzipOfABrokenArchivePlacesAndCountsNothing) {
  std::string flipped = Image(kAstroCrc);
  flipped[100] ^= 1;
  const std::string broken = BuildZip(
      {.members = {
           {.name = "a.bin", .data = flipped, .crc = Crc32Of(Image(kAstroCrc))},
       }});
  box_.WriteFile("work/bad1.zip", broken);
  box_.WriteFile("work/bad2.zip", broken);
  const Files before = box_.Tree("work");
  const std::string missing = TextFile(
      {"You are missing 174 of 174 known Mattel Intellivision ROMS", ""});
  auto said = [](const char* name) {
    return TextFile({std::string("Error in zipfile ") + name,
                     "The zipfile seems to be corrupt, please check it",
                     std::string("Error reading ") + name + " ... skipping"});
  };
  const RunResult r = box_.Run({"rename", "--unzip"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(kStats + kScanning + said("bad1.zip") + said("bad2.zip") + missing,
            r.out);
  Files after = box_.Tree("work");
  const std::string log = TextFile(
      {"Error in zipfile bad1.zip: CRC-32 of the unpacked data differs from "
       "the directory's",
       "Error in zipfile bad2.zip: CRC-32 of the unpacked data differs from "
       "the directory's"});
  EXPECT_EQ(log, after["Nolt_ZIP.txt"]);
  EXPECT_EQ(before.at("bad1.zip"), after["bad1.zip"]);
  EXPECT_EQ(before.at("bad2.zip"), after["bad2.zip"]);
  EXPECT_EQ(0u, after.count("INTVDupes.txt"));
  EXPECT_EQ(0u, after.count("INTVRen/" + Name(kAstro, ".bin")));
  // Nothing had, so no record is written, as after --verify below.
  EXPECT_FALSE(box_.Exists("prog/NoltINTV.db"));

  // What --verify says of the same archives, and leaves as it finds them.
  ToolSandbox verify(NOLT_EXECUTABLE);
  verify.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  verify.WriteFile("work/bad1.zip", broken);
  verify.WriteFile("work/bad2.zip", broken);
  const RunResult v = verify.Run({"rename", "--verify"});
  EXPECT_EQ(1, v.exit_code);
  for (const char* name : {"bad1.zip", "bad2.zip"}) {
    EXPECT_NE(std::string::npos, v.out.find(said(name))) << v.out;
  }
  EXPECT_FALSE(verify.Exists("prog/NoltINTV.db"));
  EXPECT_NE(std::string::npos, v.out.find(missing)) << v.out;
}

// --zip and --unzip together, and either where nothing is placed, are
// refused before anything is done.
TEST_F(ZipFormsRunTest, RefusedCombinations) {
  box_.WriteFile("work/a.bin", Image(kAstroCrc));
  const Files before = box_.Tree("work");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{"rename", "--zip", "--unzip"},
       TextFile({"--zip and --unzip cannot be given together"})},
      {{"move", "--unzip", "--zip", "--dry-run"},
       TextFile({"--zip and --unzip cannot be given together"})},
      {{"list", "--unzip"},
       TextFile({"--unzip works only with rename and move"})},
      {{"list", "--zip"},
       TextFile({"--zip works only with rename and move, or with "
                 "--mame=DIR"})},
      {{"scan", "--zip"},
       TextFile({"--zip works only with rename and move, or with "
                 "--mame=DIR"})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = box_.Run(c.args);
    EXPECT_EQ(2, r.exit_code);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(before == box_.Tree("work"));
  }
}

// An archive under the target name that is not this one sends the new one
// to INTVDupes, as a plain file would go; move keeps the image's own name.
// A dry run says the same and changes nothing.
TEST_F(ZipFormsRunTest, TakenTargetsSendTheArchiveToDupes) {
  for (const char* mode : {"rename", "move"}) {
    for (const bool dry : {true, false}) {
      SCOPED_TRACE(std::string(mode) + (dry ? " dry" : ""));
      ToolSandbox box(NOLT_EXECUTABLE);
      box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
      const bool rename = std::string(mode) == "rename";
      const std::string target =
          rename ? Name(kAstro, ".zip") : std::string("a.zip");
      box.WriteFile("work/INTVRen/" + target, "someone else's");
      box.WriteFile("work/a.bin", Image(kAstroCrc));
      const Files before = box.Tree("work");
      std::vector<std::string> args = {mode, "--zip", "changes"};
      if (dry) args.push_back("--dry-run");
      const RunResult r = box.Run(args);
      EXPECT_EQ(0, r.exit_code) << r.err;
      const std::string dupe = std::string("INTVDupes") + kSep + target;
      const std::string walk = WalkOutput(r.out);
      EXPECT_EQ(TextFile({std::string("File INTVRen") + kSep + target +
                              " already exists (Original: a.bin)",
                          "# N: \"" + dupe + "\"  O: \"a.bin\""}),
                walk);
      if (dry) {
        EXPECT_TRUE(before == box.Tree("work"));
        continue;
      }
      EXPECT_EQ("someone else's", box.ReadFile("work/INTVRen/" + target));
      EXPECT_EQ(TorrentZipByHand({{rename ? Name(kAstro, ".bin") : "a.bin",
                                   Image(kAstroCrc)}}),
                box.ReadFile("work/INTVDupes/" + target));
      EXPECT_FALSE(box.Exists("work/a.bin"));
      EXPECT_EQ(TextFile({"# N: \"" + dupe + "\"  O: \"a.bin\""}),
                box.ReadFile("work/INTVLog.txt"));
    }
  }
}

// The change log pairs names that a rename undoes: an archive renamed or
// written again keeps its rename line; an image that changed its form gets
// one comment line naming both files, in either order, so that no script
// undoing the log renames an archive to an image's name.
TEST_F(ZipFormsRunTest, ChangeLogNeverPairsAnArchiveWithAnImageName) {
  for (const char* changes : {"changes", "changes-"}) {
    SCOPED_TRACE(changes);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    WriteCollection(box);
    box.Run({"rename", "--zip", changes, "quiet"});
    const bool reversed = std::string(changes) == "changes-";
    auto pair = [&](const std::string& lead, const std::string& n,
                    const std::string& o) {
      return reversed ? lead + "O: \"" + o + "\"  N: \"" + n + "\""
                      : lead + "N: \"" + n + "\"  O: \"" + o + "\"";
    };
    EXPECT_EQ(TextFile({pair("# ", Ren(kAstro, ".zip"), "a.bin"),
                        pair("", DisplayName(kPong), "p"),
                        pair("", DisplayName(kZaxxon), "z")}),
              box.ReadFile("work/INTVLog.txt"));
  }
}

// A dry run says what the real run does, line for line, and changes
// nothing; the real run then leaves no temporary.
TEST_F(ZipFormsRunTest, DryRunSaysWhatTheRunDoes) {
  WriteCollection(box_);
  const Files before = box_.Tree();
  const RunResult dry = box_.Run({"rename", "--zip", "--dry-run"});
  EXPECT_EQ(0, dry.exit_code) << dry.err;
  EXPECT_TRUE(before == box_.Tree());
  const RunResult real = box_.Run({"rename", "--zip"});
  EXPECT_EQ(
      WalkOutput(real.out) +
          TextFile(
              {"# N: \"" + Ren(kAstro, ".zip") + "\"  O: \"a.bin\"",
               "N: \"" + std::string(DisplayName(kPong)) + "\"  O: \"p\"",
               "N: \"" + std::string(DisplayName(kZaxxon)) + "\"  O: \"z\""}),
      WalkOutput(dry.out));
  for (const auto& [path, bytes] : box_.Tree()) {
    EXPECT_EQ(std::string::npos, path.find(".tmp")) << path;
  }
}

// A run killed after its archive was in place and before the image went
// leaves both: the next run finishes the job, says so and counts the image
// once. A second copy of the same image in one run is a duplicate as ever.
TEST_F(ZipFormsRunTest, NextRunFinishesWhatAKilledRunLeft) {
  const std::string archive =
      TorrentZipByHand({{Name(kAstro, ".bin"), Image(kAstroCrc)}});
  box_.WriteFile("work/INTVRen/" + Name(kAstro, ".zip"), archive);
  box_.WriteFile("work/a.bin", Image(kAstroCrc));
  box_.WriteFile("work/b.bin", Image(kPongCrc));
  box_.WriteFile("work/c.bin", Image(kPongCrc));
  const RunResult r = box_.Run({"rename", "--zip"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(TextFile({Ren(kAstro, ".zip") + " holds a.bin already: removed",
                      "File " + Ren(kPong, ".zip") +
                          " already exists (Original: c.bin)"}),
            WalkOutput(r.out));
  const std::string pong =
      TorrentZipByHand({{Name(kPong, ".bin"), Image(kPongCrc)}});
  const Files expected = {
      {"INTVRen/", ""},
      {"INTVRen/" + Name(kAstro, ".zip"), archive},
      {"INTVRen/" + Name(kPong, ".zip"), pong},
      {"INTVDupes/", ""},
      {"INTVDupes/" + Name(kPong, ".zip"), pong},
      {"INTVHave.txt", ListFile(Have(2), {kAstro, kPong})},
      {"INTVMiss.txt", box_.ReadFile("work/INTVMiss.txt")},
      {"INTVDupes.txt", box_.ReadFile("work/INTVDupes.txt")}};
  EXPECT_TRUE(expected == box_.Tree("work"));
  EXPECT_NE(std::string::npos, r.out.find(Name(kPong, " [2 copies]")));
  EXPECT_EQ(std::string::npos, r.out.find(Name(kAstro, " [2 copies]")));
}

// The file that a run killed while it staged a target left beside it (a
// temporary of the tool's own name, no longer locked) goes with the next run
// that places that target, with --zip and with --unzip. A user's file named
// as earlier versions named the staged file stays, and so does a temporary
// beside a target the run does not place.
TEST_F(ZipFormsRunTest, NextRunRemovesWhatAKilledRunStaged) {
  const std::string astro = Image(kAstroCrc);
  const std::string archive = TorrentZipByHand({{Name(kAstro, ".bin"), astro}});
  struct Case {
    const char* option;
    std::string source;
    std::string source_bytes;
    std::string target;
    std::string placed;
  };
  const Case cases[] = {
      {"--zip", "a.bin", astro, Name(kAstro, ".zip"), archive},
      {"--unzip", "a.zip", archive, Name(kAstro, ".bin"), astro},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("work/" + c.source, c.source_bytes);
    const std::string left = "." + c.target + ".noltintv-tmpAb12Cd";
    const std::string users = c.target + ".tmpstaged";
    const std::string other = "." + Name(kPong, ".zip") + ".noltintv-tmpZz99Yy";
    box.WriteFile("work/INTVRen/" + left, "half an archive");
    box.WriteFile("work/INTVRen/" + users, "the user's own");
    box.WriteFile("work/INTVRen/" + other, "not this run's target");
    const RunResult r = box.Run({"rename", c.option});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(kStats + kScanning + CollectionSummaries(173, 1, 174), r.out);
    const Files expected = {{c.target, c.placed},
                            {users, "the user's own"},
                            {other, "not this run's target"}};
    EXPECT_TRUE(expected == box.Tree("work/INTVRen"));
    EXPECT_FALSE(box.Exists("work/" + c.source));
  }
}

#ifndef _WIN32
// A request to stop ends the walk after the current image; the images
// already in their new form lose their old one before the run ends.
TEST_F(ZipFormsRunTest, StoppedRunStillRemovesWhatItReplaced) {
  WriteCollection(box_);
  box_.SetSignalDeathAllowed(true);
  PreloadSignalShim(box_, NOLT_SIGNAL_SHIM);
  box_.SetEnv("NOLT_TEST_SIGNAL_AT", "move Astro 1 2");
  const RunResult r = box_.Run({"rename", "--zip"});
  box_.SetEnv("LD_PRELOAD", std::nullopt);
  box_.SetEnv("NOLT_TEST_SIGNAL_AT", std::nullopt);
  EXPECT_EQ(128 + SIGINT, r.exit_code);
  const Files expected = {
      {Name(kAstro, ".cfg"), "astro settings"},
      {Name(kAstro, ".zip"),
       TorrentZipByHand({{Name(kAstro, ".bin"), Image(kAstroCrc)}})}};
  EXPECT_TRUE(expected == box_.Tree("work/INTVRen"));
  EXPECT_FALSE(box_.Exists("work/a.bin"));
  EXPECT_TRUE(box_.Exists("work/p.zip"));
}

// The one member of an archive in the form, inflated; "" for any other
// file.
std::string ImageInArchive(const std::string& archive) {
  if (archive.size() < 30 || archive.compare(0, 4, "PK\x03\x04") != 0) {
    return "";
  }
  auto word = [&](size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = value << 8 | static_cast<uint8_t>(archive[at + i]);
    }
    return value;
  };
  const size_t data = 30 + word(26, 2) + word(28, 2);
  std::string out(word(22, 4), '\0');
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return "";
  zs.next_in =
      reinterpret_cast<Bytef*>(const_cast<char*>(archive.data()) + data);
  zs.avail_in = static_cast<uInt>(word(18, 4));
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  inflateEnd(&zs);
  return rc == Z_STREAM_END ? out : "";
}

// SIGKILL at every open, write, fsync, rename and move of a --zip run,
// then a complete run: every image is there exactly once, in one form or
// the other, nothing else is lost, no temporary is left, and the record
// holds each image once.
TEST_F(ZipFormsRunTest, KillAtEveryStepLeavesEveryImageOnce) {
  const std::string astro = Image(kAstroCrc);
  const std::string pong = Image(kPongCrc);
  for (const char* call : {"open", "write", "fsync", "rename", "move"}) {
    bool completed = false;
    for (int n = 1; n <= 60 && !completed; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      ToolSandbox box(NOLT_EXECUTABLE);
      box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
      box.WriteFile("work/a.bin", astro);
      box.WriteFile("work/a.cfg", "astro settings");
      box.WriteFile(
          "work/p.zip",
          BuildZip(
              {.members = {{.name = "pong.bin", .data = pong, .method = 8}}}));
      box.SetSignalDeathAllowed(true);
      PreloadSignalShim(box, NOLT_SIGNAL_SHIM);
      box.SetEnv("NOLT_TEST_SIGNAL_AT",
                 std::string(call) + " * " + std::to_string(n) + " 9");
      const RunResult killed = box.Run({"rename", "--zip"});
      box.SetEnv("LD_PRELOAD", std::nullopt);
      box.SetEnv("NOLT_TEST_SIGNAL_AT", std::nullopt);
      box.SetSignalDeathAllowed(false);
      completed = killed.exit_code == 0;
      if (!completed) {
        EXPECT_EQ(128 + SIGKILL, killed.exit_code);
      }
      const RunResult r = box.Run({"rename", "--zip"});
      EXPECT_EQ(0, r.exit_code) << r.err;
      int astros = 0;
      int pongs = 0;
      for (const auto& [path, bytes] : box.Tree("work")) {
        EXPECT_EQ(std::string::npos, path.find(".tmp")) << path;
        const std::string image =
            path.ends_with(".zip") ? ImageInArchive(bytes) : bytes;
        astros += image == astro;
        pongs += image == pong;
      }
      EXPECT_EQ(1, astros);
      EXPECT_EQ(1, pongs);
      EXPECT_FALSE(box.Exists("work/a.bin"));
      EXPECT_FALSE(box.Exists("work/p.zip"));
      EXPECT_EQ("astro settings",
                box.ReadFile("work/INTVRen/" + Name(kAstro, ".cfg")));
      EXPECT_EQ(ListFile(Have(2), {kAstro, kPong}),
                box.ReadFile("work/INTVHave.txt"));
      EXPECT_EQ(DatabaseBytes({kAstroCrc, kPongCrc}),
                box.ReadFile("prog/NoltINTV.db"));
    }
    EXPECT_TRUE(completed) << call;
  }
}
#endif

}  // namespace
}  // namespace nolt_test
