// Windows handling of Ctrl+C, Ctrl+Break and closing the console, through
// SetConsoleCtrlHandler. The handler runs on a thread of its own.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/interrupts.h"

namespace {

// The console event plus one; 0 while no request came.
volatile LONG g_interruption = 0;
// Set once the run has ended as interrupted, for a handler that waits.
HANDLE g_run_ended = nullptr;

// What a process that Ctrl+C ends reports: STATUS_CONTROL_C_EXIT.
constexpr int kControlCExit = static_cast<int>(0xC000013Au);

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  NoteInterruption(static_cast<int>(event) + 1);
  if (event == CTRL_CLOSE_EVENT && g_run_ended != nullptr) {
    // Windows ends the process as soon as this returns; the run gets the
    // few seconds Windows allows to write its lists first.
    WaitForSingleObject(g_run_ended, 4500);
  }
  return TRUE;
}

}  // namespace

void WatchInterruptions() {
  if (g_run_ended == nullptr) {
    g_run_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int InterruptionSignal() { return static_cast<int>(g_interruption); }

int FinalInterruptionSignal() { return InterruptionSignal(); }

void NoteInterruption(int signal_number) {
  if (InterlockedCompareExchange(&g_interruption, signal_number, 0) != 0) {
    // A second request: the user wants the run gone now. Every file is
    // whole at any moment, since each is replaced whole.
    ExitProcess(static_cast<UINT>(kControlCExit));
  }
}

void ForgetInterruption() { InterlockedExchange(&g_interruption, 0); }

const char* InterruptionName(int signal_number) {
  switch (signal_number - 1) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "closing the console";
    default:
      return "a console event";
  }
}

void EndAsInterrupted(int signal_number) {
  static_cast<void>(signal_number);
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_run_ended != nullptr) SetEvent(g_run_ended);
  // exit, not ExitProcess: the console relay still has to pass on the last
  // lines (see PrepareProcess).
  std::exit(kControlCExit);
}
