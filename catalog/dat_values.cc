/*
 * Checks and converts text fields one character at a time, without copying or throwing. The two
 * parsers return false on bad text and hand the number back through a reference, while the trimmer
 * returns a view into the caller's own characters. The digest check builds on the hexadecimal
 * parser.
 */
#include "catalog/dat_values.h"

// A refused length leaves `value` alone, but a bad digit leaves what was read so far: "12g"
// returns false with 0x12 in `value`.
bool ParseHexDigits(std::string_view text, size_t most, uint32_t& value) {
  if (text.empty() || text.size() > most) return false;
  value = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value << 4 | digit;
  }
  return true;
}

bool IsHexDigest(std::string_view text, size_t digits) {
  uint32_t value = 0;
  // Eight digits fill the 32-bit value exactly, so longer digests go through in pieces.
  for (size_t at = 0; at < text.size(); at += 8) {
    if (!ParseHexDigits(text.substr(at, 8), 8, value)) return false;
  }
  return text.size() == digits;
}

bool ParseDecimal(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  // The 64-bit total is tested after each digit, so it cannot wrap: "4294967296" is refused at its
  // last digit.
  uint64_t total = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    total = total * 10 + static_cast<uint64_t>(c - '0');
    if (total > UINT32_MAX) return false;
  }
  value = static_cast<uint32_t>(total);
  return true;
}

std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' ||
                        t.front() == '\r' || t.front() == '\n')) {
    t.remove_prefix(1);
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' ||
                        t.back() == '\r' || t.back() == '\n')) {
    t.remove_suffix(1);
  }
  return t;
}

bool HoldsControl(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

bool IsPlainFileName(std::string_view name) {
  return name.find_first_of("/\\:") == std::string_view::npos &&
         !HoldsControl(name);
}
