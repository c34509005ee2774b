// The playlist's JSON: RetroArch's fields for every item, and names with
// quotes, backslashes, ampersands, letters of any alphabet and bytes that
// are no UTF-8, read back by a JSON parser.

#include "reports/playlist.h"

#include <nlohmann/json.hpp>
#include <string>

#include "catalog/known_table.h"
#include "gtest/gtest.h"

namespace nolt_test {
namespace {

TEST(PlaylistTest, ItemsParseBackWithEveryField) {
  const KnownTable saved = g_known_table;
  g_known_table = KnownTable();
  for (const char* name : {"Tom \"Quote\" & Jerry", "Back\\slash",
                           "Caf\xC3\xA9 \xD0\x96", "Bad \xFF byte"}) {
    KnownImage image;
    image.Name = name;
    g_known_table.entries.push_back(image);
  }
  const std::string text =
      PlaylistText({{0, "/c/INTVRen/Tom \"Quote\" & Jerry.bin", 0x0badcafe},
                    {1, "C:\\INTVRen\\Back\\slash.zip#a\\b.bin", 0x1},
                    {2, "/c/Caf\xC3\xA9 \xD0\x96.int", 0xffffffff},
                    {3, "/c/bad.bin", 0x12ab34cd}},
                   "My \"List\".lpl");
  g_known_table = saved;
  const nlohmann::json json = nlohmann::json::parse(text);
  EXPECT_EQ("1.5", json.at("version"));
  const auto& items = json.at("items");
  ASSERT_EQ(4u, items.size());
  const struct {
    const char* path;
    const char* label;
    const char* crc;
  } kWanted[] = {
      {"/c/INTVRen/Tom \"Quote\" & Jerry.bin", "Tom \"Quote\" & Jerry",
       "0BADCAFE|crc"},
      {"C:\\INTVRen\\Back\\slash.zip#a\\b.bin", "Back\\slash", "00000001|crc"},
      {"/c/Caf\xC3\xA9 \xD0\x96.int", "Caf\xC3\xA9 \xD0\x96", "FFFFFFFF|crc"},
      {"/c/bad.bin", "Bad \xEF\xBF\xBD byte", "12AB34CD|crc"},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(kWanted[i].path, items[i].at("path")) << i;
    EXPECT_EQ(kWanted[i].label, items[i].at("label")) << i;
    EXPECT_EQ("DETECT", items[i].at("core_path")) << i;
    EXPECT_EQ("DETECT", items[i].at("core_name")) << i;
    EXPECT_EQ(kWanted[i].crc, items[i].at("crc32")) << i;
    EXPECT_EQ("My \"List\".lpl", items[i].at("db_name")) << i;
  }
  // Non-ASCII letters stay UTF-8, unescaped, as RetroArch writes them.
  EXPECT_NE(std::string::npos, text.find("Caf\xC3\xA9")) << text;
}

}  // namespace
}  // namespace nolt_test
