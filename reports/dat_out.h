#ifndef REPORTS_DAT_OUT_H_
#define REPORTS_DAT_OUT_H_

// --dat-out=FILE with scan and scannew: a Logiqx XML DAT of the images the
// listing lists, which other ROM managers take in and --dat= reads back.
// Each image is one game named after its file less the extension, with one
// rom: the file's name (an archive's name with its member's extension),
// and the size, CRC-32, MD5 and SHA-1 of the file's bytes (an archive
// member's unpacked; an Intellicart file's whole). Copies of one image are
// one game, named after the first file the walk met; another image whose
// name --dat= would read back as a taken one, or change, is left out.

#include <cstdint>
#include <span>
#include <string>

// Takes the image listed under `path` (as the scan listing names it), whose
// bytes are `bytes`: the file's, or the archive member's unpacked (for an
// Intellicart file, all of it). Nothing in a dry run.
void NoteDatOutImage(const char* path, std::span<const uint8_t> bytes);

// The DAT's text of the images taken, its header's version `date`
// ("20270104").
std::string DatOutText(const std::string& date);

// Writes the DAT to `path` through a temporary beside it, after the walk.
// A file already there is replaced only when NoltINTV wrote it (its header
// names NoltINTV as the author); another says "Not replaced: PATH holds
// another file", and a folder "Cannot write PATH: Is a directory". Says
// "PATH: N duplicate images folded into the game of the first file" when
// copies were folded, "PATH: N images left out: a DAT cannot name them
// (...)" for files whose names no DAT can hold as they are, and "PATH: N
// images left out: another image has its name" for images whose name an
// earlier one took (both fail the run). Nothing in a dry run.
void WriteDatOut(const std::string& path);

#endif  // REPORTS_DAT_OUT_H_
