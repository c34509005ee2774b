#include "platform/text_lines.h"

bool ReadTextPiece(std::FILE* file, std::string& piece, size_t max_chars) {
  piece.clear();
  bool read_any = false;
  while (piece.size() < max_chars) {
    int c = std::getc(file);
    if (c == EOF) break;
    read_any = true;
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  size_t nul = piece.find('\0');
  if (nul != std::string::npos) piece.resize(nul);
  return read_any;
}
