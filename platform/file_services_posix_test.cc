// Tests of replacing the collection files on POSIX: a run killed before its
// new content is in place, or meeting a full disk (a file-size limit stands
// in for it), leaves the old file whole, both when a temporary takes the new
// content and when the file is rewritten where it stands; and temporaries
// left by killed runs go with the next replacement, unless a run is writing
// them right now.

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "platform/file_services.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A name too long to take the temporary's ending, so that its folder takes
// no new file for it: the file is rewritten where it stands, as in a folder
// the user may not add to (which root could add to anyway).
const std::string kNoTemporaryName = std::string(246, 'h') + ".txt";

class ReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = nolt_test::MakeScratchFolder("nolt_replace_");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string At(const std::string& name) const {
    return (root_ / name).string();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Runs `body` in a child process and returns its exit status, or 128 + N
  // after death by signal N.
  template <typename Body>
  static int InChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }

  fs::path root_;
};

const char* PlaceOf(const std::string& name) {
  return name == kNoTemporaryName ? "rewritten where it stands"
                                  : "through a temporary";
}

TEST_F(ReplacementTest, KillBeforeTheNewContentIsInPlaceKeepsTheOldFile) {
  for (const std::string& name :
       {std::string("INTVHave.txt"), kNoTemporaryName}) {
    SCOPED_TRACE(PlaceOf(name));
    Write(name, "old list\n");
    const std::string path = At(name);
    // The run has the file open for its new version and is killed while it
    // is still gathering what to write.
    int status = InChild([&] {
      Replacement file;
      if (!OpenReplacement(path, "w", file)) return 1;
      raise(SIGKILL);
      return 2;
    });
    EXPECT_EQ(128 + SIGKILL, status);
    EXPECT_EQ("old list\n", Read(name));

    // The next run replaces it whole, and a temporary the killed run left
    // goes with it.
    Replacement file;
    ASSERT_TRUE(OpenReplacement(path, "w", file));
    EXPECT_TRUE(CommitReplacement(file, "new, longer list\n"));
    EXPECT_EQ("new, longer list\n", Read(name));
    EXPECT_EQ(std::set<std::string>{name}, Names());
    fs::remove(path);
  }
}

TEST_F(ReplacementTest, FullDiskKeepsTheOldFile) {
  const std::string old_content(100, 'o');
  const struct {
    std::string name;
    std::string content;
    bool written;
  } kCases[] = {
      {"NoltINTV.db", std::string(300, 'n'), false},
      {kNoTemporaryName, std::string(300, 'n'), false},
      // What fits is written; a shorter file is cut to its new length.
      {"NoltINTV.db", std::string(150, 'n'), true},
      {kNoTemporaryName, std::string(150, 'n'), true},
      {kNoTemporaryName, std::string(20, 'n'), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(PlaceOf(c.name)) + ", " +
                 std::to_string(c.content.size()) + " bytes");
    Write(c.name, old_content);
    const std::string path = At(c.name);
    int status = InChild([&] {
      // Past the limit a write fails (EFBIG) instead of ending the process.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{200, 200};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
      Replacement file;
      if (!OpenReplacement(path, "wb", file)) return 2;
      return CommitReplacement(file, c.content) ? 0 : 1;
    });
    EXPECT_EQ(c.written ? 0 : 1, status);
    EXPECT_EQ(c.written ? c.content : old_content, Read(c.name));
    EXPECT_EQ(std::set<std::string>{c.name}, Names());
    fs::remove(path);
  }
}

// Left by killed runs: removed by the next replacement of the same file.
// Another run's temporary that it holds locked, those of other files, a
// folder, a link and names that only look alike all stay.
TEST_F(ReplacementTest, TemporariesLeftByKilledRunsGoWithTheNextReplacement) {
  Write("INTVHave.txt", "old\n");
  Write("INTVHave.txt.tmpAb3Xz9", "left by a killed run");
  Write("INTVHave.txt.tmp000000", "left by another");
  Write("INTVHave.txt.tmpAb3Xz", "too short");
  Write("INTVHave.txt.tmp_b3Xz9", "not a letter");
  Write("INTVMiss.txt.tmpAb3Xz9", "another file's");
  fs::create_directory(At("INTVHave.txt.tmpFolder"));
  fs::create_symlink(At("INTVHave.txt"), At("INTVHave.txt.tmpLinked"));
  Replacement busy;
  ASSERT_TRUE(OpenReplacement(At("INTVHave.txt"), "w", busy));
  const std::string busy_name = fs::path(busy.temp_path).filename().string();
  EXPECT_TRUE(IsReplacementTemporary(busy_name, "INTVHave.txt")) << busy_name;

  Replacement file;
  ASSERT_TRUE(OpenReplacement(At("INTVHave.txt"), "w", file));
  EXPECT_TRUE(CommitReplacement(file, "new\n"));
  EXPECT_EQ("new\n", Read("INTVHave.txt"));
  EXPECT_EQ((std::set<std::string>{
                "INTVHave.txt", busy_name, "INTVHave.txt.tmpAb3Xz",
                "INTVHave.txt.tmp_b3Xz9", "INTVMiss.txt.tmpAb3Xz9",
                "INTVHave.txt.tmpFolder", "INTVHave.txt.tmpLinked"}),
            Names());

  // The busy run finishes as usual.
  EXPECT_TRUE(CommitReplacement(busy, "newer\n"));
  EXPECT_EQ("newer\n", Read("INTVHave.txt"));
  EXPECT_FALSE(fs::exists(busy.temp_path));
}

// A temporary that a cleaning run locks between its creation and its own
// lock is given up for a new one, so the writer never loses its file.
TEST_F(ReplacementTest, TemporaryIsLockedAsSoonAsItIsMade) {
  Replacement file;
  ASSERT_TRUE(OpenReplacement(At("INTVMiss.txt"), "w", file));
  int other = open(file.temp_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
  close(other);
  EXPECT_TRUE(CommitReplacement(file, "list\n"));
  EXPECT_EQ("list\n", Read("INTVMiss.txt"));
}

TEST(ToolFileReadingTest, OnlyRegularFilesAreRead) {
  EXPECT_EQ(nullptr, OpenStream("/dev/zero", "r"));
  EXPECT_EQ(nullptr, OpenStream("/dev/null", "rb"));
  EXPECT_EQ(nullptr, OpenStream("/", "r"));
}

}  // namespace

#endif  // _WIN32
