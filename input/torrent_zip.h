#ifndef INPUT_TORRENT_ZIP_H_
#define INPUT_TORRENT_ZIP_H_

// The fixed ZIP form that collectors share archives in: the same members
// always give the same bytes. Members sorted by name (letter case aside,
// ties by the exact bytes), each deflated by zlib at level 9 as raw
// deflate, fixed headers with the time 0xBC00 and date 0x2198, no extra
// fields, and the comment "TORRENTZIPPED-XXXXXXXX" that carries the CRC-32
// of the central directory in upper-case hex.

#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TorrentZipMember {
  // Folders apart by '/'.
  std::string name;
  std::span<const uint8_t> data;
};

// The archive's comment is this text and eight hex digits.
inline constexpr char kTorrentZipTag[] = "TORRENTZIPPED-";

// An image is at most 16 MiB; its archive in TorrentZip form, deflated, is
// not much more. A larger archive is not read whole to check its form.
inline constexpr uint64_t kMaxTorrentZipBytes = uint64_t{64} << 20;

// The length of an archive in TorrentZip form of one member whose name has
// `name_length` bytes and whose data `compressed_size`: its local header
// and data, its directory entry, and its end record with the comment.
constexpr uint64_t OneMemberTorrentZipLength(uint64_t name_length,
                                             uint64_t compressed_size) {
  return 30 + 46 + 22 + (sizeof kTorrentZipTag - 1 + 8) + 2 * name_length +
         compressed_size;
}

// zlib's deflate state, kept from one member to the next: making a new one
// for every member costs more than deflating a small image. Reset between
// members, it gives the same bytes as a new one.
struct TorrentZipWriter {
  TorrentZipWriter() = default;
  TorrentZipWriter(const TorrentZipWriter&) = delete;
  TorrentZipWriter& operator=(const TorrentZipWriter&) = delete;
  ~TorrentZipWriter();
  // Allocated by zlib on the first member; nullptr before.
  z_stream* stream = nullptr;
};

// Writes the archive of `members` into `archive`. Returns false, with
// `archive` empty, when zlib fails or the archive would need Zip64 (4 GiB
// or 65,535 members), which no image comes near.
bool BuildTorrentZip(std::vector<TorrentZipMember> members,
                     std::string& archive, TorrentZipWriter& writer);

// Whether `bytes` is a whole archive in that form: local headers from the
// first byte on, one after the other, each with its member's data; the
// central directory right behind them, its entries in the same order and
// sorted, every field as the form has it; the end record last, with the
// comment that matches the directory. The deflated data is not inflated.
bool IsTorrentZip(std::span<const uint8_t> bytes);

#endif  // INPUT_TORRENT_ZIP_H_
