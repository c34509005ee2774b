/*
 * Tests the software list from the XML bytes to the finished table, and the name, CRC-32 and
 * memory map functions by themselves. Most loading tests build a small list with List, pass it
 * through Load and compare the result as one string, which holds either the whole table or the
 * error. One test reads the list installed on the system and is skipped where there is none. The
 * last test checks the shipped folder rules against names as the list forms them and against the
 * compiled-in table.
 */
#include "catalog/software_list.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/known_table.h"
#include "config/info_config.h"
#include "gtest/gtest.h"
#include "tests/support/zip_builder.h"

namespace {

// Debian's mame-data installs MAME's list here.
constexpr char kDebianList[] = "/usr/share/games/mame/hash/intv.xml";

// Padded to eight digits, so that 0x38df644 appears as "038df644", the way a list writes it.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

// Every entry as "name|rom name|size|crc|year|maker|item:address/size/crc
// ...|ram", and the counts, so that one comparison shows every difference.
std::string Describe(const KnownTable& table, const DatLoadReport& report) {
  // NOT-A-LIST shows up only when the table's flag is unset, so an expected text without it also
  // proves that the bytes were taken for a software list.
  std::string text = "dat=" + table.DatName +
                     " left-out=" + std::to_string(report.skipped_items) +
                     " skipped=" + std::to_string(report.skipped_roms) +
                     (table.FromSoftwareList ? "" : " NOT-A-LIST") + "\n";
  for (const KnownImage& e : table.entries) {
    const KnownImageDetails d = table.Details(e);
    text += e.Name + "|" + d.RomName + "|" + std::to_string(e.Size) + "|" +
            Hex(e.Crc) + "|" + d.Year + "|" + d.Manufacturer + "|";
    // An entry without an item is written out rather than skipped, so a lost link shows in the
    // comparison.
    const SoftwareItem* item = table.Item(e);
    if (item == nullptr) {
      text += "NO ITEM\n";
      continue;
    }
    text += item->Name + ":";
    for (const SoftwareSegment& s : item->Segments) {
      char area[64];
      std::snprintf(area, sizeof area, " %04" PRIX32 "/%" PRIu32 "/", s.Address,
                    s.Size);
      text += area + Hex(s.Crc) + "/" + s.RomName;
    }
    text += "|ram " + std::to_string(item->RamSize) + "\n";
  }
  return text;
}

// Gives one string for success and failure alike, so a test needs a single comparison. The name
// "intv.xml" passed here is the one the expected errors start with.
std::string Load(const std::string& bytes) {
  KnownTable table;
  DatLoadReport report;
  std::string error;
  if (!LoadDatBytes(bytes, "intv.xml", table, report, error)) {
    return "error: " + error;
  }
  return Describe(table, report);
}

std::string List(const std::string& items) {
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
         "<softwarelist name=\"intv\" description=\"Intellivision "
         "cartridges\">\n" +
         items + "</softwarelist>\n";
}

// bnj and hvrforce as MAME's list gives them.
const char kBnj[] = R"(
	<software name="bnj">
		<description>Bump 'n' Jump</description>
		<year>1983</year>
		<publisher>Mattel Electronics</publisher>
		<info name="serial" value="4688"/>
		<part name="cart" interface="intv_cart">
			<feature name="slot" value="intv_rom" />
			<dataarea name="f000" size="0x2000">
				<rom name="bump n jump.f0" size="0x2000" crc="038df644" sha1="cb60703bffcbfaec77098a9525136c32cbe260f8"/>
			</dataarea>
			<dataarea name="5000" size="0x4000">
				<rom name="bump n jump.50" size="16384" crc="6f667338" sha1="bdb657130dc9421fad842bbbc9ba7ac380ed0c86"/>
			</dataarea>
			<dataarea name="d000" size="0x2000">
				<rom name="bump n jump.d0" size="0x2000" crc="96265252" sha1="3919925e229e7ec57d726245f13c034f78b7d863"/>
			</dataarea>
		</part>
	</software>
)";

// Built by hand in address order, because JoinedCrc and JzintvCfgText do not sort. The image is
// larger than the default map covers, and its second segment lies outside that map.
SoftwareItem Hvrforce() {
  SoftwareItem item;
  item.Name = "hvrforce";
  item.Segments = {{0x5000, 0x4000, 0x4c3644b8, "hover force.50", ""},
                   {0x9000, 0x6000, 0x75d45110, "hover force.90", ""},
                   {0xD000, 0x2000, 0xed7c8fac, "hover force.d0", ""}};
  return item;
}

// Covers the sort and the CRC-32 derived from it: the list gives f000 first, and joining in that
// order would give another value.
TEST(SoftwareListTest, SegmentsJoinInAddressOrder) {
  // The areas stand out of order in the list; the image is 5000, d000,
  // f000, and its CRC-32 the No-Intro image's.
  EXPECT_EQ(
      "dat=Intellivision cartridges left-out=0 skipped=0\n"
      "Bump 'n' Jump (1983) (Mattel Electronics)|Bump 'n' Jump (1983) "
      "(Mattel Electronics).bin|32768|999cceed|1983|Mattel Electronics|bnj: "
      "5000/16384/6f667338/bump n jump.50 D000/8192/96265252/bump n jump.d0 "
      "F000/8192/038df644/bump n jump.f0|ram 0\n",
      Load(List(kBnj)));
  // Calls the functions on a hand-made item, so a failure here lies in the joining and not in the
  // reading.
  EXPECT_EQ(0xff83ff80u, JoinedCrc(Hvrforce()));
  // 16384 + 24576 + 8192 bytes.
  EXPECT_EQ(49152u, JoinedSize(Hvrforce()));
  // Zipped, the same list gives the same table.
  nolt_test::ZipLayout layout;
  layout.members = {{"intv.xml", List(kBnj)}};
  EXPECT_EQ(Load(List(kBnj)), Load(nolt_test::BuildZip(layout)));
}

// Three items are kept and eleven left out. Each bad one breaks a rule of FinishItem, and none of
// them may stop the load.
TEST(SoftwareListTest, ItemsThatMakeNoImageAreLeftOut) {
  // Makes an item from its short name and its areas. The name also serves as the description, so
  // the expected lines show which item they come from.
  auto item = [](const std::string& name, const std::string& areas) {
    return "<software name=\"" + name + "\"><description>" + name +
           "</description><year>1984</year><publisher>INTV</publisher>"
           "<part name=\"cart\" interface=\"intv_cart\">" +
           areas + "</part></software>\n";
  };
  // A usable area on its own. "plain" and "ram" both use it, and both stay in the table although
  // their size and CRC-32 are equal.
  const std::string ok =
      "<dataarea name=\"5000\" size=\"0x2000\"><rom name=\"a.50\" "
      "size=\"0x2000\" crc=\"a60e25fc\"/></dataarea>";
  // "short" has a rom smaller than its area, which is allowed, and the image then takes the rom's
  // 10752 bytes. For "overlap", the first area ends at 0x5000 + 0x1000 = 0x6000, beyond the
  // second's start at 0x5800. For "pastend", 0xF000 + 0x2000 = 0x11000 exceeds the address space.
  const std::string text = List(
      item("plain", ok) +
      item("ram", ok + "<dataarea name=\"ram\" size=\"0x400\"></dataarea>") +
      item("short",
           "<dataarea name=\"5000\" size=\"16384\"><rom name=\"s\" "
           "size=\"10752\" crc=\"1ecdd51b\"/></dataarea>") +
      // Left out, one for each reason.
      item("nocrc",
           "<dataarea name=\"5000\" size=\"0x2000\"><rom "
           "name=\"a.50\" size=\"0x2000\"/></dataarea>") +
      item("nodump",
           "<dataarea name=\"5000\" size=\"0x2000\"><rom "
           "name=\"a.50\" size=\"0x2000\" crc=\"a60e25fc\" "
           "status=\"nodump\"/></dataarea>") +
      item("offset",
           "<dataarea name=\"5000\" size=\"0x4000\"><rom "
           "name=\"a.50\" size=\"0x2000\" crc=\"a60e25fc\" "
           "offset=\"0x2000\"/></dataarea>") +
      item("paged",
           "<dataarea name=\"5000\" size=\"0x4000\"><rom "
           "name=\"a\" size=\"0x2000\" crc=\"a60e25fc\"/><rom "
           "name=\"b\" size=\"0x2000\" crc=\"a60e25fc\"/></dataarea>") +
      item("empty", "<dataarea name=\"5000\" size=\"0x4000\"></dataarea>") +
      item("named",
           "<dataarea name=\"rom\" size=\"0x2000\"><rom name=\"a\" "
           "size=\"0x2000\" crc=\"a60e25fc\"/></dataarea>") +
      item("overlap", ok + "<dataarea name=\"5800\" size=\"0x2000\"><rom "
                           "name=\"b\" size=\"0x2000\" "
                           "crc=\"a60e25fc\"/></dataarea>") +
      item("toolarge",
           "<dataarea name=\"5000\" size=\"0x2000\"><rom "
           "name=\"a\" size=\"0x4000\" "
           "crc=\"a60e25fc\"/></dataarea>") +
      item("pastend",
           "<dataarea name=\"f000\" size=\"0x4000\"><rom "
           "name=\"a\" size=\"0x4000\" "
           "crc=\"a60e25fc\"/></dataarea>") +
      item("odd",
           "<dataarea name=\"5000\" size=\"0x2001\"><rom name=\"a\" "
           "size=\"0x2001\" crc=\"a60e25fc\"/></dataarea>") +
      "<software name=\"nopart\"><description>x</description></software>\n");
  // The left-out count must match the number of bad items, so one that is wrongly kept or lost
  // changes the first line as well.
  EXPECT_EQ(
      "dat=Intellivision cartridges left-out=11 skipped=0\n"
      "plain (1984) (INTV)|plain (1984) (INTV).bin|8192|a60e25fc|1984|INTV|"
      "plain: 5000/8192/a60e25fc/a.50|ram 0\n"
      "ram (1984) (INTV)|ram (1984) (INTV).bin|8192|a60e25fc|1984|INTV|ram: "
      "5000/8192/a60e25fc/a.50|ram 1024\n"
      "short (1984) (INTV)|short (1984) (INTV).bin|10752|1ecdd51b|1984|INTV|"
      "short: 5000/10752/1ecdd51b/s|ram 0\n",
      Load(text));
}

// Unlike an item that makes no image, a value that cannot be read ends the whole load, with the
// line where the reader stood.
TEST(SoftwareListTest, ValuesThatCannotBeReadStopTheLoad) {
  const struct {
    const char* rom;
    const char* error;
  } kCases[] = {
      {"<rom name=\"a\" size=\"0x2000\" crc=\"a60e25f\"/>",
       "error: intv.xml: line 5: crc is not eight hex digits"},
      {"<rom name=\"a\" size=\"0x20g0\" crc=\"a60e25fc\"/>",
       "error: intv.xml: line 5: size is not a number"},
      {"<rom name=\"a\" size=\"0x2000\" crc=\"a60e25fc\" sha1=\"0123\"/>",
       "error: intv.xml: line 5: sha1 is not 40 hex digits"},
      {"<rom name=\"../a\" size=\"0x2000\" crc=\"a60e25fc\"/>",
       "error: intv.xml: line 5: rom name is no plain file name (it holds / "
       "\\ : or a control character)"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(
        c.error,
        Load(List("<software name=\"x\"><part interface=\"intv_cart\">\n"
                  "<dataarea name=\"5000\" size=\"0x2000\">" +
                  std::string(c.rom) + "</dataarea></part></software>\n")))
        << c.rom;
  }
  // The short name and the rom names are printed too: DEL and C1 (the 8-bit
  // CSI U+009B among them) are refused there as in every text (the XML
  // reader refuses C0 in any attribute).
  for (const char* control : {"&#x85;", "&#x9B;", "&#x9F;", "&#x7F;"}) {
    // Names the reference in a failure message, since the character itself would not show.
    SCOPED_TRACE(control);
    EXPECT_EQ("error: intv.xml: line 4: " + std::string(kSoftwareBadName),
              Load(List("<software name=\"a" + std::string(control) +
                        "b\">\n</software>\n")));
    EXPECT_EQ(
        "error: intv.xml: line 5: rom name is no plain file name (it holds / "
        "\\ : or a control character)",
        Load(List("<software name=\"x\"><part interface=\"intv_cart\">\n"
                  "<dataarea name=\"5000\" size=\"0x2000\"><rom name=\"a" +
                  std::string(control) +
                  "\" size=\"0x2000\" crc=\"a60e25fc\"/></dataarea></part>"
                  "</software>\n")));
  }
  // Two dots are printable and hold no separator, but as a folder name they would lead out of the
  // rom path.
  EXPECT_EQ("error: intv.xml: line 4: " + std::string(kSoftwareBadName),
            Load(List("<software name=\"..\">\n</software>\n")));
  // The texts a run prints and writes are refused with a control character
  // (only a character reference puts one in XML), as in the other forms.
  const std::string rom =
      "<part interface=\"intv_cart\"><dataarea name=\"5000\" "
      "size=\"0x2000\"><rom name=\"a\" size=\"0x2000\" "
      "crc=\"a60e25fc\"/></dataarea></part>";
  // Each control character stands in the middle of its text, because blanks at the ends are
  // trimmed before the text reaches the sink.
  const struct {
    const char* text;
    const char* error;
  } kTexts[] = {
      {"<year>1982&#10;00000000= Injected</year>",
       "error: intv.xml: line 6: year holds a control character"},
      {"<publisher>M&#13;fake</publisher>",
       "error: intv.xml: line 6: publisher holds a control character"},
      {"<description>a&#9;b</description>",
       "error: intv.xml: line 6: description holds a control character"},
  };
  for (const auto& c : kTexts) {
    EXPECT_EQ(c.error,
              Load(List("<software name=\"x\">\n" + std::string(c.text) + rom +
                        "\n</software>\n")))
        << c.text;
  }
  // A well-formed list without items is an error too, not an empty table.
  EXPECT_EQ("error: intv.xml: no game with a .bin or .int image",
            Load(List("")));
}

TEST(SoftwareListTest, NamesInTheFormOfTheBuiltInOnes) {
  EXPECT_EQ("Bump 'n' Jump (1983) (Mattel Electronics)",
            SoftwareDisplayName("Bump 'n' Jump", "1983", "Mattel Electronics",
                                "bnj"));
  // Without a year and a publisher no empty brackets may remain.
  EXPECT_EQ("bnj", SoftwareDisplayName("", "", "", "bnj"));
  // What no Windows file name may hold, written as the built-in names
  // write it or left out.
  EXPECT_EQ("Chip Shot - Super Pro Golf (1987) (INTV)",
            SoftwareFileName("Chip Shot: Super Pro Golf (1987) (INTV)"));
  EXPECT_EQ("Q_bert (19__) (homebrew) a_b_c_d",
            SoftwareFileName("Q*bert (19?\?) (<homebrew>) a:b\"c|d"));
  // Nor a separator: the name can reach no other folder.
  EXPECT_EQ(".._.._Escaped_Out (1983) (Pub)",
            SoftwareFileName("../../Escaped/Out (1983) (Pub)"));
  // A backslash counts as a separator on every system, not only on Windows.
  EXPECT_EQ("a_b_c", SoftwareFileName("a\\b/c"));
}

// Sizes are given in bytes and the map counts words, so 0x4000 bytes fill $0000 to $1FFF.
TEST(SoftwareListTest, JzintvMapFollowsTheAreas) {
  // The second segment starts at file word 0x2000, which the default map sends to $D000 and the
  // item to $9000.
  EXPECT_TRUE(NeedsJzintvCfg(Hvrforce()));
  EXPECT_EQ(
      "[mapping]\n"
      "$0000 - $1FFF = $5000\n"
      "$2000 - $4FFF = $9000\n"
      "$5000 - $5FFF = $D000\n",
      JzintvCfgText(Hvrforce()));
  SoftwareItem bnj;
  // 0x2000, 0x1000 and 0x1000 words at these addresses are exactly the three ranges of the default
  // map, so no .cfg is needed.
  bnj.Segments = {{0x5000, 0x4000, 0, "", ""},
                  {0xD000, 0x2000, 0, "", ""},
                  {0xF000, 0x2000, 0, "", ""}};
  EXPECT_FALSE(NeedsJzintvCfg(bnj));
  // Within the default map but with RAM: the map must say where it is.
  SoftwareItem chess;
  chess.Segments = {{0x5000, 0x4000, 0, "", ""}};
  // 0x400 bytes from $D000 on end at $D3FF.
  chess.RamSize = 0x400;
  EXPECT_TRUE(NeedsJzintvCfg(chess));
  EXPECT_EQ(
      "[mapping]\n$0000 - $1FFF = $5000\n\n[memattr]\n$D000 - $D3FF = RAM 8\n",
      JzintvCfgText(chess));
  // A second area right after the first in the file but elsewhere in
  // memory.
  SoftwareItem split;
  // The first area holds only 0x1000 words. The second thus starts at file word 0x1000, which the
  // default map would load at $6000 and not at $D000.
  split.Segments = {{0x5000, 0x2000, 0, "", ""}, {0xD000, 0x2000, 0, "", ""}};
  EXPECT_TRUE(NeedsJzintvCfg(split));
}

TEST(SoftwareListTest, DebianListLoads) {
  // The list comes from a system package, so a machine without it skips the test rather than
  // failing it.
  if (!std::ifstream(kDebianList)) {
    GTEST_SKIP() << kDebianList << " is not installed (Debian's mame-data)";
  }
  KnownTable table;
  DatLoadReport report;
  std::string error;
  // An assertion, since the counts below mean nothing for a list that did not load.
  ASSERT_TRUE(LoadDatFile(kDebianList, table, report, error)) << error;
  // 192 items: "voice" (Intellivoice) has an area without a rom and makes
  // no image; the other 191 are entries.
  EXPECT_EQ(191u, table.entries.size());
  EXPECT_EQ(1, report.skipped_items);
  EXPECT_EQ(0, report.dropped_duplicates);
  // Counts the items that need a .cfg, and among them those that need it for their RAM alone.
  int maps = 0;
  int ram_only = 0;
  std::string seen;
  for (const KnownImage& e : table.entries) {
    const SoftwareItem* item = table.Item(e);
    ASSERT_NE(nullptr, item) << e.Name;
    if (NeedsJzintvCfg(*item)) {
      ++maps;
      // Works on a copy, so the table's item keeps its RAM. If the copy needs no .cfg, the
      // segments follow the default map and the RAM was the only reason.
      SoftwareItem without_ram = *item;
      without_ram.RamSize = 0;
      if (!NeedsJzintvCfg(without_ram)) ++ram_only;
    }
    // The table is ordered by display name, so Bump 'n' Jump is added before Hover Force and the
    // expected text has a fixed order.
    if (item->Name == "bnj" || item->Name == "hvrforce") {
      seen += e.Name + " " + Hex(e.Crc) + " " + std::to_string(e.Size) + "\n";
    }
  }
  EXPECT_EQ(49, maps);
  EXPECT_EQ(2, ram_only);
  EXPECT_EQ(
      "Bump 'n' Jump (1983) (Mattel Electronics) 999cceed 32768\n"
      "Hover Force (1986) (INTV) ff83ff80 49152\n",
      seen);
}

// The shipped NoltInfo.cfg sends the list's publishers to the folders of
// the same makers, by rules that no built-in name matches, so a collection
// without the list goes where it always went.
TEST(SoftwareListTest, ShippedRulesForThePublishers) {
  InfoConfig config;
  ASSERT_TRUE(
      ReadInfoConfigFile(std::string(NOLT_SHIPPED_INFO_CONFIG), config));
  // Names as the list forms them stand beside names in the compiled-in table's style, so that both
  // spellings of a maker are seen to reach the same folder.
  const struct {
    const char* name;
    const char* folder;
  } kCases[] = {
      {"Bump 'n' Jump (1983) (Mattel Electronics)", "Mattel"},
      {"Hover Force (1986) (INTV)", "Intv Corp"},
      {"Q_bert (1983) (Parker Brothers)", "Parker Brothers"},
      {"Astrosmash (1981) (Mattel)", "Mattel"},
      {"Dig Dug (1987) (Intv Corp)", "Intv Corp"},
      {"Frogger (1983) (Parker Bros)", "Parker Brothers"},
      {"Ms. Pac-Man (1986) (homebrew)", "Public Domain"},
      {"4-TRIS (2000) (PD)", "Public Domain"},
  };
  // The first matching rule decides, so the order of the rules counts. An empty pattern ends the
  // table, and a name that matches nothing gives an empty folder.
  auto folder_of = [&](const char* name) -> std::string {
    for (const InfoGroup& group : config.InfoGroupTable) {
      if (group.Pattern.empty()) break;
      if (MatchPattern(name, group.Pattern)) return group.Folder;
    }
    return "";
  };
  for (const auto& c : kCases) {
    std::string folder = folder_of(c.name);
    // The test for an empty folder is needed because pop_back on an empty string is undefined; an
    // unmatched name then fails the comparison below instead.
    if (!folder.empty()) folder.pop_back();  // The separator.
    EXPECT_EQ(c.folder, folder) << c.name;
  }
  const char* const kListRules[] = {"(Mattel Electronics)", "(INTV)",
                                    "(Parker Brothers)", "(homebrew)"};
  int found = 0;
  for (const InfoGroup& group : config.InfoGroupTable) {
    // Picks the rules by their exact pattern, so the other rules may match built-in names freely.
    bool list_rule = false;
    for (const char* rule : kListRules) list_rule |= group.Pattern == rule;
    if (!list_rule) continue;
    ++found;
    for (const char* entry : KnownImageTable) {
      // The offset skips the eight CRC digits and the blank, leaving the display name the rules
      // are meant for.
      EXPECT_FALSE(MatchPattern(entry + kDisplayNameOffset, group.Pattern))
          << group.Pattern << " matches " << entry;
    }
  }
  // Without this count, a rule removed from the configuration or spelled differently would pass
  // the loop above unchecked.
  EXPECT_EQ(4, found);
}

}  // namespace
