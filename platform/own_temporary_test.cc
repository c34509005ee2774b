// Tests of the files a run stages beside their place before it moves them
// there itself, on every system.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"
#include "platform/file_services.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

class OwnTemporaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = nolt_test::MakeScratchFolder("nolt_staged_");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string At(const std::string& name) const {
    return (root_ / name).string();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

// Locked while it is open, so that a sweep passes over it; read back through
// its handle; then moved into place without replacing anything. One left
// closed, as a killed run leaves it, goes with the next sweep.
TEST_F(OwnTemporaryTest, KeptWhileOpenAndSweptOnceLeft) {
  OwnTemporary staged;
  int error = 0;
  ASSERT_TRUE(WriteOwnTemporary(At("game.zip"), "archive", staged, error));
  EXPECT_TRUE(IsReplacementTemporary(fs::path(staged.path).filename().string(),
                                     "game.zip"))
      << staged.path;
  RemoveStaleTemporaries(At("game.zip"));
  std::string back;
  EXPECT_TRUE(ReadOwnTemporary(staged, 7, back));
  EXPECT_EQ("archive", back);
  EXPECT_FALSE(ReadOwnTemporary(staged, 6, back));
  CloseOwnTemporary(staged, false);
  Write("game.zip", "the user's");
  EXPECT_EQ(kFsAlreadyExists, MoveWithoutReplace(staged.path, At("game.zip")));
  EXPECT_EQ("the user's", Read(At("game.zip")));
  EXPECT_EQ(kFsOk, MoveWithoutReplace(staged.path, At("other.zip")));
  EXPECT_EQ("archive", Read(At("other.zip")));

  OwnTemporary left;
  ASSERT_TRUE(WriteOwnTemporary(At("game.zip"), "half", left, error));
  CloseOwnTemporary(left, false);
  ASSERT_TRUE(fs::exists(left.path));
  RemoveStaleTemporaries(At("game.zip"));
  EXPECT_FALSE(fs::exists(left.path));
  EXPECT_EQ("the user's", Read(At("game.zip")));

  OwnTemporary dropped;
  ASSERT_TRUE(WriteOwnTemporary(At("game.zip"), "bad", dropped, error));
  CloseOwnTemporary(dropped, true);
  EXPECT_FALSE(fs::exists(dropped.path));
}

}  // namespace
