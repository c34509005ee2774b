// A library that whole-run tests preload into the tool (POSIX only) to stop
// it at an exact step without a hook in the tool itself: it raises a signal
// at the Nth call of open, write, fsync, rename or a move that touches a
// named file, then lets the call go on (a handled signal) or dies with it.
//
// NOLT_TEST_SIGNAL_AT holds one or more steps separated by ';', each
// "CALL NAME N SIGNAL": CALL is open, write, fsync, rename or move (the
// kernel's no-replace rename, which moves images and companions); NAME is a
// part of the file's path (for write and fsync the path of the descriptor,
// for rename and move the new name), or * for any file; N counts the matching
// calls from 1; SIGNAL is a signal number. A SIGNAL of -E instead makes the
// Nth matching write and every later one fail with errno E (-28: a full
// disk there), or the Nth matching flock alone (-37: a file system without
// locks; flock names the descriptor's path, as write does). A SIGNAL of 0 holds
// the run at the Nth matching call until the file named by NOLT_TEST_HOLD_FILE,
// which the library makes then, is removed, so that a test can start a second
// run while this one is at a chosen point. With NOLT_TEST_PID_FILE the library
// writes the process id there when it is loaded, for a test that signals the
// run itself. Only this library reads these variables.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

enum Call { kOpen, kWrite, kFsync, kRename, kMove, kFlock, kCalls };

struct Step {
  Call call = kOpen;
  char name[256] = "";
  long at = 0;
  int signal_number = 0;
  long seen = 0;
};

constexpr int kMaxSteps = 8;
Step g_steps[kMaxSteps];
int g_step_count = -1;

void ReadSteps() {
  g_step_count = 0;
  const char* text = getenv("NOLT_TEST_SIGNAL_AT");
  if (text == nullptr) return;
  static const char* const kNames[kCalls] = {"open",   "write", "fsync",
                                             "rename", "move",  "flock"};
  while (*text != '\0' && g_step_count < kMaxSteps) {
    char call[16] = "";
    Step step;
    int used = 0;
    if (sscanf(text, " %15s %255s %ld %d%n", call, step.name, &step.at,
               &step.signal_number, &used) != 4) {
      break;
    }
    for (int c = 0; c < kCalls; ++c) {
      if (strcmp(call, kNames[c]) == 0) {
        step.call = static_cast<Call>(c);
        g_steps[g_step_count++] = step;
      }
    }
    text += used;
    while (*text == ' ' || *text == ';') ++text;
  }
}

// Makes the hold file and waits until the test removes it.
void Hold() {
  const char* hold = getenv("NOLT_TEST_HOLD_FILE");
  if (hold == nullptr) return;
  int fd = static_cast<int>(
      ::syscall(SYS_openat, AT_FDCWD, hold, O_WRONLY | O_CREAT, 0644));
  if (fd >= 0) ::syscall(SYS_close, fd);
  struct timespec pause = {0, 10 * 1000 * 1000};
  while (::syscall(SYS_faccessat, AT_FDCWD, hold, F_OK, 0) == 0) {
    nanosleep(&pause, nullptr);
  }
}

// Raises the signal of every step that `path` completes. Returns the errno
// that the call is to fail with, or 0.
int Reached(Call call, const char* path) {
  if (g_step_count < 0) ReadSteps();
  int failure = 0;
  for (int i = 0; i < g_step_count; ++i) {
    Step& step = g_steps[i];
    if (step.call != call || path == nullptr) continue;
    if (strcmp(step.name, "*") != 0 && strstr(path, step.name) == nullptr) {
      continue;
    }
    ++step.seen;
    if (step.signal_number < 0 &&
        (call == kFlock ? step.seen == step.at : step.seen >= step.at)) {
      failure = -step.signal_number;
    } else if (step.seen == step.at) {
      if (step.signal_number == 0) {
        Hold();
      } else {
        raise(step.signal_number);
      }
    }
  }
  return failure;
}

int ReachedFd(Call call, int fd) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return Reached(call, path);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
}

__attribute__((constructor)) void WritePid() {
  const char* pid_file = getenv("NOLT_TEST_PID_FILE");
  if (pid_file == nullptr) return;
  char text[32];
  const int length =
      snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
  const char* temp_suffix = ".part";
  char temp[4096];
  snprintf(temp, sizeof temp, "%s%s", pid_file, temp_suffix);
  int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, temp,
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (fd < 0) return;
  ::syscall(SYS_write, fd, text, length);
  ::syscall(SYS_close, fd);
  ::syscall(SYS_renameat, AT_FDCWD, temp, AT_FDCWD, pid_file);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  Reached(kOpen, path);
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  Reached(kOpen, path);
  static auto real = Next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int __open_2(const char* path, int flags) {
  Reached(kOpen, path);
  static auto real = Next<int (*)(const char*, int)>("__open_2");
  return real(path, flags);
}

int __open64_2(const char* path, int flags) {
  Reached(kOpen, path);
  static auto real = Next<int (*)(const char*, int)>("__open64_2");
  return real(path, flags);
}

ssize_t write(int fd, const void* bytes, size_t length) {
  // The standard streams are never a step, and looking them up would cost
  // every line of output a system call.
  if (fd > 2) {
    if (int failure = ReachedFd(kWrite, fd); failure != 0) {
      errno = failure;
      return -1;
    }
  }
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, bytes, length);
}

// flock, under a name of its own in the source: struct flock of <fcntl.h>
// takes the plain one.
int ShimFlock(int fd, int operation) __asm__("flock");
int ShimFlock(int fd, int operation) {
  if (int failure = ReachedFd(kFlock, fd); failure != 0) {
    errno = failure;
    return -1;
  }
  static auto real = Next<int (*)(int, int)>("flock");
  return real(fd, operation);
}

int fsync(int fd) {
  ReachedFd(kFsync, fd);
  static auto real = Next<int (*)(int)>("fsync");
  return real(fd);
}

long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& arg : a) arg = va_arg(args, long);
  va_end(args);
#ifdef SYS_renameat2
  if (number == SYS_renameat2) {
    Reached(kMove, reinterpret_cast<const char*>(a[3]));
  }
#endif
  static auto real = Next<long (*)(long, ...)>("syscall");
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int rename(const char* from, const char* to) {
  Reached(kRename, to);
  static auto real = Next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

}  // extern "C"
