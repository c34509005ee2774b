// What rename, move and list leave in the collection files, for whole-run
// tests that compare them exactly, and a run on a full disk.

#ifndef TESTS_SUPPORT_COLLECTION_FILES_H_
#define TESTS_SUPPORT_COLLECTION_FILES_H_

#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/text.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {

// The missing summary: "You are missing N of M known ... ROMS" and `suffix`.
inline std::string Missing(int missing, int of,
                           const std::string& suffix = "") {
  return "You are missing " + std::to_string(missing) + " of " +
         std::to_string(of) + " known Mattel Intellivision ROMS" + suffix;
}

// The have summary of the compiled-in table.
inline std::string Have(int present) {
  return "You have " + std::to_string(present) +
         " of 174 known Mattel Intellivision ROMS";
}

// A list file: the summary behind a blank, an empty line, the names.
inline std::string ListFile(const std::string& summary,
                            const std::vector<int>& indices) {
  std::string text = TextFile({" " + summary, ""});
  for (int i : indices) text += TextFile({DisplayName(i)});
  return text;
}

// A list file of a DAT's names: the summary behind a blank, an empty line,
// the names.
inline std::string NamedListFile(const std::string& summary,
                                 const std::vector<std::string>& names) {
  std::string text = TextFile({" " + summary, ""});
  for (const std::string& name : names) text += TextFile({name});
  return text;
}

// The missing and have summaries that end a rename, move or list run with a
// table of `known` entries, as printed.
inline std::string CollectionSummaries(int missing, int present, int known) {
  const std::string of =
      " of " + std::to_string(known) + " known Mattel Intellivision ROMS";
  return TextFile({"You are missing " + std::to_string(missing) + of, "",
                   "You have " + std::to_string(present) + of, ""});
}

#ifndef _WIN32

// Runs the tool with no file growing past `limit` bytes, as on a full
// disk: a write past it fails (the tool inherits SIGXFSZ ignored).
inline RunResult RunOnFullDisk(ToolSandbox& box, rlim_t limit,
                               const std::vector<std::string>& args) {
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = limit;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  RunResult r = box.Run(args);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &saved, nullptr);
  return r;
}

#endif  // _WIN32

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_COLLECTION_FILES_H_
