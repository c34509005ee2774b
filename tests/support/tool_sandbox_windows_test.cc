// Tests of ToolSandbox's Windows process runner, with a small stand-in
// program in place of the tool (sandbox_child_windows.cc). The POSIX runner
// is tested in support_test.cc with the system shell.

#ifdef _WIN32

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

constexpr char kChild[] = NOLT_SANDBOX_CHILD;

TEST(ToolSandboxWindowsTest, ArgumentsFolderAndEnvironmentArriveAsGiven) {
  ToolSandbox box(kChild);
  box.MakeDir("work/sub");
  // Blanks, an empty argument, quotes and backslashes before a quote or at
  // the end are where a command line is most easily built wrong.
  const std::vector<std::string> args = {
      "a b", "", "q\"uote", "tr\\ail\\", "back\\\\\"x", "C:\\with space\\"};
  std::vector<std::string> run_args = {"args"};
  run_args.insert(run_args.end(), args.begin(), args.end());
  RunResult r = box.Run(run_args);
  EXPECT_EQ(
      TextFile({"[a b]", "[]", "[q\"uote]", "[tr\\ail\\]", "[back\\\\\"x]",
                "[C:\\with space\\]", box.Work(), box.Home(), "unset"}),
      r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.exit_code);

  box.SetEnv("EXTRA", "set");
  r = box.Run({"args"}, std::nullopt, "work/sub");
  EXPECT_EQ(TextFile({box.Path("work\\sub"), box.Home(), "set"}), r.out);

  box.SetEnv("HOME", std::nullopt);
  box.SetEnv("EXTRA", std::nullopt);
  r = box.Run({"args"});
  EXPECT_EQ(TextFile({box.Work(), "unset", "unset"}), r.out);
}

TEST(ToolSandboxWindowsTest, ReportsExitCodes) {
  ToolSandbox box(kChild);
  for (int code : {0, 1, 2, 255, 53}) {
    EXPECT_EQ(code, box.Run({"exit", std::to_string(code)}).exit_code);
  }
}

// A runner that reads stdout to the end before stderr, or writes all input
// before reading, hangs here: stderr fills first and stdin exceeds the pipe.
TEST(ToolSandboxWindowsTest, LargeInputAndOutputsDoNotDeadlock) {
  ToolSandbox box(kChild);
  box.SetTimeout(std::chrono::seconds(20));
  const std::string input = ForgeImage(1 << 20, 0x5a5a5a5a);
  const RunResult r = box.Run({"cat"}, input);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_TRUE(r.out == input) << "stdout has " << r.out.size() << " bytes";
  EXPECT_EQ(std::string(300000, 'e') + "end" + std::string(kEol), r.err);
}

TEST(ToolSandboxWindowsTest, StdinIsEmptyUnlessGiven) {
  ToolSandbox box(kChild);
  EXPECT_EQ("", box.Run({"cat"}).out);
  EXPECT_EQ("", box.Run({"cat"}, "").out);
  EXPECT_EQ("typed\r\n", box.Run({"cat"}, "typed\r\n").out);
}

TEST(ToolSandboxWindowsTest, UnreadInputIsHarmless) {
  ToolSandbox box(kChild);
  const RunResult r = box.Run({"exit", "4"}, std::string(4 << 20, 'i'));
  EXPECT_EQ(4, r.exit_code);
}

TEST(ToolSandboxWindowsTest, TimeoutKillsTheRunAndFails) {
  ToolSandbox box(kChild);
  box.SetTimeout(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = box.Run({"sleep"}), "timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(-1, r.exit_code);
  EXPECT_EQ(TextFile({"started"}), r.out);
}

TEST(ToolSandboxWindowsTest, DeathByExceptionFails) {
  ToolSandbox box(kChild);
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = box.Run({"crash"}), "exception 0xC0000005");
}

TEST(ToolSandboxWindowsTest, MissingExecutableFails) {
  EXPECT_NONFATAL_FAILURE({ ToolSandbox box("C:\\nonexistent\\tool.exe"); },
                          "could not copy");
}

}  // namespace
}  // namespace nolt_test

#endif  // _WIN32
