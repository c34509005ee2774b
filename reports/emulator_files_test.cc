// Files put into an emulator's folder: new ones through a temporary, ones
// already right left alone, and every other thing under the name kept and
// said, with the run's failure noted.

#include "reports/emulator_files.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "platform/file_services.h"
#include "run/run_status.h"
#include "tests/support/scratch.h"

namespace nolt_test {
namespace {

namespace fs = std::filesystem;

// The span does not own its bytes, so `text` must outlive it. A temporary passed straight into a
// call lasts until that call is over.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Read(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so a comparison with expected bytes
  // fails instead of throwing.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // bytes are there for the next line to read. Folders above `path` are not made.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a scratch folder of its own and a clean g_run_failures. That global outlives a
// test, so it is reset on both sides; otherwise one test's expected failure would show in
// another's RunEndStatus().
class EmulatorFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeScratchFolder("nolt-emulator-files");
    ASSERT_FALSE(root_.empty());
    g_run_failures = RunFailures();
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    g_run_failures = RunFailures();
  }
  // The tool's own text of `relative` below the scratch folder.
  std::string PathOf(const std::string& relative) const {
    std::string path = root_.string() + kPathSeparator;
    // The messages are compared character for character, so the '/' levels must become the
    // separator the tool itself prints.
    for (char c : relative) path += c == '/' ? kPathSeparator : c;
    return path;
  }
  // Places `bytes` and returns the result and what went to standard error.
  PlacedFile Place(const std::string& relative, const std::string& bytes,
                   std::string& err) {
    testing::internal::CaptureStderr();
    PlacedFile placed = PlaceEmulatorFile(PathOf(relative), Bytes(bytes));
    err = testing::internal::GetCapturedStderr();
    return placed;
  }
  fs::path root_;
};

TEST_F(EmulatorFilesTest, NewFileWithItsFoldersThenLeftAsItIs) {
  const std::string rom(2048, 'g');
  std::string err;
  EXPECT_EQ(PlacedFile::kWritten, Place("bios/stic/grom.u21", rom, err));
  EXPECT_EQ("", err);
  EXPECT_EQ(rom, Read(root_ / "bios" / "stic" / "grom.u21"));
  // Nothing but the file: the temporary is gone.
  int entries = 0;
  // A temporary left beside the target would make this count 2.
  for ([[maybe_unused]] const auto& e :
       fs::directory_iterator(root_ / "bios" / "stic")) {
    ++entries;
  }
  EXPECT_EQ(1, entries);
  EXPECT_EQ(PlacedFile::kAlreadyThere, Place("bios/stic/grom.u21", rom, err));
  EXPECT_EQ("", err);
  EXPECT_EQ(0, RunEndStatus());
}

TEST_F(EmulatorFilesTest, AnythingElseUnderTheNameIsKept) {
  const std::string rom(8192, 'e');
  // Same size but other bytes, so the CRC-32 alone tells them apart. The next file has the right
  // first 8192 bytes and one more, so there the size decides.
  Write(root_ / "same-size.bin", std::string(8192, 'x'));
  Write(root_ / "longer.bin", rom + "!");
  fs::create_directory(root_ / "folder.bin");
  for (const char* name : {"same-size.bin", "longer.bin", "folder.bin"}) {
    // Without this reset the first name's failure would satisfy the status check for the names
    // after it.
    g_run_failures = RunFailures();
    const std::string before =
        fs::is_directory(root_ / name) ? "" : Read(root_ / name);
    std::string err;
    EXPECT_EQ(PlacedFile::kOtherFileKept, Place(name, rom, err)) << name;
    EXPECT_EQ("Not replaced: " + PathOf(name) + " holds another file\n", err);
    EXPECT_EQ(kRunFailedStatus, RunEndStatus()) << name;
    // `before` is empty for the folder, which has no bytes to compare.
    if (!before.empty()) {
      EXPECT_EQ(before, Read(root_ / name)) << name;
    }
  }
#ifndef _WIN32
  // A link that leads nowhere is not written through.
  fs::create_symlink(root_ / "nowhere", root_ / "link.bin");
  std::string err;
  // fs::exists follows links and would call this name free, and a plain open for writing would
  // create "nowhere" through it.
  EXPECT_EQ(PlacedFile::kOtherFileKept, Place("link.bin", rom, err));
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  // A link to the right file serves.
  Write(root_ / "right.bin", rom);
  fs::create_symlink(root_ / "right.bin", root_ / "to-right.bin");
  EXPECT_EQ(PlacedFile::kAlreadyThere, Place("to-right.bin", rom, err));
#endif
}

TEST_F(EmulatorFilesTest, AFileInTheWayOfAFolderFails) {
  Write(root_ / "bios", "a file");
  std::string err;
  EXPECT_EQ(PlacedFile::kFailed, Place("bios/exec.bin", "rom", err));
  // rfind with position 0 matches at the start or not at all, so this is a prefix test; the reason
  // after the colon depends on the system.
  EXPECT_EQ(0u, err.rfind("Cannot write " + PathOf("bios/exec.bin") + ": ", 0))
      << err;
  EXPECT_EQ(kRunFailedStatus, RunEndStatus());
  EXPECT_EQ("a file", Read(root_ / "bios"));
}

TEST_F(EmulatorFilesTest, CheckChangesNothing) {
  const std::string rom(2048, 'v');
  EXPECT_EQ(PlacedFile::kWritten,
            CheckEmulatorFile(PathOf("bios/voice.bin"), Bytes(rom)));
  // Not even the parent folder may appear, although the result says the file would be written.
  EXPECT_FALSE(fs::exists(root_ / "bios"));
  Write(root_ / "other.bin", "other");
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlacedFile::kOtherFileKept,
            CheckEmulatorFile(PathOf("other.bin"), Bytes(rom)));
  EXPECT_EQ("Not replaced: " + PathOf("other.bin") + " holds another file\n",
            testing::internal::GetCapturedStderr());
}

}  // namespace
}  // namespace nolt_test
