// Tests of the target names of rename and move, and of the two file
// services they stand on: folder creation and the move that never replaces
// a file.

#include "rename/rename_move.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "catalog/known_table.h"
#include "config/info_config.h"
#include "gtest/gtest.h"
#include "ident/identify.h"
#include "platform/file_services.h"
#include "run/run_options.h"

namespace {

namespace fs = std::filesystem;

// The table index of the entry with display name `name`, or -1.
int IndexOf(const std::string& name) {
  // The search covers just the built-in entries, from the lowest index up, so the first of two
  // equal names would win. The tests check for -1 before the index reaches RenameTarget.
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    if (name == DisplayName(i)) return i;
  }
  return -1;
}

// A private folder below the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    // create_directory returns false when the folder already exists, so a folder left by an
    // earlier process is passed over and the next number is tried: after a name ending in _0 comes
    // one ending in _1. The loop ends once path_ is set, so the folder that the destructor deletes
    // is one this object made itself.
    for (int i = 0; i < 1000 && path_.empty(); ++i) {
      fs::path candidate =
          base /
          ("nolt_rename_" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + std::to_string(i));
      if (fs::create_directory(candidate, error)) path_ = candidate;
    }
    // An ASSERT macro returns from its function, which a constructor does not allow, so this is an
    // EXPECT: the failure is recorded and the test goes on.
    EXPECT_FALSE(path_.empty()) << "no scratch folder";
  }
  ~ScratchFolder() {
    std::error_code error;
    // The overload with an error code reports a file system error instead of throwing it; an
    // exception leaving a destructor would end the test program.
    fs::remove_all(path_, error);
  }
  // A copy would delete the same folder at the end of its life, while the first object may still
  // be using it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Path(const std::string& name) const {
    return (path_ / name).string();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the call under test looks at it.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    // A missing file reads as an empty string, so a match with non-empty text also proves that the
    // file exists.
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const {
    std::error_code error;
    return fs::exists(path_ / name, error);
  }

 private:
  fs::path path_;
};

TEST(MoveWithoutReplaceTest, TakenTargetIsReportedAndBothFilesStay) {
  ScratchFolder scratch;
  scratch.Write("from.bin", "source bytes");
  scratch.Write("to.bin", "target bytes");
  EXPECT_EQ(kFsAlreadyExists, MoveWithoutReplace(scratch.Path("from.bin"),
                                                 scratch.Path("to.bin")));
  // The result code alone would not show that the files were left alone, so both contents are
  // compared.
  EXPECT_EQ("source bytes", scratch.Read("from.bin"));
  EXPECT_EQ("target bytes", scratch.Read("to.bin"));
}

TEST(MoveWithoutReplaceTest, FolderInTheWayCountsAsTaken) {
  ScratchFolder scratch;
  scratch.Write("from.bin", "source bytes");
  fs::create_directory(scratch.Path("to.bin"));
  scratch.Write("to.bin/inside", "inside bytes");
  const int result =
      MoveWithoutReplace(scratch.Path("from.bin"), scratch.Path("to.bin"));
  // Either code is accepted for a folder in the way. What must hold in both cases is that the
  // source file and the content of the folder survive.
  EXPECT_TRUE(result == kFsAlreadyExists || result == kFsAccessDenied)
      << "result " << result;
  EXPECT_EQ("source bytes", scratch.Read("from.bin"));
  EXPECT_EQ("inside bytes", scratch.Read("to.bin/inside"));
}

TEST(MoveWithoutReplaceTest, FreeTargetTakesTheFile) {
  ScratchFolder scratch;
  scratch.Write("from.bin", "source bytes");
  fs::create_directory(scratch.Path("sub"));
  EXPECT_EQ(kFsOk, MoveWithoutReplace(scratch.Path("from.bin"),
                                      scratch.Path("sub/to.bin")));
  EXPECT_FALSE(scratch.Exists("from.bin"));
  EXPECT_EQ("source bytes", scratch.Read("sub/to.bin"));
}

// Neither of these may look like a taken name, or rename would send the
// image on to INTVDupes for nothing.
TEST(MoveWithoutReplaceTest, MissingSourceOrFolderIsAPlainFailure) {
  ScratchFolder scratch;
  scratch.Write("from.bin", "source bytes");
  EXPECT_EQ(kFsFailed, MoveWithoutReplace(scratch.Path("absent.bin"),
                                          scratch.Path("to.bin")));
  // Here the source exists, so the missing folder alone causes the failure, and the source must
  // still be in its place afterwards.
  EXPECT_EQ(kFsFailed, MoveWithoutReplace(scratch.Path("from.bin"),
                                          scratch.Path("nofolder/to.bin")));
  EXPECT_EQ("source bytes", scratch.Read("from.bin"));
  EXPECT_FALSE(scratch.Exists("to.bin"));
}

TEST(CreateFolderTest, ExistingNameCountsAsAlreadyThere) {
  ScratchFolder scratch;
  scratch.Write("file", "bytes");
  EXPECT_EQ(kFsOk, CreateFolder(scratch.Path("new")));
  EXPECT_TRUE(fs::is_directory(scratch.Path("new")));
  // The answer is the same for a folder and for a plain file of that name, so a caller that needs
  // a folder must check what is there after kFsAlreadyExists.
  EXPECT_EQ(kFsAlreadyExists, CreateFolder(scratch.Path("new")));
  EXPECT_EQ(kFsAlreadyExists, CreateFolder(scratch.Path("file")));
  EXPECT_EQ("bytes", scratch.Read("file"));
  // One call makes one level: the parent "absent" does not exist, so the call fails instead of
  // creating both.
  EXPECT_EQ(kFsFailed, CreateFolder(scratch.Path("absent/level")));
}

// RenameTarget takes its choices from global state, so the fixture restores the defaults before
// and after a test; otherwise options set here would leak into the test that runs next.
class RenameTargetTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    g_run_options = RunOptions();
    g_info_config = InfoConfig();
    g_candidate = CandidateState();
  }
};

TEST_F(RenameTargetTest, ExtensionAndGroupChoices) {
  const int astrosmash = IndexOf("Astrosmash (1981) (Mattel)");
  ASSERT_GE(astrosmash, 0);
  const std::string sep(1, kPathSeparator);
  const std::string name = "Astrosmash (1981) (Mattel)";
  const std::string sports = "Sports" + sep + "Space" + sep;
  // The extension starts at the last dot and is put in lower case, so a.b.INT gives .int. A group
  // rule adds its folder, and its extension if it has one: "dirs ext" turns astro.BIN into a .rom
  // below Sports and Space. Three rows limit the rule: a move keeps astro.BIN directly in INTVRen,
  // a zip stays .zip, and the rule is ignored when InfoLoaded is false.
  const struct {
    const char* label;
    bool move, dirs, loaded, zip, group_extension;
    const char* path;
    std::string target;
  } kCases[] = {
      {"rename", false, false, true, false, true, "astro.BIN",
       "INTVRen" + sep + name + ".bin"},
      {"rename int", false, false, true, false, true, "a.b.INT",
       "INTVRen" + sep + name + ".int"},
      {"rename zip", false, false, true, true, true, "foo.ZIP",
       "INTVRen" + sep + name + ".zip"},
      {"move", true, true, true, true, true, "astro.BIN",
       "INTVRen" + sep + "astro.BIN"},
      {"dirs", false, true, true, false, false, "astro.BIN",
       "INTVRen" + sep + sports + name + ".bin"},
      {"dirs ext", false, true, true, false, true, "astro.BIN",
       "INTVRen" + sep + sports + name + ".rom"},
      {"dirs zip", false, true, true, true, true, "foo.ZIP",
       "INTVRen" + sep + sports + name + ".zip"},
      {"dirs unread", false, true, false, false, true, "astro.BIN",
       "INTVRen" + sep + name + ".bin"},
      {"no dirs", false, false, true, false, true, "astro.BIN",
       "INTVRen" + sep + name + ".bin"},
  };
  for (const auto& c : kCases) {
    // SetUp runs once for the whole test and not per row, so this call keeps a row from inheriting
    // the options of the one before.
    Reset();
    g_run_options.RenameMode = true;
    g_run_options.MoveMode = c.move;
    g_run_options.UseGroupDirs = c.dirs;
    g_info_config.InfoLoaded = c.loaded;
    // The pattern matches the end of the Astrosmash name. An empty extension leaves the image's
    // own in place, as the "dirs" row shows with .bin.
    g_info_config.InfoGroupTable[0] = {"(Mattel)", sports,
                                       c.group_extension ? "rom" : "", true};
    g_candidate.ImageInBuffer = c.zip;
    EXPECT_EQ(c.target, RenameTarget(astrosmash, c.path)) << c.label;
  }
}

TEST_F(RenameTargetTest, SeparatorAndShortening) {
  const int astrosmash = IndexOf("Astrosmash (1981) (Mattel)");
  // 62 and 59 characters long.
  const int masters =
      IndexOf("Masters of the Universe - The Power of He-Man! (1983) (Mattel)");
  const int demo =
      IndexOf("Intellivision - Intelligent Television Demo (1978) (Mattel)");
  ASSERT_GE(astrosmash, 0);
  ASSERT_GE(masters, 0);
  ASSERT_GE(demo, 0);
  const std::string ren = std::string("INTVRen") + kPathSeparator;
  // Shortening takes out the spaces, but just for names above a limit that these rows place
  // between 59 and 62 characters: the name of 62 loses its 10 spaces and comes out at 52, while
  // the one of 59 keeps its spaces or gets the separator. When both replacing and removing are
  // set, removing wins, as "nosep" shows.
  const struct {
    const char* label;
    int index;
    bool shorten, replace, remove;
    char separator;
    std::string target;
  } kCases[] = {
      {"sep_", astrosmash, false, true, false, '_',
       ren + "Astrosmash_(1981)_(Mattel).bin"},
      {"nosep", astrosmash, false, true, true, ' ',
       ren + "Astrosmash(1981)(Mattel).bin"},
      {"short 62", masters, true, false, false, ' ',
       ren + "MastersoftheUniverse-ThePowerofHe-Man!(1983)(Mattel).bin"},
      {"short 59", demo, true, false, false, ' ',
       ren + "Intellivision - Intelligent Television Demo (1978) "
             "(Mattel).bin"},
      {"short 59 sep_", demo, true, true, false, '_',
       ren + "Intellivision_-_Intelligent_Television_Demo_(1978)_"
             "(Mattel).bin"},
      {"long without short", masters, false, false, false, ' ',
       ren + "Masters of the Universe - The Power of He-Man! (1983) "
             "(Mattel).bin"},
  };
  for (const auto& c : kCases) {
    Reset();
    g_run_options.RenameMode = true;
    g_run_options.ShortenLongNames = c.shorten;
    g_run_options.ReplaceSpaces = c.replace;
    g_run_options.RemoveSpaces = c.remove;
    g_run_options.SeparatorChar = c.separator;
    EXPECT_EQ(c.target, RenameTarget(c.index, "x.bin")) << c.label;
  }
}

}  // namespace
