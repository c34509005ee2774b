// A stand-in for the tool in the tests of ToolSandbox's Windows runner. The
// first argument picks what it does:
//   args ...    prints each further argument in brackets, then the current
//               folder, HOME and EXTRA ("unset" when missing), one a line;
//   exit N      exits with status N;
//   cat         writes 300,000 'e' to stderr, copies stdin to stdout
//               byte for byte, then writes "end" to stderr;
//   sleep       prints "started" and sleeps for a minute;
//   crash       ends as a process killed by an access violation does.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    char folder[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    const char* home = std::getenv("HOME");
    const char* extra = std::getenv("EXTRA");
    std::printf("%s\n%s\n%s\n", n > 0 && n < sizeof folder ? folder : "?",
                home != nullptr ? home : "unset",
                extra != nullptr ? extra : "unset");
    return 0;
  }
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "cat") {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string noise(300000, 'e');
    std::fwrite(noise.data(), 1, noise.size(), stderr);
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
      std::fwrite(buffer, 1, got, stdout);
    }
    std::fflush(stdout);
    std::fputs("end\n", stderr);
    return 0;
  }
  if (mode == "sleep") {
    std::puts("started");
    std::fflush(stdout);
    Sleep(60000);
    return 0;
  }
  if (mode == "crash") {
    // The status an access violation leaves, without starting a debugger.
    TerminateProcess(GetCurrentProcess(), 0xC0000005u);
  }
  return 99;
}
