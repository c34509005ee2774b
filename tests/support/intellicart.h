// Intellicart .rom files for tests, built from the segments' data: the
// header, each segment's address bytes, data and CRC-16, and the closing
// table of attributes and fine addresses with its own CRC-16.
#ifndef TESTS_SUPPORT_INTELLICART_H_
#define TESTS_SUPPORT_INTELLICART_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ident/intellicart_rom.h"

namespace nolt_test {

struct IntellicartSegment {
  // The upper byte of the first address; the data covers whole pages of
  // 256 words (512 bytes), so its size is a multiple of 512.
  uint8_t page = 0;
  std::string data{};
};

inline void AppendCrc16(std::string& out, size_t from) {
  const uint16_t crc = IntellicartCrc16(
      {reinterpret_cast<const uint8_t*>(out.data()) + from, out.size() - from});
  out.push_back(static_cast<char>(crc >> 8));
  out.push_back(static_cast<char>(crc & 0xFF));
}

// The .rom file of `segments`, in the order given; `first_byte` is 0xA8 or
// the later variant's 0x41 or 0x61.
inline std::string BuildIntellicartRom(
    const std::vector<IntellicartSegment>& segments,
    uint8_t first_byte = 0xA8) {
  std::string rom;
  rom.push_back(static_cast<char>(first_byte));
  rom.push_back(static_cast<char>(segments.size()));
  rom.push_back(static_cast<char>(~segments.size() & 0xFF));
  for (const IntellicartSegment& segment : segments) {
    const size_t from = rom.size();
    const size_t pages = segment.data.size() / 512;
    rom.push_back(static_cast<char>(segment.page));
    rom.push_back(static_cast<char>(segment.page + pages - 1));
    rom += segment.data;
    AppendCrc16(rom, from);
  }
  const size_t table = rom.size();
  for (int i = 0; i < 48; ++i) rom.push_back(static_cast<char>(i * 7));
  AppendCrc16(rom, table);
  return rom;
}

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_INTELLICART_H_
