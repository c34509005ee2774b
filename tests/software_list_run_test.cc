// Whole runs against a MAME software list as the DAT (--dat=intv.xml): a
// small list in MAME's form, images forged as their segments back to back,
// and what rename and list make of them; the MAME rom folders of --mame=,
// the jzIntv maps of --jzintv-cfg, and the runs these options refuse.
// Where Debian's mame is installed, MAME itself verifies the folders.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/collection_files.h"
#include "tests/support/forge.h"
#include "tests/support/intellicart.h"
#include "tests/support/mame_judge.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

struct Segment {
  const char* area;
  uint32_t size;
  uint32_t crc;
  const char* rom;
};

struct Item {
  const char* name;
  const char* description;
  const char* year;
  const char* publisher;
  std::vector<Segment> segments;
};

// As MAME's list gives them; the areas of bnj out of address order.
const std::vector<Item> kItems = {
    {"backgamm",
     "ABPA Backgammon",
     "1978",
     "Mattel Electronics",
     {{"5000", 0x2000, 0xa60e25fc, "abpa backgammon.50"}}},
    {"bnj",
     "Bump 'n' Jump",
     "1983",
     "Mattel Electronics",
     {{"d000", 0x2000, 0x96265252, "bump n jump.d0"},
      {"5000", 0x4000, 0x6f667338, "bump n jump.50"},
      {"f000", 0x2000, 0x038df644, "bump n jump.f0"}}},
    {"hvrforce",
     "Hover Force",
     "1986",
     "INTV",
     {{"5000", 0x4000, 0x4c3644b8, "hover force.50"},
      {"9000", 0x6000, 0x75d45110, "hover force.90"},
      {"d000", 0x2000, 0xed7c8fac, "hover force.d0"}}},
};

const char kBnjName[] = "Bump 'n' Jump (1983) (Mattel Electronics)";
const char kBackgammName[] = "ABPA Backgammon (1978) (Mattel Electronics)";
const char kHoverName[] = "Hover Force (1986) (INTV)";

std::string ListXml() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
      "<softwarelist name=\"intv\" description=\"Intellivision "
      "cartridges\">\n";
  for (const Item& item : kItems) {
    xml += std::string("\t<software name=\"") + item.name +
           "\">\n\t\t<description>" + item.description +
           "</description>\n\t\t<year>" + item.year +
           "</year>\n\t\t<publisher>" + item.publisher +
           "</publisher>\n\t\t<part name=\"cart\" interface=\"intv_cart\">\n";
    for (const Segment& s : item.segments) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "\t\t\t<dataarea name=\"%s\" size=\"0x%" PRIx32
                    "\">\n\t\t\t\t<rom name=\"%s\" size=\"0x%" PRIx32
                    "\" crc=\"%08" PRIx32 "\"/>\n\t\t\t</dataarea>\n",
                    s.area, s.size, s.rom, s.size, s.crc);
      xml += line;
    }
    xml += "\t\t</part>\n\t</software>\n";
  }
  // An area without a rom: no image, left out.
  xml +=
      "\t<software name=\"voice\">\n\t\t<description>Intellivoice"
      "</description>\n\t\t<part name=\"cart\" interface=\"intv_cart\">\n"
      "\t\t\t<dataarea name=\"5000\" size=\"0x4000\">\n\t\t\t</dataarea>\n"
      "\t\t</part>\n\t</software>\n</softwarelist>\n";
  return xml;
}

// The item's segments, forged, in address order: the rom files of its MAME
// folder, keyed by rom name.
Files ForgedRoms(const Item& item, uint32_t seed = 1) {
  Files roms;
  for (const Segment& s : item.segments) {
    roms[s.rom] = ForgeImage(s.size, s.crc, seed);
  }
  return roms;
}

// The image: the segments joined in increasing address order.
std::string JoinedImage(const Item& item, uint32_t seed = 1) {
  std::map<uint32_t, std::string> by_address;
  for (const Segment& s : item.segments) {
    by_address[static_cast<uint32_t>(std::strtoul(s.area, nullptr, 16))] =
        ForgeImage(s.size, s.crc, seed);
  }
  std::string image;
  for (const auto& [address, bytes] : by_address) image += bytes;
  return image;
}

// The item's Intellicart .rom: its segments at their own addresses.
std::string IntellicartOf(const Item& item) {
  std::vector<IntellicartSegment> segments;
  for (const Segment& s : item.segments) {
    segments.push_back(
        {.page = static_cast<uint8_t>(std::strtoul(s.area, nullptr, 16) >> 8),
         .data = ForgeImage(s.size, s.crc, 1)});
  }
  return BuildIntellicartRom(segments);
}

const Item& ItemNamed(const std::string& name) {
  for (const Item& item : kItems) {
    if (item.name == name) return item;
  }
  return kItems.front();
}

// The jzIntv map that hvrforce needs.
const char kHoverMap[] =
    "[mapping]\n$0000 - $1FFF = $5000\n$2000 - $4FFF = $9000\n"
    "$5000 - $5FFF = $D000\n";

std::string Notes() {
  return TextFile(
      {"../intv.xml: left out 1 item whose roms do not join into one image", "",
       "Stats: 3 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps",
       NativePath("Scanning ./*.bin.int")});
}

std::string Summaries(int missing, int present) {
  return CollectionSummaries(missing, present, 3);
}

class SoftwareListRunTest : public ::testing::Test {
 protected:
  SoftwareListRunTest() : box_(NOLT_EXECUTABLE) {
    box_.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box_.WriteFile("intv.xml", ListXml());
  }

  // The MAME folders that --mame=mame gives for `items`.
  Files MameTree(const std::vector<std::string>& items) {
    Files tree = {{"intv/", ""}};
    for (const std::string& name : items) {
      tree["intv/" + name + "/"] = "";
      for (const auto& [rom, bytes] : ForgedRoms(ItemNamed(name))) {
        tree["intv/" + name + "/" + rom] = bytes;
      }
    }
    return tree;
  }

  ToolSandbox box_;
};

// A one-segment and a three-segment item are identified by their joined
// CRC-32 and size, renamed to the display name with .bin, and listed.
TEST_F(SoftwareListRunTest, RenameIdentifiesJoinedImages) {
  box_.WriteFile("work/backgamm.bin", JoinedImage(ItemNamed("backgamm")));
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  // The segments in another order are not the image.
  const Item& bnj = ItemNamed("bnj");
  box_.WriteFile("work/bnj-wrong-order.bin",
                 ForgeImage(0x2000, bnj.segments[0].crc) +
                     ForgeImage(0x4000, bnj.segments[1].crc) +
                     ForgeImage(0x2000, bnj.segments[2].crc));
  const Files before = box_.Tree("work");

  const RunResult r = box_.Run({"rename", "--dat=../intv.xml"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(Notes() + Summaries(1, 2), r.out);
  const Files expected = {
      {"INTVRen/", ""},
      {"INTVRen/" + std::string(kBackgammName) + ".bin",
       before.at("backgamm.bin")},
      {"INTVRen/" + std::string(kBnjName) + ".bin", before.at("bnj.bin")},
      {"bnj-wrong-order.bin", before.at("bnj-wrong-order.bin")},
      {"INTVMiss.txt",
       NamedListFile("You are missing 1 of 3 known Mattel Intellivision ROMS",
                     {kHoverName})},
      {"INTVHave.txt",
       NamedListFile("You have 2 of 3 known Mattel Intellivision ROMS",
                     {kBackgammName, kBnjName})},
  };
  EXPECT_EQ(expected, box_.Tree("work"));
}

// The fixdat's games are the items under their short names, holding their
// rom segments.
TEST_F(SoftwareListRunTest, FixdatCarriesTheSegments) {
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  box_.WriteFile("work/backgamm.bin", JoinedImage(ItemNamed("backgamm")));
  const RunResult r = box_.Run({"list", "--dat=../intv.xml", "--fixdat"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(TextFile({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                      "<datafile>", "\t<header>",
                      "\t\t<name>Intellivision cartridges fixdat</name>",
                      "\t\t<description>Intellivision cartridges "
                      "fixdat</description>",
                      "\t\t<version></version>", "\t</header>",
                      "\t<game name=\"hvrforce\">",
                      "\t\t<description>Hover Force (1986) "
                      "(INTV)</description>",
                      "\t\t<rom name=\"hover force.50\" size=\"16384\" "
                      "crc=\"4c3644b8\"/>",
                      "\t\t<rom name=\"hover force.90\" size=\"24576\" "
                      "crc=\"75d45110\"/>",
                      "\t\t<rom name=\"hover force.d0\" size=\"8192\" "
                      "crc=\"ed7c8fac\"/>",
                      "\t</game>", "</datafile>"}),
            box_.ReadFile("work/INTVMiss.dat"));
}

// --mame= writes each image the collection has as its item's rom files,
// byte for byte; a second run finds them there; a different file is kept
// (status 1); a dry run writes nothing.
TEST_F(SoftwareListRunTest, MameFoldersHoldTheSegments) {
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  // An archive is read from its member.
  box_.WriteFile(
      "work/backgamm.zip",
      BuildZip({.members = {{.name = "backgamm.bin",
                             .data = JoinedImage(ItemNamed("backgamm")),
                             .method = 8}}}));
  RunResult r = box_.Run(
      {"list", "--dat=../intv.xml", "--mame=mame", "nodb", "--dry-run"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(
      std::string::npos,
      r.out.find(TextFile({"MAME set mame: 2 items written, 0 already there, 1 "
                           "missing"})))
      << r.out;
  EXPECT_FALSE(box_.Exists("work/mame"));

  r = box_.Run({"list", "--dat=../intv.xml", "--mame=mame"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(Notes() +
                TextFile({"MAME set mame: 2 items written, 0 already there, "
                          "1 missing"}) +
                Summaries(1, 2),
            r.out);
  EXPECT_EQ(MameTree({"backgamm", "bnj"}), box_.Tree("work/mame"));

  r = box_.Run({"list", "--dat=../intv.xml", "--mame=mame", "quiet"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(
      std::string::npos,
      r.out.find(TextFile({"MAME set mame: 0 items written, 2 already there, 1 "
                           "missing"})))
      << r.out;

  box_.WriteFile("work/mame/intv/bnj/bump n jump.d0", "mine");
  r = box_.Run({"list", "--dat=../intv.xml", "--mame=mame", "quiet"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({"Not replaced: " +
                                NativePath("mame/intv/bnj/bump n jump.d0") +
                                " holds another file"}),
            r.err);
  EXPECT_NE(
      std::string::npos,
      r.out.find(TextFile({"MAME set mame: 0 items written, 1 already there, 1 "
                           "missing, 1 not written"})))
      << r.out;
  EXPECT_EQ("mine", box_.ReadFile("work/mame/intv/bnj/bump n jump.d0"));
}

// With --zip each item is one archive in TorrentZip form holding its roms,
// sorted by name; a dry run writes none, a second run finds them there, and
// a folder already there for an item counts as the item.
TEST_F(SoftwareListRunTest, MameArchivesHoldTheSegments) {
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  box_.WriteFile("work/backgamm.bin", JoinedImage(ItemNamed("backgamm")));
  box_.WriteFile("work/hvrforce.bin", JoinedImage(ItemNamed("hvrforce")));
  box_.WriteFile("work/mame/intv/hvrforce/hover force.50", "mine");
  const std::vector<std::string> args = {"list", "--dat=../intv.xml",
                                         "--mame=mame", "--zip", "quiet"};
  std::vector<std::string> dry = args;
  dry.push_back("--dry-run");
  const std::string dry_line =
      TextFile({"MAME set mame: 2 items written, 1 already there, 0 missing"});
  RunResult r = box_.Run(dry);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos, r.out.find(dry_line)) << r.out;
  EXPECT_FALSE(box_.Exists("work/mame/intv/bnj.zip"));

  r = box_.Run(args);
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(dry_line)) << r.out;
  auto archive = [](const std::string& item) {
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& [rom, bytes] : ForgedRoms(ItemNamed(item))) {
      members.push_back({rom, bytes});
    }
    return TorrentZipByHand(members);
  };
  const Files expected = {{"intv/", ""},
                          {"intv/backgamm.zip", archive("backgamm")},
                          {"intv/bnj.zip", archive("bnj")},
                          {"intv/hvrforce/", ""},
                          {"intv/hvrforce/hover force.50", "mine"}};
  EXPECT_EQ(expected, box_.Tree("work/mame"));

  r = box_.Run(args);
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"MAME set mame: 0 items written, 3 already "
                                 "there, 0 missing"})))
      << r.out;
}

// An image whose whole CRC-32 and size are an item's but whose pieces are
// not its roms writes no file of that item.
TEST_F(SoftwareListRunTest, MameChecksEachSegment) {
  const Item& bnj = ItemNamed("bnj");
  const std::string image = ForgeImage(0x8000, 0x999cceed);
  box_.WriteFile("work/bnj.bin", image);
  const RunResult r = box_.Run({"list", "--dat=../intv.xml", "--mame=mame"});
  EXPECT_EQ(1, r.exit_code);
  char line[200];
  std::snprintf(line, sizeof line,
                " would have the CRC-32 %08" PRIx32
                ", not the list's %08" PRIx32,
                Crc32Of(image.substr(0, 0x4000)), bnj.segments[1].crc);
  EXPECT_EQ(
      kBanner + TextFile({"Not written: " +
                          NativePath("mame/intv/bnj/bump n jump.50") + line}),
      r.err);
  EXPECT_NE(
      std::string::npos,
      r.out.find(TextFile({"MAME set mame: 0 items written, 0 already there, 2 "
                           "missing, 1 not written"})))
      << r.out;
  EXPECT_FALSE(box_.Exists("work/mame/intv/bnj"));
}

// An Intellicart .rom, plain or in an archive, gives MAME's rom files from
// the image inside it, not from the file's own bytes.
TEST_F(SoftwareListRunTest, MameFoldersFromIntellicartRoms) {
  box_.WriteFile("work/hover.rom", IntellicartOf(ItemNamed("hvrforce")));
  box_.WriteFile("work/bnj.zip",
                 BuildZip({.members = {{.name = "bnj.rom",
                                        .data = IntellicartOf(ItemNamed("bnj")),
                                        .method = 8}}}));
  const RunResult r = box_.Run({"list", "--dat=../intv.xml", "--mame=mame"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_NE(
      std::string::npos,
      r.out.find(TextFile({"MAME set mame: 2 items written, 0 already there, 1 "
                           "missing"})))
      << r.out;
  EXPECT_EQ(MameTree({"bnj", "hvrforce"}), box_.Tree("work/mame"));
}

// An Intellicart .rom carries its own memory map: --jzintv-cfg writes no
// .cfg beside one (the .bin of the same item gets one, below).
TEST_F(SoftwareListRunTest, JzintvCfgNoneBesideAnIntellicartRom) {
  box_.WriteFile("work/hover.rom", IntellicartOf(ItemNamed("hvrforce")));
  const RunResult r =
      box_.Run({"rename", "--dat=../intv.xml", "--jzintv-cfg", "changes"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(
      Notes() +
          TextFile({"N: \"" + std::string(kHoverName) + "\"  O: \"hover\""}) +
          Summaries(2, 1),
      r.out);
  EXPECT_EQ((Files{{std::string(kHoverName) + ".rom",
                    IntellicartOf(ItemNamed("hvrforce"))}}),
            box_.Tree("work/INTVRen"));
}

// --jzintv-cfg writes hvrforce's map beside its moved image, none for an
// item within the default map, logs it with changes, keeps a .cfg that
// moved with its image, and writes none in a dry run.
TEST_F(SoftwareListRunTest, JzintvCfgBesideTheImagesThatNeedOne) {
  const std::string hover_cfg =
      NativePath("INTVRen/Hover Force (1986) (INTV).cfg");
  box_.WriteFile("work/hover.bin", JoinedImage(ItemNamed("hvrforce")));
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  const Files before = box_.Tree("work");

  RunResult r = box_.Run({"rename", "--dat=../intv.xml", "--jzintv-cfg",
                          "changes", "nodb", "--dry-run"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"N: \"" + hover_cfg + "\"  O: \"\""})))
      << r.out;
  EXPECT_EQ(before, box_.Tree("work"));

  r = box_.Run({"rename", "--dat=../intv.xml", "--jzintv-cfg", "changes"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  const std::string log =
      TextFile({"N: \"" + std::string(kBnjName) + "\"  O: \"bnj\"",
                "N: \"" + std::string(kHoverName) + "\"  O: \"hover\"",
                "N: \"" + hover_cfg + "\"  O: \"\""});
  EXPECT_EQ(Notes() + log + Summaries(1, 2), r.out);
  EXPECT_EQ(log, box_.ReadFile("work/INTVLog.txt"));
  const Files expected = {
      {"", ""},
      {"/", ""},
      {std::string(kBnjName) + ".bin", before.at("bnj.bin")},
      {std::string(kHoverName) + ".bin", before.at("hover.bin")},
      {std::string(kHoverName) + ".cfg", kHoverMap},
  };
  Files renamed = box_.Tree("work/INTVRen");
  renamed[""] = "";
  renamed["/"] = "";
  EXPECT_EQ(expected, renamed);

  // A .cfg of the user's own follows its image and stays as it is; since
  // jzIntv would run the game with the wrong map, that is said.
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("intv.xml", ListXml());
  box.WriteFile("work/hover.bin", JoinedImage(ItemNamed("hvrforce")));
  box.WriteFile("work/hover.cfg", "[mapping]\nmine\n");
  r = box.Run({"rename", "--dat=../intv.xml", "--jzintv-cfg"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({"Kept " + hover_cfg +
                                ": it differs from the jzIntv map of "
                                "hvrforce in the software list"}),
            r.err);
  EXPECT_EQ(Notes() + Summaries(2, 1), r.out);
  EXPECT_EQ("[mapping]\nmine\n",
            box.ReadFile("work/INTVRen/" + std::string(kHoverName) + ".cfg"));
}

// With a software list, --zip writes an Intellicart .rom into its archive
// as the file it is, under the item's name. --unzip --jzintv-cfg writes the
// map beside the plain image it takes out of an archive, and none beside an
// Intellicart .rom, which carries its own.
TEST_F(SoftwareListRunTest, ZipAndUnzipOfIntellicartRomsAndMaps) {
  const std::string rom = IntellicartOf(ItemNamed("hvrforce"));
  const std::string joined = JoinedImage(ItemNamed("hvrforce"));
  const std::string hover = kHoverName;
  box_.WriteFile("work/hover.rom", rom);
  RunResult r = box_.Run({"rename", "--dat=../intv.xml", "--zip"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(Notes() + Summaries(2, 1), r.out);
  EXPECT_EQ(
      (Files{{hover + ".zip", TorrentZipByHand({{hover + ".rom", rom}})}}),
      box_.Tree("work/INTVRen"));
  EXPECT_FALSE(box_.Exists("work/hover.rom"));

  const struct {
    const char* member;
    std::string bytes;
    Files placed;
  } cases[] = {
      {"hover.bin",
       joined,
       {{hover + ".bin", joined}, {hover + ".cfg", kHoverMap}}},
      {"hover.rom", rom, {{hover + ".rom", rom}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("intv.xml", ListXml());
    box.WriteFile(
        "work/hover.zip",
        BuildZip(
            {.members = {{.name = c.member, .data = c.bytes, .method = 8}}}));
    r = box.Run({"rename", "--dat=../intv.xml", "--unzip", "--jzintv-cfg"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(c.placed, box.Tree("work/INTVRen"));
    EXPECT_FALSE(box.Exists("work/hover.zip"));
  }
}

// A collection sorted earlier, under No-Intro names, gets its maps from the
// list of --jzintv-cfg=LIST beside each image where it stands: in INTVRen
// and its group folders (listd walks them), in the start folder (list), and
// none beside the copy in INTVDupes. A map there already is left silently,
// a different one is kept and said, and each is looked at once.
TEST_F(SoftwareListRunTest, JzintvCfgForTheCollectionAsItStands) {
  const std::string hover = JoinedImage(ItemNamed("hvrforce"));
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08" PRIx32, Crc32Of(hover));
  box_.WriteFile("nointro.xml",
                 "<datafile><game name=\"h\"><rom name=\"Hover Force "
                 "(USA).bin\" size=\"" +
                     std::to_string(hover.size()) + "\" crc=\"" + crc +
                     "\"/></game></datafile>\n");
  box_.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]", "Hover*:Games"}));
  box_.WriteFile("work/hover.bin", hover);
  RunResult r = box_.Run({"rename", "dirs", "--dat=../nointro.xml"});
  ASSERT_EQ(0, r.exit_code) << r.err;
  const Files sorted = box_.Tree("work/INTVRen");
  box_.WriteFile("work/INTVDupes/Hover Force (USA).bin", hover);
  box_.WriteFile("work/loose.bin", hover);

  for (const char* mode : {"listd", "list"}) {
    SCOPED_TRACE(mode);
    r = box_.Run({mode, "--dat=../nointro.xml", "--jzintv-cfg=../intv.xml"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner, r.err);
  }
  Files with_map = sorted;
  for (const auto& [name, bytes] : sorted) {
    if (name.ends_with(".bin")) {
      with_map[name.substr(0, name.size() - 4) + ".cfg"] = kHoverMap;
    }
  }
  EXPECT_EQ(with_map, box_.Tree("work/INTVRen"));
  EXPECT_EQ(kHoverMap, box_.ReadFile("work/loose.cfg"));
  EXPECT_FALSE(box_.Exists("work/INTVDupes/Hover Force (USA).cfg"));

  // A map of the user's that differs is kept and said once, with status 1.
  std::string cfg;
  for (const auto& [name, bytes] : with_map) {
    if (name.ends_with(".cfg")) cfg = "work/INTVRen/" + name;
  }
  box_.WriteFile(cfg, "[mapping]\nmine\n");
  box_.WriteFile("work/INTVRen/Hover Force (USA).zip",
                 BuildZip({.members = {{.name = "h.bin", .data = hover}}}));
  r = box_.Run({"listd", "--dat=../nointro.xml", "--jzintv-cfg=../intv.xml"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({"Kept " + NativePath(cfg.substr(5)) +
                                ": it differs from the jzIntv map of "
                                "hvrforce in the software list"}),
            r.err);
  EXPECT_EQ("[mapping]\nmine\n", box_.ReadFile(cfg));
}

// --mame= and --bios= take what an earlier rename sorted into INTVRen, in
// every mode, reading only: the set is the one an uncut run would write.
TEST_F(SoftwareListRunTest, MameSetFromTheSortedCollection) {
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  box_.WriteFile("work/hover.rom", IntellicartOf(ItemNamed("hvrforce")));
  RunResult r = box_.Run({"rename", "--dat=../intv.xml"});
  ASSERT_EQ(0, r.exit_code) << r.err;
  const Files sorted = box_.Tree("work");
  for (const char* mode : {"list", "rename"}) {
    SCOPED_TRACE(mode);
    r = box_.Run({mode, "--dat=../intv.xml", "--mame=../mame"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner, r.err);
    EXPECT_EQ(MameTree({"bnj", "hvrforce"}), box_.Tree("mame"));
    EXPECT_EQ(sorted, box_.Tree("work"));
  }
}

// A killed run's temporaries in the --bios=, --mame= and playlist folders
// and beside an image go with the next run that checks those files, and
// the map it was writing is written; a file of the user's named as earlier
// versions named their temporaries stays.
TEST_F(SoftwareListRunTest, KilledRunsTemporariesAreFinished) {
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  box_.WriteFile("work/hover.bin", JoinedImage(ItemNamed("hvrforce")));
  box_.WriteFile("work/exec.bin", ForgeImage(8192, 0xcbce86f7));
  RunResult r = box_.Run({"rename", "--dat=../intv.xml"});
  ASSERT_EQ(0, r.exit_code) << r.err;
  const std::string cfg = "work/INTVRen/" + std::string(kHoverName) + ".cfg";
  const std::vector<std::string> killed = {
      "bios/.exec.bin.noltintv-tmpQ1w2e3",
      "mame/intv/bnj/.bump n jump.d0.noltintv-tmpAb3Xz9",
      "work/INTVRen/." + std::string(kHoverName) + ".cfg.noltintv-tmpZx9Y8w",
      "lists/.Mattel - Intellivision.lpl.noltintv-tmp000000",
  };
  const std::vector<std::string> users = {
      "bios/exec.bin.tmpAAAAAA",
      "mame/intv/bnj/bump n jump.d0.tmpAAAAAA",
      "work/INTVRen/" + std::string(kHoverName) + ".cfg.tmpAAAAAA",
  };
  for (const std::string& file : killed) box_.WriteFile(file, "cut short");
  for (const std::string& file : users) box_.WriteFile(file, "the user's");
  r = box_.Run({"list", "--dat=../intv.xml", "--mame=../mame", "--bios=../bios",
                "--jzintv-cfg", "--playlist=../lists"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(kBanner, r.err);
  for (const std::string& file : killed)
    EXPECT_FALSE(box_.Exists(file)) << file;
  for (const std::string& file : users) {
    EXPECT_EQ("the user's", box_.ReadFile(file)) << file;
  }
  EXPECT_TRUE(box_.Exists(cfg));
  EXPECT_TRUE(box_.Exists("bios/exec.bin"));
  EXPECT_TRUE(box_.Exists("lists/Mattel - Intellivision.lpl"));
  Files set = box_.Tree("mame");
  set.erase("intv/bnj/bump n jump.d0.tmpAAAAAA");
  EXPECT_EQ(MameTree({"bnj", "hvrforce"}), set);
}

// Without a software list as the DAT, or in a mode they do not serve, the
// options stop the run with status 2 before anything is walked or written.
TEST_F(SoftwareListRunTest, OptionsNeedASoftwareList) {
  box_.WriteFile("nointro.xml",
                 "<datafile><game name=\"a\"><rom name=\"a.bin\" size=\"8192\" "
                 "crc=\"fab2992c\"/></game></datafile>\n");
  box_.WriteFile("work/bnj.bin", JoinedImage(ItemNamed("bnj")));
  const Files before = box_.Tree("work");
  const std::string needs =
      " needs --dat=FILE with a MAME software list (such as hash/intv.xml): "
      "only its items know their segments";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{"list", "--mame=mame"}, TextFile({"--mame=" + needs})},
      {{"rename", "--jzintv-cfg"}, TextFile({"--jzintv-cfg" + needs})},
      {{"rename", "--jzintv-cfg", "--dat=../nointro.xml"},
       kBanner + TextFile({"--jzintv-cfg" + needs})},
      {{"scan", "--mame=mame", "--dat=../intv.xml"},
       kBanner + TextFile({"--mame= works only with rename, move and list"})},
      {{"scan", "--jzintv-cfg", "--dat=../intv.xml"},
       kBanner +
           TextFile({"--jzintv-cfg works only with rename, move and list"})},
      {{"list", "--jzintv-cfg=../nointro.xml"},
       kBanner + TextFile({"--jzintv-cfg=../nointro.xml needs a MAME "
                           "software list (such as hash/intv.xml): only its "
                           "items know their segments"})},
      {{"list", "--jzintv-cfg="},
       TextFile({"option '--jzintv-cfg' needs a software list: "
                 "--jzintv-cfg=LIST"})},
      {{"--dat=../intv.xml", "--mame=mame"},
       TextFile({"--mame= works only with rename, move and list"})},
      {{"list", "--mame="},
       TextFile({"option '--mame' needs a folder: --mame=DIR"})},
      {{"list", "--mame=a", "--mame=b"},
       TextFile({"option '--mame=' may be given only once"})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = box_.Run(c.args);
    EXPECT_EQ(2, r.exit_code);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(before, box_.Tree("work"));
  }
}

#ifndef _WIN32
// The image of `item`: its segments forged in turn with their CRC-32s.
std::string ForgeItemImage(const SoftwareItem& item) {
  std::string image;
  for (const SoftwareSegment& s : item.Segments) {
    image += ForgeImage(s.Size, s.Crc);
  }
  return image;
}

// Debian's mame judges the layout: every item the collection has is
// "good", and no other.
TEST(SoftwareListMameTest, MameVerifiesTheLayout) {
  constexpr char kList[] = "/usr/share/games/mame/hash/intv.xml";
  const std::string mame = FindMame();
  if (mame.empty() || !std::ifstream(kList)) {
    GTEST_SKIP() << "Debian's mame and mame-data are not installed";
  }
  KnownTable table;
  DatLoadReport report;
  std::string error;
  ASSERT_TRUE(LoadDatFile(kList, table, report, error)) << error;
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  // One, three and two segments, and one with cartridge RAM.
  const std::vector<std::string> have = {"backgamm", "bnj", "hvrforce", "chess",
                                         "ecs"};
  for (const KnownImage& e : table.entries) {
    const SoftwareItem* item = table.Item(e);
    bool wanted = false;
    for (const std::string& name : have) wanted |= item->Name == name;
    if (!wanted) continue;
    box.WriteFile("work/" + item->Name + ".bin", ForgeItemImage(*item));
  }
  // The folders first, then the same set as archives in another place.
  for (const bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "--zip" : "folders");
    const std::string roms = zip ? "zipped" : "roms";
    std::vector<std::string> args = {"list", std::string("--dat=") + kList,
                                     "--mame=../" + roms, "nodb"};
    if (zip) args.push_back("--zip");
    const RunResult r = box.Run(args);
    ASSERT_EQ(0, r.exit_code) << r.err;
    // Without its ini file MAME has no hash path of its own: Debian's holds
    // the list.
    std::string out;
    RunMame(mame, box.Path("home"),
            "-verifysoftlist intv -rompath '" + box.Path(roms) +
                "' -hashpath /usr/share/games/mame/hash",
            out);
    std::vector<std::string> good;
    size_t at = 0;
    while ((at = out.find("romset intv:", at)) != std::string::npos) {
      const size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end - at);
      at = end;
      const size_t name_end = line.find(' ', 12);
      if (line.find(" is good") != std::string::npos) {
        good.push_back(line.substr(12, name_end - 12));
      }
    }
    std::sort(good.begin(), good.end());
    EXPECT_EQ(have.size(), good.size()) << out;
    std::vector<std::string> sorted = have;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, good) << out;
    if (zip) {
      EXPECT_FALSE(box.Exists("zipped/intv/bnj/"));
    }
  }
}

// The play recipe as the manual gives it: --bios= and --mame= into one
// folder, the playlist into RetroArch's folder that does not exist yet.
// MAME then calls the system set and the item good, and starts the
// cartridge from that folder without a missing file.
TEST(SoftwareListMameTest, MameStartsThePlayRecipe) {
  constexpr char kList[] = "/usr/share/games/mame/hash/intv.xml";
  const std::string mame = FindMame();
  if (mame.empty() || !std::ifstream(kList)) {
    GTEST_SKIP() << "Debian's mame and mame-data are not installed";
  }
  KnownTable table;
  DatLoadReport report;
  std::string error;
  ASSERT_TRUE(LoadDatFile(kList, table, report, error)) << error;
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  for (const KnownImage& e : table.entries) {
    const SoftwareItem* item = table.Item(e);
    if (item->Name == "bnj")
      box.WriteFile("work/Bump.bin", ForgeItemImage(*item));
  }
  box.WriteFile("work/exec.bin", ForgeImage(8192, 0xcbce86f7));
  box.WriteFile("work/grom.bin", ForgeImage(2048, 0x683a4158));
  RunResult r = box.Run({"rename", "dirs", std::string("--dat=") + kList,
                         "--bios=../roms", "--mame=../roms",
                         "--playlist=../retroarch/playlists"});
  ASSERT_EQ(0, r.exit_code) << r.err;
  EXPECT_TRUE(box.Exists("retroarch/playlists/Mattel - Intellivision.lpl"));
  box.MakeDir("home");
  // Without its ini file MAME has no hash path of its own: Debian's holds
  // the list.
  const std::string roms = " -rompath '" + box.Path("roms") +
                           "' -hashpath /usr/share/games/mame/hash";
  std::string out;
  EXPECT_EQ(0, RunMame(mame, box.Path("home"), "-verifyroms intv" + roms, out))
      << out;
  EXPECT_NE(std::string::npos, out.find("romset intv is good")) << out;
  EXPECT_EQ(0,
            RunMame(mame, box.Path("home"), "-verifysoftlist intv" + roms, out))
      << out;
  EXPECT_NE(std::string::npos, out.find("romset intv:bnj is good")) << out;
  EXPECT_EQ(0, RunMame(mame, box.Path("home"),
                       "intv -cart bnj" + roms +
                           " -video none -sound none -nomouse "
                           "-seconds_to_run 1",
                       out))
      << out;
  EXPECT_EQ(std::string::npos, out.find("NOT FOUND")) << out;
}
#endif

}  // namespace
}  // namespace nolt_test
