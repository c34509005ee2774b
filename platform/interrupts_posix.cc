// POSIX handling of SIGINT, SIGTERM and SIGHUP.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/interrupts.h"

namespace {

volatile std::sig_atomic_t g_interruption = 0;

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

[[noreturn]] void EndNow(int signal_number) {
  // Both calls are async-signal-safe; the handler's own mask is lifted so
  // that the raised signal is delivered at once.
  signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

void OnSignal(int signal_number) { NoteInterruption(signal_number); }

}  // namespace

void WatchInterruptions() {
  for (int signal_number : kWatchedSignals) {
    struct sigaction old_action {};
    if (sigaction(signal_number, nullptr, &old_action) != 0) continue;
    if (old_action.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Calls that a signal cuts short go on by themselves.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

int InterruptionSignal() { return g_interruption; }

int FinalInterruptionSignal() {
  sigset_t watched;
  sigemptyset(&watched);
  for (int signal_number : kWatchedSignals) sigaddset(&watched, signal_number);
  sigprocmask(SIG_BLOCK, &watched, nullptr);
  if (g_interruption != 0) return g_interruption;
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int signal_number : kWatchedSignals) {
    if (sigismember(&pending, signal_number) != 1) continue;
    // Only one that the run was watching: an ignored one stays ignored.
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) == 0 &&
        action.sa_handler == OnSignal) {
      g_interruption = signal_number;
      return signal_number;
    }
  }
  return 0;
}

void NoteInterruption(int signal_number) {
  if (g_interruption != 0) EndNow(signal_number);
  g_interruption = signal_number;
}

void ForgetInterruption() { g_interruption = 0; }

const char* InterruptionName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void EndAsInterrupted(int signal_number) {
  std::fflush(stdout);
  std::fflush(stderr);
  EndNow(signal_number);
}
