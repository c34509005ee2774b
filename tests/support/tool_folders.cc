/*
 * Points the process-wide records and HOME at a scratch tree before each test and resets them
 * after it, so code under test finds its folders through its usual globals.
 */
#include "tests/support/tool_folders.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "config/info_config.h"
#include "platform/file_services.h"
#include "run/run_options.h"
#include "run/tool_files.h"
#include "tests/support/scratch.h"

namespace nolt_test {

namespace fs = std::filesystem;

void ToolFoldersTest::SetUp() {
  root_ = MakeScratchFolder("nolt_tool_folders_");
  ASSERT_FALSE(root_.empty());
  fs::create_directories(root_ / "prog");
  fs::create_directories(root_ / "work");
  fs::create_directories(root_ / kStateRel);
  // Ends in a separator, as in root_/prog/, while StartDirectory has none.
  g_tool_dirs.ProgramDirectory = (root_ / "prog").string() + kPathSeparator;
  g_tool_dirs.StartDirectory = (root_ / "work").string();
  // Copied before SetHome replaces it; an unset HOME leaves saved_home_ empty, distinct from
  // HOME="".
  if (const char* home = std::getenv("HOME")) saved_home_ = home;
  SetHome((root_ / "home").string());
#ifndef _WIN32
  unsetenv("XDG_STATE_HOME");
#endif
  g_run_options = RunOptions{};
  g_info_config = InfoConfig{};
  g_tool_file_writes = ToolFileWrites{};
}

void ToolFoldersTest::TearDown() {
  SetHome(saved_home_);
  g_run_options = RunOptions{};
  g_info_config = InfoConfig{};
  g_tool_dirs = ToolDirectories{};
  g_tool_file_writes = ToolFileWrites{};
  // With an error_code, remove_all reports failure here instead of throwing.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void ToolFoldersTest::Write(const std::string& rel,
                            const std::string& bytes) const {
  // Binary mode keeps "\n" from becoming "\r\n" on Windows. The temporary stream closes at the
  // semicolon, so the bytes are readable on return; the parent folder must already exist.
  std::ofstream(root_ / rel, std::ios::binary) << bytes;
}

}  // namespace nolt_test
