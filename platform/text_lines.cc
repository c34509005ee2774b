/*
 * Loads a stream into memory up to a bound, cuts text into pieces and finds malformed UTF-8. The
 * three functions share no state: the caller passes the loaded content on and keeps the offset
 * that ReadTextPiece advances from call to call.
 */
#include "platform/text_lines.h"

void ReadBoundedStream(std::FILE* file, std::string& content,
                       size_t max_bytes) {
  content.clear();
  char buffer[8192];
  while (content.size() < max_bytes) {
    size_t want = max_bytes - content.size();
    if (want > sizeof buffer) want = sizeof buffer;
    size_t got = std::fread(buffer, 1, want, file);
    content.append(buffer, got);
    // A short count means end of file or a read error; the two are not told apart, and what was
    // read is kept.
    if (got < want) break;
  }
}

bool ReadTextPiece(std::string_view text, size_t& at, std::string& piece,
                   size_t max_chars) {
  piece.clear();
  if (at >= text.size()) return false;
  while (piece.size() < max_chars && at < text.size()) {
    // Everything up to the next CR or LF is taken as it stands.
    std::string_view rest = text.substr(at, max_chars - piece.size());
    size_t stop = rest.find_first_of("\r\n");
    if (stop == std::string_view::npos) {
      piece.append(rest);
      at += rest.size();
      break;
    }
    piece.append(rest.substr(0, stop));
    at += stop;
    char c = text[at++];
    // The LF is looked up in `text`, not in `rest`, so a pair at the limit stays whole: "ab\r\n"
    // with `max_chars` 3 gives "ab\n" and moves `at` to 4. A lone CR is kept and does not end the
    // piece.
    if (c == '\r' && at < text.size() && text[at] == '\n') {
      c = '\n';
      ++at;
    }
    piece.push_back(c);
    if (c == '\n') break;
  }
  // `at` has already moved on, so what follows the NUL in this piece is dropped, not returned next
  // time.
  size_t nul = piece.find('\0');
  if (nul != std::string::npos) piece.resize(nul);
  return true;
}

size_t FindBadUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    size_t length = 0;
    // Bounds for the second byte, narrowed for four leads. After 0xE0 it must be at least 0xA0,
    // since E0 9F BF would be an overlong form.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return at;
    }
    if (text.size() - at < length) return at;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
        return at;
      }
    }
    at += length;
  }
  return std::string_view::npos;
}
