#ifndef IDENT_SCAN_LISTING_H_
#define IDENT_SCAN_LISTING_H_

// INTVScan.txt: one line per image in the scan modes, in the layout of a
// table entry ("\"fab2992c Astrosmash\","), appended across runs.

#include <cstdint>
#include <cstdio>
#include <span>

#include "catalog/known_table.h"

inline constexpr char kScanListName[] = "INTVScan.txt";

// Appends the line of one image (all images with scan; only unknown ones
// with scannew, unless deep). Opens the listing on the first line; when it
// cannot be opened the line is lost and the next one tries again. `size` is
// the image's length, which a DAT's entries must match to count as known;
// `file` the bytes of the file (or archive member) itself, which --dat-out=
// describes, for an Intellicart file the whole file, not the image inside.
void WriteScanLine(uint32_t crc, const char* crc_text, const char* path,
                   uint32_t size, std::span<const uint8_t> file);

// Closes the listing if it is open.
void CloseScanLog();

#endif  // IDENT_SCAN_LISTING_H_
