#include "ident/intellicart_rom.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The attributes (16 bytes) and fine addresses (32 bytes) at the end.
constexpr size_t kClosingTable = 48;

uint16_t BigEndian16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

struct Segment {
  // The upper bytes of the first and the last address, and where its data
  // lies.
  uint8_t page;
  uint8_t last_page;
  size_t data_at;
  size_t data_size;
};

}  // namespace

uint16_t IntellicartCrc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

bool ReadIntellicartRom(std::span<const uint8_t> rom, std::string& image) {
  image.clear();
  if (rom.size() < 3) return false;
  if (rom[0] != 0xA8 && rom[0] != 0x41 && rom[0] != 0x61) return false;
  const int count = rom[1];
  if ((rom[1] ^ rom[2]) != 0xFF) return false;
  std::vector<Segment> segments;
  size_t at = 3;
  for (int i = 0; i < count; ++i) {
    if (rom.size() - at < 2) return false;
    const uint8_t first = rom[at];
    const uint8_t last = rom[at + 1];
    if (last < first) return false;
    // Whole pages of 256 words, two bytes each.
    const size_t data_size = (size_t{last} - first + 1) * 512;
    if (rom.size() - at - 2 < data_size + 2) return false;
    const std::span<const uint8_t> covered = rom.subspan(at, 2 + data_size);
    if (IntellicartCrc16(covered) != BigEndian16(rom, at + 2 + data_size)) {
      return false;
    }
    segments.push_back({first, last, at + 2, data_size});
    at += 2 + data_size + 2;
  }
  if (rom.size() - at != kClosingTable + 2) return false;
  if (IntellicartCrc16(rom.subspan(at, kClosingTable)) !=
      BigEndian16(rom, at + kClosingTable)) {
    return false;
  }
  std::stable_sort(
      segments.begin(), segments.end(),
      [](const Segment& a, const Segment& b) { return a.page < b.page; });
  // Two segments for one address would leave the cartridge's contents to
  // the order of loading: no image a .bin holds.
  for (size_t i = 1; i < segments.size(); ++i) {
    if (segments[i].page <= segments[i - 1].last_page) return false;
  }
  for (const Segment& segment : segments) {
    image.append(reinterpret_cast<const char*>(rom.data() + segment.data_at),
                 segment.data_size);
  }
  return true;
}
