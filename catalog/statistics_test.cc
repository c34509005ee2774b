#include "catalog/statistics.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "run/run_options.h"

namespace {

std::string Line(const std::vector<const char*>& names, int total) {
  TagCounts tags = CountNameTags(names.data(), static_cast<int>(names.size()));
  return FormatStatistics(total, tags);
}

TEST(StatisticsTest, CountsEachClassOncePerName) {
  const struct {
    std::vector<const char*> names;
    int total;
    std::string line;
  } kCases[] = {
      {{"Plain (1981) (Mattel)", "Other (1982) (Imagic)"},
       2,
       "\nStats: 2 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n"},
      {{"A [!]", "B [!] [!]"},
       2,
       "\nStats: 2 entries, 2 redumps, 0 hacks/trainers, 0 bad/overdumps\n"},
      // "[h", "[t" and "Hack)" are one class, counted once per name.
      {{"A [h1]", "B [t1]", "C (Hack)", "D [h] (Hack) [t]"},
       4,
       "\nStats: 4 entries, 0 redumps, 4 hacks/trainers, 0 bad/overdumps\n"},
      // "[b" and "[o" likewise; a name can be in several classes.
      {{"A [b1]", "B [o1] [b2]", "C [b1] [h1]"},
       3,
       "\nStats: 3 entries, 0 redumps, 1 hacks/trainers, 3 bad/overdumps\n"},
      // Tags are case-sensitive.
      {{"A [H1]", "B [B1]", "C [O]", "D [T1]", "E (hack)", "F zzz_"},
       6,
       "\nStats: 6 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n"},
      {{"ZZZ_One", "ZZZ_Two [!]", "Three ZZZ_", "Four"},
       4,
       "\nStats: 4 entries (3 unclassed), 1 redumps, 0 hacks/trainers, 0 "
       "bad/overdumps\n"},
      // The printed total is the table size, not a count of names.
      {{"ZZZ_"},
       174,
       "\nStats: 174 entries (1 unclassed), 0 redumps, 0 hacks/trainers, 0 "
       "bad/overdumps\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.line, Line(c.names, c.total)) << "first name: " << c.names[0];
  }
}

TEST(StatisticsTest, CompiledTableCarriesNoTags) {
  RunOptions saved = g_run_options;
  g_run_options = RunOptions();
  testing::internal::CaptureStdout();
  PrintStatistics();
  EXPECT_EQ(
      "\nStats: 174 entries, 0 redumps, 0 hacks/trainers, 0 bad/overdumps\n",
      testing::internal::GetCapturedStdout());
  // The MESS export keeps standard output for its list.
  g_run_options.MessExport = 1;
  testing::internal::CaptureStdout();
  PrintStatistics();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  g_run_options = saved;
}

}  // namespace
