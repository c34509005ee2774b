#ifndef PLATFORM_TEXT_LINES_H_
#define PLATFORM_TEXT_LINES_H_

// Reading the tool's text files (NoltInfo.cfg, INTVHave.txt) line by line,
// the same way on every system: a CR LF pair reads as a single LF before any
// other rule looks at the line, so a file written on Windows reads the same
// on POSIX.

#include <cstddef>
#include <cstdio>
#include <string>

// Reads the next piece of `file` into `piece`: at most `max_chars`
// characters, ending after the first line feed. A longer line arrives in
// several pieces. The piece ends at its first NUL byte, as a C string would.
// Returns false at the end of the file (or on a read error) when nothing was
// read.
bool ReadTextPiece(std::FILE* file, std::string& piece, size_t max_chars);

#endif  // PLATFORM_TEXT_LINES_H_
