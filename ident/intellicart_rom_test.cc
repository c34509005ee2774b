// The Intellicart reader: its CRC-16, the layout of a well-formed file, and
// the files it refuses (each refused file is an unknown image to the walk).

#include "ident/intellicart_rom.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/intellicart.h"

namespace nolt_test {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(IntellicartRomTest, Crc16IsTheFormatsOwn) {
  // Polynomial 0x1021 from 0xFFFF, not inverted: the check value of
  // "123456789" and the start value for nothing.
  EXPECT_EQ(0x29B1, IntellicartCrc16(Bytes("123456789")));
  EXPECT_EQ(0xFFFF, IntellicartCrc16(Bytes("")));
  EXPECT_EQ(0xB915, IntellicartCrc16(Bytes("A")));
}

TEST(IntellicartRomTest, OneSegmentHoldsTheBinByteForByte) {
  // 4-tris.rom: 3 header bytes, 2 address bytes, 16,384 data bytes, 2 CRC
  // bytes and the 50 closing bytes.
  const std::string bin = ForgeImage(16384, 0xb91488e2);
  const std::string rom = BuildIntellicartRom({{0x50, bin}});
  ASSERT_EQ(16441u, rom.size());
  std::string image;
  ASSERT_TRUE(ReadIntellicartRom(Bytes(rom), image));
  EXPECT_EQ(bin, image);
}

TEST(IntellicartRomTest, SegmentsJoinInTheOrderOfTheirAddresses) {
  const std::string low(1024, 'L');
  const std::string high(512, 'H');
  for (uint8_t first : {0xA8, 0x41, 0x61}) {
    std::string image;
    ASSERT_TRUE(ReadIntellicartRom(
        Bytes(BuildIntellicartRom({{0xD0, high}, {0x50, low}}, first)), image))
        << int{first};
    EXPECT_EQ(low + high, image);
  }
  std::string image;
  EXPECT_TRUE(ReadIntellicartRom(Bytes(BuildIntellicartRom({})), image));
  EXPECT_EQ("", image);
  // Segments that meet without sharing a page are one image.
  EXPECT_TRUE(ReadIntellicartRom(
      Bytes(BuildIntellicartRom({{0x52, high}, {0x50, low}})), image));
  EXPECT_EQ(low + high, image);
}

TEST(IntellicartRomTest, MalformedFilesAreRefused) {
  const std::string good = BuildIntellicartRom({{0x50, std::string(512, 'x')}});
  auto changed = [&](size_t at, char value) {
    std::string rom = good;
    rom[at] = value;
    return rom;
  };
  const struct {
    const char* what;
    std::string rom;
  } kCases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 3)},
      {"unknown first byte", changed(0, 0x42)},
      {"count without its complement", changed(2, 0x00)},
      {"a data byte changed", changed(100, 'y')},
      {"segment CRC changed", changed(3 + 2 + 512, 0)},
      {"last page before the first", changed(4, 0x4F)},
      {"closing table changed", changed(good.size() - 10, 1)},
      {"closing CRC changed", changed(good.size() - 1, 0)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"a byte more", good + "!"},
      {"two segments counted, one there",
       changed(1, 2).replace(2, 1, 1, static_cast<char>(0xFD))},
      // Both CRC-16s right, but the addresses overlap: no cartridge loads
      // that as one image.
      {"two segments on $5000-$5FFF",
       BuildIntellicartRom(
           {{0x50, std::string(8192, 'a')}, {0x50, std::string(8192, 'b')}})},
      {"a segment inside another",
       BuildIntellicartRom(
           {{0x50, std::string(8192, 'a')}, {0x58, std::string(512, 'b')}})},
      {"the last page of one the first of the next",
       BuildIntellicartRom(
           {{0x50, std::string(1024, 'a')}, {0x51, std::string(512, 'b')}})},
  };
  for (const auto& c : kCases) {
    std::string image = "old";
    EXPECT_FALSE(ReadIntellicartRom(Bytes(c.rom), image)) << c.what;
    EXPECT_EQ("", image) << c.what;
  }
}

}  // namespace
}  // namespace nolt_test
