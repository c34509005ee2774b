#ifndef IDENT_INTELLICART_ROM_H_
#define IDENT_INTELLICART_ROM_H_

// Intellicart .rom files: a header, segments of 16-bit words each with the
// upper bytes of its first and last address and a CRC-16, and a closing
// table of attributes and fine addresses with its own CRC-16. The image they
// hold is the segments' data in the order of their addresses, byte for byte
// what a .bin of the same cartridge holds.

#include <cstdint>
#include <span>
#include <string>

// The most an Intellicart file holds beyond its image: the header, the
// addresses and CRC-16 of at most 255 segments, and the closing table with
// its CRC-16.
inline constexpr uint32_t kMaxIntellicartExtra = 3 + 255 * 4 + 48 + 2;

// The CRC-16 of the format: polynomial 0x1021, start 0xFFFF, no final
// inversion ("123456789" gives 0x29b1).
uint16_t IntellicartCrc16(std::span<const uint8_t> bytes);

// Reads `rom` as an Intellicart file. Returns true, with the image in
// `image`, when it is well formed: a known first byte (0xA8, or 0x41 or 0x61
// of the later variant), the segment count followed by its complement,
// every segment's CRC-16 and the closing table's right, no two segments
// sharing an address, and nothing after it. Otherwise false, with `image`
// empty.
bool ReadIntellicartRom(std::span<const uint8_t> rom, std::string& image);

#endif  // IDENT_INTELLICART_ROM_H_
