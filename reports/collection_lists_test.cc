// The reports at the end of rename, move and list, written from counters
// set by hand: INTVMiss.txt with its exclusions, INTVHave.txt with the
// database, and the duplicates; and what happens when a file cannot be
// opened.

#include "reports/collection_lists.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/collection_db.h"
#include "catalog/known_table.h"
#include "config/info_config.h"
#include "gtest/gtest.h"
#include "platform/file_services.h"
#include "run/run_options.h"
#include "run/tool_files.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_folders.h"
#include "tests/support/tool_output.h"

namespace {

namespace fs = std::filesystem;
using nolt_test::AllBut;
using nolt_test::BigEndianWord;
using nolt_test::kEol;
using nolt_test::kStateRel;
using nolt_test::TextFile;

// One display name per line for every entry of `indices`.
std::string NameLines(const std::vector<int>& indices) {
  // Each name ends in kEol rather than a bare newline, so the text can be compared with a list
  // file read back in binary.
  std::string text;
  for (int i : indices) {
    text += DisplayName(i);
    text += kEol;
  }
  return text;
}

// The text holds zero bytes, so a string must be built with an explicit length. Length 8 gives the
// header alone, and 12 adds the one four-byte record.
constexpr char kOldDatabase[] = "NOLT\0\0\0\x14\xfa\xb2\x99\x2c";

// Runs the reports on real files in scratch folders. A test sets the global counters by hand,
// calls a report through Printed, then compares the console text and the files. Tests that need an
// unwritable name put a folder there first.
class CollectionListsTest : public nolt_test::ToolFoldersTest {
 protected:
  void SetUp() override {
    ToolFoldersTest::SetUp();
    g_run_options.ListMode = true;
    g_run_options.RenameMode = true;
    PrepareKnownTable(g_known_crc_values, g_have_counts);
  }

  void TearDown() override {
    // The table and the counters are globals that outlive the fixture, so they are prepared again
    // here for whatever runs next in the process.
    PrepareKnownTable(g_known_crc_values, g_have_counts);
    ToolFoldersTest::TearDown();
  }

  std::string Read(const std::string& rel) const {
    // Binary mode keeps line ends and zero bytes as they are on disk. A file that cannot be opened
    // reads as an empty string, so use Exists to tell a missing file from an empty one.
    std::ifstream in(root_ / rel, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // True for a folder as well as for a file.
  bool Exists(const std::string& rel) const { return fs::exists(root_ / rel); }

  // Every file below the scratch root, as relative path -> content.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      // Folders are skipped, so the ones BlockWithFolders makes never show up in a snapshot or its
      // size.
      if (!entry.is_regular_file()) continue;
      // The generic form has forward slashes on every platform, which keeps the keys the same on
      // Windows.
      std::string rel = fs::relative(entry.path(), root_).generic_string();
      files[rel] = Read(rel);
    }
    return files;
  }

  // Makes `name` unopenable in the start folder and in the last resort.
  void BlockWithFolders(const std::string& name) {
    // Only the last level is created, so the parent folders must already be there.
    fs::create_directory(root_ / "work" / name);
    fs::create_directory(root_ / kStateRel / name);
  }

  // Runs `report` and returns what it printed on standard output; standard
  // error must stay silent.
  template <typename Report>
  // What `report` prints on standard output; standard error must get `err`.
  std::string Printed(Report report, const std::string& err = "") {
    // Both captures must start before the report runs, or its output would go past them. Each is
    // ended by its GetCaptured call below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), err);
    // The capture reads its file back in text mode, so on Windows the line
    // ends come back as plain LF: put back the ones the tool printed.
    std::string printed;
    for (char c : testing::internal::GetCapturedStdout()) {
      if (c == '\n') {
        printed += nolt_test::kEol;
      } else {
        printed += c;
      }
    }
    return printed;
  }

  void SetCounts(const std::map<int, int>& counts) {
    // The reports take presence from `count` and the number of copies from `found`, so both are
    // set. Entries not named keep what they had.
    for (const auto& [index, count] : counts) {
      g_have_counts.count[index] = count;
      g_have_counts.found[index] = count;
    }
  }
};

TEST_F(CollectionListsTest, MissingListClassification) {
  // The expected totals follow from 174 entries. In the third case four are excluded and one is
  // present: 174 - 4 = 170 known, 170 - 1 = 169 missing, and five indices stay off the list. In
  // the last case "*" matches all, so the 173 absent entries are excluded, which leaves 1 known
  // and 0 missing.
  const struct {
    const char* what;
    std::vector<std::pair<const char*, bool>> rules;  // Pattern, Counted.
    std::vector<int> present;
    const char* summary;
    std::vector<int> listed;
  } kCases[] = {
      {"nothing present, no rules",
       {},
       {},
       "You are missing 174 of 174 known Mattel Intellivision ROMS",
       AllBut({})},
      {"everything present",
       {},
       AllBut({}),
       "You are missing 0 of 174 known Mattel Intellivision ROMS",
       {}},
      // Zaxxon is a present Coleco entry: neither missing nor excluded. The
      // two Donkey Kong entries match a counted rule first.
      {"first matching rule decides",
       {{"Donkey Kong", true}, {"(Coleco)", false}},
       {173},
       "You are missing 169 of 170 known Mattel Intellivision ROMS "
       "(4 excluded)",
       AllBut({67, 86, 162, 168, 173})},
      {"everything missing is excluded",
       {{"*", false}},
       {8},
       "You are missing 0 of 1 known Mattel Intellivision ROMS (173 excluded)",
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starts from an empty configuration, so that no rule of the previous case remains.
    g_info_config = InfoConfig{};
    for (size_t r = 0; r < c.rules.size(); ++r) {
      // Rules fill the table from slot 0 in the order written, which matters because the first
      // match decides.
      g_info_config.InfoGroupTable[r].Pattern = c.rules[r].first;
      g_info_config.InfoGroupTable[r].Folder = "x/";
      g_info_config.InfoGroupTable[r].Counted = c.rules[r].second;
    }
    g_info_config.InfoLoaded = true;
    // Clears the counts of the case before; otherwise the 174 present entries of the second case
    // would carry into the third.
    PrepareKnownTable(g_known_crc_values, g_have_counts);
    // Setting `count` is enough here, since the missing list does not read `found`.
    for (int i : c.present) g_have_counts.count[i] = 1;
    EXPECT_EQ(Printed(WriteMissingList), TextFile({c.summary, ""}));
    // The file's summary line differs from the console's by one leading space.
    EXPECT_EQ(
        Read("work/INTVMiss.txt"),
        TextFile({std::string(" ") + c.summary, ""}) + NameLines(c.listed));
  }
}

TEST_F(CollectionListsTest, MissingListThatCannotBeOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "the last resort is the root of drive C: there";
#endif
  BlockWithFolders("INTVMiss.txt");
  // The file is opened before the summary is printed, so a failure leaves standard output empty.
  EXPECT_EQ(Printed(WriteMissingList,
                    "Cannot write INTVMiss.txt: no folder could take it\n"),
            "");
  EXPECT_TRUE(fs::is_directory(root_ / "work/INTVMiss.txt"));
  // No regular file at all, so no temporary was left either.
  EXPECT_TRUE(Files().empty());
}

TEST_F(CollectionListsTest, HaveListDatabaseAndDuplicates) {
  // Three entries are present, with six copies between them. The summary counts entries, so it
  // says 3, and entry 0 with its single copy is not among the duplicates.
  SetCounts({{0, 1}, {8, 3}, {173, 2}});
  Write("work/INTVDupes.txt", TextFile({"from an earlier run"}));
  Write("prog/NoltINTV.db", std::string(kOldDatabase, 12));
  EXPECT_EQ(Printed(WriteHaveList),
            TextFile({"You have 3 of 174 known Mattel Intellivision ROMS", "",
                      "Multiple copies of the following were found:",
                      "Astrosmash (1981) (Mattel) [3 copies]",
                      "Zaxxon (1982) (Coleco) [2 copies]"}));
  EXPECT_EQ(Read("work/INTVHave.txt"),
            TextFile({" You have 3 of 174 known Mattel Intellivision ROMS", "",
                      "4-TRIS (2000) (PD)", "Astrosmash (1981) (Mattel)",
                      "Zaxxon (1982) (Coleco)"}));
  // The records follow in table order: entries 0, 8 and 173. The old file's only record,
  // 0xfab2992c, appears just once because the database is replaced and not appended to.
  EXPECT_EQ(Read("prog/NoltINTV.db"),
            "NOLT" + BigEndianWord(20) + BigEndianWord(0xd7c78754) +
                BigEndianWord(0xfab2992c) + BigEndianWord(0x15c65dc5));
  // This log is appended to, so the earlier line stays on top. The console's heading line is not
  // copied into it.
  EXPECT_EQ(
      Read("work/INTVDupes.txt"),
      TextFile({"from an earlier run", "Astrosmash (1981) (Mattel) [3 copies]",
                "Zaxxon (1982) (Coleco) [2 copies]"}));
  EXPECT_EQ(Files().size(), 3u);  // No temporary file stays behind.
}

// With no entry present and no --fresh, WriteHaveList returns before it opens anything, so the
// whole snapshot must be unchanged.
TEST_F(CollectionListsTest, NothingPresentTouchesNothing) {
  Write("work/INTVHave.txt", "old have list\n");
  Write("prog/NoltINTV.db", std::string(kOldDatabase, 12));
  Write("work/INTVDupes.txt", "old dupes\n");
  auto before = Files();
  EXPECT_EQ(Printed(WriteHaveList), "");
  EXPECT_EQ(Files(), before);
}

TEST_F(CollectionListsTest, NoDatabaseLeavesDatabaseAlone) {
  g_run_options.NoDatabase = true;
  SetCounts({{8, 2}});
  Write("prog/NoltINTV.db", std::string(kOldDatabase, 8));
  EXPECT_EQ(Printed(WriteHaveList),
            TextFile({"You have 1 of 174 known Mattel Intellivision ROMS", "",
                      "NODB specified, NoltINTV.db NOT updated",
                      "Multiple copies of the following were found:",
                      "Astrosmash (1981) (Mattel) [2 copies]"}));
  EXPECT_EQ(Read("prog/NoltINTV.db"), std::string(kOldDatabase, 8));
  EXPECT_EQ(Read("work/INTVHave.txt"),
            TextFile({" You have 1 of 174 known Mattel Intellivision ROMS", "",
                      "Astrosmash (1981) (Mattel)"}));
  // The database must not turn up in either of the other places instead.
  EXPECT_FALSE(Exists("work/NoltINTV.db"));
  EXPECT_FALSE(Exists(std::string(kStateRel) + "/NoltINTV.db"));
}

TEST_F(CollectionListsTest, DatabaseThatCannotBeOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "the last resort is the root of drive C: there";
#endif
  SetCounts({{8, 1}});
  // The database is also tried in the program folder, which BlockWithFolders does not cover, so
  // that place is blocked separately.
  fs::create_directory(root_ / "prog/NoltINTV.db");
  BlockWithFolders("NoltINTV.db");
  EXPECT_EQ(
      Printed(WriteHaveList,
              "Cannot write NoltINTV.db: no folder could take it\n"),
      TextFile({"You have 1 of 174 known Mattel Intellivision ROMS", ""}));
  // A database that cannot be opened does not stop the have list.
  EXPECT_EQ(Read("work/INTVHave.txt"),
            TextFile({" You have 1 of 174 known Mattel Intellivision ROMS", "",
                      "Astrosmash (1981) (Mattel)"}));
}

// The have list is opened first, and its failure ends the report. Entry 8 has two copies, so an
// INTVDupes.txt would otherwise have been written too.
TEST_F(CollectionListsTest, HaveListThatCannotBeOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "the last resort is the root of drive C: there";
#endif
  SetCounts({{8, 2}});
  Write("prog/NoltINTV.db", std::string(kOldDatabase, 8));
  BlockWithFolders("INTVHave.txt");
  auto before = Files();
  EXPECT_EQ(Printed(WriteHaveList,
                    "Cannot write INTVHave.txt: no folder could take it\n"),
            "");
  EXPECT_EQ(Files(), before);  // Neither the database nor INTVDupes.txt.
}

TEST_F(CollectionListsTest, DuplicatesListThatCannotBeOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "the last resort is the root of drive C: there";
#endif
  // Two duplicates, yet one error line is expected: the log is opened once, along with the
  // heading, and not tried again for the second entry.
  SetCounts({{8, 2}, {173, 4}});
  BlockWithFolders("INTVDupes.txt");
  EXPECT_EQ(Printed(WriteHaveList,
                    "Cannot write INTVDupes.txt: no folder could take it\n"),
            TextFile({"You have 2 of 174 known Mattel Intellivision ROMS", "",
                      "Multiple copies of the following were found:",
                      "Astrosmash (1981) (Mattel) [2 copies]",
                      "Zaxxon (1982) (Coleco) [4 copies]"}));
  // The console lines, the have list and the database do not depend on the log.
  EXPECT_TRUE(Exists("work/INTVHave.txt"));
  EXPECT_TRUE(Exists("prog/NoltINTV.db"));
}

}  // namespace
