// Helpers for unit tests that need files of their own: a scratch folder and
// the HOME that the tool's last-resort place follows, and the bytes of a
// collection database.

#ifndef TESTS_SUPPORT_SCRATCH_H_
#define TESTS_SUPPORT_SCRATCH_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nolt_test {

// A new, empty folder below the system's temporary folder, named `prefix`
// and a random number; empty when none could be made.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

// Sets HOME to `home`, or removes it.
void SetHome(const std::optional<std::string>& home);

// `value` as four big-endian bytes.
std::string BigEndianWord(uint32_t value);

// A collection database: "NOLT", the system word 00 00 00 14, then one
// record per value.
std::string DatabaseBytes(const std::vector<uint32_t>& records);

// Three compiled-in entries the collection tests use, and their CRC-32.
inline constexpr uint32_t kAstroCrc = 0xfab2992c;
inline constexpr uint32_t kPongCrc = 0xa982e8d5;
inline constexpr uint32_t kZaxxonCrc = 0x15c65dc5;
inline constexpr int kAstro = 8;
inline constexpr int kPong = 102;
inline constexpr int kZaxxon = 173;

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_SCRATCH_H_
