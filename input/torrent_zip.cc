/*
 * Builds ZIP archives whose bytes depend only on their members, and recognises such archives from
 * their layout alone. The builder sorts the members, then for each one deflates the data, appends
 * local header, name and data to the archive, and collects the matching entry in a separate
 * directory string. That directory follows the last member, and its CRC-32 goes into the comment
 * behind the end record. The check runs the other way: it starts from the end record, confirms the
 * comment, then walks directory and local headers in step. Both sides share the field constants,
 * the name order and the comment text, so a change to one of these changes what is written and
 * what is accepted together.
 */
#include "input/torrent_zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ident/crc32.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersionNeeded = 20;
// Bit 1: the level-9 ("maximum") compression flag of method 8.
constexpr uint16_t kFlags = 2;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kTime = 0xBC00;
constexpr uint16_t kDate = 0x2198;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
// The tag's terminating NUL is taken off and eight hex digits are added: 15 - 1 + 8 = 22 bytes.
constexpr size_t kCommentSize = sizeof kTorrentZipTag - 1 + 8;

void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

uint32_t Get16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// ZIP fields are little-endian. Get16 returns 32 bits, so the upper half can be shifted without
// loss.
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The order of the members: names compared with A-Z as a-z, then by their
// exact bytes.
bool NameBefore(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so that bytes from 0x80 up sort after ASCII whether or not char is
    // signed.
    const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only when the names differ in letter case at most: "A.bin" comes before "a.bin", as
  // 0x41 < 0x61. Equal names give false.
  return a < b;
}

// The raw deflate stream of `data` at zlib's level 9, the only settings
// whose output the form accepts. Returns false when zlib fails.
bool DeflateLevel9(std::span<const uint8_t> data, std::string& out,
                   TorrentZipWriter& writer) {
  if (writer.stream == nullptr) {
    auto* stream = new (std::nothrow) z_stream{};
    if (stream == nullptr) return false;
    // The negative window size, -15, asks for a 32 KiB window without zlib's own header and
    // trailer, since a ZIP member holds bare deflate data.
    if (deflateInit2(stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      delete stream;
      return false;
    }
    // Handed over only once initialised, so the writer's destructor never calls deflateEnd on a
    // state that was not set up. After a failure the pointer stays null and the next call tries
    // again.
    writer.stream = stream;
  } else if (deflateReset(writer.stream) != Z_OK) {
    return false;
  }
  z_stream& stream = *writer.stream;
  // With room for the worst case, a single deflate call with Z_FINISH can take all the input; the
  // string is cut to the real length afterwards.
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  return result == Z_STREAM_END;
}

// The fields that a local header and a directory entry share, from the
// version needed on.
void PutCommonFields(std::string& out, uint32_t crc, size_t packed, size_t size,
                     size_t name_length) {
  Put16(out, kVersionNeeded);
  Put16(out, kFlags);
  Put16(out, kMethodDeflate);
  Put16(out, kTime);
  Put16(out, kDate);
  Put32(out, crc);
  Put32(out, static_cast<uint32_t>(packed));
  Put32(out, static_cast<uint32_t>(size));
  Put16(out, static_cast<uint32_t>(name_length));
  Put16(out, 0);
}

// `p` points at the version needed, which is 4 bytes into a local header but 6 into a directory
// entry. CRC-32, sizes and name length vary by member and are not looked at here.
bool CommonFieldsMatch(const uint8_t* p) {
  return Get16(p) == kVersionNeeded && Get16(p + 2) == kFlags &&
         Get16(p + 4) == kMethodDeflate && Get16(p + 6) == kTime &&
         Get16(p + 8) == kDate;
}

std::string CommentFor(std::string_view directory) {
  char hex[9];
  std::snprintf(
      hex, sizeof hex, "%08X",
      static_cast<unsigned>(Crc32(directory.data(), directory.size())));
  return std::string(kTorrentZipTag) + hex;
}

}  // namespace

TorrentZipWriter::~TorrentZipWriter() {
  if (stream == nullptr) return;
  deflateEnd(stream);
  delete stream;
}

bool BuildTorrentZip(std::vector<TorrentZipMember> members,
                     std::string& archive, TorrentZipWriter& writer) {
  archive.clear();
  // The end record counts members in 16 bits, and 0xFFFF there is the mark for Zip64.
  if (members.size() >= 0xFFFF) return false;
  std::stable_sort(members.begin(), members.end(),
                   [](const TorrentZipMember& a, const TorrentZipMember& b) {
                     return NameBefore(a.name, b.name);
                   });
  std::string directory;
  std::string packed;
  for (const TorrentZipMember& member : members) {
    // The lengths are tested before deflating because zlib's input count and the header fields are
    // narrower than size_t.
    if (member.data.size() > 0xFFFFFFFFu || member.name.size() > 0xFFFF ||
        !DeflateLevel9(member.data, packed, writer)) {
      archive.clear();
      return false;
    }
    // Taken before the local header is appended: the directory entry must point at that header's
    // first byte.
    const uint64_t offset = archive.size();
    if (offset + kLocalSize + member.name.size() + packed.size() >
        0xFFFFFFFFu) {
      archive.clear();
      return false;
    }
    const uint32_t crc = Crc32(member.data.data(), member.data.size());
    Put32(archive, kLocalSignature);
    PutCommonFields(archive, crc, packed.size(), member.data.size(),
                    member.name.size());
    archive += member.name;
    archive += packed;

    Put32(directory, kCentralSignature);
    Put16(directory, 0);  // made by: MS-DOS, version 0
    PutCommonFields(directory, crc, packed.size(), member.data.size(),
                    member.name.size());
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, static_cast<uint32_t>(offset));
    directory += member.name;
  }
  const uint64_t directory_offset = archive.size();
  // The loop bounded only the local part; directory and end record must fit in 32-bit offsets as
  // well.
  if (directory_offset + directory.size() + kEndSize + kCommentSize >
      0xFFFFFFFFu) {
    archive.clear();
    return false;
  }
  archive += directory;
  Put32(archive, kEndSignature);
  Put16(archive, 0);
  Put16(archive, 0);
  // Written twice: the entries on this disk and the entries in all, equal in an archive of one
  // part.
  Put16(archive, static_cast<uint32_t>(members.size()));
  Put16(archive, static_cast<uint32_t>(members.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, static_cast<uint32_t>(directory_offset));
  Put16(archive, kCommentSize);
  archive += CommentFor(directory);
  return true;
}

bool IsTorrentZip(std::span<const uint8_t> bytes) {
  const size_t length = bytes.size();
  if (length < kEndSize + kCommentSize) return false;
  // The comment has a fixed length, so the end record has just one possible place, 44 bytes before
  // the end, and needs no search. The length test above keeps this from going below the first
  // byte.
  const uint8_t* end = bytes.data() + length - kEndSize - kCommentSize;
  if (Get32(end) != kEndSignature || Get16(end + 4) != 0 ||
      Get16(end + 6) != 0 || Get16(end + 8) != Get16(end + 10) ||
      Get16(end + 20) != kCommentSize) {
    return false;
  }
  const uint32_t count = Get16(end + 8);
  const uint64_t directory_size = Get32(end + 12);
  const uint64_t directory_offset = Get32(end + 16);
  // Summed in 64 bits, so two large fields cannot wrap round to a match. Equality also keeps the
  // directory view below inside `bytes`.
  if (directory_offset + directory_size != length - kEndSize - kCommentSize) {
    return false;
  }
  const std::string_view directory(
      reinterpret_cast<const char*>(bytes.data() + directory_offset),
      directory_size);
  if (std::string_view(reinterpret_cast<const char*>(end + kEndSize),
                       kCommentSize) != CommentFor(directory)) {
    return false;
  }
  // Both positions advance by what each entry claims. A first member "a.bin" with 600 packed bytes
  // moves `at` to 30 + 5 + 600 = 635, which the second entry must give as its offset, and
  // `entry_at` to 46 + 5 = 51.
  uint64_t at = 0;        // where the next local header must start
  uint64_t entry_at = 0;  // the next entry within the directory
  std::string_view previous;
  for (uint32_t i = 0; i < count; ++i) {
    // The fixed part must lie within the directory before its fields are read; the name's end is
    // tested once its length is known.
    if (entry_at + kCentralSize > directory_size) return false;
    const uint8_t* c = bytes.data() + directory_offset + entry_at;
    const uint32_t name_length = Get16(c + 28);
    if (Get32(c) != kCentralSignature || Get16(c + 4) != 0 ||
        !CommonFieldsMatch(c + 6) || Get16(c + 30) != 0 || Get16(c + 32) != 0 ||
        Get16(c + 34) != 0 || Get16(c + 36) != 0 || Get32(c + 38) != 0 ||
        Get32(c + 42) != at ||
        entry_at + kCentralSize + name_length > directory_size) {
      return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(c) + kCentralSize,
                                name_length);
    // The order is strict, so a repeated name fails too.
    if (i > 0 && !NameBefore(previous, name)) return false;
    previous = name;
    entry_at += kCentralSize + name_length;

    const uint64_t packed = Get32(c + 20);
    // Bounds the header, name and data before the local header is read, and keeps `at` from
    // passing the start of the directory.
    if (at + kLocalSize + name_length + packed > directory_offset) return false;
    const uint8_t* l = bytes.data() + at;
    // The local header repeats the entry's fields from the version needed
    // to the name length, and has no extra field.
    if (Get32(l) != kLocalSignature ||
        std::memcmp(l + 4, c + 6, kLocalSize - 4) != 0 ||
        std::memcmp(l + kLocalSize, name.data(), name_length) != 0) {
      return false;
    }
    at += kLocalSize + name_length + packed;
  }
  // Rejects bytes left between the last member and the directory, and directory bytes beyond the
  // counted entries. With no members both sides are 0.
  return at == directory_offset && entry_at == directory_size;
}
