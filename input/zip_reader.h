#ifndef INPUT_ZIP_READER_H_
#define INPUT_ZIP_READER_H_

// Reads ZIP archives far enough to list their members and to unpack one
// stored or deflated member into memory. Every problem is shown on the
// console and appended to Nolt_ZIP.txt. Split archives are not supported.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

inline constexpr char kZipErrorLogName[] = "Nolt_ZIP.txt";

// Results of ZipReadMember and ZipSeekToData.
inline constexpr int kZipOk = 0;
inline constexpr int kZipReadFailed = -1;
inline constexpr int kZipUnsupported = -2;
inline constexpr int kZipCorrupt = -3;

// The three console messages of an archive error.
inline constexpr char kZipFilesystemMessage[] =
    "Your filesystem seems to be corrupt, please check it";
inline constexpr char kZipCorruptMessage[] =
    "The zipfile seems to be corrupt, please check it";
inline constexpr char kZipUnsupportedMessage[] =
    "The format of this zipfile is not supported, please recompress it";

// One central-directory entry as decoded.
struct ZipEntry {
  uint32_t signature = 0;
  uint8_t version_made_by = 0;
  uint8_t host_system = 0;
  uint8_t version_needed = 0;
  uint8_t system_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint16_t name_length = 0;
  uint16_t extra_length = 0;
  uint16_t comment_length = 0;
  uint16_t start_disk = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint32_t local_header_offset = 0;
  // Up to its first NUL byte, if any.
  std::string name;
};

// An open archive, from ZipOpen to ZipClose.
struct ZipArchive {
  std::string path;
  // Unbuffered: an archive costs a handful of reads, each of exactly what
  // is needed.
  int handle = -1;
  // Where the next read starts.
  uint64_t position = 0;
  int32_t length = 0;
  std::unique_ptr<uint8_t[]> end_record;
  uint32_t end_record_length = 0;
  std::unique_ptr<uint8_t[]> directory;
  uint32_t directory_position = 0;
  ZipEntry entry;
  uint32_t signature = 0;
  uint16_t this_disk = 0;
  uint16_t directory_disk = 0;
  uint16_t entries_this_disk = 0;
  uint16_t total_entries = 0;
  uint32_t directory_size = 0;
  uint32_t directory_offset = 0;
  uint16_t comment_length = 0;
};

// Opens the archive at `path`, finds its end record and reads its central
// directory. Returns nullptr after reporting why (for lack of memory,
// without a report).
ZipArchive* ZipOpen(const std::string& path);

// The next directory entry, or nullptr at the end of the directory and on
// an entry that runs past it (reported). The entry stays valid until the
// next call.
const ZipEntry* ZipReadNextEntry(ZipArchive* archive);

// Positions the archive at the data of `entry`. Returns kZipOk or
// kZipReadFailed (reported).
int ZipSeekToData(ZipArchive* archive, const ZipEntry& entry);

// Unpacks `entry` into `destination`, which holds its uncompressed size.
// Returns kZipOk, kZipReadFailed, kZipUnsupported or kZipCorrupt, each
// failure reported.
int ZipReadMember(ZipArchive* archive, const ZipEntry& entry,
                  uint8_t* destination);

// Releases the archive and closes its file; reports nothing. Accepts
// nullptr.
void ZipClose(ZipArchive* archive);

// Prints "Error in zipfile PATH" and `message` on standard output and
// appends "Error in zipfile PATH: DETAIL" to Nolt_ZIP.txt, opening it on the
// first report.
void ZipReportError(const char* detail, const char* message,
                    const std::string& path);

// Closes Nolt_ZIP.txt if it is open.
void CloseZipErrorLog();

#endif  // INPUT_ZIP_READER_H_
