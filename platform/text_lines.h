#ifndef PLATFORM_TEXT_LINES_H_
#define PLATFORM_TEXT_LINES_H_

// Reading the tool's own files (NoltInfo.cfg, INTVHave.txt, NoltINTV.db):
// each is taken into memory whole, up to a bound, and text files are then
// cut into lines the same way on every system: a CR LF pair reads as a
// single LF before any other rule looks at the line, so a file written on
// Windows reads the same on POSIX.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Reads what is left of `file` into `content`, but never more than
// `max_bytes` bytes: the rest is not read. A stream opened in text mode is
// read as text mode gives it.
void ReadBoundedStream(std::FILE* file, std::string& content, size_t max_bytes);

// Reads the next piece of `text`, starting at `at`, into `piece`: at most
// `max_chars` characters, ending after the first line feed. A longer line
// arrives in several pieces. The piece ends at its first NUL byte, as a C
// string would. Moves `at` past what was read. Returns false at the end of
// the text, when nothing was read.
bool ReadTextPiece(std::string_view text, size_t& at, std::string& piece,
                   size_t max_chars);

// The offset of the first byte of `text` that does not begin a well-formed
// UTF-8 character (an overlong form, a surrogate, a code point above
// U+10FFFF, a cut sequence), or npos when all of it is well-formed.
size_t FindBadUtf8(std::string_view text);

#endif  // PLATFORM_TEXT_LINES_H_
