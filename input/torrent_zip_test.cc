#include "input/torrent_zip.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "input/zip_reader.h"
#include "tests/support/forge.h"
#include "tests/support/zip_builder.h"

namespace {

using nolt_test::ForgeImage;
using nolt_test::TorrentZipByHand;

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Build(const std::vector<std::pair<std::string, std::string>>& in) {
  std::vector<TorrentZipMember> members;
  for (const auto& [name, data] : in) members.push_back({name, Bytes(data)});
  std::string archive;
  TorrentZipWriter writer;
  EXPECT_TRUE(BuildTorrentZip(members, archive, writer));
  return archive;
}

// The members come in any order; the archive sorts them with A-Z as a-z
// (so '_' comes before 'a', as it would not with a-z as A-Z), ties by the
// exact bytes, and is byte for byte the one written by hand from the rules.
TEST(TorrentZipTest, MatchesTheFormWrittenByHand) {
  const std::string a = ForgeImage(8192, 0x12345678, 1);
  const std::string b = ForgeImage(4096, 0x9abcdef0, 2);
  const std::string c(300, 'x');
  const std::string d = "tiny";
  EXPECT_EQ(Build({{"Game (1981).bin", a}}),
            TorrentZipByHand({{"Game (1981).bin", a}}));
  EXPECT_EQ(Build({{"b.bin", b},
                   {"a.bin", a},
                   {"A.bin", c},
                   {"_x.int", d},
                   {"dir/z.rom", d}}),
            TorrentZipByHand({{"_x.int", d},
                              {"A.bin", c},
                              {"a.bin", a},
                              {"b.bin", b},
                              {"dir/z.rom", d}}));
}

// One writer serves archive after archive with the same bytes as a new one.
TEST(TorrentZipTest, AWriterKeptGivesTheSameBytes) {
  const std::string a = ForgeImage(8192, 0x12345678, 1);
  const std::string b = ForgeImage(300, 0x9abcdef0, 2);
  TorrentZipWriter writer;
  for (const std::string* data : {&a, &b, &a}) {
    std::string archive;
    ASSERT_TRUE(BuildTorrentZip({{"x.bin", Bytes(*data)}}, archive, writer));
    EXPECT_EQ(TorrentZipByHand({{"x.bin", *data}}), archive);
  }
}

// The tool's own reader takes the archive back, member and CRC-32 alike.
TEST(TorrentZipTest, ReadsBackThroughTheReader) {
  const std::string image = ForgeImage(8192, 0xfab2992c, 3);
  const std::string archive = Build({{"Astro.bin", image}});
  ZipArchive* zip =
      ZipOpenBytes("t.zip", Bytes(archive).data(), archive.size());
  ASSERT_NE(zip, nullptr);
  const ZipEntry* entry = ZipReadNextEntry(zip);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, "Astro.bin");
  EXPECT_EQ(entry->crc32, 0xfab2992cu);
  // The length --zip tells the form by, before it reads an archive whole.
  EXPECT_EQ(archive.size(), OneMemberTorrentZipLength(entry->name_length,
                                                      entry->compressed_size));
  const ZipEntry member = *entry;
  std::string out(member.uncompressed_size, '\0');
  EXPECT_EQ(ZipReadMember(zip, member, reinterpret_cast<uint8_t*>(out.data())),
            kZipOk);
  EXPECT_EQ(out, image);
  EXPECT_EQ(ZipReadNextEntry(zip), nullptr);
  ZipClose(zip);
}

// The check takes the form and nothing that differs from it in one field.
TEST(TorrentZipTest, TellsTheFormFromEveryOtherLayout) {
  const std::string image = ForgeImage(1024, 0x0badcafe, 4);
  const std::string good = Build({{"a.bin", image}, {"b.bin", image}});
  EXPECT_TRUE(IsTorrentZip(Bytes(good)));
  EXPECT_TRUE(IsTorrentZip(Bytes(Build({}))));

  const size_t comment = good.size() - 8;
  const size_t first_central = good.find("PK\x01\x02");
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto changed = [&](const char* what, size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    cases.push_back({what, bytes});
  };
  changed("a comment digit", comment, good[comment] == '0' ? '1' : '0');
  changed("local flags", 6, 0);
  changed("local time", 10, 1);
  changed("made by", first_central + 4, 20);
  changed("external attributes", first_central + 38, 1);
  {
    std::string lower = good;
    for (size_t i = comment; i < lower.size(); ++i) {
      if (lower[i] >= 'A' && lower[i] <= 'F') lower[i] += 'a' - 'A';
    }
    if (lower != good) cases.push_back({"lower-case hex", lower});
  }
  cases.push_back({"members out of order",
                   TorrentZipByHand({{"b.bin", image}, {"a.bin", image}})});
  cases.push_back(
      {"a plain archive",
       nolt_test::BuildZip(
           {.members = {{.name = "a.bin", .data = image, .method = 8}}})});
  cases.push_back({"bytes after the comment", good + "x"});
  cases.push_back({"cut short", good.substr(0, good.size() - 1)});
  cases.push_back({"bytes before", "x" + good});
  for (const Case& c : cases) {
    EXPECT_FALSE(IsTorrentZip(Bytes(c.bytes))) << c.what;
  }
}

}  // namespace
