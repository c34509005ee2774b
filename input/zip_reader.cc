#include "input/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "ident/identify.h"
#include "platform/file_services.h"
#include "run/tool_files.h"

#ifdef NOLT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kFirstWindow = 1024;
constexpr uint32_t kDirectoryEntrySize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kInflateChunk = 16384;
constexpr uint8_t kMaxDeflateVersion = 20;
// Archives are addressed with 32-bit signed offsets, as the tool always
// has; a position beyond that cannot be reached.
constexpr uint64_t kMaxOffset = 0x7FFFFFFF;

// A stream a test made the log (ZipUseErrorLog), else Nolt_ZIP.txt itself,
// opened at the first error of the run.
std::FILE* g_zip_error_log = nullptr;
ToolLog g_zip_log;
bool g_zip_log_open = false;
bool g_force_zlib = false;
std::string* g_report_sink = nullptr;

void WriteZipLogLine(const std::string& line) {
  if (g_zip_error_log != nullptr) {
    std::fputs(line.c_str(), g_zip_error_log);
  } else if (g_zip_log_open) {
    AppendToolLogLine(g_zip_log, line);
  }
}

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool SeekTo(ZipArchive* zip, uint64_t offset) {
  if (offset > kMaxOffset) return false;
  zip->position = offset;
  return true;
}

// Reads from the current position on: one system call per read, or a copy
// when the archive is in memory.
size_t ReadOn(ZipArchive* zip, void* dest, size_t length) {
  size_t got = 0;
  if (zip->bytes != nullptr) {
    const uint64_t end = static_cast<uint32_t>(zip->length);
    if (zip->position < end) {
      got =
          static_cast<size_t>(std::min<uint64_t>(length, end - zip->position));
      std::memcpy(dest, zip->bytes + zip->position, got);
    }
  } else {
    got = ReadRawFileAt(zip->handle, zip->position, dest, length);
  }
  zip->position += got;
  return got;
}

// A detail line that goes only to an error log that is already open.
void LogDetail(const char* detail) {
  if (g_report_sink != nullptr) {
    g_report_sink->append(detail).push_back('\n');
  } else {
    WriteZipLogLine(std::string(detail) + "\n");
  }
}

void FailOpen(ZipArchive* zip, const char* detail, const char* message) {
  ZipReportError(detail, message, zip->path);
  ZipClose(zip);
}

// Searches the end of the file for the end record, the window doubling
// until it covers the whole file. Returns false when there is none. The
// window that held it is handed back in `tail`: as a rule it holds the
// central directory too, which then needs no read of its own.
bool FindEndRecord(ZipArchive* zip, std::unique_ptr<uint8_t[]>& tail,
                   uint32_t& tail_length) {
  const uint32_t length = static_cast<uint32_t>(zip->length);
  uint32_t window = std::min(kFirstWindow, length);
  while (true) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[window]);
    if (buffer == nullptr || !SeekTo(zip, length - window) ||
        ReadOn(zip, buffer.get(), window) != window) {
      return false;
    }
    if (window >= kEndRecordSize) {
      for (uint32_t i = window - kEndRecordSize + 1; i-- > 0;) {
        if (Le32(buffer.get() + i) != kEndSignature) continue;
        zip->end_record_length = window - i;
        zip->end_record.reset(new (std::nothrow)
                                  uint8_t[zip->end_record_length]);
        if (zip->end_record == nullptr) return false;
        std::memcpy(zip->end_record.get(), buffer.get() + i,
                    zip->end_record_length);
        tail = std::move(buffer);
        tail_length = window;
        return true;
      }
    }
    if (window == length) return false;
    window = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(window) * 2, length));
  }
}

void DecodeEndRecord(ZipArchive* zip) {
  const uint8_t* p = zip->end_record.get();
  zip->signature = Le32(p);
  zip->this_disk = Le16(p + 4);
  zip->directory_disk = Le16(p + 6);
  zip->entries_this_disk = Le16(p + 8);
  zip->total_entries = Le16(p + 10);
  zip->directory_size = Le32(p + 12);
  zip->directory_offset = Le32(p + 16);
  zip->comment_length = Le16(p + 20);
}

// The deflate half of ZipReadMember. Returns 0 or a detail for the log;
// `detail` holds the text of a numbered detail.
const char* InflateMember(ZipArchive* zip, const ZipEntry& entry,
                          uint8_t* destination, char (&detail)[64]) {
  z_stream stream{};
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  stream.next_out = destination;
  stream.avail_out = entry.uncompressed_size;
  int result = inflateInit2(&stream, -MAX_WBITS);
  if (result != Z_OK) {
    std::snprintf(detail, sizeof detail, "inflateInit error: %d", result);
    return detail;
  }
  // One byte more than a chunk: raw inflate may want a byte past the end of
  // the data to finish; it is given a zero.
  uint8_t chunk[kInflateChunk + 1];
  uint32_t remaining = entry.compressed_size;
  const char* failure = "inflate error: compressed size too small";
  while (remaining > 0) {
    size_t want = std::min(remaining, kInflateChunk);
    size_t got = ReadOn(zip, chunk, want);
    remaining -= static_cast<uint32_t>(got);
    size_t available = got;
    if (remaining == 0) chunk[available++] = 0;
    stream.next_in = chunk;
    stream.avail_in = static_cast<uInt>(available);
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      int end = inflateEnd(&stream);
      if (end != Z_OK) {
        std::snprintf(detail, sizeof detail, "inflateEnd error: %d", end);
        return detail;
      }
      if (stream.avail_out == 0 && remaining == 0) return nullptr;
      std::snprintf(detail, sizeof detail, "zip size mismatch. %i",
                    static_cast<int>(remaining));
      return detail;
    }
    // A file that ends early makes no progress; zlib says so as a buffer
    // error, which also ends the loop.
    if (result == Z_OK && got == 0) result = Z_BUF_ERROR;
    if (result != Z_OK) {
      std::snprintf(detail, sizeof detail, "inflate error: %d", result);
      failure = detail;
      break;
    }
  }
  inflateEnd(&stream);
  return failure;
}

#ifdef NOLT_HAVE_LIBDEFLATE
// The largest compressed size unpacked in one call: an image's size with
// room for deflate's own framing.
constexpr uint32_t kMaxWholeInput = kMaxImageSize + 1024;

// Made on the first member and kept for the run.
struct WholeInflater {
  libdeflate_decompressor* decompressor = nullptr;
  // The compressed data of a member of an archive read in parts.
  std::unique_ptr<uint8_t[]> input;
  ~WholeInflater() {
    if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
  }
};

WholeInflater g_whole_inflater;

// Unpacks the member `entry`, whose data starts at the current position,
// with one call of libdeflate. Returns true only when it gave exactly the
// bytes and the result of InflateMember; otherwise nothing is reported, the
// position is back at the data, and InflateMember decides.
bool InflateWhole(ZipArchive* zip, const ZipEntry& entry,
                  uint8_t* destination) {
  const uint32_t in_size = entry.compressed_size;
  const uint32_t out_size = entry.uncompressed_size;
  if (g_force_zlib || out_size < kMinImageSize || out_size > kMaxImageSize ||
      in_size == 0 || in_size > kMaxWholeInput) {
    return false;
  }
  WholeInflater& whole = g_whole_inflater;
  if (whole.decompressor == nullptr) {
    whole.decompressor = libdeflate_alloc_decompressor();
    if (whole.decompressor == nullptr) return false;
  }
  const uint64_t start = zip->position;
  const uint8_t* input = nullptr;
  if (zip->bytes != nullptr) {
    const uint64_t end = static_cast<uint32_t>(zip->length);
    if (start > end || end - start < in_size) return false;
    input = zip->bytes + start;
  } else {
    if (whole.input == nullptr) {
      whole.input.reset(new (std::nothrow) uint8_t[kMaxWholeInput]);
      if (whole.input == nullptr) return false;
    }
    input = whole.input.get();
    if (ReadOn(zip, whole.input.get(), in_size) != in_size) {
      zip->position = start;
      return false;
    }
  }
  size_t used_in = 0;
  size_t used_out = 0;
  libdeflate_result result = libdeflate_deflate_decompress_ex(
      whole.decompressor, input, in_size, destination, out_size, &used_in,
      &used_out);
  // The chunked path takes the data 16 KiB at a time and calls a member
  // whose data ends before the last chunk a size mismatch.
  const uint32_t last_chunk = (in_size - 1) / kInflateChunk * kInflateChunk;
  if (result == LIBDEFLATE_SUCCESS && used_out == out_size &&
      used_in > last_chunk) {
    return true;
  }
  zip->position = start;
  return false;
}
#else
bool InflateWhole(ZipArchive*, const ZipEntry&, uint8_t*) { return false; }
#endif

// Reads the whole of a small archive that ZipOpen has just opened. Returns
// false, holding nothing, when the file is empty, larger than the limit or
// cannot be read; the parts are then read as for ZipReading::kParts.
bool TakeWholeFile(ZipArchive* zip) {
  zip->owned_bytes.reset(new (std::nothrow) uint8_t[kZipWholeReadLimit + 1]);
  if (zip->owned_bytes == nullptr) return false;
  int64_t got = ReadRawFileHead(zip->handle, zip->owned_bytes.get(),
                                kZipWholeReadLimit + 1);
  if (got <= 0 || got > kZipWholeReadLimit) {
    zip->owned_bytes.reset();
    return false;
  }
  zip->bytes = zip->owned_bytes.get();
  zip->length = static_cast<int32_t>(got);
  CloseRawFile(zip->handle);
  zip->handle = -1;
  return true;
}

// The part of opening that follows the length: the end record and the
// directory.
ZipArchive* FinishOpen(ZipArchive* zip) {
  if (zip->length == 0) {
    FailOpen(zip, "Empty file", kZipCorruptMessage);
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> tail;
  uint32_t tail_length = 0;
  if (!FindEndRecord(zip, tail, tail_length)) {
    FailOpen(zip, "Reading ECD (end of central directory)", kZipCorruptMessage);
    return nullptr;
  }
  DecodeEndRecord(zip);
  if (zip->this_disk != zip->directory_disk ||
      zip->entries_this_disk != zip->total_entries || zip->total_entries == 0) {
    FailOpen(zip, "Cannot span disks", kZipUnsupportedMessage);
    return nullptr;
  }
  if (!SeekTo(zip, zip->directory_offset)) {
    FailOpen(zip, "Seeking to central directory", kZipCorruptMessage);
    return nullptr;
  }
  // A directory that the file cannot hold is not read (nor allocated).
  const uint64_t directory_end =
      static_cast<uint64_t>(zip->directory_offset) + zip->directory_size;
  if (directory_end > static_cast<uint64_t>(zip->length)) {
    FailOpen(zip, "Reading central directory", kZipCorruptMessage);
    return nullptr;
  }
  zip->directory.reset(new (std::nothrow) uint8_t[zip->directory_size + 1]);
  if (zip->directory == nullptr) {
    ZipClose(zip);
    return nullptr;
  }
  const uint64_t tail_start = static_cast<uint64_t>(zip->length) - tail_length;
  if (zip->directory_offset >= tail_start) {
    std::memcpy(zip->directory.get(),
                tail.get() + (zip->directory_offset - tail_start),
                zip->directory_size);
  } else if (ReadOn(zip, zip->directory.get(), zip->directory_size) !=
             zip->directory_size) {
    FailOpen(zip, "Reading central directory", kZipCorruptMessage);
    return nullptr;
  }
  ZipRewind(zip);
  return zip;
}

}  // namespace

void ZipReportError(const char* detail, const char* message,
                    const std::string& path) {
  if (g_report_sink != nullptr) {
    g_report_sink->append(detail).push_back('\n');
    return;
  }
  std::printf("Error in zipfile %s\n%s\n", path.c_str(), message);
  if (g_zip_error_log == nullptr && !g_zip_log_open) {
    g_zip_log_open = OpenToolLog(kZipErrorLogName, 0, g_zip_log);
  }
  WriteZipLogLine("Error in zipfile " + path + ": " + detail + "\n");
}

void ZipForceZlibInflate(bool on) { g_force_zlib = on; }

void ZipUseErrorLog(std::FILE* log) { g_zip_error_log = log; }

void ZipCollectReports(std::string* sink) { g_report_sink = sink; }

void CloseZipErrorLog() {
  if (g_zip_error_log != nullptr) {
    std::fclose(g_zip_error_log);
    g_zip_error_log = nullptr;
  }
  if (g_zip_log_open) {
    CloseToolLog(g_zip_log);
    g_zip_log_open = false;
  }
}

ZipArchive* ZipOpen(const std::string& path, ZipReading reading) {
  auto* zip = new (std::nothrow) ZipArchive;
  if (zip == nullptr) return nullptr;
  zip->path = path;
  zip->handle = OpenRawFile(path.c_str());
  if (zip->handle < 0) {
    FailOpen(zip, "Opening for reading", kZipFilesystemMessage);
    return nullptr;
  }
  if (reading == ZipReading::kWholeIfSmall && TakeWholeFile(zip)) {
    return FinishOpen(zip);
  }
  int64_t length = SeekRawFile(zip->handle, 0, true);
  if (length < 0) {
    FailOpen(zip, "Seeking to end", kZipFilesystemMessage);
    return nullptr;
  }
  if (static_cast<uint64_t>(length) > kMaxOffset) {
    FailOpen(zip, "Get file size", kZipFilesystemMessage);
    return nullptr;
  }
  zip->length = static_cast<int32_t>(length);
  return FinishOpen(zip);
}

ZipArchive* ZipOpenBytes(const std::string& path, const uint8_t* bytes,
                         size_t length) {
  auto* zip = new (std::nothrow) ZipArchive;
  if (zip == nullptr) return nullptr;
  zip->path = path;
  if (length > kMaxOffset) {
    FailOpen(zip, "Get file size", kZipFilesystemMessage);
    return nullptr;
  }
  zip->bytes = bytes;
  zip->length = static_cast<int32_t>(length);
  return FinishOpen(zip);
}

void ZipRewind(ZipArchive* zip) {
  zip->directory_position = 0;
  zip->entry.name.clear();
}

const ZipEntry* ZipReadNextEntry(ZipArchive* zip) {
  const uint64_t position = zip->directory_position;
  const uint64_t size = zip->directory_size;
  if (position >= size) return nullptr;
  const uint8_t* p = zip->directory.get() + position;
  if (position + kDirectoryEntrySize > size ||
      position + kDirectoryEntrySize + Le16(p + 28) > size) {
    if (!zip->directory_fault_reported) {
      ZipReportError("Invalid filename length in directory", kZipCorruptMessage,
                     zip->path);
      zip->directory_fault_reported = true;
    }
    return nullptr;
  }
  ZipEntry& e = zip->entry;
  e.signature = Le32(p);
  e.version_made_by = p[4];
  e.host_system = p[5];
  e.version_needed = p[6];
  e.system_needed = p[7];
  e.flags = Le16(p + 8);
  e.method = Le16(p + 10);
  e.time = Le16(p + 12);
  e.date = Le16(p + 14);
  e.crc32 = Le32(p + 16);
  e.compressed_size = Le32(p + 20);
  e.uncompressed_size = Le32(p + 24);
  e.name_length = Le16(p + 28);
  e.extra_length = Le16(p + 30);
  e.comment_length = Le16(p + 32);
  e.start_disk = Le16(p + 34);
  e.internal_attributes = Le16(p + 36);
  e.external_attributes = Le32(p + 38);
  e.local_header_offset = Le32(p + 42);
  const char* name = reinterpret_cast<const char*>(p + kDirectoryEntrySize);
  e.name.assign(name, strnlen(name, e.name_length));
  // Extra fields and comments may run past the directory: the next call
  // then finds the end.
  uint64_t next = position + kDirectoryEntrySize + e.name_length +
                  e.extra_length + e.comment_length;
  zip->directory_position = static_cast<uint32_t>(std::min(next, size));
  return &e;
}

int ZipSeekToData(ZipArchive* zip, const ZipEntry& entry) {
  if (!SeekTo(zip, entry.local_header_offset)) {
    ZipReportError("Seeking to header", kZipCorruptMessage, zip->path);
    return kZipReadFailed;
  }
  uint8_t header[kLocalHeaderSize];
  if (ReadOn(zip, header, sizeof header) != sizeof header) {
    ZipReportError("Reading header", kZipCorruptMessage, zip->path);
    return kZipReadFailed;
  }
  uint64_t data = static_cast<uint64_t>(entry.local_header_offset) +
                  kLocalHeaderSize + Le16(header + 26) + Le16(header + 28);
  if (!SeekTo(zip, data)) {
    ZipReportError("Seeking to compressed data", kZipCorruptMessage, zip->path);
    return kZipReadFailed;
  }
  return kZipOk;
}

int ZipReadMember(ZipArchive* zip, const ZipEntry& entry,
                  uint8_t* destination) {
  if (entry.method == 0) {
    if (entry.compressed_size != entry.uncompressed_size) {
      ZipReportError("Wrong uncompressed size in store compression",
                     kZipCorruptMessage, zip->path);
      return kZipCorrupt;
    }
    int seek = ZipSeekToData(zip, entry);
    if (seek != kZipOk) return seek;
    // One read of the whole member; a member of no bytes counts as a read
    // that failed.
    if (entry.compressed_size == 0 ||
        ReadOn(zip, destination, entry.compressed_size) !=
            entry.compressed_size) {
      ZipReportError("Reading compressed data", kZipCorruptMessage, zip->path);
      return kZipReadFailed;
    }
    return kZipOk;
  }
  if (entry.method == 8) {
    const char* unsupported = nullptr;
    if (entry.version_needed > kMaxDeflateVersion) {
      unsupported = "Version too new";
    } else if (entry.system_needed != 0) {
      unsupported = "OS not supported";
    } else if (entry.start_disk != zip->this_disk) {
      unsupported = "Cannot span disks";
    }
    if (unsupported != nullptr) {
      ZipReportError(unsupported, kZipUnsupportedMessage, zip->path);
      return kZipUnsupported;
    }
    int seek = ZipSeekToData(zip, entry);
    if (seek != kZipOk) return seek;
    if (InflateWhole(zip, entry, destination)) return kZipOk;
    char detail[64];
    const char* failure = InflateMember(zip, entry, destination, detail);
    if (failure == nullptr) return kZipOk;
    LogDetail(failure);
    ZipReportError("Inflating compressed data", kZipCorruptMessage, zip->path);
    return kZipCorrupt;
  }
  ZipReportError("Compression method unsupported", kZipUnsupportedMessage,
                 zip->path);
  return kZipUnsupported;
}

void ZipClose(ZipArchive* zip) {
  if (zip == nullptr) return;
  if (zip->handle >= 0) CloseRawFile(zip->handle);
  delete zip;
}
