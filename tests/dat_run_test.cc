// Whole runs against a DAT file (--dat=FILE): a small DAT written by hand in
// each form the tool reads (Logiqx XML, clrmamepro text, and the XML zipped),
// images forged with its CRC-32 values and sizes, and what rename, move,
// list and scannew make of them; the database carried between a run with
// the compiled-in table and one with the DAT; the fixdat; and the DATs that
// cannot be used, which must leave the start folder as it was.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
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
  return TextFile({"You are missing " + std::to_string(missing) +
                       " of 5 known Mattel Intellivision ROMS",
                   "",
                   "You have " + std::to_string(present) +
                       " of 5 known Mattel Intellivision ROMS",
                   ""});
}

std::string ListFile(const std::string& summary,
                     const std::vector<std::string>& names) {
  std::string text = TextFile({" " + summary, ""});
  for (const std::string& name : names) text += TextFile({name});
  return text;
}

std::string Image(uint32_t size, uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(size, crc, seed);
}

// Writes the DAT of `form` beside the start folder.
void WriteDat(ToolSandbox& box, const DatForm& form) {
  box.WriteFile(std::string(form.file).substr(3), form.bytes());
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
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    WriteDat(box, form);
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
         ListFile("You are missing 2 of 5 known Mattel Intellivision ROMS",
                  {"Sized Right (World)", kLongName})},
        {"INTVHave.txt",
         ListFile("You have 3 of 5 known Mattel Intellivision ROMS",
                  {"Astrosmash (USA, Europe)", kBigName, "Pitfall! (USA)"})},
    };
    EXPECT_EQ(expected, after);
    EXPECT_EQ(DatabaseBytes({kAstroCrc, kBigCrc, kPitfallCrc}),
              box.ReadFile("prog/NoltINTV.db"));
  }
}

}  // namespace
}  // namespace nolt_test
