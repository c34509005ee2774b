/*
 * Assembles ZIP archives in memory as strings, appending each field by hand so that the bytes are
 * exact. Both builders make one pass over the members, growing two buffers side by side: the body
 * with local headers and payloads, and the central directory. The directory is joined to the body
 * only after the last member, because its entries and the end record need offsets that are read
 * from the body's length as it grows. Compression failures are reported as test failures and do
 * not stop the build.
 */
#include "tests/support/zip_builder.h"

#include <zlib.h>

#include <cstdio>

#include "gtest/gtest.h"
#include "tests/support/forge.h"

namespace nolt_test {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50u;
constexpr uint32_t kCentralSignature = 0x02014b50u;
constexpr uint32_t kEndSignature = 0x06054b50u;
constexpr uint16_t kVersionMadeBy = 20;  // MS-DOS host, format 2.0.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01.

// Appends the low 16 bits of v, low byte first, and drops the rest: 0x12345 is written as 45 23.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// The low half goes first, so kLocalSignature comes out as 50 4b 03 04, the familiar "PK" mark.
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A raw payload wins over the method. The recorded compressed size then follows the raw bytes,
// while the CRC and uncompressed size still come from `data`.
std::string Payload(const ZipMember& m) {
  if (m.raw_payload) return *m.raw_payload;
  if (m.method == 8) return DeflateRaw(m.data);
  return m.data;
}

}  // namespace

std::string DeflateRaw(std::string_view data) {
  z_stream zs{};
  // The negative window size makes zlib leave out its header and trailer; 15 would add both, and a
  // ZIP reader would not accept them as method 8 data.
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ADD_FAILURE() << "deflateInit2 failed";
    return "";
  }
  // deflateBound gives the worst-case size for this stream's settings, so one deflate call with
  // Z_FINISH has room to end the stream. Even empty input yields two bytes, 03 00.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // Any other result is recorded as a failure, and the bytes produced so far are still returned.
  if (rc != Z_STREAM_END) ADD_FAILURE() << "deflate returned " << rc;
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string BuildZip(const ZipLayout& layout) {
  std::string body;  // Everything after the prefix; offsets count from here.
  std::string central;
  for (const ZipMember& m : layout.members) {
    const std::string payload = Payload(m);
    const std::string& local_name = m.local_name ? *m.local_name : m.name;
    const uint32_t crc = m.crc ? *m.crc : Crc32Of(m.data);
    const uint32_t csize = m.compressed_size
                               ? *m.compressed_size
                               : static_cast<uint32_t>(payload.size());
    const uint32_t usize = m.uncompressed_size
                               ? *m.uncompressed_size
                               : static_cast<uint32_t>(m.data.size());
    // With system 3 and version 20 this is 0x0314, written as 14 03.
    const uint32_t version =
        m.version_needed | (static_cast<uint32_t>(m.system_needed) << 8);
    // Must be read before the header is appended. If the first member has a 5-byte name, no extra
    // field and a 10-byte payload, the second starts at 30 + 5 + 10 = 45.
    const uint32_t offset =
        m.local_offset ? *m.local_offset : static_cast<uint32_t>(body.size());

    Put32(body, kLocalSignature);
    Put16(body, version);
    Put16(body, 0);  // Flags.
    Put16(body, m.method);
    Put16(body, kDosTime);
    Put16(body, kDosDate);
    Put32(body, crc);
    Put32(body, csize);
    Put32(body, usize);
    // The local lengths are always the real ones; only the central entry's can be overridden.
    Put16(body, static_cast<uint32_t>(local_name.size()));
    Put16(body, static_cast<uint32_t>(m.local_extra.size()));
    body += local_name;
    body += m.local_extra;
    body += payload;

    Put32(central, kCentralSignature);
    Put16(central, kVersionMadeBy);
    Put16(central, version);
    Put16(central, 0);  // Flags.
    Put16(central, m.method);
    Put16(central, kDosTime);
    Put16(central, kDosDate);
    Put32(central, crc);
    Put32(central, csize);
    Put32(central, usize);
    Put16(central, m.name_length ? *m.name_length
                                 : static_cast<uint32_t>(m.name.size()));
    Put16(central, m.extra_length ? *m.extra_length
                                  : static_cast<uint32_t>(m.extra.size()));
    Put16(central, static_cast<uint32_t>(m.comment.size()));
    Put16(central, m.start_disk);
    Put16(central, 0);  // Internal attributes.
    Put32(central, 0);  // External attributes.
    Put32(central, offset);
    central += m.name;
    central += m.extra;
    central += m.comment;
  }

  // Taken before the directory is appended, while the body's length is still the directory's
  // start.
  const uint32_t directory_offset = static_cast<uint32_t>(body.size());
  const uint32_t count = static_cast<uint32_t>(layout.members.size());
  body += central;
  Put32(body, kEndSignature);
  Put16(body, layout.this_disk.value_or(0));
  Put16(body, layout.directory_disk.value_or(0));
  Put16(body, layout.entries_this_disk ? *layout.entries_this_disk : count);
  Put16(body, layout.total_entries ? *layout.total_entries : count);
  Put32(body, layout.directory_size ? *layout.directory_size
                                    : static_cast<uint32_t>(central.size()));
  Put32(body, layout.directory_offset.value_or(directory_offset));
  Put16(body, layout.comment_length
                  ? *layout.comment_length
                  : static_cast<uint32_t>(layout.archive_comment.size()));
  body += layout.archive_comment;
  return layout.prefix + body;
}

std::string TorrentZipByHand(
    const std::vector<std::pair<std::string, std::string>>& members) {
  std::string body;
  std::string central;
  for (const auto& [name, data] : members) {
    const std::string packed = DeflateRaw(data);
    // These 26 bytes are the same in both headers. With the 4-byte signature they complete the
    // 30-byte local header; the central entry puts "made by" in between and adds its own fields
    // after them.
    std::string shared;  // From "version needed" to "extra length".
    Put16(shared, 20);
    Put16(shared, 2);
    Put16(shared, 8);
    Put16(shared, 0xBC00);
    Put16(shared, 0x2198);
    Put32(shared, Crc32Of(data));
    Put32(shared, static_cast<uint32_t>(packed.size()));
    Put32(shared, static_cast<uint32_t>(data.size()));
    Put16(shared, static_cast<uint32_t>(name.size()));
    Put16(shared, 0);
    Put32(central, kCentralSignature);
    Put16(central, 0);
    central += shared;
    Put16(central, 0);  // Comment length.
    Put16(central, 0);  // Disk.
    Put16(central, 0);  // Internal attributes.
    Put32(central, 0);  // External attributes.
    // The body does not hold this member yet, so its length is the local header's offset.
    Put32(central, static_cast<uint32_t>(body.size()));
    central += name;
    Put32(body, kLocalSignature);
    body += shared + name + packed;
  }
  const uint32_t count = static_cast<uint32_t>(members.size());
  const uint32_t offset = static_cast<uint32_t>(body.size());
  body += central;
  Put32(body, kEndSignature);
  Put32(body, 0);  // This disk and the directory's.
  Put16(body, count);
  Put16(body, count);
  Put32(body, static_cast<uint32_t>(central.size()));
  Put32(body, offset);
  // 14 characters of label, 8 hex digits and the terminating NUL. The padding keeps the length
  // fixed: a CRC of 0xBE8BBA prints as 00BE8BBA.
  char comment[23];
  std::snprintf(comment, sizeof comment, "TORRENTZIPPED-%08X",
                static_cast<unsigned>(Crc32Of(central)));
  // Counts the comment without its NUL, which the string append below leaves out too.
  Put16(body, 22);
  return body + comment;
}

}  // namespace nolt_test
