// ToolSandbox's process runner for Windows: CreateProcessW with three
// pipes, each serviced by a thread of its own so that no pipe can fill up
// while another is waited on, and a job object so that a run that outlives
// its timeout goes away with everything it started. Paths, arguments and
// the environment are UTF-8 on this side, as the tool's names are, and
// UTF-16 towards Windows.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wide_text_windows.h"
#include "tests/support/tool_sandbox_process.h"

namespace nolt_test {
namespace internal {
namespace {

std::string ErrorText(const char* what, DWORD error) {
  char* message = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = std::string(what) + ": error " + std::to_string(error);
  if (n != 0 && message != nullptr) {
    std::string_view m(message, n);
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) {
      m.remove_suffix(1);
    }
    text += " (" + std::string(m) + ")";
  }
  if (message != nullptr) LocalFree(message);
  return text;
}

void CloseHandleOnce(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// One argument quoted the way the C runtime splits a command line again:
// backslashes are literal unless they precede a quote, so those before a
// quote (or before the closing quote) are doubled.
void AppendQuoted(const std::string& arg, std::string& line) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line.push_back('"');
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, '\\');
  line.push_back('"');
}

// "name=value" strings back to back, each NUL-terminated, and one more NUL.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::wstring block;
  for (const auto& [name, value] : env) {
    block += WideFromUtf8(name + "=" + value);
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A pipe whose child end is inheritable and whose parent end is not.
bool MakePipe(HANDLE& parent_end, HANDLE& child_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  parent_end = child_reads ? write_end : read_end;
  child_end = child_reads ? read_end : write_end;
  SetHandleInformation(parent_end, HANDLE_FLAG_INHERIT, 0);
  return true;
}

void DrainPipe(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD got = 0;
  // Ends with ERROR_BROKEN_PIPE once every writer has closed its end.
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    sink.append(buffer, got);
  }
}

void FeedPipe(HANDLE& pipe, std::string_view input) {
  size_t written = 0;
  while (written < input.size()) {
    DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(input.size() - written, 1u << 20));
    DWORD put = 0;
    // A tool that exits without reading its input breaks the pipe; that is
    // allowed and simply ends the feeding.
    if (!WriteFile(pipe, input.data() + written, chunk, &put, nullptr)) break;
    written += put;
  }
  CloseHandleOnce(pipe);
}

// Handles are made inheritable only inside this lock, so a run started from
// another thread never inherits the pipes of this one.
std::mutex g_spawn_mutex;

}  // namespace

std::string MakeScratchFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return "";
  std::string base = Utf8FromWide(std::wstring_view(temp, n));
  if (base.empty()) return "";
  if (base.back() != '\\' && base.back() != '/') base.push_back('\\');
  const unsigned long seed =
      GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^
      static_cast<unsigned long>(
          std::hash<std::thread::id>{}(std::this_thread::get_id()));
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "nolt_sandbox_%08lx",
                  (seed + attempt * 104729u) & 0xFFFFFFFFul);
    std::string path = base + name;
    if (CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> env;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return env;
  for (const wchar_t* entry = block; *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    const std::string text = Utf8FromWide(entry);
    const size_t eq = text.find('=');
    // Names that begin with '=' are the per-drive current folders.
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  FreeEnvironmentStringsW(block);
  return env;
}

ProcessOutcome RunProcess(const ProcessRequest& request) {
  ProcessOutcome outcome;

  std::string command_line;
  AppendQuoted(request.program, command_line);
  for (const std::string& arg : request.args) {
    command_line.push_back(' ');
    AppendQuoted(arg, command_line);
  }
  std::wstring wide_command_line = WideFromUtf8(command_line);
  std::wstring environment = EnvironmentBlock(request.env);

  HANDLE in_parent = nullptr, in_child = nullptr;
  HANDLE out_parent = nullptr, out_child = nullptr;
  HANDLE err_parent = nullptr, err_child = nullptr;
  auto close_all = [&] {
    for (HANDLE* h : {&in_parent, &in_child, &out_parent, &out_child,
                      &err_parent, &err_child}) {
      CloseHandleOnce(*h);
    }
  };

  // The job takes the tool and anything it starts, so a timeout kills them
  // all; closing the job's last handle does the same.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
  }

  PROCESS_INFORMATION process{};
  {
    std::lock_guard<std::mutex> lock(g_spawn_mutex);
    bool pipes_ok = MakePipe(out_parent, out_child, false) &&
                    MakePipe(err_parent, err_child, false);
    if (pipes_ok && request.stdin_text) {
      pipes_ok = MakePipe(in_parent, in_child, true);
    } else if (pipes_ok) {
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      in_child =
          CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      pipes_ok = in_child != INVALID_HANDLE_VALUE;
      if (!pipes_ok) in_child = nullptr;
    }
    if (!pipes_ok) {
      outcome.trouble = ErrorText("could not make pipes", GetLastError());
      close_all();
      CloseHandleOnce(job);
      return outcome;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_child;
    startup.hStdOutput = out_child;
    startup.hStdError = err_child;
    if (!CreateProcessW(
            WideFromUtf8(request.program).c_str(), wide_command_line.data(),
            nullptr, nullptr, TRUE,
            CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
            environment.data(), WideFromUtf8(request.cwd).c_str(), &startup,
            &process)) {
      outcome.trouble =
          ErrorText("could not start the program", GetLastError());
      close_all();
      CloseHandleOnce(job);
      return outcome;
    }
    // Only the child may hold these now: the pipes break when it exits.
    CloseHandleOnce(in_child);
    CloseHandleOnce(out_child);
    CloseHandleOnce(err_child);
  }
  if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
    CloseHandleOnce(job);  // The process alone is terminated then.
  }
  ResumeThread(process.hThread);
  CloseHandleOnce(process.hThread);

  std::thread out_reader(DrainPipe, out_parent, std::ref(outcome.result.out));
  std::thread err_reader(DrainPipe, err_parent, std::ref(outcome.result.err));
  std::thread in_writer;
  const std::string_view input =
      request.stdin_text ? std::string_view(*request.stdin_text) : "";
  if (in_parent != nullptr) {
    in_writer = std::thread(FeedPipe, std::ref(in_parent), input);
  }

  const auto timeout_ms = request.timeout.count();
  const DWORD wait_ms =
      timeout_ms <= 0 ? 0
                      : static_cast<DWORD>(std::min<long long>(
                            timeout_ms, static_cast<long long>(INFINITE - 1)));
  const DWORD waited = WaitForSingleObject(process.hProcess, wait_ms);
  bool timed_out = waited != WAIT_OBJECT_0;
  if (timed_out) {
    if (job != nullptr) TerminateJobObject(job, 1);
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    outcome.trouble =
        "timed out after " + std::to_string(timeout_ms) + " ms and was killed";
  }
  // Whatever the tool started is ended with it, so that nothing else holds
  // the pipes' write ends and the readers finish.
  if (job != nullptr) TerminateJobObject(job, 1);
  if (in_writer.joinable()) in_writer.join();
  out_reader.join();
  err_reader.join();
  CloseHandleOnce(in_parent);
  CloseHandleOnce(out_parent);
  CloseHandleOnce(err_parent);

  DWORD code = 0;
  if (timed_out) {
    outcome.result.exit_code = -1;
  } else if (!GetExitCodeProcess(process.hProcess, &code)) {
    outcome.trouble = ErrorText("could not get the exit code", GetLastError());
    outcome.result.exit_code = -1;
  } else {
    outcome.result.exit_code = static_cast<int>(code);
    // NTSTATUS error codes (0xC...) mean the process died of an exception,
    // which counts as death by a signal does on POSIX.
    if ((code & 0xF0000000u) == 0xC0000000u) {
      char text[64];
      std::snprintf(text, sizeof text, "died of exception 0x%08lX",
                    static_cast<unsigned long>(code));
      outcome.trouble = text;
    }
  }
  CloseHandleOnce(process.hProcess);
  CloseHandleOnce(job);
  return outcome;
}

}  // namespace internal
}  // namespace nolt_test
