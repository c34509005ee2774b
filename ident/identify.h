#ifndef IDENT_IDENTIFY_H_
#define IDENT_IDENTIFY_H_

// Identification of one candidate found by the walk: its length is checked
// against the accepted window, its CRC-32 computed (or taken from the ZIP
// directory), and the result handed to rename/move and the scan listing.

#include <cstdint>
#include <set>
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
  // The name of the archive member taken, as the archive writes it.
  std::string MemberName;
  // Identified through the image inside an Intellicart .rom file: a rename
  // keeps the .rom, and the scan listing says where its CRC-32 comes from.
  bool FromIntellicart = false;
  // With --mame= or --verify, the image inside that Intellicart file: the
  // bytes that MAME's rom files are cut from, and that are hashed.
  std::string IntellicartImage;
};

extern CandidateState g_candidate;

// What identification found over the whole run.
struct IdentifyTally {
  // With --verify and a DAT that gives digests: the images whose CRC-32 and
  // size match an entry but whose SHA-1 (or MD5, or SHA-256) does not.
  int failed_digests = 0;
  // The files said so, each as its folder and name and the entry, so that
  // a file met twice (by the walk and again in INTVRen) is said once.
  std::set<std::string> failed_files;
};

extern IdentifyTally g_identify_tally;

// With a table from a DAT, reads `rom` as an Intellicart file and looks up
// the image inside it: its entry, with `crc` and `size` set to the image's,
// or -1 (they stay) when the file is not well formed or no entry knows it.
int FindKnownIntellicartImage(std::span<const uint8_t> rom, uint32_t& crc,
                              uint32_t& size);

// The bytes of the candidate's image once it is identified: the image
// inside an Intellicart file, else the first `length` bytes of the image
// buffer (the plain file's or the archive member's).
std::span<const uint8_t> CandidateImage(size_t length);

// With --verify and a table from a DAT: whether `bytes`, the image found
// as entry `index` by its CRC-32 and size, also give the entry's SHA-1
// where the DAT gives one, else its MD5, and its SHA-256 where given (for a
// software-list item, each segment's SHA-1). kNone without --verify, for
// the compiled-in table, for an index of -1 and where the DAT gives no
// digest (for an item: not one for every segment); kDiffer with
// `differing` naming the first digest that differs ("SHA-1").
enum class DigestCheck { kNone, kAgree, kDiffer };
DigestCheck CompareDigests(int index, std::span<const uint8_t> bytes,
                           const char*& differing);

// Prints "PATH: CRC-32 and size of NAME, but not its SHA-1 (a bad copy or
// another image)" on standard error for entry `index` and the digest
// `differing`, counts the image and fails the run; for a file (`path`, from
// the current folder) said already for that entry, only fails the run.
void ReportDigestMismatch(int index, const char* differing, const char* path);

// CompareDigests and, when a digest differs, ReportDigestMismatch: false
// exactly then.
bool ImageDigestsAgree(int index, std::span<const uint8_t> bytes,
                       const char* path);

// Identifies the candidate `path` of `length` bytes (for a plain file, the
// length it has when it is opened). Prints "Cannot open
// PATH" on standard error when a plain file cannot be opened, and
// "Unrecognized image size in PATH" when the length is outside 222 to
// AcceptedMaxFileSize() bytes (or there is no buffer).
void IdentifyImage(const char* path, uint32_t length);

#endif  // IDENT_IDENTIFY_H_
