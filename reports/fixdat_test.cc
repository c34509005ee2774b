// The fixdat's text: only the entries marked missing, every text escaped,
// and the digests the DAT had, none it lacked.

#include "reports/fixdat.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Adds an entry whose rom is `name` with ".int", and the digests given.
void AddEntry(KnownTable& table, uint32_t crc, const std::string& name,
              uint32_t size, const std::string& md5 = "",
              const std::string& sha256 = "") {
  // GameName and Description stay empty, so FixdatText falls back on the entry's name for both. A
  // digest left at "" gives no attribute at all.
  KnownImage image;
  image.Crc = crc;
  image.Name = name;
  image.Size = size;
  KnownImageDetails details;
  details.RomName = name + ".int";
  details.Md5 = md5;
  details.Sha256 = sha256;
  // push_back stores a copy, so everything set on `image` has to be set before it.
  table.SetDetails(image, details);
  table.entries.push_back(image);
}

TEST(FixdatTest, MissingEntriesEscapedWithTheirDigests) {
  KnownTable table;
  table.FromDat = true;
  table.DatName = "Mattel - Intellivision <\"Parent\">";
  table.DatVersion = "2026 & later";
  // The small CRC shows the padding to eight digits, 0000abcd. The MD5 goes in with capitals and
  // is expected in lower case; FixdatText copies digests as they are, so the table has to supply
  // that form.
  AddEntry(table, 0x0000abcd, "Bump 'N' Jump & <Co>", 8192,
           "00112233445566778899AABBCCDDEEFF", std::string(64, 'f'));
  // Its flag is false below, so neither its game nor its rom may appear.
  AddEntry(table, 0xfab2992c, "Astrosmash (USA)", 8192);
  // The escape ends at 'N', which is no hex digit, so the name holds the byte 0x01, which must
  // come out as '_'.
  AddEntry(table, 0x12345678, "Odd\x01Name", 4096);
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

// An empty version still gets its element, since AppendElement writes empty text where
// AppendAttribute leaves the attribute out.
TEST(FixdatTest, NothingMissingLeavesTheHeader) {
  KnownTable table;
  table.DatName = "Set";
  AddEntry(table, 1, "A", 300);
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n\t<header>\n"
      "\t\t<name>Set fixdat</name>\n\t\t<description>Set fixdat</description>"
      "\n\t\t<version></version>\n\t</header>\n</datafile>\n",
      FixdatText(table, {false}));
}

}  // namespace
