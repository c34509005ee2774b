// Feeds arbitrary bytes to the Intellicart reader as a .rom file's content.
// The reader must accept exactly the well-formed files, as read here again
// on their own: a known first byte, the segment count and its complement,
// each segment's pages in order with a right CRC-16, no two segments
// sharing an address, the closing table with a right CRC-16, and nothing
// after it. An accepted file's image is its segments' data in address
// order, every segment inside $FFFF; a refused one leaves the image empty.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ident/intellicart_rom.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "Intellicart reader: %s\n", what);
  std::abort();
}

struct Pages {
  unsigned first;
  unsigned last;
  size_t data_at;
};

// The file read once more, step by step: the image it holds, or false.
bool ExpectedImage(std::span<const uint8_t> rom, std::string& image) {
  if (rom.size() < 3 || (rom[0] != 0xA8 && rom[0] != 0x41 && rom[0] != 0x61) ||
      (rom[1] ^ rom[2]) != 0xFF) {
    return false;
  }
  std::vector<Pages> segments;
  size_t at = 3;
  for (unsigned i = 0; i < rom[1]; ++i) {
    if (at + 2 > rom.size()) return false;
    const unsigned first = rom[at];
    const unsigned last = rom[at + 1];
    if (last < first) return false;
    const size_t data = (last - first + 1) * size_t{512};
    if (at + 2 + data + 2 > rom.size()) return false;
    const uint16_t crc = static_cast<uint16_t>((rom[at + 2 + data] << 8) |
                                               rom[at + 2 + data + 1]);
    if (IntellicartCrc16(rom.subspan(at, 2 + data)) != crc) return false;
    segments.push_back({first, last, at + 2});
    at += 2 + data + 2;
  }
  if (rom.size() != at + 50) return false;
  const uint16_t crc =
      static_cast<uint16_t>((rom[at + 48] << 8) | rom[at + 49]);
  if (IntellicartCrc16(rom.subspan(at, 48)) != crc) return false;
  // Every address of $0000-$FFFF at most once.
  std::vector<bool> taken(256);
  for (const Pages& s : segments) {
    for (unsigned page = s.first; page <= s.last; ++page) {
      if (taken[page]) return false;
      taken[page] = true;
    }
  }
  std::stable_sort(
      segments.begin(), segments.end(),
      [](const Pages& a, const Pages& b) { return a.first < b.first; });
  for (const Pages& s : segments) {
    image.append(reinterpret_cast<const char*>(rom.data() + s.data_at),
                 (s.last - s.first + 1) * size_t{512});
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> rom(data, size);
  std::string image = "left from before";
  const bool read = ReadIntellicartRom(rom, image);
  std::string expected;
  const bool well_formed = ExpectedImage(rom, expected);
  if (read != well_formed) Fail("accepts otherwise than the format says");
  if (!read) {
    if (!image.empty()) Fail("image left on a refusal");
    return 0;
  }
  if (image != expected) Fail("image is not the segments in address order");
  if (image.size() % 512 != 0 || image.size() > 0x10000 * size_t{2}) {
    Fail("image of no whole pages inside $FFFF");
  }
  if (image.size() + kMaxIntellicartExtra < size) Fail("extra bytes unbounded");
  return 0;
}
