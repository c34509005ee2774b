// Whole runs with the digests that DATs give beside the CRC-32: --verify
// catches a copy whose CRC-32 and size are right but whose SHA-1, MD5 or
// SHA-256 is not (as a plain file, an archive member and the image inside
// an Intellicart file), and --dat-out= writes a DAT of the scanned images
// that reads back with --dat=. The images are simple byte patterns whose
// digests were computed once by another program (Python's hashlib) and are
// written here as constants; the forged copies share a pattern's CRC-32
// and size.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/intellicart.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

// A byte pattern and its digests.
struct Pattern {
  std::string bytes;
  std::string crc;
  std::string md5;
  std::string sha1;
  std::string sha256;
};

std::string Bytes(size_t size, int step, int start) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * step + start) & 0xFF);
  }
  return bytes;
}

const Pattern kA = {
    Bytes(512, 7, 3), "0f498b0e", "6a5382abbcdbcf1bd54b3af589f56281",
    "c66f91de152b4b9145248a031b2a3e48e33a968a",
    "c9d8e3352f9f790d8b0be13cb1c18ed7963009888be04acc065ee5efbd934076"};
const Pattern kC = {
    Bytes(1024, 13, 5), "85fd168b", "18d8e87f6c3dd79b57c180fe6d40a598",
    "42bbac123e0421ecd56a9042aad62609302c0f72",
    "9009d83ef59bc6ee9cd21887aeeb25a56c84490e0bc8256c4e52abda6515a857"};
const Pattern kF = {
    Bytes(768, 3, 1), "f77b0f69", "294ecfe744fd0d40700413d4952e01a9",
    "8c2e1e45fb0e8fd547bee9398e869a1a266328dc",
    "461bc41586362fd1f5e0199aae9668f9b45363d60e8b504756205af693b5f2a5"};

// Bytes of `p`'s size and CRC-32, but others.
std::string Forged(const Pattern& p) {
  return ForgeImage(p.bytes.size(), Crc32Of(p.bytes), 99);
}

std::string Hex(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

// A Logiqx DAT of three games: one with every digest, one with an MD5
// only, one with a SHA-256 only; `digests` false leaves them all out.
std::string HashDat(bool digests) {
  auto rom = [&](const std::string& name, const Pattern& p, bool md5, bool sha1,
                 bool sha256) {
    std::string text = "\t<game name=\"" + name + "\">\n\t\t<rom name=\"" +
                       name + ".bin\" size=\"" +
                       std::to_string(p.bytes.size()) + "\" crc=\"" +
                       Hex(Crc32Of(p.bytes)) + "\"";
    if (digests && md5) text += " md5=\"" + p.md5 + "\"";
    if (digests && sha1) text += " sha1=\"" + p.sha1 + "\"";
    if (digests && sha256) text += " sha256=\"" + p.sha256 + "\"";
    return text + "/>\n\t</game>\n";
  };
  return "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Hashes"
         "</name>\n\t</header>\n" +
         rom("Every Digest", kA, true, true, true) +
         rom("MD5 Only", kC, true, false, false) +
         rom("SHA-256 Only", kF, false, false, true) + "</datafile>\n";
}

std::string Zip(const std::string& member, const std::string& data) {
  return BuildZip({.members = {{.name = member, .data = data, .method = 8}}});
}

// One good copy of each game, and five bad ones.
void WriteCollection(ToolSandbox& box, bool digests) {
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("hashes.dat", HashDat(digests));
  box.WriteFile("work/a.bin", kA.bytes);
  box.WriteFile("work/c.zip", Zip("c.bin", kC.bytes));
  box.WriteFile("work/f.bin", kF.bytes);
  box.WriteFile("work/bad_a.bin", Forged(kA));
  box.WriteFile("work/bad_a.zip", Zip("x.bin", Forged(kA)));
  box.WriteFile("work/bad_a.rom",
                BuildIntellicartRom({{.page = 0x50, .data = Forged(kA)}}));
  box.WriteFile("work/bad_c.bin", Forged(kC));
  box.WriteFile("work/bad_f.bin", Forged(kF));
}

std::string Caught(const std::string& file, const std::string& name,
                   const std::string& digest) {
  return file + ": CRC-32 and size of " + name + ", but not its " + digest +
         " (a bad copy or another image)";
}

// --verify: the good copies are renamed, each bad one is said with the
// digest that differs, stays where it is and is not counted, and the run
// fails. Without --verify, a DAT with digests renames exactly as the same
// DAT without them.
TEST(DigestRunTest, VerifyCatchesCopiesWithAnotherDigest) {
  for (const char* mode : {"rename", "move"}) {
    SCOPED_TRACE(mode);
    ToolSandbox box(NOLT_EXECUTABLE);
    WriteCollection(box, true);
    const RunResult r = box.Run({mode, "--verify", "--dat=../hashes.dat"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(
        kBanner + TextFile({Caught("bad_a.bin", "Every Digest", "SHA-1"),
                            Caught("bad_a.rom", "Every Digest", "SHA-1"),
                            Caught("bad_a.zip", "Every Digest", "SHA-1"),
                            Caught("bad_c.bin", "MD5 Only", "MD5"),
                            Caught("bad_f.bin", "SHA-256 Only", "SHA-256"),
                            "5 images failed --verify: not renamed, "
                            "moved or counted"}),
        r.err);
    const Files left = box.Tree("work");
    for (const char* bad :
         {"bad_a.bin", "bad_a.rom", "bad_a.zip", "bad_c.bin", "bad_f.bin"}) {
      EXPECT_EQ(1u, left.count(bad)) << bad;
    }
    // Move keeps the files' own names.
    const bool rename = std::string(mode) == "rename";
    EXPECT_EQ(
        1u, left.count(rename ? "INTVRen/Every Digest.bin" : "INTVRen/a.bin"));
    EXPECT_EQ(1u,
              left.count(rename ? "INTVRen/MD5 Only.zip" : "INTVRen/c.zip"));
    EXPECT_EQ(
        1u, left.count(rename ? "INTVRen/SHA-256 Only.bin" : "INTVRen/f.bin"));
    EXPECT_NE(std::string::npos,
              box.ReadFile("work/INTVHave.txt").find("You have 3 of 3"));
  }
  Files trees[2];
  RunResult runs[2];
  for (const bool digests : {false, true}) {
    ToolSandbox box(NOLT_EXECUTABLE);
    WriteCollection(box, digests);
    runs[digests] = box.Run({"rename", "--dat=../hashes.dat"});
    trees[digests] = box.Tree("work");
  }
  EXPECT_EQ(0, runs[1].exit_code);
  EXPECT_EQ(runs[0].out, runs[1].out);
  EXPECT_EQ(runs[0].err, runs[1].err);
  EXPECT_EQ(trees[0], trees[1]);
  EXPECT_EQ(0u, trees[1].count("bad_a.bin"));
}

// List counts an archive of several images only when every one passes.
TEST(DigestRunTest, VerifyInListTakesAnArchiveOfSeveralWhole) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("hashes.dat", HashDat(true));
  box.WriteFile("work/several.zip",
                BuildZip({.members = {{.name = "a.bin", .data = kA.bytes},
                                      {.name = "c.bin", .data = Forged(kC)}}}));
  const RunResult r = box.Run({"list", "--verify", "--dat=../hashes.dat"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({Caught("several.zip", "MD5 Only", "MD5"),
                                "1 image failed --verify: not renamed, "
                                "moved or counted"}),
            r.err);
  EXPECT_NE(std::string::npos, r.out.find("You are missing 3 of 3 known"));
}

// The lines of `dat` but its header's version, which is the day of the
// run; that one must be eight digits.
std::string WithoutVersion(const std::string& dat) {
  const size_t at = dat.find("<version>");
  const size_t end = dat.find("</version>");
  if (at == std::string::npos || end != at + 9 + 8) return dat;
  for (size_t i = at + 9; i < end; ++i) {
    if (dat[i] < '0' || dat[i] > '9') return dat;
  }
  return dat.substr(0, at) + "<version>DATE" + dat.substr(end);
}

// scan --dat-out= over a mixed folder: plain images, an archive member, a
// name with XML's specials and a copy, which folds into the first file's
// game. The DAT reads back with --dat=, and a rename with it keeps every
// name.
TEST(DigestRunTest, DatOutReadsBackWithTheSameNames) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("work/a.bin", kA.bytes);
  box.WriteFile("work/Tom & Jerry's.int", kC.bytes);
  box.WriteFile("work/z.zip", Zip("inner/f.BIN", kF.bytes));
  box.WriteFile("work/sub/copy.bin", kA.bytes);
  const RunResult r = box.Run({"scand", "--dat-out=../out.dat"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(kBanner, r.err);
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"../out.dat: 1 duplicate image folded into "
                                 "the game of the first file"})))
      << r.out;
  EXPECT_EQ(
      TextFile({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                "<datafile>",
                "\t<header>",
                "\t\t<name>Mattel Intellivision (NoltINTV scan)</name>",
                "\t\t<description>Mattel Intellivision (NoltINTV scan)"
                "</description>",
                "\t\t<version>DATE</version>",
                "\t\t<author>NoltINTV 0.999.1 BETA</author>",
                "\t</header>",

                "\t<game name=\"a\">",
                "\t\t<description>a</description>",
                "\t\t<rom name=\"a.bin\" size=\"512\" crc=\"" + kA.crc +
                    "\" md5=\"" + kA.md5 + "\" sha1=\"" + kA.sha1 + "\"/>",
                "\t</game>",
                "\t<game name=\"Tom &amp; Jerry&apos;s\">",
                "\t\t<description>Tom &amp; Jerry&apos;s</description>",
                "\t\t<rom name=\"Tom &amp; Jerry&apos;s.int\" "
                "size=\"1024\" crc=\"" +
                    kC.crc + "\" md5=\"" + kC.md5 + "\" sha1=\"" + kC.sha1 +
                    "\"/>",
                "\t</game>",
                "\t<game name=\"z\">",
                "\t\t<description>z</description>",
                "\t\t<rom name=\"z.BIN\" size=\"768\" crc=\"" + kF.crc +
                    "\" md5=\"" + kF.md5 + "\" sha1=\"" + kF.sha1 + "\"/>",
                "\t</game>",
                "</datafile>"}),
      WithoutVersion(box.ReadFile("out.dat")));

  const Files before = box.Tree("work");
  const RunResult back = box.Run({"rename", "--dat=../out.dat"});
  EXPECT_EQ(0, back.exit_code) << back.err;
  const Files after = box.Tree("work/INTVRen");
  for (const char* name : {"a.bin", "Tom & Jerry's.int", "z.zip"}) {
    ASSERT_EQ(1u, after.count(name)) << name;
    EXPECT_EQ(before.at(name), after.at(name));
  }
}

// --dat-out= writes only what reads back under its own name: an image whose
// name (less its extension) an earlier image took, or whose name the DAT's
// reader would make safe, is left out with one line and status 1; a known
// Intellicart file is described as the file it is, and still identified.
TEST(DigestRunTest, DatOutWritesOnlyWhatReadsBackUnderItsName) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("work/a.bin", kA.bytes);
  box.WriteFile("work/a.int", kC.bytes);
  box.WriteFile("work/sub/a.bin", kF.bytes);
  box.WriteFile("work/x.bin", Bytes(600, 5, 9));
  box.WriteFile("work/x.zip", Zip("x.bin", Bytes(640, 11, 2)));
  // Names that files have on other systems only.
  std::vector<std::string> unsafe;
#ifndef _WIN32
  unsafe = {"con.bin",
            "Nul.int",
            "lpt1.x.bin",
            "what?.bin",
            "say \"hi\" <x> & y|z*.int",
            "a:b.bin"};
#endif
  for (size_t i = 0; i < unsafe.size(); ++i) {
    box.WriteFile("work/" + unsafe[i], Bytes(700 + i, 3, static_cast<int>(i)));
  }
  const RunResult r = box.Run({"scand", "--dat-out=../out.dat"});
  EXPECT_EQ(1, r.exit_code);
  const std::string unnamed =
      "../out.dat: " + std::to_string(unsafe.size()) +
      " images left out: a DAT cannot name them (a name that is not UTF-8, "
      "holds / \\ : < > \" | ? * or a control character, is a device's such "
      "as con.bin, or ends in none of .bin, .int and .rom)";
  EXPECT_EQ(kBanner + (unsafe.empty() ? "" : TextFile({unnamed})) +
                TextFile({"../out.dat: 3 images left out: another image has "
                          "its name"}),
            r.err);
  const std::string dat = box.ReadFile("out.dat");
  for (const char* game : {"\t<game name=\"a\">", "\t<game name=\"x\">"}) {
    const size_t at = dat.find(game);
    EXPECT_NE(std::string::npos, at) << game;
    EXPECT_EQ(std::string::npos, dat.find(game, at + 1)) << game;
  }
  EXPECT_EQ(2u, [&] {
    size_t games = 0;
    for (size_t at = dat.find("<game "); at != std::string::npos;
         at = dat.find("<game ", at + 1)) {
      ++games;
    }
    return games;
  }()) << dat;
  // Read back, no image is dropped for its name.
  const RunResult back = box.Run({"list", "--dat=../out.dat"});
  EXPECT_EQ(std::string::npos, back.out.find("dropped")) << back.out;

  // An Intellicart file known through its image, with the DAT that knows
  // the image: the DAT gives the file's own size, CRC-32 and digests, and a
  // rename --verify with that DAT takes the file under its name.
  ToolSandbox cart(NOLT_EXECUTABLE);
  cart.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  cart.WriteFile("hashes.dat", HashDat(true));
  const std::string rom =
      BuildIntellicartRom({{.page = 0x50, .data = kA.bytes}});
  cart.WriteFile("work/cart.rom", rom);
  const RunResult scan =
      cart.Run({"scan", "--dat=../hashes.dat", "--dat-out=../out.dat"});
  EXPECT_EQ(0, scan.exit_code) << scan.err;
  const std::string rom_line = "\t\t<rom name=\"cart.rom\" size=\"" +
                               std::to_string(rom.size()) + "\" crc=\"" +
                               Hex(Crc32Of(rom)) + "\" md5=\"";
  const std::string out = cart.ReadFile("out.dat");
  EXPECT_NE(std::string::npos, out.find(rom_line)) << out;
  EXPECT_EQ(std::string::npos, out.find(kA.sha1)) << out;
  const RunResult renamed =
      cart.Run({"rename", "--verify", "--dat=../out.dat"});
  EXPECT_EQ(0, renamed.exit_code) << renamed.err;
  EXPECT_EQ((Files{{"cart.rom", rom}}), cart.Tree("work/INTVRen"));
}

// A dry run writes no DAT; a file that NoltINTV did not write is never
// replaced, one it wrote is; and the option serves the scan modes only.
TEST(DigestRunTest, DatOutReplacesOnlyItsOwnFile) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("work/a.bin", kA.bytes);
  EXPECT_EQ(0,
            box.Run({"scan", "--dry-run", "--dat-out=../out.dat"}).exit_code);
  EXPECT_FALSE(box.Exists("out.dat"));

  box.WriteFile("other.dat", "my notes\n");
  const RunResult other = box.Run({"scannew", "--dat-out=../other.dat"});
  EXPECT_EQ(1, other.exit_code);
  EXPECT_EQ(
      kBanner + TextFile({"Not replaced: ../other.dat holds another file"}),
      other.err);
  EXPECT_EQ("my notes\n", box.ReadFile("other.dat"));
  // A folder is no file to write.
  const RunResult folder = box.Run({"scan", "--dat-out=../"});
  EXPECT_EQ(1, folder.exit_code);
  EXPECT_EQ(kBanner + TextFile({"Cannot write ../: Is a directory"}),
            folder.err);

  for (int run = 0; run < 2; ++run) {
    const RunResult own = box.Run({"scannew", "--dat-out=../out.dat"});
    EXPECT_EQ(0, own.exit_code) << own.err;
    EXPECT_NE(std::string::npos,
              box.ReadFile("out.dat").find("<name>Mattel Intellivision "
                                           "(NoltINTV scannew)</name>"));
  }
  EXPECT_EQ((Files{{"a.bin", kA.bytes},
                   {"INTVScan.txt", box.ReadFile("work/INTVScan.txt")}}),
            box.Tree("work"));

  const RunResult list = box.Run({"list", "--dat-out=../out.dat"});
  EXPECT_EQ(2, list.exit_code);
  EXPECT_EQ(TextFile({"--dat-out=FILE works only with scan, scannew, scand "
                      "and scannewd"}),
            list.err);
}

// A software list gives the SHA-1 of each segment, not of the joined image:
// with --verify a copy whose first segment is another with the same CRC-32
// is caught, and --mame= writes the folder of the good copy only.
TEST(DigestRunTest, VerifyChecksEachSegmentOfASoftwareListItem) {
  auto segment = [](const char* area, const Pattern& p) {
    return std::string("\t\t\t<dataarea name=\"") + area + "\" size=\"" +
           std::to_string(p.bytes.size()) + "\">\n\t\t\t\t<rom name=\"" + area +
           ".bin\" size=\"" + std::to_string(p.bytes.size()) + "\" crc=\"" +
           p.crc + "\" sha1=\"" + p.sha1 + "\"/>\n\t\t\t</dataarea>\n";
  };
  const std::string list =
      "<?xml version=\"1.0\"?>\n<softwarelist name=\"intv\">\n"
      "\t<software name=\"two\">\n\t\t<description>Two Parts</description>\n"
      "\t\t<part name=\"cart\" interface=\"intv_cart\">\n" +
      segment("d000", kC) + segment("5000", kA) +
      "\t\t</part>\n\t</software>\n</softwarelist>\n";
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good ? "good copy" : "forged first segment");
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("intv.xml", list);
    box.WriteFile("work/two.bin", (good ? kA.bytes : Forged(kA)) + kC.bytes);
    const RunResult r =
        box.Run({"list", "--verify", "--dat=../intv.xml", "--mame=mame"});
    EXPECT_EQ(good ? 0 : 1, r.exit_code);
    EXPECT_EQ(good
                  ? kBanner
                  : kBanner + TextFile({Caught("two.bin", "Two Parts", "SHA-1"),
                                        "1 image failed --verify: not "
                                        "renamed, moved or counted"}),
              r.err);
    const Files set = box.Tree("work/mame");
    EXPECT_EQ(good ? 1u : 0u, set.count("intv/two/5000.bin"));
  }

  // A bad copy that a rename without --verify sorted into INTVRen is
  // checked as well before --mame= writes it: said once, whether the walk
  // meets it (listd) or only the pass over INTVRen (rename), and counted.
  struct StandingRun {
    std::vector<std::string> args;
    std::string path;
  };
  for (const StandingRun& run : std::vector<StandingRun>{
           {{"listd", "--verify", "--dat=../intv.xml", "--mame=../m3"},
            "Two Parts.bin"},
           {{"rename", "--verify", "--zip", "--dat=../intv.xml",
             "--mame=../m3"},
            NativePath("INTVRen/Two Parts.bin")},
           {{"rename", "--verify", "--dat=../intv.xml", "--mame=../m3"},
            NativePath("INTVRen/Two Parts.bin")}}) {
    SCOPED_TRACE(run.args[0] + " " + run.args[2]);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("intv.xml", list);
    box.WriteFile("work/two.bin", Forged(kA) + kC.bytes);
    ASSERT_EQ(0, box.Run({"rename", "--dat=../intv.xml"}).exit_code);
    ASSERT_TRUE(box.Exists("work/INTVRen/Two Parts.bin"));
    const RunResult r = box.Run(run.args);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(kBanner + TextFile({Caught(run.path, "Two Parts", "SHA-1"),
                                  "1 image failed --verify: not renamed, "
                                  "moved or counted"}),
              r.err);
    EXPECT_NE(std::string::npos,
              r.out.find("MAME set ../m3: 0 items written, 0 already there, "
                         "1 missing"))
        << r.out;
    EXPECT_FALSE(box.Exists("m3"));
  }
}

}  // namespace
}  // namespace nolt_test
