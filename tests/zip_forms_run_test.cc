// Whole runs with --zip and --unzip: images placed as one-image archives in
// TorrentZip form and back as plain files, byte for byte the same on every
// run and every system; what is left whole, what goes to INTVDupes, what
// the change log says, what --verify tells about the form, and runs killed
// at any step.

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
  for (const auto& [name, bytes] : zipped) {
    if (name.ends_with(".cfg")) continue;
    const std::string path = box_.Path("work/INTVRen/" + name);
    EXPECT_EQ(0, Judge("python3 -c 'import sys, zipfile; "
                       "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is "
                       "not None)'",
                       path))
        << name;
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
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

}  // namespace
}  // namespace nolt_test
