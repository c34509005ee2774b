/*
 * Tests how an image is found by its CRC-32, given as a number or as text, in the built-in table
 * and in one of a DAT's form. The tests work on shared globals: g_known_table is the table in
 * force, PrepareKnownTable fills g_known_crc_values and g_have_counts for it, and a KeyMask other
 * than 0 adds a second, masked match to the lookups. The fixtures therefore set these up before a
 * test and put them back after it, or one test's mask or table would change the results of the
 * next. The last test covers the packed details of a table and touches no global.
 */
#include "catalog/known_table.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/info_config.h"
#include "gtest/gtest.h"

namespace {

std::string Lower(const char* text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  return s;
}

// Eight lower-case digits with leading zeros, the form in which a table entry begins: 0x00be8bba
// gives "00be8bba".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

class KnownTableTest : public testing::Test {
 protected:
  void SetUp() override {
    PrepareKnownTable(g_known_crc_values, g_have_counts);
    g_info_config.KeyMask = 0;
  }
  void TearDown() override { g_info_config.KeyMask = 0; }

  static uint32_t Crc(int index) { return g_known_crc_values.value[index]; }
};

TEST_F(KnownTableTest, EntriesAreWellFormedUniqueAndInNameOrder) {
  std::set<std::string> crcs;
  std::set<std::string> names;
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    const char* entry = KnownImageTable[i];
    SCOPED_TRACE(testing::Message() << "entry " << i << ": " << entry);
    // An ASSERT, because the reads of entry[0] to entry[8] and of the text from entry + 9 on need
    // at least nine characters.
    ASSERT_GE(std::strlen(entry), 9u);
    for (int k = 0; k < 8; ++k) {
      // Upper-case digits fail here, since the text lookup heeds case: FindByText expects no match
      // for "15C65DC5".
      EXPECT_TRUE(std::isdigit(entry[k]) ||
                  (entry[k] >= 'a' && entry[k] <= 'f'));
    }
    EXPECT_EQ(' ', entry[8]);
    const char* name = DisplayName(i);
    EXPECT_STREQ(entry + 9, name);
    size_t length = std::strlen(name);
    EXPECT_GE(length, 16u);
    EXPECT_LE(length, 67u);
    for (const char* p = name; *p != '\0'; ++p) {
      EXPECT_TRUE(*p >= 0x20 && *p < 0x7f);
    }
    EXPECT_TRUE(crcs.insert(std::string(entry, 8)).second);
    EXPECT_TRUE(names.insert(name).second);
    if (i > 0) {
      // Strictly less, so two names that differ only in case fail here although the set above
      // takes both.
      EXPECT_LT(Lower(DisplayName(i - 1)), Lower(name));
    }
  }
}

// An entry added or removed shifts those behind it: one inserted at index 60 would move "Maze Demo
// #1" from 76 to 77 and fail this test.
TEST_F(KnownTableTest, LandmarkEntriesSitAtTheirIndices) {
  const struct {
    int index;
    const char* entry;
  } kCases[] = {
      {0, "d7c78754 4-TRIS (2000) (PD)"},
      {4, "11c3bcfa Adventure (AD&D - Cloudy Mountain) (1982) (Mattel)"},
      {8, "fab2992c Astrosmash (1981) (Mattel)"},
      {9, "00be8bba Astrosmash - Meteor (1981) (Mattel)"},
      {53, "683a4158 GROM, The (1978) (General Instruments)"},
      {76, "7d0f8162 Maze Demo #1 (PD)"},
      {77, "2138dad4 Maze Demo #2 (PD)"},
      {107, "1682d0b4 Robot Rubble (Prototype) (1983) (Activision)"},
      {132, "f8ef3e5a Space Cadet (1982)"},
      {173, "15c65dc5 Zaxxon (1982) (Coleco)"},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(c.entry, KnownImageTable[c.index]) << "index " << c.index;
  }
}

TEST_F(KnownTableTest, PrepareFillsValuesAndClearsCounters) {
  // Both arrays get wrong contents first, because SetUp has already filled them; the checks below
  // then pass only if this second call writes each entry itself.
  std::fill(g_have_counts.count.begin(), g_have_counts.count.end(), 7);
  std::fill(g_known_crc_values.value.begin(), g_known_crc_values.value.end(),
            0);
  PrepareKnownTable(g_known_crc_values, g_have_counts);
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    EXPECT_EQ(0, g_have_counts.count[i]) << "entry " << i;
    EXPECT_EQ(std::string(KnownImageTable[i], 8), Hex(Crc(i))) << "entry " << i;
  }
  EXPECT_EQ(0x00be8bbau, Crc(9));
}

TEST_F(KnownTableTest, FindByCrc) {
  // A mask that takes entry 5 to a value that no entry has.
  const uint32_t kFreeMask = 0x01010101;
  // The masked cases below depend on this: were the masked value itself in the table, the direct
  // match would answer and the mask would go untested.
  ASSERT_EQ(-1, FindKnownByCrc(Crc(5) ^ kFreeMask));
  // A mask that takes entry 173 to entry 0.
  const uint32_t kCrossMask = Crc(0) ^ Crc(173);
  // XOR undoes itself, so kCrossMask turns the CRC of entry 0 into that of entry 173 and back, and
  // the last two cases have a direct and a masked match at once. For Crc(173) the masked match is
  // at index 0; a single loop that tried both forms on each entry would answer 0 instead of 173.
  const struct {
    uint32_t value;
    uint32_t mask;
    int index;
  } kCases[] = {
      {0xd7c78754, 0, 0},
      {0x15c65dc5, 0, 173},
      {0x00be8bba, 0, 9},
      {0x12345678, 0, -1},
      {0, 0, -1},
      {Crc(5) ^ kFreeMask, kFreeMask, 5},
      {Crc(5), kFreeMask, 5},
      // A direct match wins over a masked one at a lower index.
      {Crc(173), kCrossMask, 173},
      {Crc(0), kCrossMask, 0},
  };
  for (const auto& c : kCases) {
    g_info_config.KeyMask = c.mask;
    EXPECT_EQ(c.index, FindKnownByCrc(c.value))
        << "value " << Hex(c.value) << " mask " << Hex(c.mask);
  }
  // Every entry is found, as the first entry that carries its CRC-32.
  g_info_config.KeyMask = 0;
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    // The search needs no bound, as it ends at i at the latest.
    int first = 0;
    while (Crc(first) != Crc(i)) ++first;
    EXPECT_EQ(first, FindKnownByCrc(Crc(i))) << "entry " << i;
  }
}

TEST_F(KnownTableTest, FindByText) {
  const uint32_t kFreeMask = 0x01010101;
  const std::string masked5 = Hex(Crc(5) ^ kFreeMask);
  std::string upper_masked5 = masked5;
  for (char& c : upper_masked5) c = static_cast<char>(std::toupper(c));
  const uint32_t kCrossMask = Crc(0) ^ Crc(173);
  // `start` is the first index looked at: "15c65dc5" is entry 173, found from 173 but not from
  // 174. The masked match keeps to it as well, so masked5 leads to entry 5 from 0 and to nothing
  // from 6.
  const struct {
    std::string text;
    int start;
    uint32_t mask;
    int index;
  } kCases[] = {
      {"d7c78754", 0, 0, 0},
      {"15c65dc5", 0, 0, 173},
      {"15c65dc5", 173, 0, 173},
      {"15c65dc5", 174, 0, -1},
      {"15c65dc5", 1000, kFreeMask, -1},
      {"d7c78754", 1, 0, -1},
      {"00be8bba", 0, 0, 9},
      {"15C65DC5", 0, 0, -1},
      {"15c65dc", 0, 0, -1},
      {"", 0, 0, -1},
      // Only the first eight characters count.
      {"15c65dc5 Zaxxon", 0, 0, 173},
      {"15c65dc5x", 0, 0, 173},
      {masked5, 0, 0, -1},
      {masked5, 0, kFreeMask, 5},
      {masked5, 6, kFreeMask, -1},
      // The masked pass reads the digits as a number and formats them again
      // in lower case.
      {upper_masked5, 0, kFreeMask, 5},
      {Hex(Crc(173)), 0, kCrossMask, 173},
      {Hex(Crc(173)), 1, kCrossMask, 173},
  };
  for (const auto& c : kCases) {
    g_info_config.KeyMask = c.mask;
    EXPECT_EQ(c.index, FindKnownByText(c.text.c_str(), c.start))
        << "text \"" << c.text << "\" start " << c.start << " mask "
        << Hex(c.mask);
  }
}

}  // namespace

namespace {

// A DAT's table: one CRC-32 under two sizes, so that only the size tells
// the entries apart.
class DatKnownTableTest : public testing::Test {
 protected:
  void SetUp() override {
    KnownTable table;
    table.FromDat = true;
    const struct {
      uint32_t crc;
      const char* name;
      uint32_t size;
    } kEntries[] = {{0x11111111, "A", 4096},
                    {0x22222222, "B", 8192},
                    {0x11111111, "C", 8192},
                    {0x33333333, "D", 70000}};
    for (const auto& e : kEntries) {
      KnownImage image;
      image.Crc = e.crc;
      image.Name = e.name;
      image.Size = e.size;
      table.entries.push_back(image);
    }
    // Only the table is saved. The values derived from it are computed again, so PrepareKnownTable
    // has to run after g_known_table is assigned, here and in TearDown.
    saved_ = g_known_table;
    g_known_table = table;
    g_info_config.KeyMask = 0;
    PrepareKnownTable(g_known_crc_values, g_have_counts);
  }
  void TearDown() override {
    g_known_table = saved_;
    g_info_config.KeyMask = 0;
    PrepareKnownTable(g_known_crc_values, g_have_counts);
  }
  KnownTable saved_;
};

TEST_F(DatKnownTableTest, LookupsNeedTheSizeToMatch) {
  // Entries 0 and 2 share a CRC: size 4096 picks 0, 8192 picks 2 and 1000 picks neither. The
  // masked cases look for 0x2d2d2d2d, which no entry has; the mask turns it back into 0x22222222,
  // and the size must still be 8192.
  const struct {
    uint32_t crc;
    uint32_t size;
    uint32_t mask;
    int index;
  } kCases[] = {
      {0x11111111, 4096, 0, 0},
      {0x11111111, 8192, 0, 2},
      {0x11111111, 1000, 0, -1},
      {0x11111111, kAnyImageSize, 0, 0},  // A database record: no size.
      {0x22222222, 8192, 0, 1},
      {0x22222222, 4096, 0, -1},
      {0x22222222 ^ 0x0f0f0f0f, 8192, 0x0f0f0f0f, 1},  // KEY= as before.
      {0x22222222 ^ 0x0f0f0f0f, 4096, 0x0f0f0f0f, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << Hex(c.crc) << " " << c.size);
    g_info_config.KeyMask = c.mask;
    EXPECT_EQ(c.index, FindKnownByCrc(c.crc, c.size));
    EXPECT_EQ(c.index, FindKnownByText(Hex(c.crc).c_str(), 0, c.size));
  }
  g_info_config.KeyMask = 0;
  // Starting at 1 passes over entry 0, so the second holder of the CRC is found even without a
  // size.
  EXPECT_EQ(2, FindKnownByText("11111111", 1, kAnyImageSize));
  // The size of "D", the largest of the four; the built-in table, which has no sizes, gives 0 in
  // the test below.
  EXPECT_EQ(70000u, g_known_crc_values.largest_size);
}

TEST(BuiltInKnownTableTest, SizeIsIgnored) {
  PrepareKnownTable(g_known_crc_values, g_have_counts);
  EXPECT_EQ(8, FindKnownByCrc(0xfab2992c, 1));
  EXPECT_EQ(8, FindKnownByText("fab2992c", 0, 123456));
  EXPECT_EQ(0u, g_known_crc_values.largest_size);
}

// What a DAT tells of an image is packed into one text of the table and
// comes back as it went in; digests come back in lower case, and one that
// is no hexadecimal is left out.
TEST(KnownTableDetailsTest, PackedDetailsComeBack) {
  KnownTable table;
  KnownImage plain;
  plain.Name = "Astrosmash (USA, Europe)";
  EXPECT_EQ("", table.Details(plain).RomName);

  // In the second case "0g" is no hexadecimal and "abc" is not the 40 digits of a SHA-1, so both
  // come back empty. The maker of 70000 characters is cut to 65535, the most that 16 bits can
  // count.
  const struct {
    std::string name;
    KnownImageDetails in;
    KnownImageDetails out;
  } kCases[] = {
      {"Astrosmash (USA, Europe)",
       {"Astrosmash (USA, Europe).int", "00112233445566778899AABBCCDDEEFF",
        "f3b2672eb119976841eab6225c8e318c282383a7", std::string(64, 'e'),
        "1981", "Mattel", "Astrosmash", "Astrosmash (Mattel)"},
       {"Astrosmash (USA, Europe).int", "00112233445566778899aabbccddeeff",
        "f3b2672eb119976841eab6225c8e318c282383a7", std::string(64, 'e'),
        "1981", "Mattel", "Astrosmash", "Astrosmash (Mattel)"}},
      // A rom whose name is not the display name and an extension.
      {"Other",
       {"Else.bin", "0g", "abc", "", "", std::string(70000, 'm'), "", "d"},
       {"Else.bin", "", "", "", "", std::string(65535, 'm'), "", "d"}},
      {"", {}, {}},
  };
  // All details are stored before the first is read back, so a later SetDetails that disturbed an
  // earlier image's text would show.
  std::vector<KnownImage> images;
  for (const auto& c : kCases) {
    KnownImage image;
    image.Name = c.name;
    table.SetDetails(image, c.in);
    images.push_back(image);
  }
  for (size_t i = 0; i < images.size(); ++i) {
    const KnownImageDetails got = table.Details(images[i]);
    const KnownImageDetails& want = kCases[i].out;
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(want.RomName, got.RomName);
    EXPECT_EQ(want.Md5, got.Md5);
    EXPECT_EQ(want.Sha1, got.Sha1);
    EXPECT_EQ(want.Sha256, got.Sha256);
    EXPECT_EQ(want.Year, got.Year);
    EXPECT_EQ(want.Manufacturer, got.Manufacturer);
    EXPECT_EQ(want.GameName, got.GameName);
    EXPECT_EQ(want.Description, got.Description);
  }
}

}  // namespace
