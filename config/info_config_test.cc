/*
 * Tests how NoltInfo.cfg is read and how its rules are matched to names. Cases() pairs
 * configuration texts with the slots, messages and key mask they should give; the fixture writes
 * each text to a real file, reads it into a local record and compares the slots as strings. The
 * same cases run again with CRLF line ends. The later fixtures work on the globals g_info_config
 * and g_tool_dirs, so they save them in SetUp and put them back in TearDown.
 */
#include "config/info_config.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/known_table.h"
#include "gtest/gtest.h"
#include "platform/file_services.h"
#include "run/tool_files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using nolt_test::kSep;
using nolt_test::NativePath;
using nolt_test::WithCrLf;

// One rule as it should land in its slot. `folder` is written with '/' for
// every separator the reader produces.
struct Rule {
  std::string pattern;
  std::string folder;
  std::string extension = "";
  bool counted = true;
};

// One configuration text and what reading it should give. Rules go by position: the first belongs
// in slot 0, and the slots after the last one must be empty.
struct ConfigCase {
  const char* name;
  std::string text;
  std::string out;  // Everything printed while reading.
  std::vector<Rule> rules;
  // Checked even where a case leaves it out: "KEY=12" before the section, for example, must leave
  // the mask at 0.
  uint32_t key_mask = 0;
};

std::string Repeat(char c, size_t count) { return std::string(count, c); }

// Turns a slot into text, so that whole tables compare as string vectors and a failure shows
// readable values. A field added to InfoGroup has to be added here too, or differences in it go
// unnoticed.
std::string Describe(const InfoGroup& g) {
  return "{\"" + g.Pattern + "\", \"" + g.Folder + "\", \"" + g.Extension +
         "\", " + (g.Counted ? "counted" : "not counted") + "}";
}

// The 64 slots `rules` should give, every later slot empty.
std::vector<std::string> ExpectedSlots(const std::vector<Rule>& rules) {
  std::vector<std::string> slots;
  for (const Rule& r : rules) {
    InfoGroup g;
    g.Pattern = r.pattern;
    g.Folder = NativePath(r.folder);
    g.Extension = r.extension;
    g.Counted = r.counted;
    slots.push_back(Describe(g));
  }
  while (slots.size() < kInfoGroupSlots) slots.push_back(Describe(InfoGroup()));
  return slots;
}

std::vector<std::string> ActualSlots(const InfoConfig& config) {
  std::vector<std::string> slots;
  for (const InfoGroup& g : config.InfoGroupTable) slots.push_back(Describe(g));
  return slots;
}

// Gives each test its own folder, named after the test without its suite. Tests of the derived
// fixture therefore need names of their own, or two of them running side by side would share a
// folder.
class InfoConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("nolt_info_config_" +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run may have left, since some tests rely on a file being absent.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& text) {
    std::string path = (dir_ / "NoltInfo.cfg").string();
    // Binary mode keeps the bytes as given; in text mode Windows would turn each "\n" into "\r\n"
    // and the LF cases would no longer test LF. The stream is a temporary, so the file is closed
    // before the path is returned for reading.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Reads `text` as a configuration file into a fresh record; returns what
  // was printed.
  std::string Read(const std::string& text, InfoConfig& config) {
    std::string path = Write(text);
    ::testing::internal::CaptureStdout();
    // The result is checked only after the capture ends, as a failure message printed earlier
    // would land in the captured text.
    bool opened = ReadInfoConfigFile(path, config);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(opened);
    return out;
  }

  fs::path dir_;
};

// Some results hang on a single character. "x" with its line end has two characters and is
// skipped, while "ab" with its line end has three and is reported. "h:d;;;N" stays counted because
// only the character right after the second semicolon is the flag, and there it is another
// semicolon; in "i:d;;N;x" it is the N. The text with NUL bytes passes its length, 21, because a
// string built from the literal alone would end at the first NUL.
std::vector<ConfigCase> Cases() {
  // The long lines are sized around the 199-character piece. "A:" and 197 F fill one piece
  // exactly, which leaves the line end alone for the next. With 198 F the second piece is "F" and
  // the line end, two characters and so ignored; with 199 it is "FF" and the line end, which is
  // reported. Likewise 150 P, the colon and 48 F make 199, so of 99 F the last 51 fall into the
  // second piece.
  std::vector<ConfigCase> cases = {
      {"no section gives nothing and says nothing",
       "KEY=12\nA:B\njunk\n[intv]\nC:D\n[INTVX]\nE:F\n",
       "",
       {}},
      {"the opening line may carry more",
       "[INTV] games\nA:B\n",
       "",
       {{"A", "B/"}}},
      {"closing, ignoring and reopening",
       "[INTV]\nA:B\n[Other]\nC:D\njunk\nKEY=5\n[INTV]\nE:F\n",
       "",
       {{"A", "B/"}, {"E", "F/"}}},
      {"[INTV] inside the section closes and reopens",
       "[INTV]\nA:B\n[INTV]\nC:D\n",
       "",
       {{"A", "B/"}, {"C", "D/"}}},
      {"[] closes", "[INTV]\n[]\njunk\n", "", {}},
      {"a bracket line with a colon is a rule",
       "[INTV]\n[Foo]:Bar\n[A]x:y]\n",
       "",
       {{"[Foo]", "Bar/"}, {"[A]x", "y]/"}}},
      {"bracket lines that close nothing",
       "[INTV]\n[Foo\nx]y\n",
       "Cannot interpret \"[Foo\n\"\nCannot interpret \"x]y\n\"\n",
       {}},
      {"comments, inside and outside",
       "#[INTV]\nA:B\n[INTV]\n#junk\n# C:D\n#KEY=5\n #x:y\n",
       "",
       {{" #x", "y/"}}},
      {"two characters and a line end are handled, one is not",
       "[INTV]\nx\nab\n:\nA:\n",
       "Cannot interpret \"ab\n\"\n",
       {{"A", "/"}}},
      {"a last line without its line end",
       "[INTV]\nA:B\ncd",
       "",
       {{"A", "B/"}}},
      {"a last line of three characters",
       "[INTV]\ncde",
       "Cannot interpret \"cde\"\n",
       {}},
      {"the line as read, line end inside the quotes",
       "[INTV]\njunk line\n50% \"odd\" %s\nlast",
       "Cannot interpret \"junk line\n\"\n"
       "Cannot interpret \"50% \"odd\" %s\n\"\n"
       "Cannot interpret \"last\"\n",
       {}},
      {"a lower-case key line is not a key",
       "[INTV]\nkey=5\n",
       "Cannot interpret \"key=5\n\"\n",
       {}},
      {"the worked examples",
       "[INTV]\n(Activision):Activision;rom\n(Mattel):Mattel\\Sports;;N\n",
       "",
       {{"(Activision)", "Activision/", "rom"},
        {"(Mattel)", "Mattel/Sports/", "", false}}},
      {"flags n, N and No clear Counted; Y, y and empty do not",
       "[INTV]\na:d;rom;n\nb:d;rom;N\nc:d;rom;No\nd:d;rom;Y\ne:d;rom;\n"
       "f:d;rom\ng:d;rom;yN\nh:d;;;N\ni:d;;N;x\n",
       "",
       {{"a", "d/", "rom", false},
        {"b", "d/", "rom", false},
        {"c", "d/", "rom", false},
        {"d", "d/", "rom"},
        {"e", "d/", "rom"},
        {"f", "d/", "rom"},
        {"g", "d/", "rom"},
        {"h", "d/", ""},
        {"i", "d/", "", false}}},
      {"an extension of five is kept, of six dropped",
       "[INTV]\na:d;abcde\nb:d;abcdef\nc:d;abcdef;N\nd:d;\n",
       "",
       {{"a", "d/", "abcde"},
        {"b", "d/"},
        {"c", "d/", "", false},
        {"d", "d/"}}},
      {"the pattern is kept as written, the folder after the first colon",
       "[INTV]\n (Mattel) :x\nA:B:C\nA*B:C\n",
       "",
       {{" (Mattel) ", "x/"}, {"A", "B:C/"}, {"A*B", "C/"}}},
      {"the folder ends at a control or high character",
       "[INTV]\na:Dir\tMore;rom\nb:Di r\xe9;rom\nc:Dir\x7f\nd:\x01"
       "Dir\ne:Dir\x80\xff\n",
       "",
       {{"a", "Dir/"},
        {"b", "Di r/"},
        {"c", "Dir\x7f/"},
        {"d", "/"},
        {"e", "Dir/"}}},
      {"backslashes are separators",
       "[INTV]\na:Sports\\Ball\nb:Sports\\Ball\\\nc:\\\nd:\\\\\n",
       "",
       {{"a", "Sports/Ball/"}, {"b", "Sports/Ball/"}, {"c", "/"}, {"d", "//"}}},
      {"an empty folder becomes a lone separator",
       "[INTV]\na:\nb:;rom\nc:;;N\n",
       "",
       {{"a", "/"}, {"b", "/", "rom"}, {"c", "/", "", false}}},
      {"a rule line beginning with a colon takes a slot",
       "[INTV]\n:First\nB:Second\n",
       "",
       {{"", "First/"}, {"B", "Second/"}}},
      {"a line ends at a NUL byte",
       std::string("[INTV]\nA:B\0junk\n\0C:D\n", 21),
       "",
       {{"A", "B/"}}},
      {"a pattern and a folder longer than 99 characters are kept whole",
       "[INTV]\n" + Repeat('P', 120) + ":" + Repeat('F', 70) +
           "\nA:" + Repeat('G', 150) + "\n",
       "",
       {{Repeat('P', 120), Repeat('F', 70) + "/"},
        {"A", Repeat('G', 150) + "/"}}},
      // A line is read in pieces of 199 characters, each handled as a line.
      {"199 characters and a line end: the line end alone is ignored",
       "[INTV]\nA:" + Repeat('F', 197) + "\n",
       "",
       {{"A", Repeat('F', 197) + "/"}}},
      {"a second piece of two characters is ignored",
       "[INTV]\nA:" + Repeat('F', 198) + "\n",
       "",
       {{"A", Repeat('F', 197) + "/"}}},
      {"a second piece of three characters is reported",
       "[INTV]\nA:" + Repeat('F', 199) + "\n",
       "Cannot interpret \"FF\n\"\n",
       {{"A", Repeat('F', 197) + "/"}}},
      {"198 characters and a line end are one line",
       "[INTV]\nA:" + Repeat('F', 196) + "\n",
       "",
       {{"A", Repeat('F', 196) + "/"}}},
      {"a second piece holding a colon is a rule of its own",
       "[INTV]\n" + Repeat('P', 150) + ":" + Repeat('F', 48) + "X:Y\n",
       "",
       {{Repeat('P', 150), Repeat('F', 48) + "/"}, {"X", "Y/"}}},
      {"a second piece without a colon",
       "[INTV]\n" + Repeat('P', 150) + ":" + Repeat('F', 99) + "\n",
       "Cannot interpret \"" + Repeat('F', 51) + "\n\"\n",
       {{Repeat('P', 150), Repeat('F', 48) + "/"}}},
      {"a piece that begins with [INTV] reopens the section",
       "[INTV]\n" + Repeat('x', 199) + "[INTV]\nA:B\n",
       "Cannot interpret \"" + Repeat('x', 199) + "\"\n",
       {{"A", "B/"}}},
  };

  // Keys: the text after "KEY=" as an unsigned hexadecimal number.
  const struct {
    const char* line;
    // "-0x10" is negated in 32 bits, 0 - 0x10 = 0xfffffff0, and "-1" gives 0xffffffff the same
    // way, without an overflow. "0x1000000000000000f" has low 32 bits of just 0xf, so it shows
    // that an overflow is remembered after the value is cut down. "0x" and "0xg1" give 0 because
    // the prefix is skipped only before a hexadecimal digit: the 0 is read and the x ends the
    // number.
    uint32_t mask;
  } kKeys[] = {
      {"KEY=1234abcd", 0x1234abcd},
      {"KEY=0x1234ABCD", 0x1234abcd},
      {"KEY=  0X1234abcd", 0x1234abcd},
      {"KEY=\t+1234abcd", 0x1234abcd},
      {"KEY=ffffffff", 0xffffffff},
      {"KEY=123456789", 0xffffffff},
      {"KEY=0x1000000000000000f", 0xffffffff},
      {"KEY=00000000000f", 0xf},
      {"KEY=-1", 0xffffffff},
      {"KEY=-0x10", 0xfffffff0},
      {"KEY=12 34", 0x12},
      {"KEY=12g4", 0x12},
      {"KEY=zz", 0},
      {"KEY=0x", 0},
      {"KEY=0xg1", 0},
      {"KEY=", 0},
      {"KEY=- 5", 0},
  };
  for (const auto& k : kKeys) {
    cases.push_back(
        {k.line, std::string("[INTV]\n") + k.line + "\n", "", {}, k.mask});
  }
  cases.push_back({"a later key replaces an earlier one",
                   "[INTV]\nKEY=1\nKEY=2\n",
                   "",
                   {},
                   2});
  cases.push_back({"a key outside the section is not read",
                   "KEY=1\n[INTV]\nA:B\n[X]\nKEY=2\n",
                   "",
                   {{"A", "B/"}},
                   0});
  // The number ends at the colon, giving 0x12, while the rule takes the whole text before the
  // colon, "KEY=12", as its pattern.
  cases.push_back({"a key line with a colon is a rule as well",
                   "[INTV]\nKEY=12:Keys\n",
                   "",
                   {{"KEY=12", "Keys/"}},
                   0x12});

  // Seventy rules: the first 64 are stored, the message comes once, and
  // nothing after the 64th rule is read. Key lines take no slot.
  std::string seventy = "[INTV]\nKEY=5\n";
  std::vector<Rule> sixty_four;
  for (int i = 0; i < 70; ++i) {
    std::string number = std::to_string(i);
    seventy += "R" + number + ":D" + number + "\n";
    if (i == 31) seventy += "KEY=6\n";
    // These lines follow the rule that fills slot 63, where reading stops. The mask therefore
    // stays 6, from the key after rule 31, and "junk" brings no message.
    if (i == 63) seventy += "KEY=7\njunk\n";
    if (i < 64) sixty_four.push_back({"R" + number, "D" + number + "/"});
  }
  cases.push_back(
      {"seventy rules", seventy, "Only 64 patterns allowed!\n", sixty_four, 6});
  std::string exactly = "[INTV]\n";
  // Filling the last slot is what prints the message, so a file of just 64 rules gets it as well.
  for (int i = 0; i < 64; ++i) exactly += "R:D\n";
  cases.push_back({"exactly 64 rules", exactly, "Only 64 patterns allowed!\n",
                   std::vector<Rule>(64, Rule{"R", "D/"})});
  return cases;
}

TEST_F(InfoConfigFileTest, FixturesGiveTheirRulesMessagesAndMask) {
  for (const ConfigCase& c : Cases()) {
    InfoConfig config;
    std::string out = Read(c.text, config);
    EXPECT_EQ(c.out, out) << "case: " << c.name;
    EXPECT_EQ(ExpectedSlots(c.rules), ActualSlots(config))
        << "case: " << c.name;
    EXPECT_EQ(c.key_mask, config.KeyMask) << "case: " << c.name;
  }
}

TEST_F(InfoConfigFileTest, CrLfFilesReadExactlyLikeLfFiles) {
  for (const ConfigCase& c : Cases()) {
    // The messages quote a line with its line end, and the long cases count that end as one
    // character. Both readings can agree only if "\r\n" becomes "\n" before lines are cut into
    // pieces; dropping the "\r" later, in ParseRule, would be too late.
    InfoConfig lf;
    std::string lf_out = Read(c.text, lf);
    InfoConfig crlf;
    std::string crlf_out = Read(WithCrLf(c.text), crlf);
    EXPECT_EQ(lf_out, crlf_out) << "case: " << c.name;
    EXPECT_EQ(ActualSlots(lf), ActualSlots(crlf)) << "case: " << c.name;
    EXPECT_EQ(lf.KeyMask, crlf.KeyMask) << "case: " << c.name;
  }
}

// Real files are a few KiB; whatever lies past the first MiB is not read.
TEST_F(InfoConfigFileTest, NothingPastTheBoundIsRead) {
  std::string text = "[INTV]\nA:B\n";
  // Pads the text to exactly the bound, so "C:D" lies wholly past it and would show up in slot 1
  // if it were read. The padding is all '#' so that each 199-character piece of it is skipped as a
  // comment and prints nothing.
  text.append(kMaxToolFileBytes - text.size(), '#');
  text += "\nC:D\n";
  InfoConfig config;
  EXPECT_EQ("", Read(text, config));
  EXPECT_EQ(ExpectedSlots({{"A", "B/"}}), ActualSlots(config));
}

TEST_F(InfoConfigFileTest, LoneCarriageReturnEndsTheFolder) {
  InfoConfig config;
  // The folder is cut at the "\r" before the semicolon is looked for, so "rom" is lost with the
  // rest and the extension stays empty.
  EXPECT_EQ("", Read("[INTV]\r\nA:B\rC;rom\r\n", config));
  EXPECT_EQ(ExpectedSlots({{"A", "B/"}}), ActualSlots(config));
}

TEST_F(InfoConfigFileTest, SlashesAndBackslashesAreBothFolderLevels) {
  InfoConfig config;
  Read("[INTV]\nA:Sports/Ball\nB:Sports/\nC:Mattel\\Space/Old\\\n", config);
  // Either one becomes the system's separator, and no second one is
  // appended to a folder that already ends in one.
  EXPECT_EQ(NativePath("Sports/Ball/"), config.InfoGroupTable[0].Folder);
  EXPECT_EQ(NativePath("Sports/"), config.InfoGroupTable[1].Folder);
  EXPECT_EQ(NativePath("Mattel/Space/Old/"), config.InfoGroupTable[2].Folder);
}

TEST_F(InfoConfigFileTest, SlotsAreEmptiedFirstEvenWhenTheFileIsMissing) {
  InfoConfig config;
  Read("[INTV]\nA:B;rom;N\nC:D\n", config);
  // Slot 1 must be in use here, or finding it empty after the shorter file would prove nothing.
  ASSERT_FALSE(config.InfoGroupTable[1].Pattern.empty());
  Read("[INTV]\nX:Y\n", config);
  EXPECT_EQ(ExpectedSlots({{"X", "Y/"}}), ActualSlots(config));

  EXPECT_FALSE(ReadInfoConfigFile((dir_ / "absent.cfg").string(), config));
  EXPECT_EQ(ExpectedSlots({}), ActualSlots(config));
  // A folder with the file's name cannot be read either.
  fs::create_directory(dir_ / "folder.cfg");
  // Fills the record again, so that the empty slots below come from the second failed read and not
  // from the first.
  Read("[INTV]\nX:Y\n", config);
  // On Linux fopen can open a folder for reading, and only the reads fail. ReadInfoConfigFile
  // returns true for any stream it gets, so this relies on OpenStream giving none for a folder.
  EXPECT_FALSE(ReadInfoConfigFile((dir_ / "folder.cfg").string(), config));
  EXPECT_EQ(ExpectedSlots({}), ActualSlots(config));
}

// ReadInfoConfig works on the run's record and the program folder.
class ReadInfoConfigTest : public InfoConfigFileTest {
 protected:
  void SetUp() override {
    // Must come first, as ProgramDirectory is built from the folder it creates.
    InfoConfigFileTest::SetUp();
    saved_dirs_ = g_tool_dirs;
    saved_config_ = g_info_config;
    // Also sets InfoLoaded to false; with it true, ReadInfoConfig returns at once without reading.
    g_info_config = InfoConfig();
    // ReadInfoConfig appends the file name directly, so the directory has to end in a separator.
    g_tool_dirs.ProgramDirectory = dir_.string() + kSep;
  }
  void TearDown() override {
    g_tool_dirs = saved_dirs_;
    g_info_config = saved_config_;
    InfoConfigFileTest::TearDown();
  }

  static std::string CallReadInfoConfig() {
    ::testing::internal::CaptureStdout();
    ReadInfoConfig();
    return ::testing::internal::GetCapturedStdout();
  }

  ToolDirectories saved_dirs_;
  InfoConfig saved_config_;
};

TEST_F(ReadInfoConfigTest, MissingFileUsesDefaultsAndIsTriedAgain) {
  // Old values that the failed read has to clear, although it leaves InfoLoaded false.
  g_info_config.InfoGroupTable[0].Pattern = "left over";
  g_info_config.KeyMask = 5;
  std::string path = dir_.string() + kSep + "NoltInfo.cfg";
  std::string message = "Cannot open " + path + " Using Defaults\n";
  EXPECT_EQ(message, CallReadInfoConfig());
  EXPECT_FALSE(g_info_config.InfoLoaded);
  EXPECT_EQ(ExpectedSlots({}), ActualSlots(g_info_config));
  EXPECT_EQ(0u, g_info_config.KeyMask);
  EXPECT_EQ(message, CallReadInfoConfig());

  Write("[INTV]\nKEY=ff\nA:B\n");
  EXPECT_EQ("", CallReadInfoConfig());
  EXPECT_TRUE(g_info_config.InfoLoaded);
  EXPECT_EQ(ExpectedSlots({{"A", "B/"}}), ActualSlots(g_info_config));
  EXPECT_EQ(0xffu, g_info_config.KeyMask);
}

TEST_F(ReadInfoConfigTest, ReadsOnlyOnce) {
  Write("[INTV]\nA:B\njunk\n");
  EXPECT_EQ("Cannot interpret \"junk\n\"\n", CallReadInfoConfig());
  EXPECT_TRUE(g_info_config.InfoLoaded);
  // This text would print nothing if it were read, so the proof that it was not is slot 0 still
  // holding A.
  Write("[INTV]\nC:D\n");
  EXPECT_EQ("", CallReadInfoConfig());
  EXPECT_EQ(ExpectedSlots({{"A", "B/"}}), ActualSlots(g_info_config));
}

TEST_F(ReadInfoConfigTest, FileWithoutSectionCountsAsRead) {
  Write("nothing for us\n");
  EXPECT_EQ("", CallReadInfoConfig());
  EXPECT_TRUE(g_info_config.InfoLoaded);
  EXPECT_EQ(ExpectedSlots({}), ActualSlots(g_info_config));
}

// Each part is searched from the start of the name, which is why order does not matter and
// "smash*smash" matches a name with a single "smash". Empty parts, as in "**Base**", are skipped,
// so an empty pattern matches too; FindGroup takes an empty slot as the end of the rules before it
// would ask.
TEST(MatchPatternTest, EveryPartOccursSomewhere) {
  const struct {
    const char* name;
    const char* pattern;
    bool match;
  } kCases[] = {
      {"Baseball (1980) (Mattel)", "Baseball*(Mattel)", true},
      {"Baseball (1980) (Mattel)", "(Mattel)*Baseball", true},
      {"Baseball (1980) (Mattel)", "Baseball*(Activision)", false},
      {"Baseball (1980) (Mattel)", "*", true},
      {"Baseball (1980) (Mattel)", "", true},
      {"Baseball (1980) (Mattel)", "**Base**", true},
      {"Baseball (1980) (Mattel)", "*(Mattel)", true},
      {"Baseball (1980) (Mattel)", "Baseball*", true},
      {"Baseball (1980) (Mattel)", "Baseball (1980) (Mattel)", true},
      {"Baseball (1980) (Mattel)", "Baseball (1980) (Mattel) ", false},
      {"Baseball (1980) (Mattel)", "(mattel)", false},
      {"Baseball (1980) (Mattel)", "Baseball (Mattel)", false},
      // Parts may overlap, and may be the same.
      {"Astrosmash (1981) (Mattel)", "Astros*strosmash", true},
      {"Astrosmash (1981) (Mattel)", "smash*smash", true},
      {"Astrosmash (1981) (Mattel)", "(1981)*Astro*(", true},
      {"Astrosmash (1981) (Mattel)", "(1981)*Astro*[", false},
      {"", "*", true},
      {"", "a", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.match, MatchPattern(c.name, c.pattern))
        << "name \"" << c.name << "\" pattern \"" << c.pattern << '"';
  }
}

class FindGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_info_config;
    g_info_config = InfoConfig();
  }
  void TearDown() override { g_info_config = saved_; }

  static void SetPatterns(const std::vector<std::string>& patterns) {
    // Starts from an empty table, so that a shorter list leaves no pattern of the case before. The
    // list may hold at most kInfoGroupSlots patterns, as the index below is not checked.
    g_info_config = InfoConfig();
    for (size_t i = 0; i < patterns.size(); ++i) {
      g_info_config.InfoGroupTable[i].Pattern = patterns[i];
    }
  }

  InfoConfig saved_;
};

TEST_F(FindGroupTest, FirstMatchingRuleUntilTheFirstEmptySlot) {
  // Entry 0 is "4-TRIS (2000) (PD)", 8 "Astrosmash (1981) (Mattel)", 107
  // "Robot Rubble (Prototype) (1983) (Activision)", 173 "Zaxxon (1982)
  // (Coleco)".
  const struct {
    const char* what;
    std::vector<std::string> patterns;
    int entry;
    int group;
  } kCases[] = {
      {"no rules", {}, 8, -1},
      {"maker rule", {"(Activision)", "(Mattel)", "*"}, 8, 1},
      {"catch-all last", {"(Activision)", "(Mattel)", "*"}, 0, 2},
      {"earlier rule wins", {"Astro", "(Mattel)"}, 8, 0},
      {"earlier rule wins over exact",
       {"*", "Astrosmash (1981) (Mattel)"},
       8,
       0},
      {"nothing matches", {"(Activision)", "(Mattel)"}, 173, -1},
      {"stops at an empty pattern", {"(Imagic)", "", "*"}, 107, -1},
      {"empty first slot", {"", "*"}, 0, -1},
      {"two parts", {"(Mattel)*Robot", "(Activision)*Robot"}, 107, 1},
      {"last entry", {"Zaxxon (1983)", "(Coleco)"}, 173, 1},
  };
  // In the "two parts" case entry 107 lacks "(Mattel)", so slot 0 fails although "Robot" occurs,
  // and slot 1 matches. With "(Imagic)", "" and "*" the result is -1: the empty slot 1 ends the
  // search before the "*" that would match.
  for (const auto& c : kCases) {
    SetPatterns(c.patterns);
    EXPECT_EQ(c.group, FindGroup(c.entry)) << "case: " << c.what;
  }
}

TEST_F(FindGroupTest, FullTableIsSearchedToTheLastSlot) {
  // With no empty slot the search ends only at the table's size. The filler must match nothing,
  // which the first check confirms, so that the second can only be answered by slot 63.
  std::vector<std::string> patterns(kInfoGroupSlots, "no such name");
  SetPatterns(patterns);
  EXPECT_EQ(-1, FindGroup(8));
  patterns.back() = "(Mattel)";
  SetPatterns(patterns);
  EXPECT_EQ(kInfoGroupSlots - 1, FindGroup(8));
}

}  // namespace
