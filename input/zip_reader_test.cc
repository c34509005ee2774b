// Tests of the ZIP reader on archives built byte by byte: the end-record
// search, the directory listing, stored and deflated members, and every
// failure with its console lines and its line in Nolt_ZIP.txt. Every test
// runs with zlib alone and as the build unpacks (with libdeflate where it
// has it), on archives read in parts, read whole and handed over in memory:
// all of them must give the same results and the same lines.

#include "input/zip_reader.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "run/tool_files.h"
#include "tests/support/forge.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using nolt_test::BuildZip;
using nolt_test::DeflateRaw;
using nolt_test::ForgeImage;
using nolt_test::ZipLayout;
using nolt_test::ZipMember;

// Fills the buffer before each unpacking and stands behind the room meant for the member, so that
// a write beyond the recorded size changes a byte the tests compare afterwards.
constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kSentinelBytes = 64;

// Pseudo-random bytes that deflate cannot shrink.
std::string Noise(size_t size, uint32_t seed) {
  // The seed goes into both the second and the third argument, so calls with different seeds ask
  // for different data.
  return ForgeImage(size, 0x5eed0000u + seed, seed);
}

// `data` as one final stored deflate block, so the compressed size is
// exactly data.size() + 5.
std::string StoredDeflate(const std::string& data) {
  // The block's length field has 16 bits, so `data` must be at most 65,535 bytes; the cast would
  // cut a larger size and the header would no longer match the data.
  const uint16_t n = static_cast<uint16_t>(data.size());
  // The byte 1 sets the final-block bit and leaves the two type bits 0, which means stored. The
  // length follows, low byte first, and then its complement: 16,379 bytes are 0x3FFB, written FB
  // 3F 04 C0. With these five bytes in front the payload comes to 16,384.
  std::string out(1, '\x01');
  out.push_back(static_cast<char>(n & 0xff));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(~n & 0xff));
  out.push_back(static_cast<char>((~n >> 8) & 0xff));
  return out + data;
}

// The two console lines printed by ZipReportError. The detail is not among them, because it goes
// to the log alone; the tests therefore check both places.
std::string Report(const std::string& path, const char* message) {
  return "Error in zipfile " + path + "\n" + message + "\n";
}

// The one line ZipReportError appends to the log. Inflate details carry no such prefix and are
// added to the expected text separately.
std::string LogLine(const std::string& path, const std::string& detail) {
  return "Error in zipfile " + path + ": " + detail + "\n";
}

// Copies each entry, because ZipReadNextEntry hands out the same object inside the archive every
// time and overwrites it on the next call. The listing starts at the current directory position,
// so a second full pass needs ZipRewind first.
std::vector<ZipEntry> ListAll(ZipArchive* zip) {
  std::vector<ZipEntry> entries;
  while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
    entries.push_back(*entry);
  }
  return entries;
}

// The three ways an archive reaches the reader: ZipOpen as it is by default, ZipOpen with
// kWholeIfSmall, and ZipOpenBytes.
enum class Reading { kParts, kWhole, kBytes };

// One combination the whole suite runs under. Where the build has no libdeflate, `zlib_only`
// changes nothing, since InflateWhole then returns false in either case.
struct ReaderWay {
  bool zlib_only;
  Reading reading;
};

// Each test gets a scratch start folder, where Nolt_ZIP.txt is opened.
class ZipReaderTest : public ::testing::TestWithParam<ReaderWay> {
 protected:
  void SetUp() override {
    // The log is global state of the reader. If it were still open from before, reports of this
    // test would go to that file instead of opening one in the new scratch folder.
    CloseZipErrorLog();
    ZipForceZlibInflate(GetParam().zlib_only);
    // Kept because StartDirectory is overwritten below and the tool's folders are shared by
    // everything in the process.
    saved_dirs_ = g_tool_dirs;
    std::random_device random;
    // create_directory returns false when the folder is already there, so a number that is taken
    // leads to another draw, and two test processes running at once do not share a folder.
    do {
      dir_ = fs::temp_directory_path() /
             ("nolt_zip_reader_" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
    g_tool_dirs.StartDirectory = dir_.string();
  }

  void TearDown() override {
    ZipForceZlibInflate(false);
    // Closed before the folder is removed, since some platforms refuse to delete a file that is
    // still open.
    CloseZipErrorLog();
    g_tool_dirs = saved_dirs_;
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    fs::remove_all(dir_, ignored);
  }

  // Opens `path` the way of the test's parameter. A path that is not a
  // readable file is opened with ZipOpen in every way, for its report.
  ZipArchive* Open(const std::string& path) {
    // Both ZipOpen ways return from inside the switch; only kBytes leaves it and loads the file
    // below.
    switch (GetParam().reading) {
      case Reading::kParts:
        return ZipOpen(path);
      case Reading::kWhole:
        return ZipOpen(path, ZipReading::kWholeIfSmall);
      case Reading::kBytes:
        break;
    }
    std::error_code error;
    std::ifstream in(path, std::ios::binary);
    // Checked before reading, because opening a folder as a stream can succeed on some platforms.
    // ZipOpenBytes has no file to fail on, so the expected \"Opening for reading\" report has to
    // come from ZipOpen.
    if (!fs::is_regular_file(path, error) || !in) return ZipOpen(path);
    // The archive keeps only a pointer to these bytes, so they must stay where they are until
    // ZipClose. Adding at the end of a deque leaves its existing elements in place; a vector could
    // move its strings when it grows, and the pointers of archives still open would dangle.
    held_.emplace_back(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
    const std::string& bytes = held_.back();
    return ZipOpenBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()),
                        bytes.size());
  }

  std::string PathOf(const std::string& name) const {
    return (dir_ / name).string();
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file is closed before the path is returned. An existing file of that name is
    // replaced, which lets a loop reuse one name.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }

  // Nolt_ZIP.txt as it stands (the log is closed first, so the next report
  // opens it again).
  std::string Log() {
    CloseZipErrorLog();
    // When nothing was reported the file does not exist; the stream then yields nothing and the
    // result is an empty string, which is what tests of quiet cases compare with.
    std::ifstream in(PathOf(kZipErrorLogName));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void RemoveLog() {
    // Closing comes first so that the reader forgets its open log. The next report then creates a
    // new file rather than writing to the one removed here.
    CloseZipErrorLog();
    std::error_code ignored;
    // A log that is not there is no error, so this can be called before the first report.
    fs::remove(PathOf(kZipErrorLogName), ignored);
  }

  // Leaves the log open as an earlier broken archive of the run would, and
  // returns the line it wrote.
  std::string OpenLogEarlier() {
    // Takes the report's console lines out of the test's output. Googletest allows one capture of
    // standard output at a time, so callers must call this before starting their own.
    testing::internal::CaptureStdout();
    ZipReportError("Opening for reading", kZipFilesystemMessage,
                   PathOf("earlier.zip"));
    testing::internal::GetCapturedStdout();
    return LogLine(PathOf("earlier.zip"), "Opening for reading");
  }

  fs::path dir_;
  ToolDirectories saved_dirs_;
  // The archives handed over in memory, kept until the test ends.
  std::deque<std::string> held_;
};

// Each case must return nullptr, print one report and leave exactly one log line. The checks in
// FinishOpen run in a fixed order, so each archive is broken in such a way that it passes every
// check before the one it is meant for.
TEST_P(ZipReaderTest, OpenFailuresReportTheirLines) {
  const ZipMember game{.name = "game.bin", .data = "0123456789"};
  const std::string good = BuildZip({.members = {game}});
  // Size of the directory of `good`: a fixed part of 46 bytes and the 8 of \"game.bin\". It starts
  // at 30 + 8 + 10 = 48, and 48 + 54 + 22 makes an archive of 124 bytes.
  const uint32_t central = 46 + 8;
  enum Kind { kFile, kMissing, kFolder };
  // A directory size of 54 + 22 + 1 = 77 ends at 48 + 77 = 125, one past the 124 bytes of the
  // file. With 0xFFFFFFFF the end is 4,294,967,343, which would wrap to 47 in 32 bits and look
  // valid; the reader adds in 64 bits. Cutting the last byte leaves the signature 21 bytes from
  // the end, where the search no longer looks. The 5,000 bytes of 'x' are searched with windows of
  // 1,024, 2,048, 4,096 and 5,000.
  const struct {
    const char* what;
    Kind kind;
    std::string bytes;
    const char* message;
    const char* detail;
  } kCases[] = {
      {"missing file", kMissing, "", kZipFilesystemMessage,
       "Opening for reading"},
      {"folder named like an archive", kFolder, "", kZipFilesystemMessage,
       "Opening for reading"},
      {"empty file", kFile, "", kZipCorruptMessage, "Empty file"},
      {"shorter than an end record", kFile, "PK\x05\x06", kZipCorruptMessage,
       "Reading ECD (end of central directory)"},
      {"no end record in any window", kFile, std::string(5000, 'x'),
       kZipCorruptMessage, "Reading ECD (end of central directory)"},
      {"end record cut short", kFile, good.substr(0, good.size() - 1),
       kZipCorruptMessage, "Reading ECD (end of central directory)"},
      {"no entries", kFile, BuildZip({}), kZipUnsupportedMessage,
       "Cannot span disks"},
      {"disk numbers differ", kFile,
       BuildZip({.members = {game}, .this_disk = 1}), kZipUnsupportedMessage,
       "Cannot span disks"},
      {"entry counts differ", kFile,
       BuildZip({.members = {game}, .entries_this_disk = 2}),
       kZipUnsupportedMessage, "Cannot span disks"},
      {"directory beyond 2 GiB", kFile,
       BuildZip({.members = {game}, .directory_offset = 0x80000000u}),
       kZipCorruptMessage, "Seeking to central directory"},
      {"directory past the end", kFile,
       BuildZip({.members = {game}, .directory_offset = 100000}),
       kZipCorruptMessage, "Reading central directory"},
      {"directory one byte longer than the file", kFile,
       BuildZip({.members = {game}, .directory_size = central + 22 + 1}),
       kZipCorruptMessage, "Reading central directory"},
      {"directory size far larger than the file", kFile,
       BuildZip({.members = {game}, .directory_size = 0xFFFFFFFFu}),
       kZipCorruptMessage, "Reading central directory"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(n++) + ".zip";
    const std::string path = PathOf(name);
    // For kMissing neither line applies, so the path names nothing.
    if (c.kind == kFile) Write(name, c.bytes);
    if (c.kind == kFolder) fs::create_directory(path);
    // Each case compares the whole log, so lines of the case before must be gone.
    RemoveLog();
    testing::internal::CaptureStdout();
    ZipArchive* zip = Open(path);
    EXPECT_EQ(Report(path, c.message), testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, zip);
    // Does nothing for the nullptr expected here, but releases the archive if the expectation
    // above failed.
    ZipClose(zip);
    EXPECT_EQ(LogLine(path, c.detail), Log());
  }
}

TEST_P(ZipReaderTest, EndRecordIsFoundBehindLongComments) {
  // A comment of 1,002 bytes still fits the first 1,024-byte window; longer
  // ones need the window to double, up to the longest comment there is.
  const std::string image = ForgeImage(300, 0xfab2992c);
  // The first window leaves 1,024 - 22 = 1,002 bytes for the comment; with 1,003 the record starts
  // one byte before it. 65,535 is the most a 16-bit length can hold. That archive has 414 + 65,535
  // = 65,949 bytes, so the 65,536-byte window still misses the record and the last one is cut to
  // the file's length. It is also above kZipWholeReadLimit, so a whole read falls back to parts.
  for (size_t comment : {0, 1001, 1002, 1003, 2047, 2048, 5000, 65535}) {
    SCOPED_TRACE("comment of " + std::to_string(comment) + " bytes");
    const std::string path =
        Write("commented.zip",
              BuildZip({.members = {{.name = "game.bin", .data = image}},
                        .archive_comment = std::string(comment, 'c')}));
    testing::internal::CaptureStdout();
    ZipArchive* zip = Open(path);
    ASSERT_NE(nullptr, zip);
    EXPECT_EQ(comment, zip->comment_length);
    // The reader keeps everything from the signature to the end of the file, so the kept record
    // includes the comment.
    EXPECT_EQ(22 + comment, zip->end_record_length);
    std::vector<ZipEntry> entries = ListAll(zip);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("game.bin", entries[0].name);
    // The second argument given to ForgeImage above comes back as the CRC recorded for the member.
    EXPECT_EQ(0xfab2992cu, entries[0].crc32);
    std::vector<uint8_t> bytes(image.size());
    EXPECT_EQ(kZipOk, ZipReadMember(zip, entries[0], bytes.data()));
    EXPECT_EQ(image, std::string(bytes.begin(), bytes.end()));
    ZipClose(zip);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
  }
}

TEST_P(ZipReaderTest, NearestEndRecordWithRoomForAllFieldsWins) {
  const ZipMember game{.name = "game.bin", .data = "0123456789"};
  // A signature in the last 21 bytes cannot start a record and is passed
  // over; a whole record at the very end is taken, here one of no entries.
  const std::string partial =
      std::string(10, 'c') + "PK\x05\x06" + std::string(17, '\0');
  // Exactly 22 bytes, so its signature stands at the first place the backward search tries. In
  // `partial` the signature is followed by 17 bytes, which makes 21 and puts it one byte behind
  // that place. The zeros are built with a count because a literal would end at its first NUL.
  const std::string whole = "PK\x05\x06" + std::string(18, '\0');
  const std::string path_partial = Write(
      "partial.zip", BuildZip({.members = {game}, .archive_comment = partial}));
  const std::string path_whole = Write(
      "whole.zip", BuildZip({.members = {game}, .archive_comment = whole}));

  testing::internal::CaptureStdout();
  ZipArchive* zip = Open(path_partial);
  ASSERT_NE(nullptr, zip);
  // One entry shows that the real record was decoded and not bytes of the comment.
  EXPECT_EQ(1, zip->total_entries);
  ZipClose(zip);
  EXPECT_EQ(nullptr, Open(path_whole));
  EXPECT_EQ(Report(path_whole, kZipUnsupportedMessage),
            testing::internal::GetCapturedStdout());
  // The log covers both archives, so a single line also shows that the first one was opened
  // without a report.
  EXPECT_EQ(LogLine(path_whole, "Cannot span disks"), Log());
}

// The third member has a method, version, system and disk that ZipReadMember would refuse for a
// deflated member. It is only listed here: ZipReadNextEntry decodes these fields without judging
// them.
TEST_P(ZipReaderTest, ListsEveryEntryAndReadsMembersInAnyOrder) {
  const std::string first = ForgeImage(4096, 0xfab2992c);
  const std::string second = ForgeImage(8192, 0x00be8bba);
  const std::string path = Write(
      "three.zip", BuildZip({.members = {{.name = "game.bin", .data = first},
                                         {.name = "roms/other.int",
                                          .data = second,
                                          .method = 8,
                                          .extra = "EXTRA",
                                          .comment = "a comment"},
                                         {.name = "readme.txt",
                                          .data = "hello",
                                          .method = 12,
                                          .version_needed = 45,
                                          .system_needed = 3,
                                          .start_disk = 2}}}));
  testing::internal::CaptureStdout();
  ZipArchive* zip = Open(path);
  ASSERT_NE(nullptr, zip);
  EXPECT_EQ(3, zip->total_entries);
  std::vector<ZipEntry> e = ListAll(zip);
  // At the end of the directory the position does not move any more, so asking again gives nullptr
  // again.
  EXPECT_EQ(nullptr, ZipReadNextEntry(zip));
  ASSERT_EQ(3u, e.size());

  EXPECT_EQ(0x02014b50u, e[0].signature);
  EXPECT_EQ(20, e[0].version_made_by);
  EXPECT_EQ(0, e[0].host_system);
  EXPECT_EQ("game.bin", e[0].name);
  EXPECT_EQ(0, e[0].method);
  EXPECT_EQ(0xfab2992cu, e[0].crc32);
  EXPECT_EQ(4096u, e[0].compressed_size);
  EXPECT_EQ(4096u, e[0].uncompressed_size);
  EXPECT_EQ(0u, e[0].local_header_offset);

  // The first member takes a 30-byte local header, an 8-byte name and 4,096 stored bytes, which
  // puts the second local header at 4,134.
  const uint32_t second_offset = 30 + 8 + 4096;
  EXPECT_EQ("roms/other.int", e[1].name);
  EXPECT_EQ(8, e[1].method);
  EXPECT_EQ(0x00be8bbau, e[1].crc32);
  EXPECT_EQ(DeflateRaw(second).size(), e[1].compressed_size);
  EXPECT_EQ(8192u, e[1].uncompressed_size);
  EXPECT_EQ(14, e[1].name_length);
  EXPECT_EQ(5, e[1].extra_length);
  EXPECT_EQ(9, e[1].comment_length);
  EXPECT_EQ(second_offset, e[1].local_header_offset);

  EXPECT_EQ("readme.txt", e[2].name);
  EXPECT_EQ(12, e[2].method);
  EXPECT_EQ(45, e[2].version_needed);
  EXPECT_EQ(3, e[2].system_needed);
  EXPECT_EQ(2, e[2].start_disk);
  // The sum has no term for the 5 bytes of \"EXTRA\", so in these archives the extra field adds
  // nothing to the local header; it is counted only in the directory entry.
  EXPECT_EQ(second_offset + 30 + 14 + e[1].compressed_size,
            e[2].local_header_offset);

  // Sized for the larger member and used for both; the smaller one overwrites only the first half.
  std::vector<uint8_t> bytes(8192);
  ASSERT_EQ(kZipOk, ZipReadMember(zip, e[1], bytes.data()));
  EXPECT_EQ(second, std::string(bytes.begin(), bytes.end()));
  // Reads backwards in the file. ZipSeekToData sets the position from the entry's own offset, so a
  // member does not depend on what was read before it.
  ASSERT_EQ(kZipOk, ZipReadMember(zip, e[0], bytes.data()));
  EXPECT_EQ(first, std::string(bytes.begin(), bytes.begin() + 4096));
  ZipClose(zip);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// Opening succeeds in every case, because FinishOpen checks only that the directory lies within
// the file. Whether an entry fits the directory is found out while listing.
TEST_P(ZipReaderTest, EntriesRunningPastTheDirectory) {
  const ZipMember a{.name = "game.bin", .data = "0123456789"};
  const ZipMember b{.name = "more.bin", .data = "9876543210"};
  const uint32_t one = 46 + 8;  // One whole entry of either member.
  ZipMember a_long_extra = a;
  // Only the recorded length is changed. The step to the next entry would go to 54 + 60,000, and
  // the reader cuts it to the directory's size, which ends the listing without a report.
  a_long_extra.extra_length = 60000;
  ZipMember b_long_extra = b;
  b_long_extra.extra_length = 60000;
  // One entry has 54 bytes. A directory of 53 lacks the last byte of the name; 54 + 45 = 99 lacks
  // one byte of the second fixed part, which ends at 100; 54 + 46 + 3 = 103 holds that part but
  // not the name, which ends at 108.
  const struct {
    const char* what;
    ZipLayout layout;
    std::vector<std::string> names;
    // Whether the listing ends with a report on the console and in the log, or quietly.
    bool reported;
  } kCases[] = {
      {"directory shorter than a fixed part",
       {.members = {a}, .directory_size = 10},
       {},
       true},
      {"name of the only entry",
       {.members = {a}, .directory_size = one - 1},
       {},
       true},
      {"fixed part of the second entry",
       {.members = {a, b}, .directory_size = one + 45},
       {"game.bin"},
       true},
      {"name of the second entry",
       {.members = {a, b}, .directory_size = one + 46 + 3},
       {"game.bin"},
       true},
      // Extra fields and comments are skipped, not read: one that runs past
      // the directory simply ends it.
      {"extra field of the last entry",
       {.members = {a, b_long_extra}},
       {"game.bin", "more.bin"},
       false},
      {"extra field of the first entry",
       {.members = {a_long_extra, b}},
       {"game.bin"},
       false},
      {"empty directory", {.members = {a}, .directory_size = 0}, {}, false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        Write("case" + std::to_string(n++) + ".zip", BuildZip(c.layout));
    RemoveLog();
    testing::internal::CaptureStdout();
    ZipArchive* zip = Open(path);
    ASSERT_NE(nullptr, zip);
    std::vector<std::string> names;
    for (const ZipEntry& entry : ListAll(zip)) names.push_back(entry.name);
    // A listing that ended quietly stays at its end.
    if (!c.reported) {
      EXPECT_EQ(nullptr, ZipReadNextEntry(zip));
    }
    ZipClose(zip);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.names, names);
    EXPECT_EQ(c.reported ? Report(path, kZipCorruptMessage) : "", out);
    EXPECT_EQ(
        c.reported ? LogLine(path, "Invalid filename length in directory") : "",
        Log());
  }
}

// All cases are members of one archive, read one after the other. Its stored-block payloads alone
// have 16,384 + 16,385 + 32,768 bytes, more than kZipWholeReadLimit, so here a whole read falls
// back to reading parts.
TEST_P(ZipReaderTest, ReadsStoredAndDeflatedMembers) {
  // StoredDeflate adds 5 bytes, so the three compressed sizes are 16,384, 16,385 and 32,768. The
  // first fills the chunk buffer of InflateMember and needs its one spare byte for the added zero;
  // the second leaves a single byte for a second read; the third ends exactly with its second
  // chunk.
  const std::string boundary = Noise(16384 - 5, 1);
  const std::string past_boundary = Noise(16385 - 5, 2);
  const std::string two_chunks = Noise(32768 - 5, 3);
  const struct {
    const char* what;
    ZipMember member;
  } kCases[] = {
      {"stored", {.name = "a.bin", .data = ForgeImage(4096, 0xfab2992c)}},
      {"stored, one byte", {.name = "b.bin", .data = "x"}},
      {"deflated",
       {.name = "c.bin", .data = ForgeImage(4096, 0x00be8bba), .method = 8}},
      {"deflated over several chunks",
       {.name = "d.bin", .data = Noise(50176, 4), .method = 8}},
      {"deflated, small input for a large output",
       {.name = "e.bin", .data = std::string(50176, '\0'), .method = 8}},
      {"deflated to nothing", {.name = "f.bin", .data = "", .method = 8}},
      {"deflated, exactly one chunk",
       {.name = "g.bin",
        .data = boundary,
        .method = 8,
        .raw_payload = StoredDeflate(boundary)}},
      {"deflated, one byte past a chunk",
       {.name = "h.bin",
        .data = past_boundary,
        .method = 8,
        .raw_payload = StoredDeflate(past_boundary)}},
      {"deflated, exactly two chunks",
       {.name = "i.bin",
        .data = two_chunks,
        .method = 8,
        .raw_payload = StoredDeflate(two_chunks)}},
  };
  ZipLayout layout;
  for (const auto& c : kCases) layout.members.push_back(c.member);
  const std::string path = Write("many.zip", BuildZip(layout));
  testing::internal::CaptureStdout();
  ZipArchive* zip = Open(path);
  ASSERT_NE(nullptr, zip);
  std::vector<ZipEntry> entries = ListAll(zip);
  // Must stop the test on a mismatch, since the loop uses the same index for `entries` and kCases.
  ASSERT_EQ(std::size(kCases), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(kCases[i].what);
    const std::string& data = kCases[i].member.data;
    // For the member that unpacks to nothing the sentinel also keeps the buffer from being empty;
    // an empty vector may give a null pointer, which zlib refuses as an output address.
    std::vector<uint8_t> bytes(data.size() + kSentinelBytes, kSentinel);
    EXPECT_EQ(kZipOk, ZipReadMember(zip, entries[i], bytes.data()));
    EXPECT_EQ(data, std::string(bytes.begin(), bytes.begin() + data.size()));
    EXPECT_EQ(std::vector<uint8_t>(kSentinelBytes, kSentinel),
              std::vector<uint8_t>(bytes.begin() + data.size(), bytes.end()));
  }
  ZipClose(zip);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// Each archive opens and lists normally, and the trouble shows only in ZipReadMember. The cases
// with two faults fix the order of the checks: version, then system, then disk.
TEST_P(ZipReaderTest, MemberFailuresReportTheirLines) {
  const std::string image = ForgeImage(4096, 0xfab2992c);
  const uint32_t deflated_size =
      static_cast<uint32_t>(DeflateRaw(image).size());
  auto one = [](const ZipMember& member) {
    return BuildZip({.members = {member}});
  };
  // Archives whose member's local header offset depends on the length of
  // the archive itself: they are built twice.
  auto offset_from_end = [&](ZipMember member, const std::string& comment,
                             uint32_t back) {
    // The first build serves only to learn the length. The offset is a field of fixed width, so
    // the second build is just as long and `length - back` points where it was meant to. With
    // `back` 10, only 10 of the 30 header bytes can be read.
    ZipLayout layout{.members = {member}, .archive_comment = comment};
    layout.members[0].local_offset = 0;
    const uint32_t length = static_cast<uint32_t>(BuildZip(layout).size());
    layout.members[0].local_offset = length - back;
    return BuildZip(layout);
  };
  // A local header at the start of the archive comment whose name and extra
  // lengths point far past the end of the file.
  const std::string far_header =
      std::string(26, 'L') + "\xff\xff\xff\xff" + std::string(4, 'L');
  // 34 bytes: a 30-byte header and four more. Placed this far from the end, the header is the
  // comment itself. Its two lengths of 65,535 move the data 131,070 bytes beyond the header, past
  // the end of the file. The reader does not look at a local header's signature, so the 'L' bytes
  // do for the rest.
  const uint32_t far = static_cast<uint32_t>(far_header.size());
  const ZipMember stored{.name = "game.bin", .data = image};
  const ZipMember deflated{.name = "game.bin", .data = image, .method = 8};
  ZipMember past_end = deflated;
  // The file holds 54 + 22 = 76 bytes after the member's data, and the first read takes them as
  // well. That leaves 40,000 - 76 = 39,924 bytes unread when the deflate stream ends, the number
  // expected in the mismatch line.
  past_end.compressed_size = deflated_size + 40000;
  const std::string past_end_zip = one(past_end);
  // What the one read of the first chunk gets: the rest of the file.
  const uint32_t past_end_unread =
      deflated_size + 40000 - static_cast<uint32_t>(past_end_zip.size() - 38);
  const std::string noise = Noise(40000, 7);

  // With a recorded size of 4,097 the stream ends with one output byte unfilled: a mismatch with 0
  // left to read. With 4,095 the output is full before the stream ends, the input runs out, and
  // the preset \"compressed size too small\" remains. Size 0 skips the loop and gives the same
  // text. Size 20,000 is read as 16,384 and 3,616 without reaching the end. Bytes of 0xff ask for
  // a block type that does not exist, which zlib calls -3, a data error.
  const struct {
    const char* what;
    std::string archive;
    int result;
    const char* message;  // nullptr: read without a report.
    const char* detail;
    // Lines of LogDetail, which carry no path and come before the report. Cases that fail before
    // inflating, or do not fail, leave it empty.
    std::vector<std::string> detail_lines = {};
  } kCases[] = {
      {"stored, sizes differ",
       one({.name = "game.bin", .data = image, .uncompressed_size = 4097}),
       kZipCorrupt, kZipCorruptMessage,
       "Wrong uncompressed size in store compression"},
      {"stored, no bytes", one({.name = "game.bin", .data = ""}),
       kZipReadFailed, kZipCorruptMessage, "Reading compressed data"},
      {"stored, data past the end",
       one({.name = "game.bin",
            .data = image,
            .compressed_size = 100000,
            .uncompressed_size = 100000}),
       kZipReadFailed, kZipCorruptMessage, "Reading compressed data"},
      {"stored, version and system are not checked",
       one({.name = "game.bin",
            .data = image,
            .version_needed = 45,
            .system_needed = 3,
            .start_disk = 1}),
       kZipOk, nullptr, ""},
      {"local header past the end",
       one({.name = "game.bin", .data = image, .local_offset = 1000000}),
       kZipReadFailed, kZipCorruptMessage, "Reading header"},
      {"local header beyond 2 GiB",
       one({.name = "game.bin", .data = image, .local_offset = 0x80000000u}),
       kZipReadFailed, kZipCorruptMessage, "Seeking to header"},
      {"local header cut short by the end of the file",
       offset_from_end(deflated, "", 10), kZipReadFailed, kZipCorruptMessage,
       "Reading header"},
      {"stored, local name and extra past the end",
       offset_from_end(stored, far_header, far), kZipReadFailed,
       kZipCorruptMessage, "Reading compressed data"},
      {"deflated, local name and extra past the end",
       offset_from_end(deflated, far_header, far),
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"inflate error: -5"}},
      {"deflated, version 45",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .version_needed = 45}),
       kZipUnsupported, kZipUnsupportedMessage, "Version too new"},
      {"deflated, system 3",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .system_needed = 3}),
       kZipUnsupported, kZipUnsupportedMessage, "OS not supported"},
      {"deflated, starting disk 1",
       one({.name = "game.bin", .data = image, .method = 8, .start_disk = 1}),
       kZipUnsupported, kZipUnsupportedMessage, "Cannot span disks"},
      {"deflated, version tested before system",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .version_needed = 45,
            .system_needed = 3}),
       kZipUnsupported, kZipUnsupportedMessage, "Version too new"},
      {"deflated, system tested before disk",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .system_needed = 3,
            .start_disk = 1}),
       kZipUnsupported, kZipUnsupportedMessage, "OS not supported"},
      {"method 12", one({.name = "game.bin", .data = image, .method = 12}),
       kZipUnsupported, kZipUnsupportedMessage,
       "Compression method unsupported"},
      {"deflated, recorded size larger than the data gives",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .uncompressed_size = 4097}),
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"zip size mismatch. 0"}},
      {"deflated, recorded size smaller than the data gives",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .uncompressed_size = 4095}),
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"inflate error: compressed size too small"}},
      {"deflated, compressed size 0",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .compressed_size = 0}),
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"inflate error: compressed size too small"}},
      {"deflated, compressed size short over two chunks",
       one({.name = "game.bin",
            .data = noise,
            .method = 8,
            .compressed_size = 20000}),
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"inflate error: compressed size too small"}},
      {"deflated, compressed size past the end",
       past_end_zip,
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"zip size mismatch. " + std::to_string(past_end_unread)}},
      {"deflated, data ending a chunk before its recorded size",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .raw_payload = DeflateRaw(image) + noise.substr(0, 20000)}),
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"zip size mismatch. " + std::to_string(deflated_size + 20000 - 16384)}},
      {"deflated, bytes after the data in its last chunk",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .raw_payload = DeflateRaw(image) + noise.substr(0, 100)}),
       kZipOk, nullptr, ""},
      {"deflated, not deflate data",
       one({.name = "game.bin",
            .data = image,
            .method = 8,
            .raw_payload = std::string(64, '\xff')}),
       kZipCorrupt,
       kZipCorruptMessage,
       "Inflating compressed data",
       {"inflate error: -3"}},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        Write("case" + std::to_string(n++) + ".zip", c.archive);
    RemoveLog();
    // Inflate details are written only when the log is already open, so without this earlier
    // report they would be missing from every case.
    std::string expected_log = OpenLogEarlier();
    testing::internal::CaptureStdout();
    ZipArchive* zip = Open(path);
    ASSERT_NE(nullptr, zip);
    // The pointer stays good for the whole case, because no other entry is read before the archive
    // is closed.
    const ZipEntry* entry = ZipReadNextEntry(zip);
    ASSERT_NE(nullptr, entry);
    // Sized by the recorded uncompressed size, which is what the reader goes by, even where the
    // data would give more or less.
    std::vector<uint8_t> bytes(entry->uncompressed_size + kSentinelBytes,
                               kSentinel);
    EXPECT_EQ(c.result, ZipReadMember(zip, *entry, bytes.data()));
    // Checked for failures too: data that unpacks to 4,096 bytes with 4,095 recorded must still
    // stop at the recorded size.
    EXPECT_EQ(std::vector<uint8_t>(kSentinelBytes, kSentinel),
              std::vector<uint8_t>(bytes.end() - kSentinelBytes, bytes.end()));
    ZipClose(zip);
    EXPECT_EQ(c.message != nullptr ? Report(path, c.message) : "",
              testing::internal::GetCapturedStdout());
    // The detail is logged before ZipReportError runs, so its line stands between the earlier
    // report and this one.
    for (const std::string& line : c.detail_lines) expected_log += line + "\n";
    if (c.message != nullptr) expected_log += LogLine(path, c.detail);
    EXPECT_EQ(expected_log, Log());
  }
}

// The member has 4,096 bytes and 4,097 recorded, so unpacking fails in the same way each time and
// only the state of the log differs between the two attempts.
TEST_P(ZipReaderTest, InflateDetailsGoOnlyToAnOpenLog) {
  const std::string path =
      Write("short.zip", BuildZip({.members = {{.name = "game.bin",
                                                .data = ForgeImage(4096, 1),
                                                .method = 8,
                                                .uncompressed_size = 4097}}}));
  testing::internal::CaptureStdout();
  ZipArchive* zip = Open(path);
  ASSERT_NE(nullptr, zip);
  const ZipEntry entry = *ZipReadNextEntry(zip);
  std::vector<uint8_t> bytes(entry.uncompressed_size);
  // The first report opens the log; the detail comes before it and is lost.
  EXPECT_EQ(kZipCorrupt, ZipReadMember(zip, entry, bytes.data()));
  // The log is open by now, so this time the detail is kept.
  EXPECT_EQ(kZipCorrupt, ZipReadMember(zip, entry, bytes.data()));
  ZipClose(zip);
  EXPECT_EQ(Report(path, kZipCorruptMessage) + Report(path, kZipCorruptMessage),
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(LogLine(path, "Inflating compressed data") +
                "zip size mismatch. 0\n" +
                LogLine(path, "Inflating compressed data"),
            Log());
}

TEST_P(ZipReaderTest, LogKeepsEarlierRuns) {
  // Stands for the log of a run before this one. The reader has no log open yet, so its first
  // report opens this existing file and must add to it.
  Write(kZipErrorLogName, "Error in zipfile old.zip: Empty file\n");
  const std::string path = Write("empty.zip", "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(nullptr, Open(path));
  // Reports again although the path is the same: each opening makes a new archive, and nothing
  // about an earlier one is remembered.
  EXPECT_EQ(nullptr, Open(path));
  EXPECT_EQ(Report(path, kZipCorruptMessage) + Report(path, kZipCorruptMessage),
            testing::internal::GetCapturedStdout());
  EXPECT_EQ("Error in zipfile old.zip: Empty file\n" +
                LogLine(path, "Empty file") + LogLine(path, "Empty file"),
            Log());
}

// The broken entry ends each pass, but one fault is said once.
TEST_P(ZipReaderTest, RewindVisitsEveryEntryAgainAndReportsOnce) {
  // Each entry takes 46 + 5 = 51 bytes, 102 together. With a name length of 500 the second would
  // end at 51 + 46 + 500 = 597, so each pass gives one entry and stops.
  ZipLayout layout{.members = {{.name = "a.bin", .data = "aaaa"},
                               {.name = "b.bin", .data = "bbbb"}}};
  // The second entry's name runs past the directory.
  layout.members[1].name_length = 500;
  const std::string path = Write("two.zip", BuildZip(layout));
  testing::internal::CaptureStdout();
  ZipArchive* zip = Open(path);
  ASSERT_NE(nullptr, zip);
  EXPECT_EQ(1u, ListAll(zip).size());
  // Resets the directory position but not the mark that the broken entry was reported, which is
  // why the second pass ends without another line.
  ZipRewind(zip);
  std::vector<ZipEntry> again = ListAll(zip);
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ("a.bin", again[0].name);
  std::vector<uint8_t> bytes(4);
  // A member listed before the broken entry can still be unpacked, since reading it needs nothing
  // from the rest of the directory.
  EXPECT_EQ(kZipOk, ZipReadMember(zip, again[0], bytes.data()));
  EXPECT_EQ("aaaa", std::string(bytes.begin(), bytes.end()));
  ZipClose(zip);
  EXPECT_EQ(Report(path, kZipCorruptMessage),
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(LogLine(path, "Invalid filename length in directory"), Log());
}

// Gives names such as \"ZlibParts\" and \"BuildWhole\". Googletest accepts only letters, digits
// and underscores here, and every name must differ, so a new kind of reading needs its own word.
std::string WayName(const ::testing::TestParamInfo<ReaderWay>& way) {
  const char* reading = way.param.reading == Reading::kParts   ? "Parts"
                        : way.param.reading == Reading::kWhole ? "Whole"
                                                               : "Bytes";
  return std::string(way.param.zlib_only ? "Zlib" : "Build") + reading;
}

// Two ways of unpacking times three ways of reading, so each test above runs six times. A value
// added to Reading is not tested until it is listed here.
INSTANTIATE_TEST_SUITE_P(EveryWay, ZipReaderTest,
                         ::testing::Values(ReaderWay{true, Reading::kParts},
                                           ReaderWay{false, Reading::kParts},
                                           ReaderWay{true, Reading::kWhole},
                                           ReaderWay{false, Reading::kWhole},
                                           ReaderWay{true, Reading::kBytes},
                                           ReaderWay{false, Reading::kBytes}),
                         WayName);

}  // namespace
