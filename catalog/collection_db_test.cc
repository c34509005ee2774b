// Loading the collection state: NoltINTV.db built byte by byte, and
// INTVHave.txt in the forms users and other systems leave behind.

#include "catalog/collection_db.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalog/known_table.h"
#include "config/info_config.h"
#include "gtest/gtest.h"
#include "platform/file_services.h"
#include "run/run_options.h"
#include "run/tool_files.h"
#include "tests/support/scratch.h"
#include "tests/support/tool_folders.h"

namespace {

namespace fs = std::filesystem;
using nolt_test::BigEndianWord;
using nolt_test::DatabaseBytes;
using nolt_test::kStateRel;

// The entry numbers beside these CRCs are the indexes that Marked() returns, so a change in the
// order of the compiled-in table breaks the expected lists below.
constexpr uint32_t kTetrisCrc = 0xd7c78754;     // Entry 0.
constexpr uint32_t kAirStrikeCrc = 0x2c668249;  // Entry 5.
constexpr uint32_t kAstroCrc = 0xfab2992c;      // Entry 8.
constexpr uint32_t kZaxxonCrc = 0x15c65dc5;     // Entry 173.
constexpr uint32_t kUnknownCrc = 0x12345678;

// Spelled out in full, not built from kDatabaseName and kHaveListName, so a change to a file name
// or to the wording shows up as a failure.
constexpr char kFoundMessage[] = "Found NoltINTV.db, Ignoring INTVHave.txt\n";
constexpr char kNodbMessage[] = "NODB specified, ignoring NoltINTV.db\n";

// A have list that names only Pong (entry 102): marked exactly when the
// database was not used.
constexpr char kPongHaveList[] =
    " You have 1 of 174 known Mattel Intellivision ROMS\n\nPong (1999) (PD)\n";
constexpr int kPong = 102;

// A scratch program folder, start folder and home folder, with the run's
// records reset, so that every test loads from files it wrote itself.
class CollectionStateTest : public nolt_test::ToolFoldersTest {
 protected:
  // Runs the start-up load and returns what it printed on standard output;
  // standard error goes to `err`.
  std::string Load(std::string* err = nullptr) {
    // The table must stand before the state is loaded, because records and names are matched
    // against its entries. LoadCollectionState only sets counters to 1 and never back to 0, so
    // tests that call Load several times count on LoadKnownTable to clear the marks of the call
    // before.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LoadKnownTable();
    LoadCollectionState();
    // Taken even when the caller passes no `err`: googletest allows one capture of a stream at a
    // time, so one left open would abort the next Load.
    std::string printed_err = testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = printed_err;
    return testing::internal::GetCapturedStdout();
  }

  // The entries marked; every marked counter must be exactly 1.
  static std::vector<int> Marked() {
    std::vector<int> marked;
    // Walks the compiled-in table only, in ascending order, so the expected lists are ascending
    // whatever the order of the records in a file.
    for (int i = 0; i < kBuiltInImageCount; ++i) {
      if (g_have_counts.count[i] == 0) continue;
      // A counter of 2 would still be listed as marked; this check is what catches a record or
      // name that was counted twice.
      EXPECT_EQ(g_have_counts.count[i], 1) << "entry " << i;
      marked.push_back(i);
    }
    return marked;
  }
};

// Byte 7 alone decides on the system word: 0x7F001214 ends in 0x14, which is 20, and loads, while
// 21 is refused. With two records and three stray bytes the file is 19 bytes long; the loop stops
// at offset 16 because 16 + 4 is past the end.
TEST_F(CollectionStateTest, DatabaseFixtures) {
  const struct {
    const char* what;
    std::string bytes;
    // Also selects the expected output: a refused database prints nothing and lets the have list
    // mark Pong.
    bool loaded;
    std::vector<int> marked;
  } kCases[] = {
      {"header only, no record", DatabaseBytes({}), true, {}},
      {"one record", DatabaseBytes({kAstroCrc}), true, {8}},
      {"system word 00 00 00 15",
       "NOLT" + BigEndianWord(21) + BigEndianWord(kAstroCrc),
       false,
       {kPong}},
      {"system word 7F 00 12 14: only its low byte counts",
       "NOLT" + BigEndianWord(0x7F001214) + BigEndianWord(kAstroCrc),
       true,
       {8}},
      {"a record twice and an unknown one",
       DatabaseBytes({kAirStrikeCrc, kAirStrikeCrc, kUnknownCrc}),
       true,
       {5}},
      {"8 + 4n + 3 bytes: the partial record is ignored",
       DatabaseBytes({kTetrisCrc, kZaxxonCrc}) +
           BigEndianWord(kAstroCrc).substr(0, 3),
       true,
       {0, 173}},
      {"records out of table order",
       DatabaseBytes({kZaxxonCrc, kTetrisCrc}),
       true,
       {0, 173}},
      {"wrong magic",
       "NOLt" + BigEndianWord(20) + BigEndianWord(kAstroCrc),
       false,
       {kPong}},
      {"magic in lower case",
       "nolt" + BigEndianWord(20) + BigEndianWord(kAstroCrc),
       false,
       {kPong}},
      {"short header: seven bytes",
       DatabaseBytes({}).substr(0, 7),
       false,
       {kPong}},
      {"short header: magic only", "NOLT", false, {kPong}},
      {"short magic", "NOL", false, {kPong}},
      {"empty file", "", false, {kPong}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Both files are present in each case, so the marks show which of the two was used.
    Write("prog/NoltINTV.db", c.bytes);
    Write("work/INTVHave.txt", kPongHaveList);
    std::string err;
    EXPECT_EQ(Load(&err), c.loaded ? kFoundMessage : "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(Marked(), c.marked);
  }
}

// Records that match no entry are kept once each, in their order; a journal
// read after the database adds to them and never drops the database's.
TEST_F(CollectionStateTest, UnmatchedRecordsAreKeptAcrossDatabaseAndJournal) {
  constexpr uint32_t kOtherCrc = 0x87654321;
  // This test calls LoadDatabaseBytes directly, so it has to do what Load does elsewhere: prepare
  // the lookup and counters, then empty the kept records.
  PrepareKnownTable(g_known_crc_values, g_have_counts);
  g_kept_records.crc.clear();
  // The second kUnknownCrc is dropped by the set of kept records, and kAstroCrc marks entry 8
  // instead of being kept.
  ASSERT_TRUE(LoadDatabaseBytes(
      DatabaseBytes({kUnknownCrc, kAstroCrc, kUnknownCrc, kOtherCrc})));
  // Four bytes are too few for a header, so the call returns before it touches the marks or the
  // kept records.
  EXPECT_FALSE(LoadDatabaseBytes("NOLX"));
  // Stands for the journal. The set is filled from g_kept_records at the start of each call, so
  // kOtherCrc is known already and is not added again.
  ASSERT_TRUE(LoadDatabaseBytes(DatabaseBytes({kOtherCrc, kZaxxonCrc})));
  EXPECT_EQ((std::vector<uint32_t>{kUnknownCrc, kOtherCrc}),
            g_kept_records.crc);
  EXPECT_EQ((std::vector<int>{8, 173}), Marked());
  // The kept records are global; emptied here so that they do not reach a later test.
  g_kept_records.crc.clear();
}

TEST_F(CollectionStateTest, FoundMessageRules) {
  const struct {
    const char* what;
    bool quiet;
    int mess_export;
    const char* printed;
  } kCases[] = {
      {"plain run", false, 0, kFoundMessage},
      {"quiet", true, 0, ""},
      {"MESS export", false, 1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    g_run_options.Quiet = c.quiet;
    g_run_options.MessExport = c.mess_export;
    Write("prog/NoltINTV.db", DatabaseBytes({kZaxxonCrc}));
    Write("work/INTVHave.txt", kPongHaveList);
    EXPECT_EQ(Load(), c.printed);
    // Entry 173 comes from the database and Pong from the have list, so this shows that silence
    // changes the message only, not what is loaded.
    EXPECT_EQ(Marked(), std::vector<int>{173});
  }
}

// "Found" is printed even when there is no have list to ignore.
TEST_F(CollectionStateTest, FoundMessageWithoutHaveList) {
  // A header with no record still counts as a loaded database, so the have list is not tried.
  Write("prog/NoltINTV.db", DatabaseBytes({}));
  EXPECT_EQ(Load(), kFoundMessage);
  EXPECT_EQ(Marked(), std::vector<int>{});
}

TEST_F(CollectionStateTest, NoDatabaseReadsHaveList) {
  const struct {
    const char* what;
    bool quiet;
    int mess_export;
    const char* printed;
  } kCases[] = {
      {"nodb", false, 0, kNodbMessage},
      {"nodb quiet", true, 0, ""},
      // The MESS export's list stays free of start-up notices.
      {"nodb in the MESS export", false, 1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    g_run_options.NoDatabase = true;
    g_run_options.Quiet = c.quiet;
    g_run_options.MessExport = c.mess_export;
    Write("prog/NoltINTV.db", DatabaseBytes({kZaxxonCrc}));
    Write("work/INTVHave.txt", kPongHaveList);
    EXPECT_EQ(Load(), c.printed);
    // The database on disk holds Zaxxon; Pong alone proves that it was passed over.
    EXPECT_EQ(Marked(), std::vector<int>{kPong});
  }
}

TEST_F(CollectionStateTest, RecordsAreLookedUpWithKeyMask) {
  // The database holds the masked CRC: 0x2c668249 xor 0x0f0f0f0f is 0x23698d46, and that record
  // must lead back to entry 5.
  g_info_config.KeyMask = 0x0f0f0f0f;
  Write("prog/NoltINTV.db", DatabaseBytes({kAirStrikeCrc ^ 0x0f0f0f0f}));
  EXPECT_EQ(Load(), kFoundMessage);
  EXPECT_EQ(Marked(), std::vector<int>{5});
}

TEST_F(CollectionStateTest, DatabasePlaces) {
  // Beside the executable and in the start folder, both; the last resort,
  // which every collection of the user shares, only when neither holds one.
  Write("prog/NoltINTV.db", DatabaseBytes({kAstroCrc}));
  Write("work/NoltINTV.db", DatabaseBytes({kZaxxonCrc}));
  Write(std::string(kStateRel) + "/NoltINTV.db", DatabaseBytes({kTetrisCrc}));
  std::string err;
  EXPECT_EQ(Load(&err), kFoundMessage);
  EXPECT_EQ(err, "");
  // Entry 8 comes from the program folder and 173 from the start folder. Entry 0 would mean that
  // the last resort had joined in.
  EXPECT_EQ(Marked(), (std::vector<int>{8, 173}));

  // One place of the collection's own is enough to keep the last resort out, so entry 0 must still
  // be missing.
  fs::remove(root_ / "prog/NoltINTV.db");
  EXPECT_EQ(Load(&err), kFoundMessage);
  EXPECT_EQ(err, "");
  EXPECT_EQ(Marked(), std::vector<int>{173});

#ifndef _WIN32
  // The last resort (HOME here) says where it read from.
  fs::remove(root_ / "work/NoltINTV.db");
  EXPECT_EQ(Load(&err), kFoundMessage);
  EXPECT_EQ(err, "Using default log: " + (root_ / kStateRel).string() +
                     kPathSeparator + "NoltINTV.db\n");
  EXPECT_EQ(Marked(), std::vector<int>{0});
#endif
}

// A folder of the database's name is no database: the have list is read.
TEST_F(CollectionStateTest, FolderNamedLikeDatabaseIsSkipped) {
  fs::create_directory(root_ / "prog/NoltINTV.db");
  Write("work/INTVHave.txt", kPongHaveList);
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(Marked(), std::vector<int>{kPong});
}

TEST_F(CollectionStateTest, NothingToLoad) {
  std::string err;
  EXPECT_EQ(Load(&err), "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(Marked(), std::vector<int>{});
}

// No database is written here, so each Load falls through to the have list. The search never goes
// back: once Zaxxon sets `next` to 173, Astrosmash at 8 is skipped. `next` stays on the matched
// entry, not the one after, so a repeated name matches again.
TEST_F(CollectionStateTest, HaveListFixtures) {
  // The first line begins with a blank and the second is a bare line feed; both are below 0x21 and
  // are skipped.
  const std::string kHeading =
      " You have 2 of 174 known Mattel Intellivision ROMS\n\n";
  // This name has 26 characters. After 190 x's only nine of them fit in the 199-character piece,
  // and the rest begins the next piece as "h (1981)", which matches nothing. Followed by 200
  // blanks, it fills a piece with 173 of them and so differs from the table's name.
  const std::string kAstro = "Astrosmash (1981) (Mattel)";
  const std::string kZaxxon = "Zaxxon (1982) (Coleco)";
  const struct {
    const char* what;
    std::string text;
    std::vector<int> marked;
  } kCases[] = {
      {"as the tool writes it",
       kHeading + kAstro + "\n" + kZaxxon + "\n",
       {8, 173}},
      {"CR LF line ends",
       " You have 2 of 174 known Mattel Intellivision ROMS\r\n\r\n" + kAstro +
           "\r\n" + kZaxxon + "\r\n",
       {8, 173}},
      {"last line without a line feed",
       kHeading + kAstro + "\n" + kZaxxon,
       {8, 173}},
      {"CR LF, last line without a line feed",
       kAstro + "\r\n" + kZaxxon,
       {8, 173}},
      {"names only, no heading", kAstro + "\n" + kZaxxon + "\n", {8, 173}},
      {"out of table order: the earlier entry is not found",
       kZaxxon + "\n4-TRIS (2000) (PD)\n" + kAstro + "\n",
       {173}},
      {"an unknown line keeps the search where it was",
       kAstro + "\nNo Such Game (1999) (PD)\nPong (1999) (PD)\n",
       {8, 102}},
      {"the same name twice", kAstro + "\n" + kAstro + "\n", {8}},
      {"trailing blank", kAstro + " \n", {}},
      {"other letter case", "ASTROSMASH (1981) (MATTEL)\n", {}},
      {"tab first", "\t" + kAstro + "\n", {}},
      {"blank first", " " + kAstro + "\n", {}},
      {"a lone CR ends no line", kAstro + "\r" + kZaxxon + "\n", {}},
      {"a NUL ends the line", kAstro + std::string(1, '\0') + "junk\n", {8}},
      {"a 199-character piece, then a name",
       std::string(199, 'x') + kAstro + "\n",
       {8}},
      {"a name, then blanks past 199 characters",
       kAstro + std::string(200, ' ') + "\n" + kZaxxon + "\n",
       {173}},
      {"a name cut by the 199-character piece",
       std::string(190, 'x') + kAstro + "\n",
       {}},
      {"empty file", "", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Write("work/INTVHave.txt", c.text);
    std::string err;
    EXPECT_EQ(Load(&err), "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(Marked(), c.marked);
  }
}

TEST_F(CollectionStateTest, HaveListFromLastResort) {
#ifdef _WIN32
  // Returns from the test, so nothing below runs on Windows.
  GTEST_SKIP() << "the last resort is the root of drive C: there";
#endif
  Write(std::string(kStateRel) + "/INTVHave.txt", kPongHaveList);
  std::string err;
  EXPECT_EQ(Load(&err), "");
  // A file taken from the last resort is announced on standard error, even though standard output
  // stays empty.
  EXPECT_EQ(err, "Using default log: " + (root_ / kStateRel).string() +
                     kPathSeparator + "INTVHave.txt\n");
  EXPECT_EQ(Marked(), std::vector<int>{kPong});
}

}  // namespace

namespace {

// A DAT's names may be long, short, or begin with a letter beyond ASCII;
// the have list reads back each of them.
TEST(HaveListDatNamesTest, EveryNameReadsBack) {
  // This test has no fixture to reset the table, so it puts the global one back itself.
  const KnownTable saved = g_known_table;
  KnownTable table;
  table.FromDat = true;
  // The long name has 261 characters, so the piece grows from 199 to 262 to hold it with its line
  // feed. The last name begins with byte 0xCE, which must be treated as unsigned to pass the 0x21
  // test and index the letter chains.
  const std::vector<std::string> names = {
      "Astrosmash (USA, Europe)", "Q",
      "Long " + std::string(250, 'x') + " (USA)", "\xCE\xA9mega (Europe)"};
  for (size_t i = 0; i < names.size(); ++i) {
    KnownImage image;
    image.Crc = static_cast<uint32_t>(i + 1);
    image.Name = names[i];
    table.entries.push_back(image);
  }
  g_known_table = table;
  // Must follow the assignment, so that there is one counter for each of the four DAT entries.
  PrepareKnownTable(g_known_crc_values, g_have_counts);
  std::string text = " You have 4 of 4 known Mattel Intellivision ROMS\n\n";
  // Written in table order, since a name that stands before the last match would not be found.
  for (const std::string& name : names) text += name + "\n";
  LoadHaveListText(text);
  // Compares the whole vector, so the number of counters is checked along with their values.
  EXPECT_EQ(std::vector<int32_t>({1, 1, 1, 1}), g_have_counts.count);
  // Reached even when the check above fails, because EXPECT does not leave the test; an ASSERT
  // there would leave the DAT table in place for later tests.
  g_known_table = saved;
  PrepareKnownTable(g_known_crc_values, g_have_counts);
}

}  // namespace
