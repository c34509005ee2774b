#include "platform/folder_lock.h"

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scratch.h"

namespace {

std::vector<std::string> g_waited;

void Waiting(const std::string& folder) { g_waited.push_back(folder); }
bool StopAtOnce() { return true; }
bool NeverStop() { return false; }

// A second lock of a folder, even by the same process through a handle of
// its own, waits while the first is held: told once, given up when asked
// to, and taken once the first is given up. On Windows the lock file goes
// with its last holder.
TEST(FolderLockTest, SecondLockWaitsForTheFirst) {
  const std::filesystem::path root =
      nolt_test::MakeScratchFolder("nolt_folder_lock_");
  const std::string folder = root.string();
  FolderLock first;
  FolderLock second;
  int error = 0;
  g_waited.clear();
  ASSERT_EQ(LockFolder(folder, first, Waiting, NeverStop, error), kLockTaken);
  EXPECT_EQ(LockFolder(folder, second, Waiting, StopAtOnce, error),
            kLockStopped);
  EXPECT_EQ(g_waited, std::vector<std::string>{folder});
  UnlockFolder(first);
  g_waited.clear();
  EXPECT_EQ(LockFolder(folder, second, Waiting, StopAtOnce, error), kLockTaken);
  EXPECT_TRUE(g_waited.empty());
  UnlockFolder(second);
  UnlockFolder(second);
  EXPECT_FALSE(std::filesystem::exists(root / kFolderLockName));
  EXPECT_EQ(
      LockFolder((root / "missing").string(), first, Waiting, NeverStop, error),
      kLockNoPlace);
  std::filesystem::remove_all(root);
}

}  // namespace
