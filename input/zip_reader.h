#ifndef INPUT_ZIP_READER_H_
#define INPUT_ZIP_READER_H_

// Reads ZIP archives far enough to list their members and to unpack one
// stored or deflated member into memory. Every problem is shown on the
// console and appended to Nolt_ZIP.txt. Split archives are not supported.
//
// A deflated member of an image's size is unpacked with libdeflate's
// whole-buffer decompressor where the build has it; whenever that gives
// anything but exactly the recorded size, the member is unpacked again with
// zlib in chunks, which alone decides every message and result.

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
  // The whole archive, when it was read in one go at opening (or handed
  // over in memory): every later read is then a copy from here, and the
  // file is already closed.
  const uint8_t* bytes = nullptr;
  std::unique_ptr<uint8_t[]> owned_bytes;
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
  // The directory's broken entry has been reported: a later pass that
  // meets it again stops there without a second report.
  bool directory_fault_reported = false;
};

// How ZipOpen reads the file.
enum class ZipReading {
  // Only the parts that are asked for: the end record with the directory
  // behind it, and a member's data when it is unpacked.
  kParts,
  // An archive of up to kZipWholeReadLimit bytes in one read at opening,
  // for a caller that will unpack a member; a larger one as with kParts.
  kWholeIfSmall,
};

// An archive of this size or less holds one image with room to spare.
inline constexpr uint32_t kZipWholeReadLimit = 65536;

// Opens the archive at `path`, finds its end record and reads its central
// directory. Returns nullptr after reporting why (for lack of memory,
// without a report).
ZipArchive* ZipOpen(const std::string& path,
                    ZipReading reading = ZipReading::kParts);

// Opens an archive whose `length` bytes are already in memory, exactly as
// ZipOpen treats a file it has read whole; `path` names it in messages.
// `bytes` must stay valid until ZipClose.
ZipArchive* ZipOpenBytes(const std::string& path, const uint8_t* bytes,
                         size_t length);

// Starts the directory over, so that a second pass visits every entry
// again without opening the archive again. A broken entry ends every pass
// but is reported only by the first that meets it.
void ZipRewind(ZipArchive* archive);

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

// With a `sink`, every report (ZipReportError's detail and the inflate
// detail before it, one per line) is appended there instead of going to the
// console and Nolt_ZIP.txt; nullptr shows them again. For an archive that
// holds no image (a zipped DAT), whose reader tells the trouble in its own
// words.
void ZipCollectReports(std::string* sink);

// For tests: with `on`, every deflated member is unpacked with zlib alone,
// as in a build without libdeflate.
void ZipForceZlibInflate(bool on);

// For tests: makes `log` the open Nolt_ZIP.txt (nullptr: none is open), so
// that the lines of a run can be compared without a file. Does not close
// the one it replaces.
void ZipUseErrorLog(std::FILE* log);

#endif  // INPUT_ZIP_READER_H_
