#ifndef IDENT_IDENTIFY_H_
#define IDENT_IDENTIFY_H_

// Identification of one candidate found by the walk: its length is checked
// against the accepted window, its CRC-32 computed (or taken from the ZIP
// directory), and the result handed to rename/move and the scan listing.

#include <cstdint>
#include <span>
#include <string>

inline constexpr uint32_t kMinImageSize = 222;
inline constexpr uint32_t kMaxImageSize = 50176;
// A DAT's largest image widens the window up to this bound and no further,
// so that a size in a DAT never makes the walk read a huge file whole.
inline constexpr uint32_t kMaxDatImageSize = 16777216;

// The upper end of the accepted window for the run's table: kMaxImageSize,
// or the table's largest image size when that is larger (at most
// kMaxDatImageSize). PrepareKnownTable must have run.
uint32_t AcceptedMaxImageSize();

// The upper end of the window for a file or member, `rom_name` when it is
// named .rom: in a run with a DAT such a file may be an Intellicart file,
// which holds its image and up to kMaxIntellicartExtra bytes more.
uint32_t AcceptedMaxFileSize(bool rom_name);

// What the walk says about the current candidate.
struct CandidateState {
  // The candidate is a ZIP member: the path (the archive) is not opened.
  bool ImageInBuffer = false;
  // The member's CRC-32 from the archive's directory when the table knows
  // it, else 0 (the bytes are then in the image buffer).
  uint32_t EntryCrc = 0;
  // The archive member is named .rom (an Intellicart image, perhaps).
  bool RomMember = false;
  // Identified through the image inside an Intellicart .rom file: a rename
  // keeps the .rom, and the scan listing says where its CRC-32 comes from.
  bool FromIntellicart = false;
  // With --mame=, the image inside that Intellicart file: the bytes that
  // MAME's rom files are cut from.
  std::string IntellicartImage;
};

extern CandidateState g_candidate;

// With a table from a DAT, reads `rom` as an Intellicart file and looks up
// the image inside it: its entry, with `crc` and `size` set to the image's,
// or -1 (they stay) when the file is not well formed or no entry knows it.
int FindKnownIntellicartImage(std::span<const uint8_t> rom, uint32_t& crc,
                              uint32_t& size);

// Identifies the candidate `path` of `length` bytes (for a plain file, the
// length it has when it is opened). Prints "Cannot open
// PATH" on standard error when a plain file cannot be opened, and
// "Unrecognized image size in PATH" when the length is outside 222 to
// AcceptedMaxFileSize() bytes (or there is no buffer).
void IdentifyImage(const char* path, uint32_t length);

#endif  // IDENT_IDENTIFY_H_
