// The interruption flag: what the handler notes, and that a second request
// ends the process as the signal would.

#include "platform/interrupts.h"

#include <string>

#include "gtest/gtest.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

class InterruptsTest : public ::testing::Test {
 protected:
  void TearDown() override { ForgetInterruption(); }
};

#ifndef _WIN32

TEST_F(InterruptsTest, FirstSignalIsNotedSecondEndsTheProcess) {
  EXPECT_EQ(InterruptionSignal(), 0);
  NoteInterruption(SIGTERM);
  EXPECT_EQ(InterruptionSignal(), SIGTERM);
  EXPECT_STREQ(InterruptionName(SIGTERM), "SIGTERM");
  EXPECT_STREQ(InterruptionName(SIGHUP), "SIGHUP");
  ForgetInterruption();
  EXPECT_EQ(InterruptionSignal(), 0);
  EXPECT_EXIT(
      {
        NoteInterruption(SIGHUP);
        NoteInterruption(SIGHUP);
      },
      testing::KilledBySignal(SIGHUP), "");
  EXPECT_EXIT(EndAsInterrupted(SIGINT), testing::KilledBySignal(SIGINT), "");
}

// A real signal reaches the handler, which only notes it. The signal starts
// at its default, as a shell gives it: the suite may have been started with
// SIGINT ignored (nohup), which the handler rightly keeps.
TEST_F(InterruptsTest, HandlerNotesARealSignal) {
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_DFL);
        WatchInterruptions();
        raise(SIGINT);
        std::exit(InterruptionSignal() == SIGINT ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A signal ignored when the run starts (nohup, a job started in the
// background) stays ignored: the run goes on as its starter asked.
TEST_F(InterruptsTest, IgnoredSignalStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_IGN);
        WatchInterruptions();
        raise(SIGINT);
        std::exit(InterruptionSignal() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

#else

TEST_F(InterruptsTest, ConsoleEventsAreNoted) {
  NoteInterruption(CTRL_C_EVENT + 1);
  EXPECT_EQ(InterruptionSignal(), CTRL_C_EVENT + 1);
  EXPECT_STREQ(InterruptionName(CTRL_C_EVENT + 1), "Ctrl+C");
  EXPECT_STREQ(InterruptionName(CTRL_BREAK_EVENT + 1), "Ctrl+Break");
  EXPECT_STREQ(InterruptionName(CTRL_CLOSE_EVENT + 1), "closing the console");
}

// Ctrl+C through the console, where the system delivers it (Wine does not
// always have a console to deliver it from).
TEST_F(InterruptsTest, CtrlCReachesTheHandler) {
  WatchInterruptions();
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    GTEST_SKIP() << "no console to send Ctrl+C through";
  }
  for (int i = 0; i < 100 && InterruptionSignal() == 0; ++i) Sleep(10);
  if (InterruptionSignal() == 0) GTEST_SKIP() << "Ctrl+C was not delivered";
  EXPECT_EQ(InterruptionSignal(), CTRL_C_EVENT + 1);
}

#endif

}  // namespace
