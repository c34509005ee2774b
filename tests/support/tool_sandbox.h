// A scratch copy of the tool's world for whole-run tests: a temporary folder
// with the executable copied in, a start folder and a home folder. A test
// lays out files, runs the tool there, and compares what it printed and
// what it left behind.

#ifndef TESTS_SUPPORT_TOOL_SANDBOX_H_
#define TESTS_SUPPORT_TOOL_SANDBOX_H_

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolt_test {

struct RunResult {
  std::string out{};  // Everything written to stdout.
  std::string err{};  // Everything written to stderr.
  // The exit status; 128 + N after death by signal N; -1 when the program
  // could not be started or was killed for running too long.
  int exit_code = -1;
};

// The tool's last-resort folder, relative to the sandbox root.
inline constexpr char kSandboxStateRel[] = "home/.local/state/noltintv";

class ToolSandbox {
 public:
  // Makes a fresh temporary folder (under TMPDIR, else /tmp) holding
  //   prog/  a copy of the executable (file name kept, mode 0755),
  //   work/  the start folder of a run,
  //   home/  the HOME of a run.
  // Any step that fails records a test failure; later calls then fail too.
  explicit ToolSandbox(const std::string& executable_path);
  // Removes the whole tree, read-only folders included.
  ~ToolSandbox();

  ToolSandbox(const ToolSandbox&) = delete;
  ToolSandbox& operator=(const ToolSandbox&) = delete;

  // Absolute paths of the sandbox root and its three folders. Prog() is the
  // folder that holds the copy, not the executable itself.
  std::string Root() const;
  std::string Prog() const;
  std::string Work() const;
  std::string Home() const;
  // The last-resort folder of a run on POSIX (XDG_STATE_HOME is not passed
  // on): kSandboxStateRel. The tool makes it; the sandbox does not.
  std::string State() const;
  // Absolute path of `rel`, which is relative to Root().
  std::string Path(const std::string& rel) const;

  // Below, every `rel` is relative to Root(), as in "work/a.bin" or
  // "prog/NoltInfo.cfg". Failures record a test failure.
  // Writes `bytes` to `rel` exactly, creating parent folders.
  void WriteFile(const std::string& rel, std::string_view bytes);
  void MakeDir(const std::string& rel);
  // Returns the bytes of `rel`, or "" when it is missing or unreadable.
  std::string ReadFile(const std::string& rel) const;
  bool Exists(const std::string& rel) const;
  // Returns every regular file below `rel` (default: the root), recursively,
  // as path relative to `rel` (with '/') -> content. Folders are listed too,
  // with a trailing '/' and empty content. Symbolic links are not followed
  // and not listed. A missing folder gives an empty map.
  std::map<std::string, std::string> Tree(const std::string& rel = "") const;

  // Runs the copied executable with `args` (argv[0] is its absolute path),
  // from the folder Root()/cwd_rel. The environment is the test process's
  // with HOME=Home(), PWD set to the run folder and no XDG_STATE_HOME, then
  // the SetEnv changes.
  // `stdin_text` is fed through a pipe; std::nullopt gives /dev/null.
  // Returns all of stdout and stderr, captured separately, and the exit code.
  // A run that outlives the timeout is killed; that, death by a signal and
  // a failure to start each record a test failure.
  RunResult Run(const std::vector<std::string>& args,
                std::optional<std::string> stdin_text = std::nullopt,
                const std::string& cwd_rel = "work");

  // Sets (`value`) or removes (std::nullopt) a variable for later runs;
  // SetEnv("HOME", std::nullopt) runs the tool with no HOME at all.
  void SetEnv(const std::string& name, std::optional<std::string> value);
  // Changes the run timeout from its default of 30 seconds.
  void SetTimeout(std::chrono::milliseconds timeout);
  // With `allowed`, a run that a signal ends records no test failure: its
  // exit code (128 + N) tells the test.
  void SetSignalDeathAllowed(bool allowed);

 private:
  std::string root_;
  std::string executable_;  // Absolute path of the copy in prog/.
  std::map<std::string, std::optional<std::string>> env_changes_;
  std::chrono::milliseconds timeout_{30000};
  bool signal_death_allowed_ = false;
};

#ifndef _WIN32
// Preloads the test library at `shim` (tests/support/signal_shim.cc) into
// the later runs of `box`, also in a sanitizer build, whose runtime would
// otherwise insist on coming first.
void PreloadSignalShim(ToolSandbox& box, const std::string& shim);
#endif

// Checks a rename or move run: every content that was a regular file in
// `before` (trees as Tree() returns them) must still be the content of some
// file in `after`, as many times as before. Returns "" when that holds, else
// one line per lost content naming the files that held it.
std::string MissingContents(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after);

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_TOOL_SANDBOX_H_
