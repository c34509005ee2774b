// The CRC-32 against zlib's crc32 over every length around the sizes where
// the wide path starts, steps and ends, at every alignment of a 32-byte load.

#include "ident/crc32.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

uint32_t ZlibCrc(const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(length)));
}

TEST(Crc32Test, AgreesWithZlibAtEveryLengthAndAlignment) {
  std::mt19937 random(20240601);
  std::vector<uint8_t> bytes(70000 + 64);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 700; ++n) lengths.push_back(n);
  for (size_t n : {1023, 1024, 1025, 4095, 16384, 50175, 50176, 50177, 70000}) {
    lengths.push_back(n);
  }
  for (size_t offset = 0; offset < 33; ++offset) {
    for (size_t n : lengths) {
      const uint8_t* data = bytes.data() + offset;
      ASSERT_EQ(ZlibCrc(data, n), Crc32(data, n))
          << n << " bytes at offset " << offset;
    }
  }
  // Runs of one value, where a careless fold would cancel.
  for (uint8_t value : {0x00, 0xFF}) {
    std::vector<uint8_t> run(4096, value);
    EXPECT_EQ(ZlibCrc(run.data(), run.size()), Crc32(run.data(), run.size()));
  }
}

TEST(Crc32Test, FormatsEightLowerCaseDigits) {
  char text[9];
  for (uint32_t crc : {0u, 0xabcdu, 0xfab2992cu, 0xFFFFFFFFu}) {
    FormatCrc(crc, text);
    char expected[9];
    std::snprintf(expected, sizeof expected, "%08x", crc);
    EXPECT_EQ(std::string(expected), text);
  }
}

}  // namespace
