// Whole runs against a DAT file (--dat=FILE): a small DAT written by hand in
// each form the tool reads (Logiqx XML, clrmamepro text, and the XML zipped),
// images forged with its CRC-32 values and sizes, and what rename, move,
// list and scannew make of them; the database carried between a run with
// the compiled-in table and one with the DAT; the fixdat; and the DATs that
// cannot be used, which must leave the start folder as it was.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/collection_files.h"
#include "tests/support/forge.h"
#include "tests/support/intellicart.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/utf8_path.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

// One image of the fixture DAT.
struct DatRom {
  std::string game;
  std::string rom;
  uint32_t size;
  uint32_t crc;
  std::string md5 = "";
  std::string sha1 = "";
};

constexpr uint32_t kAstroCrc = 0xfab2992c;    // Also in the compiled-in table.
constexpr uint32_t kPitfallCrc = 0x9c75efcc;  // Also in the compiled-in table.
constexpr uint32_t kBigCrc = 0x0badcafe;
constexpr uint32_t kSizedCrc = 0x22222222;
constexpr uint32_t kLongCrc = 0x44444444;
constexpr uint32_t kPongCrc = 0xa982e8d5;  // Only in the compiled-in table.
constexpr uint32_t kBigSize = 60000;       // Above the usual 50,176 bytes.

const std::string kBigName =
    "Big & Bold Cartridge's Edition! - The Collector's Extended Release, "
    "With Bonus Levels (USA, Europe) (Rev 1)";
// Longer than the have list's 199-character pieces.
const std::string kLongName = "Zeta " + std::string(200, 'z') + ", The (USA)";

// The DAT's images, in its table order (display names compared in lower
// case); the games after them are what the loader leaves out.
const std::vector<DatRom> kRoms = {
    {"Astrosmash (USA, Europe)", "Astrosmash (USA, Europe).int", 8192,
     kAstroCrc, "0123456789abcdef0123456789abcdef",
     "0123456789abcdef0123456789abcdef01234567"},
    {kBigName, kBigName + ".bin", kBigSize, kBigCrc},
    {"Pitfall! (USA)", "Pitfall! (USA).bin", 8192, kPitfallCrc},
    {"Sized Right (World)", "Sized Right (World).int", 4096, kSizedCrc},
    {kLongName, kLongName + ".int", 8192, kLongCrc},
};

std::string HexCrc(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&apos;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string XmlRom(const DatRom& r) {
  std::string rom = "<rom name=\"" + XmlEscaped(r.rom) + "\" size=\"" +
                    std::to_string(r.size) + "\" crc=\"" + HexCrc(r.crc) + "\"";
  if (!r.md5.empty()) rom += " md5=\"" + r.md5 + "\"";
  if (!r.sha1.empty()) rom += " sha1=\"" + r.sha1 + "\"";
  return rom + "/>";
}

// The fixture DAT as Logiqx XML: a DOCTYPE line, a second rom of another
// kind in the first game, a nodump rom, and a later game that repeats a
// display name (two roms left out, one name dropped).
std::string LogiqxDat() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management "
      "Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n\t<header>\n\t\t<name>Mattel - Intellivision</name>\n"
      "\t\t<version>20260801-000000</version>\n\t</header>\n";
  for (const DatRom& r : kRoms) {
    xml += "\t<game name=\"" + XmlEscaped(r.game) + "\">\n\t\t<description>" +
           XmlEscaped(r.game) + "</description>\n";
    if (r.crc == kAstroCrc) {
      xml +=
          "\t\t<year>1981</year>\n\t\t<manufacturer>Mattel</manufacturer>"
          "\n\t\t<rom name=\"Astrosmash (USA, Europe).cfg\" size=\"12\" "
          "crc=\"01020304\"/>\n";
    }
    xml += "\t\t" + XmlRom(r) + "\n\t</game>\n";
  }
  xml +=
      "\t<game name=\"Lost (USA)\">\n\t\t<rom name=\"Lost (USA).int\" "
      "size=\"8192\" status=\"nodump\"/>\n\t</game>\n"
      "\t<game name=\"Pitfall! (USA)\">\n\t\t<rom name=\"Pitfall! (USA).int\" "
      "size=\"8192\" crc=\"55555555\"/>\n\t</game>\n</datafile>\n";
  return xml;
}

// The same DAT as clrmamepro text.
std::string ClrmameproDat() {
  std::string text =
      "clrmamepro (\n\tname \"Mattel - Intellivision\"\n"
      "\tversion 20260801-000000\n)\n\n";
  for (const DatRom& r : kRoms) {
    text += "game (\n\tname \"" + r.game + "\"\n";
    if (r.crc == kAstroCrc) {
      text +=
          "\trom ( name \"Astrosmash (USA, Europe).cfg\" size 12 crc "
          "01020304 )\n";
    }
    text += "\trom ( name \"" + r.rom + "\" size " + std::to_string(r.size) +
            " crc " + HexCrc(r.crc);
    if (!r.md5.empty()) text += " md5 " + r.md5;
    if (!r.sha1.empty()) text += " sha1 " + r.sha1;
    text += " )\n)\n\n";
  }
  text +=
      "game (\n\tname \"Lost (USA)\"\n\trom ( name \"Lost (USA).int\" size "
      "8192 flags nodump )\n)\n\n"
      "game (\n\tname \"Pitfall! (USA)\"\n\trom ( name \"Pitfall! (USA).int\" "
      "size 8192 crc 55555555 )\n)\n";
  return text;
}

std::string ZippedDat() {
  return BuildZip({.members = {{.name = "Mattel - Intellivision.dat",
                                .data = LogiqxDat(),
                                .method = 8}}});
}

struct DatForm {
  const char* what;
  // Relative to the start folder, beside it: a zipped DAT inside it would be
  // walked as an archive.
  const char* file;
  std::string (*bytes)();
};

const DatForm kForms[] = {
    {"Logiqx XML", "../nointro.xml", LogiqxDat},
    {"clrmamepro text", "../nointro.dat", ClrmameproDat},
    {"zipped Logiqx XML", "../nointro.zip", ZippedDat},
};

// What every run with the fixture DAT prints first.
std::string DatNotes(const std::string& file) {
  return TextFile(
      {file + ": left out 2 roms that are no .bin or .int image with a CRC-32 "
              "and a size",
       file + ": dropped 1 images whose name an earlier image has", "",
       "Stats: 5 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps",
       NativePath("Scanning ./*.bin.int")});
}

std::string Summaries(int missing, int present) {
  return CollectionSummaries(missing, present, 5);
}

std::string Image(uint32_t size, uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(size, crc, seed);
}

// Writes the DAT of `form` beside the start folder.
void WriteDat(ToolSandbox& box, const DatForm& form) {
  box.WriteFile(std::string(form.file).substr(3), form.bytes());
}

// An empty configuration section, which keeps "Cannot open ... Using
// Defaults" off the console, and the DAT of `form`.
void PrepareSandbox(ToolSandbox& box, const DatForm& form) {
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  WriteDat(box, form);
}

class DatRunTest : public ::testing::Test {
 protected:
  DatRunTest() : box_(NOLT_EXECUTABLE) {
    box_.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  }

  ToolSandbox box_;
};

// The images of a rename: one of them, a companion pair beside it, one above
// 50,176 bytes, one with an upper-case extension, and one whose CRC-32 is
// the DAT's but whose size is not.
void WriteRenameImages(ToolSandbox& box) {
  box.WriteFile("work/astro.bin", Image(8192, kAstroCrc));
  box.WriteFile("work/astro.cfg", "config\n");
  box.WriteFile("work/astro.key", "key\n");
  box.WriteFile("work/PITFALL.BIN", Image(8192, kPitfallCrc));
  box.WriteFile("work/big.bin", Image(kBigSize, kBigCrc));
  box.WriteFile("work/sized.bin", Image(8192, kSizedCrc));
}

TEST_F(DatRunTest, RenameTakesTheRomNamesOfEachForm) {
  for (const DatForm& form : kForms) {
    SCOPED_TRACE(form.what);
    ToolSandbox box(NOLT_EXECUTABLE);
    PrepareSandbox(box, form);
    WriteRenameImages(box);
    const Files before = box.Tree("work");

    const RunResult r = box.Run({"rename", std::string("--dat=") + form.file});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner, r.err);
    EXPECT_EQ(DatNotes(form.file) + Summaries(2, 3), r.out);
    const Files after = box.Tree("work");
    EXPECT_EQ("", MissingContents(before, after));
    Files expected = {
        {"INTVRen/", ""},
        {"INTVRen/Astrosmash (USA, Europe).int", before.at("astro.bin")},
        {"INTVRen/Astrosmash (USA, Europe).cfg", "config\n"},
        {"INTVRen/Astrosmash (USA, Europe).key", "key\n"},
        {"INTVRen/Pitfall! (USA).bin", before.at("PITFALL.BIN")},
        {"INTVRen/" + kBigName + ".bin", before.at("big.bin")},
        {"sized.bin", before.at("sized.bin")},
        {"INTVMiss.txt",
         NamedListFile("You are missing 2 of 5 known Mattel Intellivision ROMS",
                       {"Sized Right (World)", kLongName})},
        {"INTVHave.txt",
         NamedListFile(
             "You have 3 of 5 known Mattel Intellivision ROMS",
             {"Astrosmash (USA, Europe)", kBigName, "Pitfall! (USA)"})},
    };
    EXPECT_EQ(expected, after);
    EXPECT_EQ(DatabaseBytes({kAstroCrc, kBigCrc, kPitfallCrc}),
              box.ReadFile("prog/NoltINTV.db"));
  }
}

// With dirs a group rule, matched against the DAT's display name, sets the
// folder and its extension still replaces the rom's; an archive keeps .zip
// and is matched on its directory's CRC-32 and size; a second copy goes to
// INTVDupes under the display name.
TEST_F(DatRunTest, RenameWithDirsArchivesAndDuplicates) {
  box_.WriteFile("prog/NoltInfo.cfg",
                 TextFile({"[INTV]", "(USA, Europe):No-Intro/Europe;rom",
                           "Pitfall!:No-Intro/Activision"}));
  WriteDat(box_, kForms[0]);
  const std::string astro = Image(8192, kAstroCrc);
  const std::string astro2 = Image(8192, kAstroCrc, 2);
  const std::string pitfall = Image(8192, kPitfallCrc);
  box_.WriteFile("work/astro.bin", astro);
  box_.WriteFile("work/astro2.int", astro2);
  box_.WriteFile(
      "work/pitfall.zip",
      BuildZip({.members = {{.name = "pitfall.bin", .data = pitfall}}}));
  // The directory says 4096 bytes, the DAT's size for this CRC-32: it is
  // taken on its word, never unpacked.
  const std::string sized_zip = BuildZip(
      {.members = {{.name = "sized.bin", .data = Image(4096, kSizedCrc)}}});
  box_.WriteFile("work/sized.zip", sized_zip);
  // The same CRC-32 at 8192 bytes is not the DAT's image.
  const std::string wrong_zip = BuildZip(
      {.members = {{.name = "wrong.bin", .data = Image(8192, kSizedCrc)}}});
  box_.WriteFile("work/wrong.zip", wrong_zip);

  const RunResult r = box_.Run({"rename", "dirs", "--dat=../nointro.xml"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"Multiple copies of the following were found:",
                                 "Astrosmash (USA, Europe) [2 copies]"})))
      << r.out;
  const Files after = box_.Tree("work");
  EXPECT_EQ(BuildZip({.members = {{.name = "pitfall.bin", .data = pitfall}}}),
            after.at("INTVRen/No-Intro/Activision/Pitfall! (USA).zip"));
  EXPECT_EQ(sized_zip, after.at("INTVRen/Sized Right (World).zip"));
  EXPECT_EQ(wrong_zip, after.at("wrong.zip"));
  // One Astrosmash is in the group folder, the other in INTVDupes.
  const std::string kEurope =
      "INTVRen/No-Intro/Europe/Astrosmash (USA, Europe).rom";
  const std::string first = after.count(kEurope) ? after.at(kEurope) : "";
  const bool dupe_bin = after.count("INTVDupes/Astrosmash (USA, Europe).bin");
  const bool dupe_int = after.count("INTVDupes/Astrosmash (USA, Europe).int");
  EXPECT_TRUE(first == astro || first == astro2);
  EXPECT_TRUE(dupe_bin != dupe_int);
  EXPECT_EQ(NamedListFile("You have 3 of 5 known Mattel Intellivision ROMS",
                          {"Astrosmash (USA, Europe)", "Pitfall! (USA)",
                           "Sized Right (World)"}),
            after.at("INTVHave.txt"));
}

// The name options act on the rom's name less its extension, which stays
// as the DAT writes it.
TEST_F(DatRunTest, NameOptionsApplyToTheRomName) {
  WriteDat(box_, kForms[0]);
  box_.WriteFile("work/astro.bin", Image(8192, kAstroCrc));
  box_.WriteFile("work/big.bin", Image(kBigSize, kBigCrc));
  RunResult r =
      box_.Run({"rename", "sep_", "fnames32", "--dat=../nointro.xml"});
  EXPECT_EQ(0, r.exit_code);
  std::string shortened = kBigName;
  std::erase(shortened, ' ');
  shortened =
      shortened.substr(0, 21) + "..." + shortened.substr(shortened.size() - 36);
  EXPECT_TRUE(box_.Exists("work/INTVRen/Astrosmash_(USA,_Europe).int"));
  EXPECT_TRUE(box_.Exists("work/INTVRen/" + shortened + ".bin")) << shortened;
}

// move keeps the image's own name; list moves nothing, and the have list it
// writes, with a name longer than 199 characters, reads back whole in the
// next run.
TEST_F(DatRunTest, MoveAndListAndTheHaveListReadBack) {
  WriteDat(box_, kForms[1]);
  const std::string astro = Image(8192, kAstroCrc);
  box_.WriteFile("work/astro.bin", astro);
  RunResult r = box_.Run({"move", "--dat=../nointro.dat"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(DatNotes("../nointro.dat") + Summaries(4, 1), r.out);
  EXPECT_EQ(astro, box_.ReadFile("work/INTVRen/astro.bin"));

  box_.WriteFile("work/list/long.bin", Image(8192, kLongCrc));
  r = box_.Run({"list", "nodb", "--dat=../../nointro.dat"}, std::nullopt,
               "work/list");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_TRUE(box_.Exists("work/list/long.bin"));
  EXPECT_EQ(NamedListFile("You have 1 of 5 known Mattel Intellivision ROMS",
                          {kLongName}),
            box_.ReadFile("work/list/INTVHave.txt"));
  // The next run finds nothing but the have list, which must mark the long
  // entry again.
  box_.WriteFile("work/list/long.bin", "");
  r = box_.Run({"list", "nodb", "--dat=../../nointro.dat"}, std::nullopt,
               "work/list");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(NamedListFile("You have 1 of 5 known Mattel Intellivision ROMS",
                          {kLongName}),
            box_.ReadFile("work/list/INTVHave.txt"));
  EXPECT_EQ(std::string::npos,
            box_.ReadFile("work/list/INTVMiss.txt").find(kLongName));
}

// A zipped DAT kept in the collection, in the start folder or one the walk
// goes down into, is passed over: it is the table, not an archive to
// identify. Another archive with nothing in it is still said.
TEST_F(DatRunTest, TheWalkPassesOverTheDat) {
  const std::string file = "Mattel - Intellivision (20260801).zip";
  box_.WriteFile("work/" + file, ZippedDat());
  box_.WriteFile("work/sub/" + file, ZippedDat());
  box_.WriteFile("work/astro.bin", Image(8192, kAstroCrc));
  box_.WriteFile("work/other.zip",
                 BuildZip({.members = {{.name = "a.txt", .data = "a"}}}));
  RunResult r = box_.Run({"list", "--dat=" + file});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(DatNotes(file) +
                TextFile({"NO Mattel Intellivision ROMS found in other.zip"}) +
                Summaries(4, 1),
            r.out);
  // Down in sub, the copy the DAT is not is an archive like any other.
  r = box_.Run({"listd", "--dat=" + NativePath("sub/" + file)});
  EXPECT_EQ(0, r.exit_code);
  const auto count = [&](const std::string& line) {
    size_t n = 0;
    for (size_t at = r.out.find(line); at != std::string::npos;
         at = r.out.find(line, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(1u, count("NO Mattel Intellivision ROMS found in " + file))
      << r.out;
  EXPECT_EQ(1u, count("NO Mattel Intellivision ROMS found in other.zip"))
      << r.out;
}

std::string ShippedInfoConfig() {
  std::ifstream in(PathOf(NOLT_SHIPPED_INFO_CONFIG), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shipped NoltInfo.cfg's rules for DAT names change nothing for the
// built-in names: every built-in image goes where it went without them, and
// the run prints the same, folders made included.
TEST_F(DatRunTest, ShippedDatRulesLeaveTheBuiltInNamesAlone) {
  const std::string shipped = ShippedInfoConfig();
  const size_t dat_rules = shipped.find("\n[INTV DAT]");
  ASSERT_NE(std::string::npos, dat_rules) << shipped;
  const KnownTable built_in = BuiltInKnownTable();
  RunResult runs[2];
  Files trees[2];
  for (int i = 0; i < 2; ++i) {
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg",
                  i == 0 ? shipped : shipped.substr(0, dat_rules + 1));
    for (size_t e = 0; e < built_in.entries.size(); ++e) {
      box.WriteFile(
          "work/" + std::to_string(e) + ".bin",
          Image(256, built_in.entries[e].Crc, static_cast<uint32_t>(e + 1)));
    }
    runs[i] = box.Run({"rename", "dirs"});
    trees[i] = box.Tree("work");
  }
  EXPECT_EQ(0, runs[0].exit_code);
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);
  EXPECT_EQ(trees[1], trees[0]);
  EXPECT_EQ(1u, trees[0].count("INTVRen/Activision/Robot Rubble (Prototype) "
                               "(1983) (Activision).bin"));
}

// With --dat= the shipped rules sort No-Intro's tags into their folders, and
// only the folders that images go into are made.
TEST_F(DatRunTest, ShippedDatRulesGroupTheDatNames) {
  const struct {
    std::string name;
    uint32_t crc;
  } kGames[] = {
      {"Astrosmash (USA, Europe)", kAstroCrc},
      {"Donkey Kong Junior (World) (Aftermarket) (Unl)", kBigCrc},
      {"Space Game (USA) (Proto 2)", kSizedCrc},
      {"Lives Game (USA) (Intellivision Lives!)", kLongCrc},
      {"Unused (USA) (Beta)", 0x12121212},
  };
  std::string dat = "clrmamepro ( name Set )\n";
  for (const auto& g : kGames) {
    dat += "game ( name \"" + g.name + "\" rom ( name \"" + g.name +
           ".bin\" size 8192 crc " + HexCrc(g.crc) + " ) )\n";
  }
  box_.WriteFile("prog/NoltInfo.cfg", ShippedInfoConfig());
  box_.WriteFile("set.dat", dat);
  for (int i = 0; i < 4; ++i) {
    box_.WriteFile("work/" + std::to_string(i) + ".bin",
                   Image(8192, kGames[i].crc));
  }
  const RunResult r = box_.Run({"rename", "dirs", "--dat=../set.dat"});
  EXPECT_EQ(0, r.exit_code);
  std::vector<std::string> folders;
  std::vector<std::string> files;
  for (const auto& [path, bytes] : box_.Tree("work/INTVRen")) {
    (path.back() == '/' ? folders : files).push_back(path);
  }
  EXPECT_EQ((std::vector<std::string>{"Aftermarket/", "Intellivision Lives/",
                                      "Prototypes/"}),
            folders);
  EXPECT_EQ(
      (std::vector<std::string>{
          "Aftermarket/" + kGames[1].name + ".bin", kGames[0].name + ".bin",
          "Intellivision Lives/" + kGames[3].name + ".bin",
          "Prototypes/" + kGames[2].name + ".bin"}),
      files);
  EXPECT_NE(std::string::npos, r.out.find(TextFile({"Creating Prototypes"})))
      << r.out;
}

// A record that the run's table does not know stays in the database, after
// the table's own, both ways round, and only once.
TEST_F(DatRunTest, DatabaseRecordsSurviveTheOtherTable) {
  WriteDat(box_, kForms[0]);
  // A run with the compiled-in table records Pong, which the DAT lacks.
  box_.WriteFile("work/pong.bin", Image(8192, kPongCrc));
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(DatabaseBytes({kPongCrc}), box_.ReadFile("prog/NoltINTV.db"));
  // A DAT run records the big image, which the compiled-in table lacks, and
  // keeps Pong after it; twice over, Pong is still there once.
  box_.WriteFile("work/pong.bin", "");
  box_.WriteFile("work/big.bin", Image(kBigSize, kBigCrc));
  for (int run = 0; run < 2; ++run) {
    r = box_.Run({"list", "--dat=../nointro.xml"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(DatabaseBytes({kBigCrc, kPongCrc}),
              box_.ReadFile("prog/NoltINTV.db"));
  }
  EXPECT_EQ(NamedListFile("You have 1 of 5 known Mattel Intellivision ROMS",
                          {kBigName}),
            box_.ReadFile("work/INTVHave.txt"));
  // Back with the compiled-in table: Pong counts again, the big image is
  // kept after it, and Astrosmash (in both tables) joins in table order.
  box_.WriteFile("work/big.bin", "");
  box_.WriteFile("work/astro.bin", Image(8192, kAstroCrc));
  r = box_.Run({"list"});
  EXPECT_EQ(DatabaseBytes({kAstroCrc, kPongCrc, kBigCrc}),
            box_.ReadFile("prog/NoltINTV.db"));
  EXPECT_EQ(TextFile({" You have 2 of 174 known Mattel Intellivision ROMS", "",
                      "Astrosmash (1981) (Mattel)", "Pong (1999) (PD)"}),
            box_.ReadFile("work/INTVHave.txt"));
  // And the DAT run reads the database the compiled-in run wrote.
  box_.WriteFile("work/astro.bin", "");
  r = box_.Run({"list", "--dat=../nointro.xml"});
  EXPECT_EQ(NamedListFile("You have 2 of 5 known Mattel Intellivision ROMS",
                          {"Astrosmash (USA, Europe)", kBigName}),
            box_.ReadFile("work/INTVHave.txt"));
  EXPECT_EQ(DatabaseBytes({kAstroCrc, kBigCrc, kPongCrc}),
            box_.ReadFile("prog/NoltINTV.db"));
}

// The fixdat names exactly the missing entries, and the DAT reader reads it
// back as them, digests included.
TEST_F(DatRunTest, FixdatReadsBackAsTheMissingEntries) {
  for (const DatForm& form : kForms) {
    SCOPED_TRACE(form.what);
    ToolSandbox box(NOLT_EXECUTABLE);
    PrepareSandbox(box, form);
    box.WriteFile("work/pitfall.bin", Image(8192, kPitfallCrc));
    const RunResult r =
        box.Run({"list", "--fixdat", std::string("--dat=") + form.file});
    EXPECT_EQ(0, r.exit_code);
    ASSERT_TRUE(box.Exists("work/INTVMiss.dat"));

    KnownTable table;
    DatLoadReport report;
    std::string error;
    ASSERT_TRUE(
        LoadDatFile(box.Path("work/INTVMiss.dat"), table, report, error))
        << error;
    EXPECT_EQ("Mattel - Intellivision fixdat", table.DatName);
    EXPECT_EQ("20260801-000000", table.DatVersion);
    EXPECT_EQ(0, report.skipped_roms);
    EXPECT_EQ(0, report.dropped_duplicates);
    std::vector<DatRom> missing;
    for (const DatRom& rom : kRoms) {
      if (rom.crc != kPitfallCrc) missing.push_back(rom);
    }
    ASSERT_EQ(missing.size(), table.entries.size());
    for (size_t i = 0; i < missing.size(); ++i) {
      const KnownImage& got_entry = table.entries[i];
      const KnownImageDetails got = table.Details(got_entry);
      EXPECT_EQ(missing[i].game, got_entry.Name);
      EXPECT_EQ(missing[i].rom, got.RomName);
      EXPECT_EQ(missing[i].size, got_entry.Size);
      EXPECT_EQ(missing[i].crc, got_entry.Crc);
      EXPECT_EQ(missing[i].md5, got.Md5);
      EXPECT_EQ(missing[i].sha1, got.Sha1);
    }
  }
}

// INTVMiss.dat names each game as the DAT does, with its description, and
// keeps a game's missing roms together, whatever its roms are called.
TEST_F(DatRunTest, FixdatNamesEachGameAsTheDatDoes) {
  const std::string dk = "Donkey Kong Junior (World)";
  const std::string logiqx =
      "<datafile><header><name>Set</name><version>1</version></header>\n"
      "<game name=\"" +
      dk +
      "\"><description>Donkey Kong Junior</description>"
      "<rom name=\"" +
      dk +
      " (Aftermarket) (Unl).bin\" size=\"8192\" "
      "crc=\"0badcafe\"/></game>\n"
      "<game name=\"Pitfall!\"><rom name=\"Pitfall! (USA).bin\" "
      "size=\"8192\" crc=\"9c75efcc\"/></game>\n"
      "<game name=\"Two Roms (USA)\">"
      "<rom name=\"Two Roms (USA) (Disk 2).int\" size=\"4096\" "
      "crc=\"44444444\"/><rom name=\"Two Roms (USA) (Disk 1).bin\" "
      "size=\"4096\" crc=\"22222222\"/></game></datafile>\n";
  const std::string clrmamepro =
      "clrmamepro ( name Set version 1 )\n"
      "game ( name \"" +
      dk +
      "\" description \"Donkey Kong Junior\"\n"
      " rom ( name \"" +
      dk +
      " (Aftermarket) (Unl).bin\" size 8192 crc "
      "0badcafe ) )\n"
      "game ( name Pitfall! rom ( name \"Pitfall! (USA).bin\" size 8192 crc "
      "9c75efcc ) )\n"
      "game ( name \"Two Roms (USA)\"\n"
      " rom ( name \"Two Roms (USA) (Disk 2).int\" size 4096 crc 44444444 )\n"
      " rom ( name \"Two Roms (USA) (Disk 1).bin\" size 4096 crc 22222222 ) "
      ")\n";
  const std::string expected = TextFile(
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<datafile>", "\t<header>",
       "\t\t<name>Set fixdat</name>",
       "\t\t<description>Set fixdat</description>", "\t\t<version>1</version>",
       "\t</header>", "\t<game name=\"" + dk + "\">",
       "\t\t<description>Donkey Kong Junior</description>",
       "\t\t<rom name=\"" + dk +
           " (Aftermarket) (Unl).bin\" size=\"8192\" crc=\"0badcafe\"/>",
       "\t</game>", "\t<game name=\"Two Roms (USA)\">",
       "\t\t<description>Two Roms (USA)</description>",
       "\t\t<rom name=\"Two Roms (USA) (Disk 1).bin\" size=\"4096\" "
       "crc=\"22222222\"/>",
       "\t\t<rom name=\"Two Roms (USA) (Disk 2).int\" size=\"4096\" "
       "crc=\"44444444\"/>",
       "\t</game>", "</datafile>"});
  for (const std::string& dat : {logiqx, clrmamepro}) {
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("set.dat", dat);
    box.WriteFile("work/pitfall.bin", Image(8192, kPitfallCrc));
    const RunResult r = box.Run({"list", "--fixdat", "--dat=../set.dat"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(expected, box.ReadFile("work/INTVMiss.dat")) << dat;
  }
}

// A DAT that cannot be used stops the run with status 2 and one line, and
// the start folder is left exactly as it was; so does --fixdat alone.
TEST_F(DatRunTest, UnusableDatsLeaveTheFolderAlone) {
  box_.WriteFile("work/astro.bin", Image(8192, kAstroCrc));
  box_.WriteFile("work/INTVHave.txt", "old\n");
  const struct {
    const char* what;
    std::string bytes;  // Written as ../bad.dat unless empty.
    std::string line;   // The one line on standard error.
  } kCases[] = {
      {"missing", "", "../bad.dat: cannot be opened"},
      {"not well-formed", "<datafile><game name=\"x\"></datafile>\n",
       "../bad.dat: line 1: not well-formed XML: mismatched tag"},
      {"no image",
       "<datafile><game name=\"x\"><rom name=\"x.cfg\" "
       "size=\"1\" crc=\"00000000\"/></game></datafile>\n",
       "../bad.dat: no game with a .bin or .int image"},
      {"bad crc",
       "<datafile>\n<game name=\"x\"><rom name=\"x.bin\" "
       "size=\"1\" crc=\"xyz\"/></game></datafile>\n",
       "../bad.dat: line 2: crc is not eight hex digits"},
      {"bad size",
       "clrmamepro ( name x )\ngame ( name x rom ( name x.bin "
       "size 12a crc 00000001 ) )\n",
       "../bad.dat: line 2: size is not a number"},
      {"bad sha1",
       "<datafile>\n<game name=\"x\">\n<rom name=\"x.bin\" size=\"1\" "
       "crc=\"00000001\" sha1=\"da39a3ee5e6b4b0d3255bfef95601890afd8070\"/>"
       "</game></datafile>\n",
       "../bad.dat: line 3: sha1 is not 40 hex digits"},
      {"bad md5",
       "clrmamepro ( name x )\ngame ( name x rom ( name x.bin "
       "size 1 crc 00000001 md5 d41d8cd98f00b204e9800998ecf8427z ) )\n",
       "../bad.dat: line 2: md5 is not 32 hex digits"},
      {"zip without a DAT",
       BuildZip({.members = {{.name = "readme.txt", .data = "hello"}}}),
       "../bad.dat: the ZIP archive holds no DAT (no .dat or .xml member)"},
      {"empty zip", BuildZip({}),
       "../bad.dat: the ZIP archive holds no DAT (no .dat or .xml member)"},
      {"zip with two DATs",
       BuildZip({.members = {{.name = "a.dat", .data = ClrmameproDat()},
                             {.name = "b.xml", .data = LogiqxDat()}}}),
       "../bad.dat: the ZIP archive holds more than one .dat or .xml member"},
  };
  const Files before = box_.Tree();
  const auto expect_refused = [&](const std::string& line) {
    for (const char* mode : {"rename", "scan"}) {
      const RunResult r = box_.Run({mode, "dirs", "--dat=../bad.dat"});
      EXPECT_EQ(2, r.exit_code);
      EXPECT_EQ(kBanner + TextFile({line}), r.err);
      EXPECT_EQ("", r.out);
      Files now = box_.Tree();
      now.erase("bad.dat");
      EXPECT_EQ(before, now);
    }
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (!c.bytes.empty()) box_.WriteFile("bad.dat", c.bytes);
    expect_refused(c.line);
  }
  // The faults that each XML reader would tell in its own way, or not at
  // all, told alike by both; and the texts of a DAT that could forge a line
  // or move a terminal, refused in both forms. Nothing of such a text
  // reaches the console.
  const std::string game = "<datafile>\n<game name=\"x\">";
  const std::string rom = "<rom name=\"x.bin\" size=\"1\" crc=\"00000001\"/>";
  const std::string end = "</game></datafile>\n";
  const std::string cmp =
      "game (\n name x\n rom ( name x.bin size 1 crc 00000001 )\n";
  std::string nested = "<datafile>\n";
  for (int i = 0; i < 200000; ++i) nested += "<a>";
  for (int i = 0; i < 200000; ++i) nested += "</a>";
  nested += "</datafile>\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string line;
  } kTextCases[] = {
      {"xml name not UTF-8", game + "<rom name=\"a\xFF.bin\"/>" + end,
       "../bad.dat: line 2: not well-formed XML: not well-formed (invalid "
       "token)"},
      {"xml raw control in an attribute",
       game + "<rom name=\"a\x01.bin\"/>" + end,
       "../bad.dat: line 2: not well-formed XML: not well-formed (invalid "
       "token)"},
      {"xml undefined entity after an external DOCTYPE",
       "<!DOCTYPE datafile SYSTEM \"datafile.dtd\">\n" + game +
           "<rom name=\"&x; y.int\" size=\"1\" crc=\"00000001\"/>" + end,
       "../bad.dat: line 3: not well-formed XML: undefined entity"},
      {"xml nested 200,000 deep", nested,
       "../bad.dat: line 2: not well-formed XML: elements are nested more "
       "than 200 deep"},
      {"xml attribute given twice",
       game + "<rom name=\"a.bin\" name=\"b.bin\"/>" + end,
       "../bad.dat: line 2: not well-formed XML: duplicate attribute"},
      {"xml lone ampersand", game + "<description>a & b</description>" + end,
       "../bad.dat: line 2: not well-formed XML: not well-formed (invalid "
       "token)"},
      {"xml tag name that is none", game + "<1rom/>" + end,
       "../bad.dat: line 2: not well-formed XML: not well-formed (invalid "
       "token)"},
      {"xml quote not closed", "<datafile>\n<game name=\"x>\n</game>" + end,
       "../bad.dat: line 3: not well-formed XML: not well-formed (invalid "
       "token)"},
      {"xml in an encoding expat lacks",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + game + rom + end,
       "../bad.dat: line 1: not well-formed XML: unknown encoding"},
      {"xml cut short", game + rom,
       "../bad.dat: line 2: not well-formed XML: no element found"},
      {"xml line end in year",
       game + "<year>1982&#10;00000000= Injected | 1999 | X | </year>" + rom +
           end,
       "../bad.dat: line 2: year holds a control character"},
      {"xml carriage return in manufacturer",
       game + "<manufacturer>M&#13;fake</manufacturer>" + rom + end,
       "../bad.dat: line 2: manufacturer holds a control character"},
      {"xml tab in description",
       game + "<description>a&#9;b</description>" + rom + end,
       "../bad.dat: line 2: description holds a control character"},
      {"xml escape in description",
       game + "<description>&#27;[31mRed</description>" + rom + end,
       "../bad.dat: line 2: not well-formed XML: reference to invalid "
       "character number"},
      {"xml C1 control in the header name",
       std::string("<datafile>\n<header><name>a\xC2\x9B") +
           "31mRed</name></header><game name=\"x\">" + rom + end,
       "../bad.dat: line 2: header name holds a control character"},
      {"clrmamepro game name not UTF-8",
       "game (\n name \"a\xC3(\"\n rom ( name x.bin size 1 crc 00000001 ) )\n",
       "../bad.dat: line 2: game name is not UTF-8 text"},
      {"clrmamepro rom name not UTF-8",
       "game (\n name x\n rom ( name \"\xED\xA0\x80.bin\" size 1 crc 00000001 "
       ") )\n",
       "../bad.dat: line 3: rom name is not UTF-8 text"},
      {"clrmamepro carriage return in year", cmp + " year \"1982\rfake\"\n)\n",
       "../bad.dat: line 4: year holds a control character"},
      {"clrmamepro escape in manufacturer",
       cmp + " manufacturer \"\x1B[31mRed\"\n)\n",
       "../bad.dat: line 4: manufacturer holds a control character"},
      {"clrmamepro line end in description",
       cmp + " description \"a\nInjected\"\n)\n",
       "../bad.dat: line 4: quoted value not closed on its line"},
      {"clrmamepro tab in description", cmp + " description \"a\tb\"\n)\n",
       "../bad.dat: line 4: description holds a control character"},
      {"clrmamepro escape in the header version",
       "clrmamepro ( version \"1\x1B[2J\" )\n" + cmp + ")\n",
       "../bad.dat: line 1: header version holds a control character"},
  };
  for (const auto& c : kTextCases) {
    SCOPED_TRACE(c.what);
    box_.WriteFile("bad.dat", c.bytes);
    expect_refused(c.line);
  }
  const RunResult r = box_.Run({"rename", "--fixdat"});
  EXPECT_EQ(2, r.exit_code);
  EXPECT_EQ(TextFile({"--fixdat needs --dat=FILE: the built-in table knows "
                      "no image sizes"}),
            r.err);
  EXPECT_EQ("", r.out);
  Files now = box_.Tree();
  now.erase("bad.dat");
  EXPECT_EQ(before, now);
  // Only rename, move and list write the fixdat: with any other mode, or
  // none, --fixdat stops the run as a wrong command line does.
  WriteDat(box_, kForms[1]);
  const std::vector<std::vector<std::string>> kOtherModes = {
      {"scan"}, {"scannew", "dirs"}, {"audit"}, {"mess_crcs"}, {"quiet"}, {}};
  for (std::vector<std::string> args : kOtherModes) {
    SCOPED_TRACE(args.empty() ? "no mode" : args.front());
    args.push_back("--fixdat");
    args.push_back("--dat=../nointro.dat");
    const RunResult m = box_.Run(args, "\n");
    EXPECT_EQ(2, m.exit_code);
    EXPECT_EQ(TextFile({"--fixdat works only with rename, move and list"}),
              m.err);
    EXPECT_EQ("", m.out);
    now = box_.Tree();
    now.erase("bad.dat");
    now.erase("nointro.dat");
    EXPECT_EQ(before, now);
  }
}

// A --dat= path in any alphabet reaches the file whole, on Windows too,
// where the arguments come as UTF-16.
TEST_F(DatRunTest, DatPathInAnyAlphabet) {
  const std::string file =
      "J\xC3\xBCrgen \xD0\x9F\xD1\x80\xD0\xB8 "
      "\xE6\x97\xA5\xE6\x9C\xAC/nointro.dat";
  box_.WriteFile(file, ClrmameproDat());
  box_.WriteFile("work/pitfall.bin", Image(8192, kPitfallCrc));
  const RunResult r = box_.Run({"list", "--dat=../" + file});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(0u, r.out.find(DatNotes("../" + file))) << r.out;
  EXPECT_EQ(NamedListFile("You have 1 of 5 known Mattel Intellivision ROMS",
                          {"Pitfall! (USA)"}),
            box_.ReadFile("work/INTVHave.txt"));
}

// quiet keeps the DAT's notes off the console; without a mode the usage
// screen is followed by the DAT's statistics.
TEST_F(DatRunTest, QuietAndNoMode) {
  WriteDat(box_, kForms[1]);
  RunResult r = box_.Run({"list", "quiet", "--dat=../nointro.dat"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(std::string::npos, r.out.find("left out")) << r.out;
  EXPECT_EQ(
      0u,
      r.out.find(TextFile({"",
                           "Stats: 5 entries, 0 redumps, 0 hacks/trainers, 0 "
                           "bad/overdumps"})))
      << r.out;
  r = box_.Run({"--dat=../nointro.dat"}, "\n");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(
      std::string::npos,
      r.out.find(DatNotes("../nointro.dat")
                     .substr(0, DatNotes("../nointro.dat").rfind("Scanning"))))
      << r.out;
}

// audit2 checks the DAT's names: the long ones, and those no rule matches.
TEST_F(DatRunTest, AuditChecksTheDatNames) {
  box_.WriteFile("prog/NoltInfo.cfg",
                 TextFile({"[INTV]", "(USA, Europe):Europe", "(USA):USA"}));
  WriteDat(box_, kForms[0]);
  const RunResult r = box_.Run({"audit2", "--dat=../nointro.xml"});
  EXPECT_EQ(0, r.exit_code);
  const size_t stats = r.out.find("Stats: 5 entries");
  ASSERT_NE(std::string::npos, stats) << r.out;
  EXPECT_EQ(
      TextFile({"Long: [" + std::to_string(kBigName.size()) + "] " + kBigName,
                "Long: [" + std::to_string(kLongName.size()) + "] " + kLongName,
                "Unmatched listings in NoltInfo.cfg", "Sized Right (World)",
                " "}),
      r.out.substr(r.out.find('\n', stats) + 1));
}

// scannew lists what the DAT does not know, an image whose size is not the
// DAT's among them; the MESS export lists the DAT's entries with its years
// and makers.
TEST_F(DatRunTest, ScanNewAndMessExport) {
  WriteDat(box_, kForms[0]);
  box_.WriteFile("work/astro.bin", Image(8192, kAstroCrc));
  box_.WriteFile("work/sized.bin", Image(8192, kSizedCrc));
  box_.WriteFile("work/pong.bin", Image(8192, kPongCrc));
  // The window reaches the DAT's largest image, 60,000 bytes, for files and
  // archive members alike, and ends there.
  box_.WriteFile("work/huge.bin", Image(kBigSize, 0x0f0f0f0f));
  box_.WriteFile("work/huge.zip",
                 BuildZip({.members = {{.name = "huge.bin",
                                        .data = Image(kBigSize, 0x0e0e0e0e),
                                        .method = 8}}}));
  box_.WriteFile("work/over.bin", Image(kBigSize + 1, 0x0d0d0d0d));
  RunResult r = box_.Run({"scannew", "--dat=../nointro.xml"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"Unrecognized image size in over.bin"})));
  const std::string scan = box_.ReadFile("work/INTVScan.txt");
  EXPECT_EQ(std::string::npos, scan.find("astro"));
  EXPECT_NE(std::string::npos, scan.find("\"22222222 sized\","));
  EXPECT_NE(std::string::npos, scan.find("\"a982e8d5 pong\","));
  EXPECT_NE(std::string::npos, scan.find("\"0f0f0f0f huge\","));
  EXPECT_NE(std::string::npos, scan.find("\"0e0e0e0e huge\","));
  EXPECT_EQ(std::string::npos, scan.find("over"));

  r = box_.Run({"mess_crcs", "--dat=../nointro.xml"});
  EXPECT_EQ(0, r.exit_code);
  const std::string kHead =
      TextFile({"# crc= Game Name | Year | Manufacturer | Emulation Status", "",
                "[intv]"});
  const size_t at = r.out.find(kHead);
  ASSERT_NE(std::string::npos, at) << r.out;
  EXPECT_EQ(TextFile({"fab2992c= Astrosmash (USA, Europe) | 1981 | Mattel | ",
                      "0badcafe= " + kBigName + " |  |  | ",
                      "9c75efcc= Pitfall! (USA) |  |  | ",
                      "22222222= Sized Right (World) |  |  | ",
                      "44444444= " + kLongName + " |  |  | "}),
            r.out.substr(at + kHead.size()));
}

// An Intellicart file whose two segments both cover $5000-$5FFF, with
// both CRC-16s right, holds no image a cartridge loads: it is unknown,
// though its segments joined give a DAT's CRC-32; the same two segments one
// after the other are that image.
TEST_F(DatRunTest, IntellicartSegmentsThatOverlapAreUnknown) {
  const std::string a = Image(8192, 0x11111111);
  const std::string b = Image(8192, 0x33333333);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32Of(a + b)));
  box_.WriteFile("game.xml",
                 "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"g\"><rom "
                 "name=\"Lock Game (USA).bin\" size=\"16384\" crc=\"" +
                     std::string(crc) + "\"/></game>\n</datafile>\n");
  const std::string overlap = BuildIntellicartRom({{0x50, a}, {0x50, b}});
  const std::string apart = BuildIntellicartRom({{0x50, a}, {0x70, b}});
  box_.WriteFile("work/overlap.rom", overlap);
  box_.WriteFile("work/apart.rom", apart);
  const RunResult r = box_.Run({"rename", "--dat=../game.xml"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(overlap, box_.ReadFile("work/overlap.rom"));
  EXPECT_EQ(apart, box_.ReadFile("work/INTVRen/Lock Game (USA).rom"));
  EXPECT_FALSE(box_.Exists("work/INTVDupes"));
}

}  // namespace
}  // namespace nolt_test
