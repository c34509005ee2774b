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
    if (got < want) break;
  }
}

bool ReadTextPiece(std::string_view text, size_t& at, std::string& piece,
                   size_t max_chars) {
  piece.clear();
  if (at >= text.size()) return false;
  while (piece.size() < max_chars && at < text.size()) {
    char c = text[at++];
    if (c == '\r' && at < text.size() && text[at] == '\n') {
      c = '\n';
      ++at;
    }
    piece.push_back(c);
    if (c == '\n') break;
  }
  size_t nul = piece.find('\0');
  if (nul != std::string::npos) piece.resize(nul);
  return true;
}
