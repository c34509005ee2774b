// Whole runs of the tool for its command line: the usage screen and its
// streams, the two error lines, the banner and the Stats line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"

namespace nolt_test {
namespace {

const std::string kUsage = UsageScreen(true);

const std::string kTwoModes =
    TextFile({"Cannot use more than one of scan,list,rename",
              "and cannot mix 'sep' and 'nosep'"});

const std::string kScanningTop = TextFile({NativePath("Scanning ./*.bin.int")});

std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST(CommandLineTest, NoModeShowsUsageWaitsAndTouchesNothing) {
  const std::string kConvert =
      TextFile({"Cannot convert this system to other formats"});
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string before_banner;
  } kCases[] = {
      {{}, std::nullopt, ""},
      {{}, "", ""},
      {{}, "\n", ""},
      {{}, std::string(100, 'x') + "\nmore\n", ""},
      {{}, "no line end", ""},
      {{"quiet"}, "\n", ""},
      {{"deep", "dirs", "nodb", "changes", "sep_", "fnames32"}, "\n", ""},
      {{"xrename", "m", "mo", "x"}, "\n", ""},
      {{"convert"}, "\n", kConvert},
      {{"convert", "CONVERT"}, std::nullopt, kConvert + kConvert},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args) + " input " +
                 (c.input ? "\"" + c.input->substr(0, 20) + "\"" : "none"));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/a.bin", std::string(300, 'a'));
    const auto before = box.Tree();
    RunResult r = box.Run(c.args, c.input);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(c.before_banner + kBanner + kStats, r.out);
    EXPECT_EQ(kUsage, r.err);
    EXPECT_EQ(before, box.Tree());
  }
}

// A usage error: the usage screen, the two lines and status 2.
TEST(CommandLineTest, SeveralModesShowUsageAndTheTwoErrorLines) {
  const struct {
    std::vector<std::string> args;
    bool banner_on_stdout;
  } kCases[] = {
      {{"scan", "list"}, false},
      {{"rename", "list"}, false},
      {{"audit", "scan"}, false},
      {{"mess_crcs", "rename"}, false},
      {{"version", "scan"}, true},
      // sepX with nosep fails even with a single mode, or with none.
      {{"rename", "sep_", "nosep"}, false},
      {{"nosep", "sep-"}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/a.bin", std::string(300, 'a'));
    const auto before = box.Tree();
    RunResult r = box.Run(c.args, "\n");
    EXPECT_EQ(2, r.exit_code);
    if (c.banner_on_stdout) {
      EXPECT_EQ(kBanner, r.out);
      EXPECT_EQ(kUsage + kTwoModes, r.err);
    } else {
      EXPECT_EQ("", r.out);
      EXPECT_EQ(kBanner + kUsage + kTwoModes, r.err);
    }
    EXPECT_EQ(before, box.Tree());
  }
}

// Every run with one mode prints the banner and, after the configuration
// has been read, the Stats line; only the MESS export keeps it back.
TEST(CommandLineTest, BannerAndStatsInEveryRunWithAMode) {
  const struct {
    std::vector<std::string> args;
    bool banner_on_stdout;
    bool walks;
  } kCases[] = {
      {{"scan"}, false, true},           {{"scand"}, false, true},
      {{"scannew"}, false, true},        {{"SCANNEWD", "deep"}, false, true},
      {{"list"}, false, true},           {{"listd"}, false, true},
      {{"rename"}, false, true},         {{"move"}, false, true},
      {{"rename", "move"}, false, true}, {{"version"}, true, true},
      {{"quiet", "scan"}, false, true},  {{"sepn"}, false, true},
      {{"audit"}, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args));
    ToolSandbox box(NOLT_EXECUTABLE);
    RunResult r = box.Run(c.args);
    EXPECT_EQ(0, r.exit_code);
    const std::string config_line = TextFile(
        {"Cannot open " + std::filesystem::canonical(box.Prog()).string() +
         kSep + "NoltInfo.cfg Using Defaults"});
    const std::string head =
        (c.banner_on_stdout ? kBanner : "") + config_line + kStats;
    EXPECT_EQ(head, r.out.substr(0, head.size()));
    if (c.walks) {
      EXPECT_EQ(head + kScanningTop,
                r.out.substr(0, head.size() + kScanningTop.size()));
    }
    EXPECT_EQ(1, Occurrences(r.out, "Stats:"));
    if (c.banner_on_stdout) {
      EXPECT_EQ("", r.err);
    } else {
      EXPECT_EQ(kBanner, r.err.substr(0, kBanner.size()));
    }
  }
}

TEST(CommandLineTest, ScanInAnEmptyFolderPrintsOnlyItsHeader) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", "");
  RunResult r = box.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kStats + kScanningTop, r.out);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_FALSE(box.Exists("work/INTVScan.txt"));
}

TEST(CommandLineTest, MessExportPrintsNoStatsLine) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", "");
  RunResult r = box.Run({"mess_crcs"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(std::string::npos, r.out.find("Stats:"));
  EXPECT_EQ(std::string::npos, r.out.find("Scanning"));
  EXPECT_EQ(kBanner, r.err);
}

// A misspelt option stops the run before anything is printed or done, so
// that it never runs the real thing; a word that begins with a single '-'
// is still ignored.
TEST(CommandLineTest, UnknownLongOptionStopsTheRunWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{"rename", "--dry-rn"}, "unknown option '--dry-rn'"},
      {{"convert", "list", "--Help"}, "unknown option '--Help'"},
      {{"--dat", "rename"}, "option '--dat' needs a file: --dat=FILE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/a.bin", std::string(300, 'a'));
    const auto before = box.Tree();
    RunResult r = box.Run(c.args, "\n");
    EXPECT_EQ(2, r.exit_code);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(TextFile({c.err}), r.err);
    EXPECT_EQ(before, box.Tree());
  }
}

// A word that no word test recognises and that looks like a mistyped
// option (a single '-', a dash pasted from a web page, an '=') stops the run
// as an unknown option does, before anything is read or written.
TEST(CommandLineTest, WordThatLooksLikeAnOptionStopsTheRunWithStatusTwo) {
  const std::string kEmDash = "\xE2\x80\x94";
  const std::string kMinus = "\xE2\x88\x92";
  const struct {
    std::vector<std::string> args;
    std::string word;
  } kCases[] = {
      {{"rename", "-dat=nointro.zip"}, "-dat=nointro.zip"},
      {{"rename", "dat=nointro.zip"}, "dat=nointro.zip"},
      {{"rename", kEmDash + "dat=nointro.zip"}, kEmDash + "dat=nointro.zip"},
      {{"\xE2\x80\x90quiet", "scan"}, "\xE2\x80\x90quiet"},  // U+2010
      {{"scan", "\xE2\x80\x95"}, "\xE2\x80\x95"},            // U+2015
      {{"rename", kMinus + "dry-run"}, kMinus + "dry-run"},
      {{"-rename", "m", "mo", "x"}, "-rename"},
      {{"list", "-"}, "-"},
      {{"--dry-run", "x=1", "rename"}, "x=1"},
      {{"--help", "=rename"}, "=rename"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/a.bin", ForgeImage(256, 0xfab2992c));
    const auto before = box.Tree();
    RunResult r = box.Run(c.args, "\n");
    EXPECT_EQ(2, r.exit_code);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(TextFile({"'" + c.word +
                        "' is not an option: options begin with two ASCII "
                        "hyphens (--dat=FILE)"}),
              r.err);
    EXPECT_EQ(before, box.Tree());
  }
}

// Words that a word test recognises keep their meaning, an '=' or not:
// "sep=" sets '=' as the separator, "r=x" is rename, "list=a" is list.
TEST(CommandLineTest, RecognisedWordsWithAnEqualsSignKeepTheirMeaning) {
  const struct {
    std::vector<std::string> args;
    std::string renamed;  // Empty: the image stays.
  } kCases[] = {
      {{"rename", "sep="}, "Astrosmash=(1981)=(Mattel).bin"},
      {{"r=x"}, "Astrosmash (1981) (Mattel).bin"},
      {{"list=a", "x"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("args " + Joined(c.args));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/a.bin", ForgeImage(256, 0xfab2992c));
    RunResult r = box.Run(c.args);
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(c.renamed.empty(), box.Exists("work/a.bin"));
    if (!c.renamed.empty()) {
      EXPECT_TRUE(box.Exists("work/INTVRen/" + c.renamed)) << r.out;
    }
    EXPECT_NE(std::string::npos, r.out.find("You have 1 of 174")) << r.out;
  }
}

}  // namespace
}  // namespace nolt_test
