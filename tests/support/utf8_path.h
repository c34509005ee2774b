// Paths from and to UTF-8 text, for tests that lay out files with names in
// other alphabets. The tool keeps every name as UTF-8 on every system; a
// std::filesystem::path built from a plain std::string would take it in the
// ANSI code page on Windows, so tests make their paths with these instead.

#ifndef TESTS_SUPPORT_UTF8_PATH_H_
#define TESTS_SUPPORT_UTF8_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace nolt_test {

inline std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_UTF8_PATH_H_
