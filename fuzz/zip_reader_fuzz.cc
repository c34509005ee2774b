// Feeds arbitrary bytes to the ZIP reader as an archive the way the walk
// uses it: open, list every entry, go over the directory again and unpack
// every member small enough to be an image into a buffer of exactly its
// recorded size, close. The bytes are handed over in memory, as the walk
// reads a small archive whole, so an input costs no file at all; the lines
// meant for Nolt_ZIP.txt go to a memory stream and the console lines to
// /dev/null.
//
// Every input runs twice, once with zlib alone and once as the build unpacks
// (with libdeflate where it has it), and the two runs must agree on every
// result, every unpacked byte and every log line. The one difference
// allowed: a member whose deflate data breaks the format in a way zlib
// refuses and libdeflate tolerates while still giving exactly the recorded
// size (more than 286 length or 30 distance codes declared or used, a code
// length repeat past the end of the lengths, a one-code precode).
//
// Every kFileRunEvery-th input (the first one of a run among them, so that
// a single input given to reproduce a crash takes this path too) is also
// written to a file and read from there, once in parts and once read whole
// when small, as the walk opens archives: both must give what the bytes in
// memory gave. A file round costs about nine memory ones, so it is not
// made for every input: one in 128 adds a few per cent.
//
// The TorrentZip check reads each input too.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ident/identify.h"
#include "input/torrent_zip.h"
#include "input/zip_reader.h"

namespace {

struct MemberRun {
  int result = 0;
  std::string bytes;
  std::string log;
};

struct Run {
  std::string log;
  std::vector<MemberRun> members;
};

// The lines written to the memory log so far.
class MemoryLog {
 public:
  MemoryLog() : stream_(open_memstream(&text_, &length_)) {
    if (stream_ == nullptr) std::abort();
    ZipUseErrorLog(stream_);
  }
  ~MemoryLog() {
    ZipUseErrorLog(nullptr);
    std::fclose(stream_);
    std::free(text_);
  }
  size_t Length() {
    std::fflush(stream_);
    return length_;
  }
  std::string Since(size_t start) {
    Length();
    return std::string(text_ + start, length_ - start);
  }

 private:
  char* text_ = nullptr;
  size_t length_ = 0;
  std::FILE* stream_;
};

// The name the archive goes by in every run, in memory or on disk (in the
// folder the fuzzer runs in), so that the log lines compare.
constexpr char kArchiveName[] = "input.zip";
constexpr unsigned kFileRunEvery = 128;

// Reads the archive as the walk does. `reading` null: from the bytes in
// memory; otherwise from the file kArchiveName, opened that way.
Run ReadArchive(const uint8_t* data, size_t size, bool zlib_only,
                const ZipReading* reading = nullptr) {
  ZipForceZlibInflate(zlib_only);
  Run run;
  MemoryLog log;
  ZipArchive* opened = reading == nullptr
                           ? ZipOpenBytes(kArchiveName, data, size)
                           : ZipOpen(kArchiveName, *reading);
  if (ZipArchive* zip = opened) {
    while (ZipReadNextEntry(zip) != nullptr) {
    }
    ZipRewind(zip);
    while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
      if (entry->uncompressed_size > kMaxImageSize) continue;
      MemberRun member;
      const size_t start = log.Length();
      // Exactly the recorded size, so that any write past it is caught.
      std::unique_ptr<uint8_t[]> out(new uint8_t[entry->uncompressed_size]);
      member.result = ZipReadMember(zip, *entry, out.get());
      if (member.result == kZipOk) {
        member.bytes.assign(reinterpret_cast<const char*>(out.get()),
                            entry->uncompressed_size);
      }
      member.log = log.Since(start);
      run.members.push_back(std::move(member));
    }
    ZipClose(zip);
  }
  run.log = log.Since(0);
  ZipForceZlibInflate(false);
  return run;
}

// zlib's own word for the member's data, read again with one inflate call.
std::string ZlibMessage(const uint8_t* data, size_t size, size_t index) {
  ZipArchive* zip = ZipOpenBytes(kArchiveName, data, size);
  if (zip == nullptr) return "";
  std::string message;
  size_t seen = 0;
  while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
    if (entry->uncompressed_size > kMaxImageSize) continue;
    if (seen++ != index) continue;
    if (ZipSeekToData(zip, *entry) != kZipOk) break;
    std::vector<uint8_t> out(entry->uncompressed_size + 1);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) break;
    const uint64_t end = static_cast<uint32_t>(zip->length);
    const uint64_t at = zip->position;
    stream.next_in = const_cast<Bytef*>(zip->bytes + at);
    stream.avail_in = static_cast<uInt>(
        std::min<uint64_t>(entry->compressed_size, at < end ? end - at : 0));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_NO_FLUSH);
    if (stream.msg != nullptr) message = stream.msg;
    inflateEnd(&stream);
    break;
  }
  ZipClose(zip);
  return message;
}

bool ToleratedByLibdeflateOnly(const std::string& message) {
  static const char* const kMessages[] = {
      "too many length or distance symbols", "invalid bit length repeat",
      "invalid code lengths set", "invalid literal/length code",
      "invalid distance code"};
  for (const char* known : kMessages) {
    if (message == known) return true;
  }
  return false;
}

[[noreturn]] void Differ(const char* what, size_t index) {
  std::fprintf(stderr, "zlib and libdeflate differ: %s of member %zu\n", what,
               index);
  std::abort();
}

[[noreturn]] void DifferOnDisk(const char* what, size_t index) {
  std::fprintf(stderr, "file and memory reads differ: %s of member %zu\n",
               what, index);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // --verify asks the TorrentZip check about every archive it unpacks: the
  // same bytes must only get an answer from it.
  (void)IsTorrentZip({data, size});
  const Run zlib = ReadArchive(data, size, true);
  const Run fast = ReadArchive(data, size, false);
  if (zlib.members.size() != fast.members.size()) Differ("count", 0);
  bool tolerated = false;
  for (size_t i = 0; i < zlib.members.size(); ++i) {
    const MemberRun& a = zlib.members[i];
    const MemberRun& b = fast.members[i];
    if (a.result != kZipOk && b.result == kZipOk &&
        ToleratedByLibdeflateOnly(ZlibMessage(data, size, i))) {
      tolerated = true;
      continue;
    }
    if (a.result != b.result) Differ("result", i);
    if (a.bytes != b.bytes) Differ("bytes", i);
    if (a.log != b.log) Differ("log lines", i);
  }
  if (!tolerated && zlib.log != fast.log) Differ("log lines", 0);

  static unsigned count = 0;
  if (count++ % kFileRunEvery != 0) return 0;
  std::FILE* file = std::fopen(kArchiveName, "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
  for (ZipReading reading : {ZipReading::kParts, ZipReading::kWholeIfSmall}) {
    const Run disk = ReadArchive(data, size, false, &reading);
    if (disk.members.size() != fast.members.size()) {
      DifferOnDisk("count", 0);
    }
    for (size_t i = 0; i < disk.members.size(); ++i) {
      if (disk.members[i].result != fast.members[i].result) {
        DifferOnDisk("result", i);
      }
      if (disk.members[i].bytes != fast.members[i].bytes) {
        DifferOnDisk("bytes", i);
      }
      if (disk.members[i].log != fast.members[i].log) {
        DifferOnDisk("log lines", i);
      }
    }
    if (disk.log != fast.log) DifferOnDisk("log lines", 0);
  }
  return 0;
}
