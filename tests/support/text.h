// Expected output written one line per argument, so a whole-run test can
// compare printed text exactly without line-end noise. The tool writes its
// text files and standard output with the system's line end and builds its
// paths with the system's separator; expectations use the same.

#ifndef TESTS_SUPPORT_TEXT_H_
#define TESTS_SUPPORT_TEXT_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace nolt_test {

#ifdef _WIN32
inline constexpr std::string_view kEol = "\r\n";
inline constexpr char kSep = '\\';
#else
inline constexpr std::string_view kEol = "\n";
inline constexpr char kSep = '/';
#endif

// Returns the lines joined, each one followed by kEol; {} gives "".
inline std::string TextFile(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += kEol;
  }
  return text;
}

// `path` with every '/' turned into the system's separator, for expected
// paths such as NativePath("INTVRen/Astrosmash (1981) (Mattel).bin").
inline std::string NativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '/') c = kSep;
  }
  return native;
}

// Every "\n" of `text` written as "\r\n", as a file saved on Windows.
inline std::string WithCrLf(std::string_view text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_TEXT_H_
