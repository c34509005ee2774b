// Tests of the shared test helpers: if these lie, every test built on them
// passes or fails for the wrong reason.

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

namespace fs = std::filesystem;

constexpr char kShell[] = "/bin/sh";
constexpr char kUnzip[] = "/usr/bin/unzip";

// Little-endian read of two bytes; the caller must keep at + 1 inside `s`. Going through uint8_t
// stops a byte of 0x80 or more from being sign-extended into the upper bits where char is signed.
uint32_t Get16(std::string_view s, size_t at) {
  return static_cast<uint8_t>(s[at]) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8;
}

// The low half comes first, so the bytes 50 4b 05 06 read as 0x06054b50, the form in which the
// tests below compare ZIP signatures.
uint32_t Get32(std::string_view s, size_t at) {
  return Get16(s, at) | Get16(s, at + 2) << 16;
}

// Inflates a stream whose exact output size the caller knows. An error comes back as text instead
// of data, so the caller's comparison fails and shows the reason.
std::string InflateRaw(std::string_view deflated, size_t size) {
  z_stream zs{};
  // Negative window bits select raw deflate, with no zlib header or checksum around it, which is
  // how ZIP stores method 8.
  if (inflateInit2(&zs, -15) != Z_OK) return "inflateInit2 failed";
  std::string out(size, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  zs.avail_in = static_cast<uInt>(deflated.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // The whole input and output are present, so one call must reach the end of the stream. A stream
  // that holds more than `size` bytes cannot do so and is reported as an error.
  const int rc = inflate(&zs, Z_FINISH);
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return "inflate returned " + std::to_string(rc);
  return out;
}

TEST(Crc32Test, StandardVectors) {
  // The four zero bytes need an explicit length, because a string_view built from the bare literal
  // would stop at the first NUL and test the empty input again.
  const struct {
    std::string_view in;
    uint32_t crc;
  } kCases[] = {{"", 0x00000000},
                {"a", 0xe8b7be43},
                {"123456789", 0xcbf43926},
                {std::string_view("\0\0\0\0", 4), 0x2144df1c}};
  for (const auto& c : kCases)
    EXPECT_EQ(c.crc, Crc32Of(c.in)) << "input: \"" << c.in << '"';
}

TEST(ForgeTest, HitsWantedCrcAtEverySize) {
  // Size 4 has no filler before the solved bytes, 5 to 9 straddle the generator's 8-byte step, and
  // 8195 ends in a partial step.
  const size_t kSizes[] = {4, 5, 7, 8, 9, 4096, 8195, 49152};
  // The first two values make the inverted CRC register all ones and all zeros. The last is the
  // CRC of four zero bytes, so at size 4 the only solution is those four zeros.
  const uint32_t kCrcs[] = {0x00000000, 0xffffffff, 0xcbf43926, 0x80000001,
                            0x2144df1c};
  for (size_t size : kSizes) {
    for (uint32_t crc : kCrcs) {
      const std::string image = ForgeImage(size, crc);
      EXPECT_EQ(size, image.size());
      EXPECT_EQ(crc, Crc32Of(image))
          << "size " << size << ", wanted " << std::hex << crc;
    }
  }
}

TEST(ForgeTest, SeedChangesBytesButNotCrc) {
  const uint32_t kCrc = 0x1a2b3c4d;
  const std::string a = ForgeImage(2048, kCrc, 1);
  EXPECT_EQ(a, ForgeImage(2048, kCrc, 1));
  for (uint32_t seed : {0u, 2u, 0xffffffffu}) {
    const std::string b = ForgeImage(2048, kCrc, seed);
    EXPECT_NE(a, b) << "seed " << seed;
    EXPECT_EQ(kCrc, Crc32Of(b)) << "seed " << seed;
  }
  // Filler that is mostly one value would let a reader bug that only looks
  // at a few bytes go unnoticed.
  const std::string head = a.substr(0, a.size() - 4);
  // The last four bytes were cut off above because they are solved for, not drawn. The 2044 left
  // give about eight per possible byte value, so more than 200 distinct values is a loose bound
  // for good filler.
  std::map<char, int> histogram;
  for (char c : head) ++histogram[c];
  EXPECT_GT(histogram.size(), 200u);
}

TEST(ForgeTest, RefusesSizesThatCannotCarryACrc) {
  std::string image;
  // The macro catches the failure that ForgeImage records and passes only if there is exactly one,
  // non-fatal, containing this text. The call still returns, so the size of its result can be
  // checked afterwards.
  EXPECT_NONFATAL_FAILURE(image = ForgeImage(3, 0x12345678), "at least 4");
  EXPECT_EQ(3u, image.size());
}

// Finds the central entry of member `index` by walking the directory the end
// record points at. Returns its position in `zip`.
size_t CentralEntry(std::string_view zip, size_t prefix, int index) {
  const size_t end = zip.size() - 22 - Get16(zip, zip.size() - 2);
  // The end record holds the directory's offset at byte 16, counted from the end of the prefix, so
  // the prefix is added to get a position in `zip`. Each step then skips 46 fixed bytes plus the
  // name, extra field and comment; an entry with a 9-byte name and neither of the others takes 55.
  size_t at = prefix + Get32(zip, end + 16);
  for (int i = 0; i < index; ++i)
    at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
  return at;
}

TEST(ZipBuilderTest, DefaultsPointAtTheRightBytes) {
  ZipLayout layout;
  // Seven bytes ahead of the archive make stored offsets differ from positions in the file, so
  // mixing up the two shows.
  layout.prefix = "#!stub\n";
  layout.members = {{.name = "a.bin", .data = ForgeImage(100, 0xabcdef01)},
                    {.name = "dir/b.int",
                     .data = std::string(3000, 'x'),
                     .method = 8,
                     .comment = "second"}};
  const std::string zip = BuildZip(layout);
  const size_t p = layout.prefix.size();
  ASSERT_EQ(layout.prefix, zip.substr(0, p));

  // No archive comment is set, so the end record is exactly the last 22 bytes.
  const size_t end = zip.size() - 22;
  // A wrong signature means that every later offset would read unrelated bytes, so the test stops
  // here.
  ASSERT_EQ(0x06054b50u, Get32(zip, end));
  EXPECT_EQ(2u, Get16(zip, end + 8));
  EXPECT_EQ(2u, Get16(zip, end + 10));
  EXPECT_EQ(end - p - Get32(zip, end + 16), Get32(zip, end + 12))
      << "directory must end where the end record starts";

  for (int i = 0; i < 2; ++i) {
    const ZipMember& m = layout.members[i];
    SCOPED_TRACE(m.name);
    const size_t c = CentralEntry(zip, p, i);
    ASSERT_EQ(0x02014b50u, Get32(zip, c));
    EXPECT_EQ(m.method, Get16(zip, c + 10));
    EXPECT_EQ(Crc32Of(m.data), Get32(zip, c + 16));
    EXPECT_EQ(m.data.size(), Get32(zip, c + 24));
    EXPECT_EQ(m.name, zip.substr(c + 46, Get16(zip, c + 28)));
    // The comment comes after the name and the extra field, so both of their lengths are needed to
    // find it.
    EXPECT_EQ(m.comment,
              zip.substr(c + 46 + Get16(zip, c + 28) + Get16(zip, c + 30),
                         Get16(zip, c + 32)));

    // The central entry stores the local header's offset at byte 42, again without the prefix.
    const size_t local = p + Get32(zip, c + 42);
    ASSERT_EQ(0x04034b50u, Get32(zip, local));
    const uint32_t name_len = Get16(zip, local + 26);
    EXPECT_EQ(m.name, zip.substr(local + 30, name_len));
    EXPECT_EQ(Get32(zip, c + 16), Get32(zip, local + 14));
    // The payload starts after the local header's 30 fixed bytes and its own name and extra field.
    // Those lengths must come from the local header, since its fields can differ from the central
    // ones; the compressed size is taken from the central entry.
    const std::string payload = zip.substr(
        local + 30 + name_len + Get16(zip, local + 28), Get32(zip, c + 20));
    EXPECT_EQ(m.data,
              m.method == 8 ? InflateRaw(payload, m.data.size()) : payload);
  }
}

TEST(ZipBuilderTest, DeflateRawRoundTrips) {
  // The 7 is the CRC to forge, not a seed. The inputs cover no data, a single byte, highly
  // repetitive data and data with almost nothing to compress.
  const std::string kInputs[] = {"", "a", std::string(100000, '\0'),
                                 ForgeImage(20000, 7)};
  for (const std::string& in : kInputs) {
    const std::string deflated = DeflateRaw(in);
    EXPECT_EQ(in, InflateRaw(deflated, in.size())) << in.size() << " bytes";
  }
  // Zeros must shrink: proves level 9 deflate rather than a stored block.
  EXPECT_LT(DeflateRaw(std::string(100000, '\0')).size(), 1000u);
}

TEST(ZipBuilderTest, CentralOverridesLandAtTheirOffsets) {
  // `offset` counts from the start of the central entry and `width` is in bytes. Version and
  // system needed are the two halves of one 16-bit field, hence width 1. The extra and comment
  // rows set contents, so they expect the lengths derived from them: 4 for "abcd" and 3 for "hi!".
  const struct {
    const char* what;
    void (*edit)(ZipMember&);
    size_t offset;
    int width;
    uint32_t value;
  } kCases[] = {
      {"method", [](ZipMember& m) { m.method = 99; }, 10, 2, 99},
      {"crc", [](ZipMember& m) { m.crc = 0xdeadbeef; }, 16, 4, 0xdeadbeef},
      {"compressed size", [](ZipMember& m) { m.compressed_size = 7; }, 20, 4,
       7},
      {"uncompressed size", [](ZipMember& m) { m.uncompressed_size = 9; }, 24,
       4, 9},
      {"version needed", [](ZipMember& m) { m.version_needed = 45; }, 6, 1, 45},
      {"system needed", [](ZipMember& m) { m.system_needed = 3; }, 7, 1, 3},
      {"name length", [](ZipMember& m) { m.name_length = 0x7fff; }, 28, 2,
       0x7fff},
      {"extra length", [](ZipMember& m) { m.extra_length = 5; }, 30, 2, 5},
      {"extra", [](ZipMember& m) { m.extra = "abcd"; }, 30, 2, 4},
      {"comment", [](ZipMember& m) { m.comment = "hi!"; }, 32, 2, 3},
      {"start disk", [](ZipMember& m) { m.start_disk = 2; }, 34, 2, 2},
      {"local offset", [](ZipMember& m) { m.local_offset = 0x01020304; }, 42, 4,
       0x01020304},
  };
  for (const auto& c : kCases) {
    ZipLayout layout;
    // The edited member is second, so a fault that writes to the first entry
    // or ignores the member index shows up.
    layout.members = {{.name = "first.bin", .data = "1111"},
                      {.name = "second.bin", .data = "22222"}};
    c.edit(layout.members[1]);
    const std::string zip = BuildZip(layout);
    // Walking to entry 1 reads only the lengths of entry 0, which is unedited, so even a name
    // length of 0x7fff in the second member cannot misdirect the search.
    const size_t at = CentralEntry(zip, 0, 1);
    const uint32_t got = c.width == 1 ? static_cast<uint8_t>(zip[at + c.offset])
                         : c.width == 2 ? Get16(zip, at + c.offset)
                                        : Get32(zip, at + c.offset);
    EXPECT_EQ(c.value, got) << c.what;
    // The name is read with its real length of 10, not the stored one, to show that an override
    // changes the field and leaves the bytes after it in place.
    EXPECT_EQ("second.bin", zip.substr(at + 46, 10)) << c.what;
  }
}

TEST(ZipBuilderTest, EndRecordOverridesLandAtTheirOffsets) {
  // Here `offset` counts from the start of the end record.
  const struct {
    const char* what;
    void (*edit)(ZipLayout&);
    size_t offset;
    int width;
    uint32_t value;
  } kCases[] = {
      {"this disk", [](ZipLayout& s) { s.this_disk = 1; }, 4, 2, 1},
      {"directory disk", [](ZipLayout& s) { s.directory_disk = 2; }, 6, 2, 2},
      {"entries this disk", [](ZipLayout& s) { s.entries_this_disk = 9; }, 8, 2,
       9},
      {"total entries", [](ZipLayout& s) { s.total_entries = 0xffff; }, 10, 2,
       0xffff},
      {"directory size", [](ZipLayout& s) { s.directory_size = 1; }, 12, 4, 1},
      {"directory offset", [](ZipLayout& s) { s.directory_offset = 0xfffffff0; },
       16, 4, 0xfffffff0},
      {"comment length", [](ZipLayout& s) { s.comment_length = 40; }, 20, 2, 40},
  };
  for (const auto& c : kCases) {
    ZipLayout layout;
    layout.members = {{.name = "a.bin", .data = "abc"}};
    layout.archive_comment = "note";
    c.edit(layout);
    const std::string zip = BuildZip(layout);
    // The position comes from the real comment, not from the stored length, which one row sets to
    // 40. The record is found from the back because other rows falsify the directory's offset and
    // size.
    const size_t end = zip.size() - 22 - layout.archive_comment.size();
    ASSERT_EQ(0x06054b50u, Get32(zip, end)) << c.what;
    const uint32_t got =
        c.width == 2 ? Get16(zip, end + c.offset) : Get32(zip, end + c.offset);
    EXPECT_EQ(c.value, got) << c.what;
    // The comment's four bytes are written whatever length the record claims.
    EXPECT_EQ("note", zip.substr(end + 22)) << c.what;
  }
}

TEST(ZipBuilderTest, RawPayloadAndLocalFieldsReplaceWhatIsWritten) {
  ZipLayout layout;
  layout.members = {{.name = "real.bin",
                     .data = "the data",
                     .method = 8,
                     .raw_payload = std::string("\x01\x02\x03", 3),
                     .local_name = "other.bin",
                     .local_extra = "XY"}};
  const std::string zip = BuildZip(layout);
  // With no prefix the first local header is at 0. Its 30 fixed bytes, the 9 of "other.bin" and
  // the 2 of "XY" put the payload at 41, and its 3 bytes put the directory at 44.
  EXPECT_EQ(9u, Get16(zip, 26));
  EXPECT_EQ(2u, Get16(zip, 28));
  EXPECT_EQ("other.binXY", zip.substr(30, 11));
  EXPECT_EQ(std::string("\x01\x02\x03", 3), zip.substr(41, 3));
  const size_t c = CentralEntry(zip, 0, 0);
  EXPECT_EQ(44u, c) << "directory must follow the payload directly";
  EXPECT_EQ(3u, Get32(zip, c + 20)) << "compressed size follows the payload";
  // Uncompressed size and CRC still describe `data`, although the bytes written are the raw
  // payload. The central name likewise stays "real.bin" while the local header says "other.bin".
  EXPECT_EQ(8u, Get32(zip, c + 24));
  EXPECT_EQ(Crc32Of("the data"), Get32(zip, c + 16));
  EXPECT_EQ("real.bin", zip.substr(c + 46, 8));
}

// These tests run a POSIX shell and unzip; on Windows the sandbox's own
// tests cover the same ground with a stand-in program.
#ifndef _WIN32
class UnzipTest : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running.
  void SetUp() override {
    if (!fs::exists(kUnzip)) GTEST_SKIP() << kUnzip << " is not installed";
  }
};

TEST_F(UnzipTest, AcceptsDefaultArchiveAndItsContents) {
  ZipLayout layout;
  layout.members = {
      {.name = "stored.bin", .data = ForgeImage(8192, 0x11111111)},
      {.name = "packed.int", .data = std::string(5000, 'z'), .method = 8},
      {.name = "empty.bin", .data = ""},
      {.name = "sub/inner.bin", .data = ForgeImage(16, 0x2), .comment = "c"},
  };
  layout.archive_comment = "archive comment";
  ToolSandbox box(kUnzip);
  box.WriteFile("work/t.zip", BuildZip(layout));

  const RunResult test = box.Run({"-t", "t.zip"});
  EXPECT_EQ(0, test.exit_code) << test.out << test.err;
  EXPECT_NE(std::string::npos, test.out.find("No errors detected")) << test.out;
  for (const ZipMember& m : layout.members) {
    // With -p unzip writes only the member's bytes to stdout, so the output can be compared with
    // the data directly.
    const RunResult extract = box.Run({"-p", "t.zip", m.name});
    EXPECT_EQ(0, extract.exit_code) << m.name << ": " << extract.err;
    EXPECT_EQ(m.data, extract.out) << m.name;
  }
}

TEST_F(UnzipTest, RejectsArchiveWithWrongCrc) {
  ZipLayout layout;
  // Only the recorded CRC is wrong; the data is stored intact. This shows that unzip does check
  // the sum, which gives the passing test above its weight.
  layout.members = {{.name = "a.bin", .data = "abcdef", .crc = 0x12345678}};
  ToolSandbox box(kUnzip);
  box.WriteFile("work/bad.zip", BuildZip(layout));
  const RunResult test = box.Run({"-t", "bad.zip"});
  EXPECT_NE(0, test.exit_code) << test.out;
  EXPECT_NE(std::string::npos, test.out.find("bad CRC")) << test.out;
}

TEST(ToolSandboxTest, LaysOutFoldersAndRemovesThemAll) {
  // Kept outside the inner block, because the path is needed after the sandbox's destructor has
  // run.
  std::string root;
  {
    ToolSandbox box(kShell);
    root = box.Root();
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(fs::is_directory(box.Work()));
    EXPECT_TRUE(fs::is_directory(box.Home()));
    const fs::path copy = fs::path(box.Prog()) / "sh";
    ASSERT_TRUE(fs::is_regular_file(copy));
#ifndef _WIN32
    EXPECT_EQ(static_cast<fs::perms>(0755),
              fs::status(copy).permissions() & fs::perms::mask);
#endif
    EXPECT_EQ(box.Path("prog/sh"), copy.string());

    // A folder the tool made read-only must not survive the sandbox.
    box.WriteFile("work/locked/deeper/x.bin", "x");
    // The inner folder has to be changed first: once the outer one has no permissions, an ordinary
    // user can no longer reach anything below it.
    fs::permissions(box.Path("work/locked/deeper"),
                    fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(box.Path("work/locked"), fs::perms::none);
  }
  EXPECT_FALSE(fs::exists(root)) << root;
}

TEST(ToolSandboxTest, FilesRoundTripAndTreeListsThem) {
  ToolSandbox box(kShell);
  // The length is explicit because of the NUL. That byte exposes handling as a C string, and the
  // CR LF pair exposes any newline translation.
  const std::string binary("a\0b\r\n\xff", 6);
  box.WriteFile("work/x.bin", binary);
  box.WriteFile("work/Games/Sub/y.int", "y");
  box.MakeDir("work/Empty");
  EXPECT_EQ(binary, box.ReadFile("work/x.bin"));
  // A missing file reads as empty, so only Exists tells it from an empty one.
  EXPECT_EQ("", box.ReadFile("work/missing.bin"));
  EXPECT_TRUE(box.Exists("work/Empty"));
  EXPECT_FALSE(box.Exists("work/missing.bin"));

  // Paths are relative to the folder asked for, and folders appear with a trailing slash and empty
  // contents.
  const std::map<std::string, std::string> kExpected = {
      {"Empty/", ""},
      {"Games/", ""},
      {"Games/Sub/", ""},
      {"Games/Sub/y.int", "y"},
      {"x.bin", binary}};
  EXPECT_EQ(kExpected, box.Tree("work"));
  const auto whole = box.Tree();
  EXPECT_EQ(1u, whole.count("work/Games/Sub/y.int"));
  EXPECT_EQ(1u, whole.count("home/"));
  EXPECT_EQ(1u, whole.count("prog/sh"));
}

TEST(ToolSandboxTest, RunsFromStartFolderWithSandboxHome) {
  ToolSandbox box(kShell);
  box.MakeDir("work/sub");
  // `pwd -P` prints the path with symbolic links resolved, so the expected one must be resolved
  // too, in case the temporary folder lies behind a link.
  const std::string work = fs::canonical(box.Work()).string();
  // Without a colon, ${EXTRA-unset} falls back only when the variable is missing; one set to an
  // empty string would print an empty line.
  const std::string script = "pwd -P; echo \"$HOME\"; echo \"${EXTRA-unset}\"";

  RunResult r = box.Run({"-c", script});
  EXPECT_EQ(TextFile({work, box.Home(), "unset"}), r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.exit_code);

  box.SetEnv("EXTRA", "set");
  r = box.Run({"-c", script}, std::nullopt, "work/sub");
  EXPECT_EQ(TextFile({work + "/sub", box.Home(), "set"}), r.out);

  // Passing nullopt removes a variable, even the HOME that the sandbox provides by itself.
  box.SetEnv("HOME", std::nullopt);
  box.SetEnv("EXTRA", std::nullopt);
  r = box.Run({"-c", "echo \"${HOME-unset} ${EXTRA-unset}\""});
  EXPECT_EQ("unset unset\n", r.out);
}

TEST(ToolSandboxTest, ReportsExitCodes) {
  ToolSandbox box(kShell);
  // 255 is the highest status a POSIX exit can report, and it must not be confused with the -1
  // that stands for a timeout.
  for (int code : {0, 1, 2, 255}) {
    const RunResult r = box.Run({"-c", "exit " + std::to_string(code)});
    EXPECT_EQ(code, r.exit_code);
  }
}

// A runner that reads stdout to the end before stderr, or writes all input
// before reading, hangs here: stderr fills first and stdin exceeds the pipe.
TEST(ToolSandboxTest, LargeInputAndOutputsDoNotDeadlock) {
  ToolSandbox box(kShell);
  // Turns a deadlock into a failed test within 20 seconds.
  box.SetTimeout(std::chrono::seconds(20));
  const std::string input = ForgeImage(1 << 20, 0x5a5a5a5a);
  const RunResult r = box.Run(
      {"-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; cat; echo end >&2"},
      input);
  EXPECT_EQ(0, r.exit_code);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing a megabyte of binary data.
  EXPECT_TRUE(r.out == input) << "stdout has " << r.out.size() << " bytes";
  EXPECT_EQ(std::string(300000, 'e') + "end\n", r.err);
}

TEST(ToolSandboxTest, StdinIsEmptyUnlessGiven) {
  ToolSandbox box(kShell);
  // `cat` ends only at end of file, so this also shows that the run's input is closed and not left
  // waiting.
  EXPECT_EQ("", box.Run({"-c", "cat"}).out);
  EXPECT_EQ("", box.Run({"-c", "cat"}, "").out);
  EXPECT_EQ("typed\n", box.Run({"-c", "cat"}, "typed\n").out);
}

// The tool may quit without reading its input; the test process must not
// die of SIGPIPE and the run must count as a normal exit.
TEST(ToolSandboxTest, UnreadInputIsHarmless) {
  ToolSandbox box(kShell);
  // Four MiB is more than a pipe normally holds, so the shell exits while input is still
  // unwritten.
  const RunResult r = box.Run({"-c", "exit 4"}, std::string(4 << 20, 'i'));
  EXPECT_EQ(4, r.exit_code);
}

TEST(ToolSandboxTest, TimeoutKillsTheRunAndFails) {
  ToolSandbox box(kShell);
  box.SetTimeout(std::chrono::milliseconds(300));
  const std::vector<std::string> args = {"-c", "echo started; sleep 30"};
  const auto start = std::chrono::steady_clock::now();
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = box.Run(args), "timed out");
  // The bound lies far above the 300 ms timeout and far below the 30 s sleep. If the shell runs
  // sleep as a child that keeps the output pipes open, a runner that waits for those pipes to
  // close after killing the shell alone would miss it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(-1, r.exit_code);
  // Output received before the kill is kept.
  EXPECT_EQ("started\n", r.out);
}

TEST(ToolSandboxTest, DeathBySignalFails) {
  ToolSandbox box(kShell);
  // `$$` is the shell's own process id, so the process that the sandbox started is the one that
  // dies.
  const std::vector<std::string> args = {"-c", "kill -SEGV $$"};
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = box.Run(args), "signal 11");
  // Follows the shell convention of 128 plus the signal number, here 139.
  EXPECT_EQ(128 + 11, r.exit_code);
}

TEST(ToolSandboxTest, MissingExecutableFails) {
  std::string root;
  // The failed copy is non-fatal, so the constructor returns and Root() can still be read. The
  // braces destroy the sandbox before its folder is checked below.
  EXPECT_NONFATAL_FAILURE(
      {
        ToolSandbox box("/nonexistent/tool");
        root = box.Root();
      },
      "could not copy");
  EXPECT_FALSE(fs::exists(root));
}

#endif  // _WIN32

TEST(MissingContentsTest, CountsEachContent) {
  using Tree = std::map<std::string, std::string>;
  // Contents are matched by count, whatever their names: a move or an extra copy is fine, fewer
  // copies than before is not. When one of two identical files is lost, both old paths are
  // reported, as nothing tells which one went. A folder entry such as "zero/" does not stand in
  // for an empty file.
  const struct {
    const char* what;
    Tree before;
    Tree after;
    std::string_view expect;  // "" or text the report must contain.
  } kCases[] = {
      {"moved and renamed",
       {{"a.bin", "A"}, {"b.bin", "B"}},
       {{"Games/", ""}, {"Games/Alpha.bin", "A"}, {"b.bin", "B"}},
       ""},
      {"extra files after",
       {{"a.bin", "A"}},
       {{"a.bin", "A"}, {"a (1).bin", "A"}, {"log.txt", "x"}},
       ""},
      {"folders are not contents", {{"Empty/", ""}}, {}, ""},
      {"file lost",
       {{"a.bin", "A"}, {"b.bin", "B"}},
       {{"a.bin", "A"}},
       "b.bin"},
      {"content changed", {{"a.bin", "A"}}, {{"a.bin", "a"}}, "a.bin"},
      {"one of two copies lost",
       {{"x/a.bin", "A"}, {"y/a.bin", "A"}},
       {{"a.bin", "A"}},
       "x/a.bin, y/a.bin (1 bytes, CRC-32 d3d99e8b): "
       "2 before, 1 after"},
      {"empty file lost", {{"zero.bin", ""}}, {{"zero/", ""}}, "zero.bin"},
  };
  for (const auto& c : kCases) {
    const std::string report = MissingContents(c.before, c.after);
    if (c.expect.empty()) {
      EXPECT_EQ("", report) << c.what;
    } else {
      EXPECT_NE(std::string::npos, report.find(c.expect))
          << c.what << ": " << report;
    }
  }
}

}  // namespace
}  // namespace nolt_test
