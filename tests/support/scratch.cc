/*
 * Gives tests a fresh temporary folder, control over HOME, and the big-endian bytes of a small
 * collection database.
 */
#include "tests/support/scratch.h"

#include <cstdlib>
#include <random>
#include <system_error>

namespace nolt_test {

namespace fs = std::filesystem;

fs::path MakeScratchFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path folder =
        fs::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code error;
    // An existing folder makes this return false without an error, so a clash draws another number
    // and never hands out a used folder.
    if (fs::create_directory(folder, error)) return folder;
  }
  return {};
}

void SetHome(const std::optional<std::string>& home) {
#ifdef _WIN32
  // An empty value removes the variable on Windows.
  _putenv_s("HOME", home ? home->c_str() : "");
#else
  if (home) {
    setenv("HOME", home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
#endif
}

std::string BigEndianWord(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string DatabaseBytes(const std::vector<uint32_t>& records) {
  std::string bytes = "NOLT" + BigEndianWord(20);
  for (uint32_t record : records) bytes += BigEndianWord(record);
  return bytes;
}

}  // namespace nolt_test
