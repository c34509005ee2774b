// Builds ZIP archives byte by byte for tests of the archive reader. With
// defaults the result is a plain, valid archive (unzip -t accepts it); every
// field the reader checks can be overridden to build a broken one.
//
// Layout: for each member, in order, a 30-byte local header and its data;
// then the central directory (one 46-byte entry plus name, extra and comment
// per member); then the end-of-central-directory record. All fields are
// little-endian; times are the DOS epoch (1980-01-01 00:00), flags and
// attributes are 0.

#ifndef TESTS_SUPPORT_ZIP_BUILDER_H_
#define TESTS_SUPPORT_ZIP_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nolt_test {

// Every field has an initializer, even the empty `{}` ones, so that
// designated initializers naming only a few fields build without
// -Wmissing-field-initializers warnings under g++.
struct ZipMember {
  std::string name{};
  std::string data{};  // Uncompressed bytes.
  // 0 writes `data` stored, 8 writes DeflateRaw(data); any other value
  // writes `data` as it is, under that method number.
  uint16_t method = 0;
  // The CRC and sizes go into both the local header and the central entry.
  std::optional<uint32_t> crc{};                // Default: Crc32Of(data).
  std::optional<uint32_t> compressed_size{};    // Default: bytes written.
  std::optional<uint32_t> uncompressed_size{};  // Default: data.size().
  uint8_t version_needed = 20;  // Low byte of "version needed to extract".
  uint8_t system_needed = 0;    // High byte of it.
  uint16_t start_disk = 0;
  std::string extra{};    // Central directory extra field.
  std::string comment{};  // Central directory entry comment.
  // Local header offset written in the central entry. Default: the real one,
  // counted from the first local header (ZipLayout::prefix not included).
  std::optional<uint32_t> local_offset{};
  // Bytes written after the local header in place of the method's output.
  std::optional<std::string> raw_payload{};
  // Length fields of the central entry; the name and extra bytes themselves
  // are still written in full.
  std::optional<uint16_t> name_length{};
  std::optional<uint16_t> extra_length{};
  // The name in the local header. Default: `name`.
  std::optional<std::string> local_name{};
  std::string local_extra{};  // Local header extra field.
};

struct ZipLayout {
  std::vector<ZipMember> members{};
  std::string archive_comment{};
  // End-of-central-directory fields. Defaults: disks 0, both entry counts
  // members.size(), the real directory size and offset (offset counted from
  // the first local header), comment length archive_comment.size().
  std::optional<uint16_t> this_disk{};
  std::optional<uint16_t> directory_disk{};
  std::optional<uint16_t> entries_this_disk{};
  std::optional<uint16_t> total_entries{};
  std::optional<uint32_t> directory_size{};
  std::optional<uint32_t> directory_offset{};
  std::optional<uint16_t> comment_length{};
  // Bytes written before the first local header, as a self-extractor stub
  // would be. Offsets are not shifted to account for them.
  std::string prefix{};
};

// Returns the archive described by `layout`. Field values are truncated to
// their width; nothing is checked, so any inconsistency asked for is built.
std::string BuildZip(const ZipLayout& layout);

// The archive of `members` (name, data), in the order given, written field
// by field from the rules of the TorrentZip form: version needed 20, flags
// 2, method 8, time 0xBC00 and date 0x2198 in both headers, made by 0, no
// extra field, attributes 0, DeflateRaw data, and the end record's comment
// "TORRENTZIPPED-" with the directory's CRC-32 in upper-case hex.
std::string TorrentZipByHand(
    const std::vector<std::pair<std::string, std::string>>& members);

// Returns `data` as a raw deflate stream (no zlib header), level 9, the form
// a ZIP member with method 8 holds.
std::string DeflateRaw(std::string_view data);

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_ZIP_BUILDER_H_
