// ToolSandbox's process runner for POSIX systems: fork and execve, with
// three pipes serviced by one poll loop.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/tool_sandbox.h"
#include "tests/support/tool_sandbox_process.h"

extern char** environ;

namespace nolt_test {
namespace internal {
namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Pipe with both ends close-on-exec, so a run started from another thread
// never inherits our ends. dup2 in the child clears the flag on the copies.
bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

std::string ErrnoText(const char* what, int err) {
  return std::string(what) + ": " + strerror(err);
}

// Ignores SIGPIPE while alive: a tool that exits without reading its input
// must turn our write into EPIPE, not kill the test process.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

// Runs in the forked child until execve; only async-signal-safe calls.
[[noreturn]] void BecomeChild(const ProcessRequest& request, char** argv,
                              char** envp, int in_fd, int out_fd, int err_fd,
                              int report_fd) {
  // Own process group, so a timeout can kill anything the tool started.
  setpgid(0, 0);
  // Dispositions set to "ignore" and the signal mask survive execve; give
  // the tool the defaults a shell would, whatever the suite was started
  // with (nohup and some CI runners ignore SIGINT, and the tool rightly
  // keeps an ignored signal ignored). These are the signals tests send.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  int err = 0;
  if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) {
    err = errno;
  } else if (chdir(request.cwd.c_str()) != 0) {
    err = errno;
  } else {
    execve(request.program.c_str(), argv, envp);
    err = errno;
  }
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

}  // namespace

std::string MakeScratchFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  pattern += "/nolt_sandbox_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return "";
  return std::string(buffer.data());
}

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  return env;
}

ProcessOutcome RunProcess(const ProcessRequest& request) {
  ProcessOutcome outcome;

  // Everything the child needs is built before fork: after it, the child
  // may not allocate.
  std::vector<std::string> arg_text = {request.program};
  arg_text.insert(arg_text.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (std::string& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : request.env)
    env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int report_pipe[2] = {-1, -1};
  int child_in = -1;
  bool pipes_ok =
      MakePipe(out_pipe) && MakePipe(err_pipe) && MakePipe(report_pipe);
  if (pipes_ok && request.stdin_text) {
    pipes_ok = MakePipe(in_pipe);
    child_in = std::exchange(in_pipe[0], -1);
  } else if (pipes_ok) {
    child_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pipes_ok = child_in >= 0;
  }
  auto close_all = [&] {
    for (int* fds : {in_pipe, out_pipe, err_pipe, report_pipe}) {
      CloseFd(fds[0]);
      CloseFd(fds[1]);
    }
    CloseFd(child_in);
  };
  if (!pipes_ok) {
    outcome.trouble = ErrnoText("could not make pipes", errno);
    close_all();
    return outcome;
  }

  IgnoreSigpipe ignore_sigpipe;
  const pid_t pid = fork();
  if (pid < 0) {
    outcome.trouble = ErrnoText("fork failed", errno);
    close_all();
    return outcome;
  }
  if (pid == 0) {
    BecomeChild(request, argv.data(), envp.data(), child_in, out_pipe[1],
                err_pipe[1], report_pipe[1]);
  }
  setpgid(pid, pid);  // Also from here, so the group exists before any kill.
  CloseFd(child_in);
  CloseFd(out_pipe[1]);
  CloseFd(err_pipe[1]);
  CloseFd(report_pipe[1]);

  // The report pipe closes on a successful execve; otherwise it carries the
  // child's errno.
  int start_errno = 0;
  ssize_t got;
  do {
    got = read(report_pipe[0], &start_errno, sizeof start_errno);
  } while (got < 0 && errno == EINTR);
  CloseFd(report_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof start_errno)) {
    outcome.trouble = ErrnoText("could not start the program", start_errno);
  }

  int& in_fd = in_pipe[1];
  int& out_fd = out_pipe[0];
  int& err_fd = err_pipe[0];
  const std::string_view input =
      request.stdin_text ? std::string_view(*request.stdin_text) : "";
  size_t written = 0;
  if (in_fd >= 0) {
    if (input.empty()) {
      CloseFd(in_fd);
    } else {
      fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    }
  }

  const Clock::time_point deadline = Clock::now() + request.timeout;
  bool timed_out = false;
  while (out_fd >= 0 || err_fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    enum Role { kOut, kErr, kIn };
    pollfd fds[3];
    Role roles[3];
    int n = 0;
    auto watch = [&](int fd, short events, Role role) {
      if (fd < 0) return;
      fds[n] = pollfd{fd, events, 0};
      roles[n++] = role;
    };
    watch(out_fd, POLLIN, kOut);
    watch(err_fd, POLLIN, kErr);
    watch(in_fd, POLLOUT, kIn);
    const int ready = poll(fds, n, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      outcome.trouble = ErrnoText("poll failed", errno);
      timed_out = true;  // Cannot go on reading; stop the child the same way.
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (roles[i] == kIn) {
        const ssize_t w =
            write(in_fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // EPIPE: the tool closed its input early, which it may do.
        if (written == input.size() ||
            (w < 0 && errno != EAGAIN && errno != EINTR)) {
          CloseFd(in_fd);
        }
        continue;
      }
      int& fd = roles[i] == kOut ? out_fd : err_fd;
      std::string& sink =
          roles[i] == kOut ? outcome.result.out : outcome.result.err;
      char buffer[65536];
      const ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) {
        sink.append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(fd);
      }
    }
  }
  CloseFd(in_fd);

  // Both outputs are closed; the tool normally exits right after. Keep the
  // deadline in case it closed them and kept running.
  int status = 0;
  auto pause = std::chrono::microseconds(50);
  while (!timed_out) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      outcome.trouble = ErrnoText("waitpid failed", errno);
      close_all();
      return outcome;
    }
    if (Clock::now() >= deadline) {
      timed_out = true;
    } else {
      // Short first: most tools are gone within microseconds of closing
      // their outputs, and suites start thousands of runs.
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
  }
  if (timed_out) {
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close_all();
    if (outcome.trouble.empty()) {
      outcome.trouble = "timed out after " +
                        std::to_string(request.timeout.count()) +
                        " ms and was killed";
    }
    outcome.result.exit_code = -1;
    return outcome;
  }
  close_all();

  if (!outcome.trouble.empty()) {
    outcome.result.exit_code = -1;  // It never started.
  } else if (WIFEXITED(status)) {
    outcome.result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.result.exit_code = 128 + WTERMSIG(status);
    outcome.signaled = true;
    outcome.trouble = std::string("killed by signal ") +
                      std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")";
  }
  return outcome;
}

}  // namespace internal

void PreloadSignalShim(ToolSandbox& box, const std::string& shim) {
  box.SetEnv("LD_PRELOAD", shim);
  const char* asan = getenv("ASAN_OPTIONS");
  box.SetEnv("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                 ":verify_asan_link_order=0");
}

}  // namespace nolt_test
