#include "tests/support/forge.h"

#include <zlib.h>

#include <array>

#include "gtest/gtest.h"

namespace nolt_test {
namespace {

// Reflected CRC-32 polynomial, as zlib uses it.
constexpr uint32_t kPolynomial = 0xedb88320u;

struct CrcTables {
  std::array<uint32_t, 256> forward{};
  // For each top byte, the table index whose entry starts with that byte.
  // The CRC-32 table has 256 distinct top bytes, which is what makes the
  // last four bytes of a message solvable one at a time.
  std::array<uint8_t, 256> index_of_top{};
};

constexpr CrcTables MakeCrcTables() {
  CrcTables tables;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    tables.forward[i] = c;
    tables.index_of_top[c >> 24] = static_cast<uint8_t>(i);
  }
  return tables;
}

constexpr CrcTables kTables = MakeCrcTables();

// splitmix64: tiny, fast, and good enough that filler does not repeat in a
// way a reader under test could latch onto.
uint64_t NextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

uint32_t Crc32Of(std::string_view data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a uInt length; feed large inputs in slices.
  constexpr size_t kSlice = 1u << 30;
  while (!data.empty()) {
    const size_t n = data.size() < kSlice ? data.size() : kSlice;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uInt>(n));
    data.remove_prefix(n);
  }
  return static_cast<uint32_t>(crc);
}

std::string ForgeImage(size_t size, uint32_t wanted_crc, uint32_t seed) {
  std::string out(size, '\0');
  uint64_t state = seed;
  for (size_t i = 0; i < size; i += 8) {
    uint64_t r = NextRandom(state);
    for (size_t k = i; k < i + 8 && k < size; ++k, r >>= 8)
      out[k] = static_cast<char>(r & 0xff);
  }
  if (size < 4) {
    ADD_FAILURE() << "ForgeImage needs at least 4 bytes to set a CRC, got "
                  << size;
    return out;
  }

  // Work on the raw CRC register (zlib inverts it on entry and exit). Going
  // backwards from the wanted final register, each step's top byte names the
  // table index that the matching forward step must hit.
  const std::string_view head(out.data(), size - 4);
  uint32_t reg = Crc32Of(head) ^ 0xffffffffu;
  uint32_t back = wanted_crc ^ 0xffffffffu;
  uint8_t index[4];
  for (int k = 3; k >= 0; --k) {
    index[k] = kTables.index_of_top[back >> 24];
    back = (back ^ kTables.forward[index[k]]) << 8;
  }
  // Forwards again: pick each byte so that it lands on the chosen index.
  for (int k = 0; k < 4; ++k) {
    const uint8_t byte = static_cast<uint8_t>((reg ^ index[k]) & 0xff);
    out[size - 4 + k] = static_cast<char>(byte);
    reg = (reg >> 8) ^ kTables.forward[index[k]];
  }
  return out;
}

}  // namespace nolt_test
