#include "run/tool_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/text.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

using nolt_test::NativePath;

TEST(ToolFilesTest, ProgramDirectoryOfCutsAtTheLastSeparator) {
  const struct {
    const char* path;
    const char* folder;
  } kCases[] = {
      {"/usr/local/bin/noltintv", "/usr/local/bin/"},
      {"/opt/a.b/noltintv", "/opt/a.b/"},
      {"C:/Tools/NoltINTV.exe", "C:/Tools/"},
      {"C:/NoltINTV.exe", "C:/"},
      // An executable in the root keeps the root, with one separator.
      {"/noltintv", "/"},
      // Without any separator the whole path is taken.
      {"noltintv", "noltintv/"},
      // Paths longer than any fixed buffer are kept whole.
      {"/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "/noltintv",
       "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "/"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NativePath(c.folder), ProgramDirectoryOf(NativePath(c.path)))
        << "path " << c.path;
  }
}

#ifndef _WIN32

// The last-resort folder below a home folder.
const std::string kState = ".local/state/noltintv/";

// Sets the tool folders and HOME for one test and puts them back after.
class ToolPlacesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_dirs_ = g_tool_dirs;
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
  }
  void TearDown() override {
    g_tool_dirs = saved_dirs_;
    if (saved_home_) {
      setenv("HOME", saved_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
  }

  // A fresh folder of this test; removed in TearDown.
  std::string Scratch() {
    if (scratch_.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "nolt_places_XXXXXX")
              .string();
      EXPECT_NE(nullptr, mkdtemp(pattern.data()));
      scratch_ = pattern;
    }
    return scratch_;
  }

  void Use(const std::string& program, const std::string& start,
           std::optional<std::string> home) {
    g_tool_dirs.ProgramDirectory = program;
    g_tool_dirs.StartDirectory = start;
    if (home) {
      setenv("HOME", home->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    unsetenv("XDG_STATE_HOME");
  }

 private:
  ToolDirectories saved_dirs_;
  std::optional<std::string> saved_home_;
  std::string scratch_;
};

TEST_F(ToolPlacesTest, DatabaseFirstBesideTheProgramThenStartThenHome) {
  const struct {
    const char* name;
    const char* start;
    const char* home;
    std::vector<std::string> places;
  } kCases[] = {
      {"NoltINTV.db",
       "/s",
       "/h",
       {"/p/NoltINTV.db", "/s/NoltINTV.db", "/h/" + kState + "NoltINTV.db"}},
      // ".db" anywhere in the name, case counts.
      {"x.dbx", "/s", "/h", {"/p/x.dbx", "/s/x.dbx", "/h/" + kState + "x.dbx"}},
      {"NoltINTV.DB",
       "/s",
       "/h",
       {"/s/NoltINTV.DB", "/h/" + kState + "NoltINTV.DB"}},
      {"INTVScan.txt",
       "/s",
       "/h/",
       {"/s/INTVScan.txt", "/h/" + kState + "INTVScan.txt"}},
      // A start folder that is the root gets no second separator; nor does
      // a home folder that is the root.
      {"INTVScan.txt",
       "/",
       "/h",
       {"/INTVScan.txt", "/h/" + kState + "INTVScan.txt"}},
      {"INTVScan.txt",
       "/s/",
       "/",
       {"/s/INTVScan.txt", "/" + kState + "INTVScan.txt"}},
  };
  for (const auto& c : kCases) {
    Use("/p/", c.start, c.home);
    EXPECT_EQ(c.places, ToolFilePlaces(c.name))
        << "name " << c.name << " start " << c.start << " home " << c.home;
  }
}

TEST_F(ToolPlacesTest, HomeFallsBackToThePasswordDatabase) {
  passwd* pw = getpwuid(getuid());
  if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] == '\0') {
    GTEST_SKIP() << "no home folder in the password database";
  }
  std::string home = pw->pw_dir;
  if (home.back() != '/') home += '/';
  home += kState;
  for (std::optional<std::string> env :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    Use("/p/", "/s", env);
    EXPECT_EQ(
        (std::vector<std::string>{"/s/INTVLog.txt", home + "INTVLog.txt"}),
        ToolFilePlaces("INTVLog.txt"))
        << (env ? "HOME empty" : "HOME unset");
  }
}

TEST_F(ToolPlacesTest, OpenToolFileSaysWhenItUsesHome) {
  const std::string root = Scratch();
  std::filesystem::create_directory(root + "/home");
  std::filesystem::create_directory(root + "/start");
  // A start folder that does not exist leaves only the home folder.
  Use(root + "/prog/", root + "/gone", root + "/home");
  testing::internal::CaptureStderr();
  std::FILE* first = OpenToolFile("INTVScan.txt", "a");
  EXPECT_EQ("Using default log: " + root + "/home/" + kState + "INTVScan.txt\n",
            testing::internal::GetCapturedStderr());
  ASSERT_NE(nullptr, first);
  std::fclose(first);
  EXPECT_TRUE(
      std::filesystem::exists(root + "/home/" + kState + "INTVScan.txt"));

  // The start folder, when it works, says nothing.
  Use(root + "/prog/", root + "/start", root + "/home");
  testing::internal::CaptureStderr();
  std::FILE* second = OpenToolFile("INTVScan.txt", "a");
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  ASSERT_NE(nullptr, second);
  std::fclose(second);
  EXPECT_TRUE(std::filesystem::exists(root + "/start/INTVScan.txt"));

  // Nowhere to go: no stream and no message.
  Use(root + "/prog/", root + "/gone", root + "/gone2");
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, OpenToolFile("INTVScan.txt", "a"));
  EXPECT_EQ(nullptr, OpenToolFile("INTVHave.txt", "r"));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(ToolPlacesTest, DatabaseIsReadBesideTheProgramFirst) {
  const std::string root = Scratch();
  for (const char* dir : {"/prog", "/start", "/home"}) {
    std::filesystem::create_directory(root + dir);
  }
  Use(root + "/prog/", root + "/start", root + "/home");
  auto write = [](const std::string& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs(text, f);
    std::fclose(f);
  };
  auto read_first = [](std::FILE* f) {
    std::string s;
    if (f == nullptr) return std::string("(none)");
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
  };
  write(root + "/start/NoltINTV.db", "start");
  EXPECT_EQ("start", read_first(OpenToolFile("NoltINTV.db", "rb")));
  write(root + "/prog/NoltINTV.db", "prog");
  EXPECT_EQ("prog", read_first(OpenToolFile("NoltINTV.db", "rb")));
  // A folder in the way counts as a file that cannot be opened.
  std::filesystem::create_directory(root + "/start/INTVHave.txt");
  std::filesystem::create_directories(root + "/home/" + kState);
  write(root + "/home/" + kState + "INTVHave.txt", "home");
  testing::internal::CaptureStderr();
  EXPECT_EQ("home", read_first(OpenToolFile("INTVHave.txt", "r")));
  EXPECT_EQ("Using default log: " + root + "/home/" + kState + "INTVHave.txt\n",
            testing::internal::GetCapturedStderr());
}

// A tool file is taken in up to its bound and no further: a huge (here
// sparse) have list reads as its first MiB, at once.
TEST_F(ToolPlacesTest, ToolFilesAreReadUpToTheirBound) {
  const std::string root = Scratch();
  std::filesystem::create_directory(root + "/start");
  Use(root + "/prog/", root + "/start", root + "/home");
  const std::string path = root + "/start/INTVHave.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs("first line\n", f);
  std::fclose(f);
  std::filesystem::resize_file(path, uint64_t{4} << 30);
  std::string content;
  ASSERT_TRUE(ReadToolFile("INTVHave.txt", "r", content));
  EXPECT_EQ(kMaxToolFileBytes, content.size());
  EXPECT_EQ("first line\n", content.substr(0, 11));
  EXPECT_FALSE(ReadToolFile("INTVMiss.txt", "r", content));
  EXPECT_EQ("", content);
}

#endif  // _WIN32

}  // namespace
