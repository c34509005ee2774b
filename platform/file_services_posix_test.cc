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
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
// folder, a link and names that only look alike all stay; so does a file
// named as earlier versions named theirs, unless those are asked for.
TEST_F(ReplacementTest, TemporariesLeftByKilledRunsGoWithTheNextReplacement) {
  Write("INTVHave.txt", "old\n");
  Write(".INTVHave.txt.noltintv-tmpAb3Xz9", "left by a killed run");
  Write(".INTVHave.txt.noltintv-tmp000000", "left by another");
  Write(".INTVHave.txt.noltintv-tmpAb3Xz", "too short");
  Write(".INTVHave.txt.noltintv-tmp_b3Xz9", "not a letter");
  Write("INTVHave.txt.noltintv-tmpAb3Xz9", "no dot");
  Write(".INTVMiss.txt.noltintv-tmpAb3Xz9", "another file's");
  Write("INTVHave.txt.tmpAb3Xz9", "an earlier version's, or the user's");
  fs::create_directory(At(".INTVHave.txt.noltintv-tmpFolder"));
  fs::create_symlink(At("INTVHave.txt"),
                     At(".INTVHave.txt.noltintv-tmpLinked"));
  Replacement busy;
  ASSERT_TRUE(OpenReplacement(At("INTVHave.txt"), "w", busy));
  const std::string busy_name = fs::path(busy.temp_path).filename().string();
  EXPECT_TRUE(IsReplacementTemporary(busy_name, "INTVHave.txt")) << busy_name;
  EXPECT_TRUE(busy_name.starts_with(".INTVHave.txt.noltintv-tmp"));

  Replacement file;
  ASSERT_TRUE(OpenReplacement(At("INTVHave.txt"), "w", file));
  EXPECT_TRUE(CommitReplacement(file, "new\n"));
  EXPECT_EQ("new\n", Read("INTVHave.txt"));
  const std::set<std::string> kept = {"INTVHave.txt",
                                      busy_name,
                                      ".INTVHave.txt.noltintv-tmpAb3Xz",
                                      ".INTVHave.txt.noltintv-tmp_b3Xz9",
                                      "INTVHave.txt.noltintv-tmpAb3Xz9",
                                      ".INTVMiss.txt.noltintv-tmpAb3Xz9",
                                      ".INTVHave.txt.noltintv-tmpFolder",
                                      ".INTVHave.txt.noltintv-tmpLinked"};
  std::set<std::string> with_earlier = kept;
  with_earlier.insert("INTVHave.txt.tmpAb3Xz9");
  EXPECT_EQ(with_earlier, Names());
  RemoveStaleTemporaries(At("INTVHave.txt"), true);
  EXPECT_EQ(kept, Names());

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

// Sets HOME and XDG_STATE_HOME for one test (std::nullopt: unset) and puts
// both back after.
class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_STATE_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(
          name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    root_ = nolt_test::MakeScratchFolder("nolt_state_");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  fs::path root_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StateFolderTest, LastResortIsTheStateFolder) {
  const struct {
    std::optional<std::string> home, state;
    std::string folder;
  } kCases[] = {
      {"/h", std::nullopt, "/h/.local/state/noltintv/"},
      {"/h/", std::nullopt, "/h/.local/state/noltintv/"},
      {"/", std::nullopt, "/.local/state/noltintv/"},
      {"/h", "/s", "/s/noltintv/"},
      {"/h", "/s/", "/s/noltintv/"},
      // Only an absolute path counts.
      {"/h", "", "/h/.local/state/noltintv/"},
      {"/h", "s", "/h/.local/state/noltintv/"},
      {std::nullopt, "/s", "/s/noltintv/"},
  };
  for (const auto& c : kCases) {
    Set("HOME", c.home);
    Set("XDG_STATE_HOME", c.state);
    EXPECT_EQ(c.folder, LastResortFolder())
        << "HOME " << c.home.value_or("unset") << " XDG_STATE_HOME "
        << c.state.value_or("unset");
  }
}

TEST_F(StateFolderTest, MadeOwnerOnlyWhenAsked) {
  const fs::path home = root_ / "home";
  fs::create_directory(home);
  Set("HOME", home.string());
  Set("XDG_STATE_HOME", std::nullopt);
  const fs::path state = home / ".local/state/noltintv";
  EXPECT_TRUE(MakeLastResortFolder(true));
  EXPECT_FALSE(fs::exists(home / ".local"));
  const mode_t mask = umask(0);
  EXPECT_TRUE(MakeLastResortFolder());
  umask(mask);
  for (const fs::path& level :
       {home / ".local", home / ".local/state", state}) {
    struct stat st;
    ASSERT_EQ(0, stat(level.c_str(), &st)) << level;
    EXPECT_EQ(0700u, st.st_mode & 07777) << level;
  }
  // A home folder that is not there is not made.
  Set("HOME", (root_ / "gone").string());
  EXPECT_FALSE(MakeLastResortFolder(true));
  EXPECT_FALSE(MakeLastResortFolder());
  EXPECT_FALSE(fs::exists(root_ / "gone"));
  // XDG_STATE_HOME is made as far as needed.
  Set("XDG_STATE_HOME", (root_ / "x/y").string());
  EXPECT_TRUE(MakeLastResortFolder());
  EXPECT_TRUE(fs::is_directory(root_ / "x/y/noltintv"));
}

TEST_F(StateFolderTest, CouldWriteFileLooksWithoutTouching) {
  const fs::path file = root_ / "file.txt";
  std::ofstream(file) << "x";
  fs::create_directory(root_ / "folder");
  ASSERT_EQ(0, mkfifo((root_ / "pipe").c_str(), 0600));
  const auto before = fs::last_write_time(root_);
  EXPECT_TRUE(CouldWriteFile(file.string()));
  EXPECT_TRUE(CouldWriteFile((root_ / "new.txt").string()));
  EXPECT_TRUE(CouldWriteFile((root_ / "a/b/new.txt").string()));
  EXPECT_FALSE(CouldWriteFile((root_ / "folder").string()));
  EXPECT_FALSE(CouldWriteFile((root_ / "pipe").string()));
  EXPECT_FALSE(CouldWriteFile((root_ / "file.txt/new.txt").string()));
  EXPECT_EQ(before, fs::last_write_time(root_));
  EXPECT_FALSE(fs::exists(root_ / "new.txt"));
  EXPECT_FALSE(fs::exists(root_ / "a"));
  if (geteuid() != 0) {
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(CouldWriteFile(file.string()));
    fs::permissions(root_ / "folder", fs::perms::owner_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(CouldWriteFile((root_ / "folder/new.txt").string()));
    fs::permissions(root_ / "folder", fs::perms::owner_write,
                    fs::perm_options::add);
  }
}

}  // namespace

#endif  // _WIN32
