// A unit-test fixture for code that opens the tool's own files: a scratch
// program folder, start folder and home folder, with the run's records
// pointed at them and reset, and put back afterwards.

#ifndef TESTS_SUPPORT_TOOL_FOLDERS_H_
#define TESTS_SUPPORT_TOOL_FOLDERS_H_

#include <filesystem>
#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace nolt_test {

// The last-resort folder of a run with HOME=root_/home, relative to root_.
inline constexpr char kStateRel[] = "home/.local/state/noltintv";

class ToolFoldersTest : public ::testing::Test {
 protected:
  // Makes root_/prog (the program folder), root_/work (the start folder),
  // root_/home (HOME, with no XDG_STATE_HOME) and the last-resort folder in
  // it, kStateRel, and resets the run options and configuration.
  void SetUp() override;
  // Removes the folders and resets the records again.
  void TearDown() override;

  // Writes `bytes` to the file `rel` below the scratch root.
  void Write(const std::string& rel, const std::string& bytes) const;

  std::filesystem::path root_;

 private:
  std::optional<std::string> saved_home_;
};

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_TOOL_FOLDERS_H_
