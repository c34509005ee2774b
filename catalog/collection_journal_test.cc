// NoltINTV.db-journal: the records a run appends, what a later run reads
// back from it, and how a journal cut short or spoilt is carried on.

#include "catalog/collection_journal.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "run/run_options.h"
#include "tests/support/scratch.h"
#include "tests/support/tool_folders.h"

namespace {

using nolt_test::DatabaseBytes;
using nolt_test::kAstro;
using nolt_test::kAstroCrc;
using nolt_test::kPong;
using nolt_test::kPongCrc;
using nolt_test::kZaxxon;
using nolt_test::kZaxxonCrc;

class CollectionJournalTest : public nolt_test::ToolFoldersTest {
 protected:
  void SetUp() override {
    ToolFoldersTest::SetUp();
    PrepareKnownTable(g_known_crc_values, g_have_counts);
    journal_ = CollectionJournal();
  }
  void TearDown() override {
    CloseAppendFile(journal_.file);
    ToolFoldersTest::TearDown();
  }

  std::string Read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Loads the journals with standard output captured; returns it.
  std::string Load() {
    testing::internal::CaptureStdout();
    LoadCollectionJournal(journal_);
    return testing::internal::GetCapturedStdout();
  }

  CollectionJournal journal_;
};

TEST_F(CollectionJournalTest, LoadCountsWhatItAdds) {
  const struct {
    const char* what;
    std::string bytes;
    int added;
  } kCases[] = {
      {"two records", DatabaseBytes({kAstroCrc, kZaxxonCrc}), 2},
      {"one already marked", DatabaseBytes({kPongCrc, kZaxxonCrc}), 1},
      {"a record twice", DatabaseBytes({kAstroCrc, kAstroCrc}), 1},
      {"a record cut short", DatabaseBytes({kAstroCrc}) + "\x15\xc6\x5d", 1},
      {"header only", DatabaseBytes({}), 0},
      {"wrong header", "NOLX" + DatabaseBytes({kAstroCrc}).substr(4), -1},
      {"cut inside the header", "NOLT\0\0", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PrepareKnownTable(g_known_crc_values, g_have_counts);
    g_have_counts.count[kPong] = 1;
    EXPECT_EQ(LoadJournalBytes(c.bytes), c.added);
  }
  for (uint64_t length : {0, 7}) EXPECT_EQ(WholeJournalLength(length), 0u);
  EXPECT_EQ(WholeJournalLength(8), 8u);
  EXPECT_EQ(WholeJournalLength(15), 12u);
  EXPECT_EQ(WholeJournalLength(16), 16u);
}

// Records go to the database's first place, each whole; the header comes
// with the first. The journal goes with RemoveCollectionJournal.
TEST_F(CollectionJournalTest, RecordsAreAppendedAndRemoved) {
  JournalIdentified(journal_, kAstro);
  EXPECT_EQ(Read("prog/NoltINTV.db-journal"), DatabaseBytes({kAstroCrc}));
  JournalIdentified(journal_, kZaxxon);
  EXPECT_EQ(Read("prog/NoltINTV.db-journal"),
            DatabaseBytes({kAstroCrc, kZaxxonCrc}));
  RemoveCollectionJournal(journal_);
  EXPECT_FALSE(std::filesystem::exists(root_ / "prog/NoltINTV.db-journal"));
}

// A journal read at the start is carried on after its last whole record;
// a file with another start is no journal and stays as it is. Every journal
// read goes at the end, also one at a later place than the one written.
TEST_F(CollectionJournalTest, JournalsFoundAreCarriedOnWhole) {
  Write("prog/NoltINTV.db-journal", DatabaseBytes({kAstroCrc}) + "\xa9\x82");
  Write("work/NoltINTV.db-journal", DatabaseBytes({kZaxxonCrc}));
  EXPECT_EQ(Load(),
            "Found NoltINTV.db-journal: 2 images of an interrupted run "
            "recorded\n");
  EXPECT_EQ(g_have_counts.count[kAstro], 1);
  EXPECT_EQ(g_have_counts.count[kZaxxon], 1);
  JournalIdentified(journal_, kPong);
  EXPECT_EQ(Read("prog/NoltINTV.db-journal"),
            DatabaseBytes({kAstroCrc, kPongCrc}));
  RemoveCollectionJournal(journal_);
  EXPECT_FALSE(std::filesystem::exists(root_ / "prog/NoltINTV.db-journal"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "work/NoltINTV.db-journal"));

  journal_ = CollectionJournal();
  Write("prog/NoltINTV.db-journal", "garbage that is no journal");
  EXPECT_EQ(Load(), "");
  JournalIdentified(journal_, kPong);
  RemoveCollectionJournal(journal_);
  EXPECT_EQ(Read("prog/NoltINTV.db-journal"), "garbage that is no journal");
  EXPECT_EQ(Read("work/NoltINTV.db-journal"), "");
}

// Records that another run appended after this one read the journal stay.
TEST_F(CollectionJournalTest, RecordsOfAnotherRunStay) {
  Write("prog/NoltINTV.db-journal", DatabaseBytes({kAstroCrc}));
  Load();
  Write("prog/NoltINTV.db-journal", DatabaseBytes({kAstroCrc, kZaxxonCrc}));
  JournalIdentified(journal_, kPong);
  EXPECT_EQ(Read("prog/NoltINTV.db-journal"),
            DatabaseBytes({kAstroCrc, kZaxxonCrc, kPongCrc}));
}

// A folder in the database's place (as an installed copy keeps in its
// shared program folder) keeps the journal out of there too.
TEST_F(CollectionJournalTest, NoJournalBesideAFolderInTheDatabasesPlace) {
  std::filesystem::create_directory(root_ / "prog/NoltINTV.db");
  Write("prog/NoltINTV.db-journal", DatabaseBytes({kZaxxonCrc}));
  EXPECT_EQ(Load(), "");
  JournalIdentified(journal_, kAstro);
  EXPECT_EQ(Read("work/NoltINTV.db-journal"), DatabaseBytes({kAstroCrc}));
  RemoveCollectionJournal(journal_);
  EXPECT_FALSE(std::filesystem::exists(root_ / "work/NoltINTV.db-journal"));
  EXPECT_EQ(Read("prog/NoltINTV.db-journal"), DatabaseBytes({kZaxxonCrc}));
}

// A dry run reads a journal and says so, but writes and removes none.
TEST_F(CollectionJournalTest, DryRunWritesNoJournal) {
  g_run_options.DryRun = true;
  Write("work/NoltINTV.db-journal", DatabaseBytes({kZaxxonCrc}));
  EXPECT_NE(Load(), "");
  JournalIdentified(journal_, kAstro);
  RemoveCollectionJournal(journal_);
  EXPECT_FALSE(std::filesystem::exists(root_ / "prog/NoltINTV.db-journal"));
  EXPECT_EQ(Read("work/NoltINTV.db-journal"), DatabaseBytes({kZaxxonCrc}));
}

}  // namespace
