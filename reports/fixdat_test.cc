// The fixdat's text: only the entries marked missing, every text escaped,
// and the digests the DAT had, none it lacked.

#include "reports/fixdat.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

KnownImage Entry(uint32_t crc, const std::string& name, uint32_t size) {
  KnownImage image;
  image.Crc = crc;
  image.Name = name;
  image.RomName = name + ".int";
  image.Size = size;
  return image;
}

TEST(FixdatTest, MissingEntriesEscapedWithTheirDigests) {
  KnownTable table;
  table.FromDat = true;
  table.DatName = "Mattel - Intellivision <\"Parent\">";
  table.DatVersion = "2026 & later";
  table.entries.push_back(Entry(0x0000abcd, "Bump 'N' Jump & <Co>", 8192));
  table.entries.back().Md5 = "00112233445566778899aabbccddeeff";
  table.entries.back().Sha256 = std::string(64, 'f');
  table.entries.push_back(Entry(0xfab2992c, "Astrosmash (USA)", 8192));
  table.entries.push_back(Entry(0x12345678, "Odd\x01Name", 4096));
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<datafile>\n"
      "\t<header>\n"
      "\t\t<name>Mattel - Intellivision &lt;&quot;Parent&quot;&gt; "
      "fixdat</name>\n"
      "\t\t<description>Mattel - Intellivision &lt;&quot;Parent&quot;&gt; "
      "fixdat</description>\n"
      "\t\t<version>2026 &amp; later</version>\n"
      "\t</header>\n"
      "\t<game name=\"Bump &apos;N&apos; Jump &amp; &lt;Co&gt;\">\n"
      "\t\t<description>Bump &apos;N&apos; Jump &amp; "
      "&lt;Co&gt;</description>\n"
      "\t\t<rom name=\"Bump &apos;N&apos; Jump &amp; &lt;Co&gt;.int\" "
      "size=\"8192\" crc=\"0000abcd\" md5=\"00112233445566778899aabbccddeeff\" "
      "sha256=\"" +
          std::string(64, 'f') +
          "\"/>\n"
          "\t</game>\n"
          "\t<game name=\"Odd_Name\">\n"
          "\t\t<description>Odd_Name</description>\n"
          "\t\t<rom name=\"Odd_Name.int\" size=\"4096\" crc=\"12345678\"/>\n"
          "\t</game>\n"
          "</datafile>\n",
      FixdatText(table, {true, false, true}));
}

TEST(FixdatTest, NothingMissingLeavesTheHeader) {
  KnownTable table;
  table.DatName = "Set";
  table.entries.push_back(Entry(1, "A", 300));
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n\t<header>\n"
      "\t\t<name>Set fixdat</name>\n\t\t<description>Set fixdat</description>"
      "\n\t\t<version></version>\n\t</header>\n</datafile>\n",
      FixdatText(table, {false}));
}

}  // namespace
