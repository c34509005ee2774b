/*
 * Works on file names purely as text and mostly in place, without asking the file system anything.
 * For names from a DAT the order matters: MakeSafeFileName cleans the parts, and
 * MakeNameSafeOnEverySystem comes last because it judges the finished name, extension included.
 */
#include "rename/name_text.h"

#include <cstdio>
#include <string_view>

namespace {

// Head, dots and tail fill the limit exactly, 21 + 3 + 36 = 60, so the three values must change
// together.
constexpr size_t kShortNameLimit = 60;
constexpr size_t kShortHead = 21;
constexpr size_t kShortTail = 36;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void StripExtension(std::string& text) {
  size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > 0) text.resize(dot);
}

std::string ExtensionOf(const std::string& path) {
  // A name that is nothing but an extension (".bin") keeps it whole, so that
  // its image still ends in ".bin" after the move.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return std::string();
  return path.substr(dot);
}

void ApplySeparator(std::string& text, const RunOptions& options) {
  if (options.RemoveSpaces) {
    std::erase(text, ' ');
    return;
  }
  for (char& c : text) {
    if (c == ' ') c = options.SeparatorChar;
  }
}

void ShortenName(std::string& text) {
  std::erase(text, ' ');
  if (text.size() > kShortNameLimit) {
    text = text.substr(0, kShortHead) + "..." +
           text.substr(text.size() - kShortTail);
  }
}

void MakeSafeFileName(std::string& text) {
  constexpr std::string_view kRefused = "/\\<>:\"|?*";
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    if (kRefused.find(c) != std::string_view::npos ||
        static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    }
  }
}

void MakeNameSafeOnEverySystem(std::string& file_name) {
  if (file_name.empty()) return;
  // Done before the device check: "PRN." becomes "PRN_", which is no device name and gets no
  // second '_'.
  if (file_name.back() == '.' || file_name.back() == ' ') {
    file_name.back() = '_';
  }
  size_t base_end = file_name.find('.');
  if (base_end == std::string::npos) base_end = file_name.size();
  // Windows takes "nul .bin" for the device too.
  size_t stem_end = base_end;
  while (stem_end > 0 && file_name[stem_end - 1] == ' ') --stem_end;
  std::string stem = file_name.substr(0, stem_end);
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const bool numbered = stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
                        (stem.starts_with("COM") || stem.starts_with("LPT"));
  if (numbered || stem == "CON" || stem == "PRN" || stem == "AUX" ||
      stem == "NUL") {
    file_name.insert(base_end, 1, '_');
  }
}

bool NextTempName(const std::string& text, TempNameState& state,
                  std::string& next) {
  state.last = text;
  std::string& name = state.last;
  if (name.size() < 2) return false;
  char& units = name[name.size() - 1];
  char& tens_place = name[name.size() - 2];
  if (units == '9' && tens_place == '9') {
    std::printf("Out of temp filenames!\n");
    return false;
  }
  // A tens place that holds no digit counts as 0, so "x.bi9" carries to "x.b10".
  char tens = IsDigit(tens_place) ? tens_place : '0';
  if (IsDigit(units)) {
    ++units;
    if (units > '9') {
      units = '0';
      ++tens;
    }
  } else {
    units = '0';
  }
  // While the tens are 0 the old character stays, which is why "x.bin" gives "x.bi0" and not
  // "x.b00".
  if (tens != '0') tens_place = tens;
  next = name;
  return true;
}
