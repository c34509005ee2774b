// Whole runs of the audit modes and of NoltInfo.cfg as the tool reads it at
// start: the printed audit compared exactly, with and without the file, and
// the KEY= mask as the scan listing and the lookups use it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

constexpr uint32_t kAstrosmash = 0xfab2992c;  // Entry 8.
constexpr uint32_t kAirStrike = 0x2c668249;   // Entry 5.
constexpr uint32_t kMask = 0x5a5a0f0f;

const std::string kUnmatched = TextFile({"Unmatched listings in NoltInfo.cfg"});
const std::string kNotFound = TextFile({"NoltInfo.cfg not found"});
const std::string kClosing = TextFile({" "});
const std::string kNoneFound = TextFile({"[None found]"});

const std::string kLongNames = TextFile({
    "Long: [66] Advanced Dungeons and Dragons - Treasure of Tarmin (1982) "
    "(Mattel)",
    "Long: [67] Entertainment Computer System's EXEC-BASIC ROM, The (1978) "
    "(Mattel)",
    "Long: [62] Masters of the Universe - The Power of He-Man! (1983) "
    "(Mattel)",
});

// Rules for the five makers with the most entries; the 26 other names.
const std::string kMakerRules =
    "[INTV]\n(Mattel):Mattel\n(PD):Demos;;N\n(Imagic):Imagic;rom\n"
    "(Intv Corp):Intv\\Corp\n(Activision):Activision\n";
const std::string kOtherMakers = TextFile({
    "Blockade Runner (1983) (Interphase)",
    "Carnival (1982) (Coleco-CBS)",
    "Centipede (1983) (Atarisoft)",
    "Congo Bongo (1983) (Sega)",
    "Deep Pockets - Super Pro Pool and Billiards (1990) (Realtime)",
    "Defender (1983) (Atarisoft)",
    "Donkey Kong (1982) (Coleco)",
    "Donkey Kong Jr (1982) (Coleco)",
    "Electric Company - Math Fun (1978) (CTW)",
    "Electric Company - Word Fun (1980) (CTW)",
    "Frogger (1983) (Parker Bros)",
    "GROM, The (1978) (General Instruments)",
    "Lady Bug (1983) (Coleco)",
    "Mouse Trap (1982) (Coleco)",
    "Pac-Man (1983) (Atarisoft)",
    "Popeye (1983) (Parker Bros)",
    "Q-bert (1983) (Parker Bros)",
    "Sewer Sam (1983) (Interphase)",
    "Space Cadet (1982)",
    "Star Wars - The Empire Strikes Back (1983) (Parker Bros)",
    "Super Cobra (1983) (Konami)",
    "Turbo (1983) (Coleco)",
    "Tutankham (1983) (Parker Bros)",
    "Venture (1982) (Coleco)",
    "World Cup Football (1985) (Nice Ideas)",
    "Zaxxon (1982) (Coleco)",
});

// What audit3 echoes: every parenthesised part of every name, one a line.
// No name of the table nests its parentheses.
std::string ParenthesisedParts() {
  std::string out;
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    std::string_view name = DisplayName(i);
    for (size_t open = name.find('('); open != std::string_view::npos;
         open = name.find('(', open + 1)) {
      size_t close = name.find(')', open);
      out += TextFile({name.substr(open, close - open + 1)});
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

class AuditRunTest : public testing::Test {
 protected:
  AuditRunTest() : box_(NOLT_EXECUTABLE) {}

  std::string CannotOpen() const {
    return TextFile(
        {"Cannot open " + box_.Prog() + kSep + "NoltInfo.cfg Using Defaults"});
  }

  // Runs `args` and checks that the run printed `out` and the banner, and
  // left every file as it was.
  void ExpectAudit(const std::vector<std::string>& args,
                   const std::string& out) {
    auto before = box_.Tree();
    RunResult r = box_.Run(args);
    EXPECT_EQ(out, r.out) << "args " << Joined(args);
    EXPECT_EQ(kBanner, r.err) << "args " << Joined(args);
    EXPECT_EQ(0, r.exit_code) << "args " << Joined(args);
    EXPECT_EQ(before, box_.Tree()) << "args " << Joined(args);
  }

  ToolSandbox box_;
};

TEST_F(AuditRunTest, WithoutConfigurationEveryModeTriesTheFileTwice) {
  // Only the program folder is looked in.
  box_.WriteFile("work/NoltInfo.cfg", kMakerRules);
  box_.WriteFile("home/NoltInfo.cfg", kMakerRules);
  const std::string tail = kUnmatched + CannotOpen() + kNotFound + kClosing;
  const struct {
    std::vector<std::string> args;
    std::string middle;
  } kCases[] = {
      {{"audit"}, ""},
      {{"audit", "quiet"}, ""},
      {{"AUDIT"}, ""},
      {{"audit2"}, kLongNames},
      {{"audit3"}, ParenthesisedParts()},
      // No name of the table holds a square bracket.
      {{"audit4"}, ""},
      {{"audit3", "audit2", "quiet"}, ParenthesisedParts() + kLongNames},
  };
  for (const auto& c : kCases) {
    ExpectAudit(c.args, CannotOpen() + kStats + c.middle + tail);
  }
}

TEST_F(AuditRunTest, Audit3EchoStartsWithTheFirstNames) {
  // Entries 0 to 5 spelled out, so the echo does not only agree with how
  // this file computes it.
  box_.WriteFile("prog/NoltInfo.cfg", kMakerRules);
  RunResult r = box_.Run({"audit3"});
  EXPECT_TRUE(r.out.starts_with(
      kStats +
      TextFile({"(2000)", "(PD)", "(1978)", "(Mattel)", "(1982)", "(Mattel)",
                "(1982)", "(Mattel)", "(AD&D - Cloudy Mountain)", "(1982)",
                "(Mattel)", "(1982)", "(Mattel)"})))
      << r.out.substr(0, 300);
  EXPECT_EQ(
      kStats + ParenthesisedParts() + kUnmatched + kOtherMakers + kClosing,
      r.out);
}

TEST_F(AuditRunTest, WithConfigurationListsTheUnmatchedNames) {
  for (const std::string& text : {kMakerRules, WithCrLf(kMakerRules)}) {
    box_.WriteFile("prog/NoltInfo.cfg", text);
    ExpectAudit({"audit"}, kStats + kUnmatched + kOtherMakers + kClosing);
    ExpectAudit({"audit4", "audit2"},
                kStats + kLongNames + kUnmatched + kOtherMakers + kClosing);
  }
}

TEST_F(AuditRunTest, ConfigurationMessagesComeBeforeTheStatistics) {
  const std::string text =
      "# sorted by maker\n[INTV]\nKEY=1\njunk\n(:Parens\n" +
      std::string(199, 'x') + "y\n[Other]\nnot reported\n";
  // The line end stays inside the quotes; the piece of 199 characters has
  // none, and the one-character rest is too short to count.
  const std::string messages =
      TextFile({"Cannot interpret \"junk", "\""}) +
      TextFile({"Cannot interpret \"" + std::string(199, 'x') + "\""});
  for (const std::string& t : {text, WithCrLf(text)}) {
    box_.WriteFile("prog/NoltInfo.cfg", t);
    ExpectAudit({"audit"},
                messages + kStats + kUnmatched + kNoneFound + kClosing);
  }
}

TEST_F(AuditRunTest, FirstRuleWithoutPatternCountsAsNoConfiguration) {
  box_.WriteFile("prog/NoltInfo.cfg", "[INTV]\n:Everything\n(:Parens\n");
  ExpectAudit({"audit"}, kStats + kUnmatched + kNotFound + kClosing);
  box_.WriteFile("prog/NoltInfo.cfg", "[INTV]\nKEY=5\n# no rules\n");
  ExpectAudit({"audit"}, kStats + kUnmatched + kNotFound + kClosing);
  box_.WriteFile("prog/NoltInfo.cfg", "");
  ExpectAudit({"audit"}, kStats + kUnmatched + kNotFound + kClosing);
}

TEST_F(AuditRunTest, SeventyRulesStopAtSixtyFour) {
  std::string text = "[INTV]\n";
  for (int i = 0; i < 70; ++i) {
    // Rule 63 is the last one read; the rules after it would match all.
    text += i == 63 ? "(Mattel):M\n" : i > 63 ? "(:All\n" : "no match:X\n";
  }
  text += "junk\n";
  box_.WriteFile("prog/NoltInfo.cfg", text);
  RunResult r = box_.Run({"audit"});
  std::string expected =
      TextFile({"Only 64 patterns allowed!"}) + kStats + kUnmatched;
  // Unmatched: every name not by the maker of rule 63.
  for (int i = 0; i < kBuiltInImageCount; ++i) {
    if (std::string_view(DisplayName(i)).find("(Mattel)") ==
        std::string_view::npos) {
      expected += TextFile({DisplayName(i)});
    }
  }
  EXPECT_EQ(expected + kClosing, r.out);
}

// The KEY= mask: an image whose CRC-32 is a known one XOR the mask is known,
// and every scan line carries the CRC-32 XOR the mask.
class KeyMaskRunTest : public AuditRunTest {
 protected:
  void SetUp() override {
    uint32_t unknown = kUnknown;
    for (int i = 0; i < kBuiltInImageCount; ++i) {
      uint32_t value =
          std::strtoul(std::string(KnownImageTable[i], 8).c_str(), nullptr, 16);
      ASSERT_NE(value, unknown);
      ASSERT_NE(value, unknown ^ kMask);
    }
    box_.WriteFile("work/masked.bin", ForgeImage(4096, kAstrosmash ^ kMask, 1));
    box_.WriteFile("work/plain.bin", ForgeImage(4096, kAstrosmash, 2));
    box_.WriteFile("work/unknown.bin", ForgeImage(4096, kUnknown, 3));
    // The member's stored CRC-32 is looked up without unpacking it.
    box_.WriteFile(
        "work/zipped.zip",
        BuildZip({.members = {{.name = "m.bin",
                               .data = ForgeImage(4096, kAirStrike ^ kMask, 4),
                               .method = 8}}}));
  }

  static std::string Line(uint32_t crc, const char* name) {
    char line[64];
    std::snprintf(line, sizeof line, "\"%08lx %s\",",
                  static_cast<unsigned long>(crc), name);
    return TextFile({line});
  }

  std::string ScanHead() const {
    return kStats + TextFile({NativePath("Scanning ./*.bin.int")});
  }

  static constexpr uint32_t kUnknown = 0x01234567;
};

TEST_F(KeyMaskRunTest, ScanLinesCarryTheMaskedCrc) {
  for (const char* key : {"KEY=5a5a0f0f\n", "KEY=0x5A5A0F0F\r\n"}) {
    box_.WriteFile("prog/NoltInfo.cfg", std::string("[INTV]\n") + key);
    RunResult r = box_.Run({"scan"});
    EXPECT_EQ(ScanHead(), r.out) << key;
    EXPECT_EQ(Line(kAstrosmash, "masked") + Line(kAstrosmash ^ kMask, "plain") +
                  Line(kUnknown ^ kMask, "unknown") +
                  Line(kAirStrike, "zipped"),
              box_.ReadFile("work/INTVScan.txt"))
        << key;

    // Found directly or through the mask, three of them are known.
    box_.WriteFile("work/INTVScan.txt", "");
    r = box_.Run({"scannew"});
    EXPECT_EQ(ScanHead(), r.out) << key;
    EXPECT_EQ(Line(kUnknown ^ kMask, "unknown"),
              box_.ReadFile("work/INTVScan.txt"))
        << key;
    box_.WriteFile("work/INTVScan.txt", "");
  }
}

TEST_F(KeyMaskRunTest, WithoutMaskOnlyTheTableCrcIsKnown) {
  // A key line outside the section is not read.
  box_.WriteFile("prog/NoltInfo.cfg", "[Other]\nKEY=5a5a0f0f\n[INTV]\n");
  RunResult r = box_.Run({"scannew"});
  EXPECT_EQ(ScanHead(), r.out);
  EXPECT_EQ(Line(kAstrosmash ^ kMask, "masked") + Line(kUnknown, "unknown") +
                Line(kAirStrike ^ kMask, "zipped"),
            box_.ReadFile("work/INTVScan.txt"));
}

TEST_F(KeyMaskRunTest, RenameFindsTheMaskedImage) {
  box_.WriteFile("prog/NoltInfo.cfg", "[INTV]\nKEY=5a5a0f0f\n");
  box_.Run({"rename"});
  EXPECT_TRUE(box_.Exists("work/INTVRen/Astrosmash (1981) (Mattel).bin"));
  EXPECT_TRUE(box_.Exists("work/INTVRen/Air Strike (1982) (Mattel).zip"));
  EXPECT_TRUE(box_.Exists("work/unknown.bin"));
}

}  // namespace
}  // namespace nolt_test
