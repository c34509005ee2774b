// Made-up cartridge images for tests. A test that needs "a file the tool
// identifies as entry X" forges bytes of the right size whose CRC-32 is the
// one in the known table, so no real image ever enters the repository.

#ifndef TESTS_SUPPORT_FORGE_H_
#define TESTS_SUPPORT_FORGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nolt_test {

// Returns the standard CRC-32 of `data` (zlib's crc32 started from 0), so
// Crc32Of("123456789") is 0xcbf43926.
uint32_t Crc32Of(std::string_view data);

// Returns `size` bytes of pseudo-random filler drawn from `seed`, with the
// last four bytes chosen so that Crc32Of(result) == wanted_crc. The same
// arguments always give the same bytes; another seed gives other bytes with
// the same CRC once size > 4 (four bytes have exactly one solution).
// A size below 4 cannot carry an arbitrary CRC: the call then records a test
// failure and returns `size` filler bytes.
std::string ForgeImage(size_t size, uint32_t wanted_crc, uint32_t seed = 1);

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_FORGE_H_
