#include "config/audit.h"

#include <string>
#include <vector>

#include "config/info_config.h"
#include "gtest/gtest.h"
#include "run/run_options.h"

namespace {

TEST(CheckNameBalanceTest, EchoesAndUnmatchedCounts) {
  const struct {
    const char* name;
    bool parens;    // audit3
    bool brackets;  // audit4
    std::string out;
  } kCases[] = {
      {"Astrosmash (1981) (Mattel)", false, false, ""},
      {"Astrosmash (1981) (Mattel)", true, false, "(1981)\n(Mattel)\n"},
      {"Astrosmash (1981) (Mattel)", false, true, ""},
      // A nested part closes its line at the inner ')'; the rest of the outer
      // part follows on the next line.
      {"A (x (y) z)", true, false, "(x (y)\n z)\n"},
      {"A (x (y) z)", false, true, ""},
      {"A [x [y] z]", false, true, "[x [y]\n z]\n"},
      {"A [x [y] z]", true, false, ""},
      {"A (b) [c]", true, true, "(b)\n[c]\n"},
      // A bracket inside parentheses is echoed by both counters.
      {"(a[b)c]", true, true, "(a[[bb)\n)c]\n"},
      {"Bad (x", false, false, "unmatched () Bad (x\n"},
      {"Bad (x", true, false, "(xunmatched () Bad (x\n"},
      {"Bad [x", false, false, "unmatched [] Bad [x\n"},
      {"Bad ([x", false, false, "unmatched () Bad ([x\nunmatched [] Bad ([x\n"},
      // A closing character first: the count goes below zero, and the rest
      // of the name is echoed.
      {"x)y", true, false, "\nyunmatched () x)y\n"},
      {"Bad ]x", false, true, "\nxunmatched [] Bad ]x\n"},
      {"a)(b", false, false, ""},
      {"", true, true, ""},
  };
  for (const auto& c : kCases) {
    RunOptions o;
    o.AuditMode = true;
    o.AuditShowParens = c.parens;
    o.AuditShowBrackets = c.brackets;
    ::testing::internal::CaptureStdout();
    CheckNameBalance(c.name, o);
    EXPECT_EQ(c.out, ::testing::internal::GetCapturedStdout())
        << "name \"" << c.name << "\" audit3 " << c.parens << " audit4 "
        << c.brackets;
  }
}

// RunAudit on the run's records, with the configuration already read.
class RunAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_options_ = g_run_options;
    saved_config_ = g_info_config;
    g_run_options = RunOptions();
    g_run_options.AuditMode = true;
    g_info_config = InfoConfig();
    g_info_config.InfoLoaded = true;
  }
  void TearDown() override {
    g_run_options = saved_options_;
    g_info_config = saved_config_;
  }

  static std::string Audit() {
    ::testing::internal::CaptureStdout();
    RunAudit();
    return ::testing::internal::GetCapturedStdout();
  }

  RunOptions saved_options_;
  InfoConfig saved_config_;
};

TEST_F(RunAuditTest, RuleMatchingEveryNameLeavesNoneUnmatched) {
  g_info_config.InfoGroupTable[0].Pattern = "(";
  EXPECT_EQ("Unmatched listings in NoltInfo.cfg\n[None found]\n \n", Audit());
  g_run_options.Quiet = true;
  EXPECT_EQ("Unmatched listings in NoltInfo.cfg\n[None found]\n \n", Audit());
}

TEST_F(RunAuditTest, EmptyFirstSlotMeansNoConfiguration) {
  // Later rules do not count once the first slot is empty.
  g_info_config.InfoGroupTable[1].Pattern = "(";
  EXPECT_EQ("Unmatched listings in NoltInfo.cfg\nNoltInfo.cfg not found\n \n",
            Audit());
}

TEST_F(RunAuditTest, UnmatchedNamesInTableOrder) {
  g_info_config.InfoGroupTable[0].Pattern = "(19";
  g_info_config.InfoGroupTable[1].Pattern = "(20";
  // Only the two entries without a year stay.
  EXPECT_EQ(
      "Unmatched listings in NoltInfo.cfg\n"
      "Maze Demo #1 (PD)\n"
      "Maze Demo #2 (PD)\n"
      " \n",
      Audit());
}

TEST_F(RunAuditTest, LongNamesWithAudit2) {
  g_info_config.InfoGroupTable[0].Pattern = "*";
  g_run_options.AuditLongNames = true;
  EXPECT_EQ(
      "Long: [66] Advanced Dungeons and Dragons - Treasure of Tarmin (1982) "
      "(Mattel)\n"
      "Long: [67] Entertainment Computer System's EXEC-BASIC ROM, The (1978) "
      "(Mattel)\n"
      "Long: [62] Masters of the Universe - The Power of He-Man! (1983) "
      "(Mattel)\n"
      "Unmatched listings in NoltInfo.cfg\n[None found]\n \n",
      Audit());
}

}  // namespace
