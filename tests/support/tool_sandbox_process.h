// The operating-system half of ToolSandbox: making the scratch folder and
// running one process with captured output. tool_sandbox_posix.cc
// implements it; a Windows version goes in tool_sandbox_windows.cc. Only
// tool_sandbox.cc includes this header.

#ifndef TESTS_SUPPORT_TOOL_SANDBOX_PROCESS_H_
#define TESTS_SUPPORT_TOOL_SANDBOX_PROCESS_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace internal {

// Creates a new, empty, private folder under the system's temporary folder.
// Returns its absolute path, or "" on failure.
std::string MakeScratchFolder();

// Returns the test process's environment as name -> value.
std::map<std::string, std::string> CurrentEnvironment();

struct ProcessRequest {
  std::string program;            // Absolute path of the executable.
  std::vector<std::string> args;  // Arguments after argv[0].
  std::string cwd;
  std::map<std::string, std::string> env;  // The whole environment.
  std::optional<std::string> stdin_text;   // std::nullopt: the null device.
  std::chrono::milliseconds timeout{30000};
};

struct ProcessOutcome {
  RunResult result;
  // Empty when the process ran and exited by itself; otherwise why not
  // (could not start, timed out, killed by a signal).
  std::string trouble;
  // The process ended by a signal (also told in `trouble`).
  bool signaled = false;
};

// Runs `request` to completion or timeout. Reports nothing itself.
ProcessOutcome RunProcess(const ProcessRequest& request);

}  // namespace internal
}  // namespace nolt_test

#endif  // TESTS_SUPPORT_TOOL_SANDBOX_PROCESS_H_
