// The MESS CRC list: the line of one entry (year, name and status rules)
// and the whole export.

#include "reports/mess_export.h"

#include <string>
#include <vector>

#include "catalog/known_table.h"
#include "gtest/gtest.h"

namespace {

TEST(MessExportTest, EntryLines) {
  const struct {
    const char* entry;
    const char* line;
  } kCases[] = {
      {"fab2992c Astrosmash (1981) (Mattel)",
       "fab2992c= Astrosmash (Mattel) | 1981 | | \n"},
      {"999cceed Bump 'N' Jump (1982-83) (Mattel)",
       "999cceed= Bump 'N' Jump (Mattel) | 1982-83 | | \n"},
      // A year outside the 1900s stays in the name.
      {"d7c78754 4-TRIS (2000) (PD)", "d7c78754= 4-TRIS (2000) (PD) |  | | \n"},
      {"7d0f8162 Maze Demo #1 (PD)", "7d0f8162= Maze Demo #1 (PD) |  | | \n"},
      {"f8ef3e5a Space Cadet (1982)", "f8ef3e5a= Space Cadet | 1982 | | \n"},
      // Only the first "(19" is looked at.
      {"11c3bcfa Adventure (19th Hole) (1982) (Mattel)",
       "11c3bcfa= Adventure (19th Hole) (1982) (Mattel) |  | | \n"},
      {"1682d0b4 Robot Rubble (Prototype) (1983) (Activision)",
       "1682d0b4= Robot Rubble (Prototype) (Activision) | 1983 | | \n"},
      // The status between braces; the blank before "{" stays in the name.
      {"00000001 Game (1983) (Maker) {Imperfect}",
       "00000001= Game (Maker)  | 1983 | | Imperfect\n"},
      {"00000002 Game (1983) (Maker) [b1]",
       "00000002= Game (Maker) [b1] | 1983 | | Known Bad Dump\n"},
      {"00000003 Game (1983) (Maker) [b1] {Good}",
       "00000003= Game (Maker) [b1]  | 1983 | | Known Bad Dump\n"},
      // A "[b" after the brace is cut off with the status.
      {"00000004 Game (1983) {Good} [b1]", "00000004= Game  | 1983 | | Good\n"},
      {"00000005 Game (1983) (Maker) [B1]",
       "00000005= Game (Maker) [B1] | 1983 | | \n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MessCrcLine(c.entry), c.line) << c.entry;
  }
}

TEST(MessExportTest, HeaderAndEveryEntry) {
  testing::internal::CaptureStdout();
  ExportMessCrcFile();
  std::string out = testing::internal::GetCapturedStdout();
  std::string expected =
      "# This MESS CRC file was generated from Ostrevy's Nolt databases\n"
      "# Please keep this notice intact if editing this file\n"
      "# crc= Game Name | Year | Manufacturer | Emulation Status\n"
      "\n"
      "[intv]\n";
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    expected += MessCrcLine(KnownImageTable[i]);
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
