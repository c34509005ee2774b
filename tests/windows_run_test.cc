// Whole runs that only Windows has: the tool's files falling back to the
// root of drive C:. Under Wine that is the prefix's drive_c.

#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  return bytes;
}

// True when a new file can be made in the root of drive C:, which a plain
// user of a real Windows may not do.
bool DriveRootIsWritable() {
  char probe[64];
  std::snprintf(probe, sizeof probe, "C:\\nolt_probe_%lu.tmp",
                GetCurrentProcessId());
  HANDLE h = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// A start folder that takes no scan listing (a folder holds its name)
// sends it to C:\ with one notice; the lines there are CR LF lines like
// everywhere else. Only this test touches C:\INTVScan.txt.
TEST(WindowsRunTest, ScanListingFallsBackToTheRootOfDriveC) {
  if (!DriveRootIsWritable()) GTEST_SKIP() << "C:\\ is not writable here";
  const std::string fallback = "C:\\INTVScan.txt";
  DeleteFileA(fallback.c_str());

  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", "");
  box.WriteFile("work/astro.BIN", ForgeImage(1024, 0xfab2992c, 1));
  box.MakeDir("work/INTVScan.txt");
  const RunResult r = box.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({"Using default log: " + fallback}), r.err);
  EXPECT_EQ(TextFile({"\"fab2992c astro\","}), ReadWhole(fallback));
  EXPECT_TRUE(box.Tree("work/INTVScan.txt").empty());
  DeleteFileA(fallback.c_str());
}

}  // namespace
}  // namespace nolt_test

#endif  // _WIN32
