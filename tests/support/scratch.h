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

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_SCRATCH_H_
