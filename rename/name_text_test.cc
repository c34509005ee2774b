// Tests of the name texts behind rename and move: extensions, separators,
// long names and the numbered fallback names of a taken target.

#include "rename/name_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "run/run_options.h"

namespace {

// The edges are a dot at index 0, which cuts nothing, and a dot at the end, which goes alone: "x."
// becomes "x". Of two dots in a row only the last is cut.
TEST(NameTextTest, StripExtensionCutsAtLastDotAfterFirstCharacter) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"astro.bin", "astro"},
      {"astro.BIN", "astro"},
      {"a.b.c", "a.b"},
      {"Astrosmash (1981) (Mattel).bin", "Astrosmash (1981) (Mattel)"},
      {"x.", "x"},
      {"a..b", "a."},
      {"noext", "noext"},
      {".bin", ".bin"},  // The only dot is the first character.
      {".", "."},
      {"", ""},
  };
  for (const auto& c : kCases) {
    std::string text = c.in;
    StripExtension(text);
    EXPECT_EQ(c.out, text) << "in: \"" << c.in << '"';
  }
}

// Where a dot follows the first character, this result and the one of StripExtension join to the
// whole name again. For ".bin" both give the whole name, so a caller that joins them must drop
// one, as RenameTarget does.
TEST(NameTextTest, ExtensionOfKeepsDotAndCase) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"astro.BIN", ".BIN"}, {"foo.Zip", ".Zip"},
      {"a.b.c", ".c"},       {"game.int", ".int"},
      {"x.", "."},           {"noext", ""},
      {".bin", ".bin"},      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.out, ExtensionOf(c.in)) << "in: \"" << c.in << '"';
  }
}

TEST(NameTextTest, ApplySeparatorReplacesOrRemovesEveryBlank) {
  // ApplySeparator reads only RemoveSpaces and SeparatorChar; ReplaceSpaces is what its callers
  // check before they call it, and is set here to match real options.
  RunOptions sep_underscore;
  sep_underscore.ReplaceSpaces = true;
  sep_underscore.SeparatorChar = '_';
  RunOptions sep_dot = sep_underscore;
  sep_dot.SeparatorChar = '.';
  RunOptions nosep;
  nosep.ReplaceSpaces = true;
  nosep.RemoveSpaces = true;
  // Runs of blanks are not merged: the five blanks of "  two  blanks " give five underscores, and
  // with nosep a name of blanks alone becomes empty.
  const struct {
    const char* label;
    const RunOptions* options;
    const char* in;
    const char* out;
  } kCases[] = {
      {"sep_", &sep_underscore, "Astrosmash (1981) (Mattel)",
       "Astrosmash_(1981)_(Mattel)"},
      {"sep_", &sep_underscore, "  two  blanks ", "__two__blanks_"},
      {"sep.", &sep_dot, "A B", "A.B"},
      {"sep_", &sep_underscore, "NoBlanks", "NoBlanks"},
      {"nosep", &nosep, "Astrosmash (1981) (Mattel)",
       "Astrosmash(1981)(Mattel)"},
      {"nosep", &nosep, "  two  blanks ", "twoblanks"},
      {"nosep", &nosep, "   ", ""},
      {"nosep", &nosep, "", ""},
  };
  for (const auto& c : kCases) {
    std::string text = c.in;
    ApplySeparator(text, *c.options);
    EXPECT_EQ(c.out, text) << c.label << " on \"" << c.in << '"';
  }
}

TEST(NameTextTest, ShortenNameDropsBlanksThenCutsAbove60) {
  const std::string k60(60, 'a');
  // Distinct characters so that a cut in the wrong place shows.
  std::string k61;
  // The 61 characters run from '0' to 'l' without a repeat, as i stays below 75, and hold no blank
  // that ShortenName would delete.
  for (int i = 0; i < 61; ++i) k61 += static_cast<char>('0' + i % 75);
  // One character more moves the start of the tail from 25 to 26, so the dots stand for five
  // characters instead of four.
  const std::string k62 = k61 + "Z";
  const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {k60, k60},
      {k61, k61.substr(0, 21) + "..." + k61.substr(61 - 36)},
      {k62, k62.substr(0, 21) + "..." + k62.substr(62 - 36)},
      // 62 characters, 52 without blanks: only the blanks go.
      {"Masters of the Universe - The Power of He-Man! (1983) (Mattel)",
       "MastersoftheUniverse-ThePowerofHe-Man!(1983)(Mattel)"},
      // 67 characters, exactly 60 without blanks: not cut.
      {"Entertainment Computer System's EXEC-BASIC ROM, The (1978) (Mattel)",
       "EntertainmentComputerSystem'sEXEC-BASICROM,The(1978)(Mattel)"},
      // 63 characters without blanks plus three blanks: still cut.
      {"A" + std::string(20, 'b') + " " + std::string(20, 'c') + " " +
           std::string(22, 'd') + " ",
       "A" + std::string(20, 'b') + "..." + std::string(14, 'c') +
           std::string(22, 'd')},
      {"a b", "ab"},
      {"", ""},
  };
  // In the row of 63 characters the head takes the 'A' and all 20 'b', and the tail takes the 22
  // 'd' and the last 14 'c', so six 'c' are lost.
  for (const auto& c : kCases) {
    std::string text = c.in;
    ShortenName(text);
    EXPECT_EQ(c.out, text) << "in (" << c.in.size() << "): \"" << c.in << '"';
    EXPECT_LE(text.size(), 60u) << "in: \"" << c.in << '"';
  }
}

// Walks the fallback names from `start` until none is left.
std::vector<std::string> AllTempNames(const std::string& start) {
  TempNameState state;
  std::vector<std::string> names;
  std::string current = start;
  std::string next;
  // The limit of 200 is twice the 100 names a count can give, so a count that never ends fails the
  // comparison instead of hanging the test.
  while (names.size() < 200 && NextTempName(current, state, next)) {
    names.push_back(next);
    // Each name is fed back as the next start, as MoveToDupes does; the count lives in the name
    // itself, since NextTempName overwrites the state with its argument on every call.
    current = next;
  }
  return names;
}

TEST(NameTextTest, NextTempNameRunsThroughHundredNamesThenGivesUp) {
  // Stops after the 'b' of ".bin", so that the two characters that count can be added by hand.
  const std::string base = "INTVDupes/Astrosmash (1981) (Mattel).b";
  std::vector<std::string> expected;
  // The first ten names keep the 'i' and change only the last character; from 10 on, both places
  // are digits.
  for (int i = 0; i <= 9; ++i) expected.push_back(base + "i" + char('0' + i));
  for (int i = 10; i <= 99; ++i) expected.push_back(base + std::to_string(i));

  // Captures the whole walk, so the exact comparison below also proves that the message comes
  // once, from the call after ".b99".
  testing::internal::CaptureStdout();
  const std::vector<std::string> names = AllTempNames(base + "in");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(expected, names);
  EXPECT_EQ("Out of temp filenames!\n", printed);
}

TEST(NameTextTest, NextTempNameSteps) {
  // The rows cover a letter giving way to a digit, a plain step, the carry at 9 and the end at 99.
  // The dot plays no part, as "x.99" shows: only the last two characters are looked at.
  const struct {
    const char* in;
    const char* out;  // nullptr: no name left.
  } kCases[] = {
      {"x.bin", "x.bi0"},
      {"x.bi0", "x.bi1"},
      {"x.bi8", "x.bi9"},
      {"x.bi9", "x.b10"},
      {"x.b19", "x.b20"},
      {"x.b98", "x.b99"},
      {"x.b99", nullptr},
      {"x.int", "x.in0"},
      {"x.zip", "x.zi0"},
      {"x.ZIP", "x.ZI0"},
      // A name that already ends in digits counts on from them.
      {"x.b05", "x.b06"},
      {"x.b09", "x.b10"},
      {"x.a42", "x.a43"},
      {"x.99", nullptr},
  };
  for (const auto& c : kCases) {
    TempNameState state;
    std::string next = "unchanged";
    // Captured anew for each row, so that a message from one row cannot be taken for the next
    // one's.
    testing::internal::CaptureStdout();
    const bool got = NextTempName(c.in, state, next);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (c.out == nullptr) {
      EXPECT_FALSE(got) << "in: " << c.in << ", got " << next;
      EXPECT_EQ("Out of temp filenames!\n", printed) << "in: " << c.in;
    } else {
      EXPECT_TRUE(got) << "in: " << c.in;
      EXPECT_EQ(c.out, next) << "in: " << c.in;
      EXPECT_EQ("", printed) << "in: " << c.in;
    }
  }
}

}  // namespace

// Only the separators and the tab are replaced. The two leading dots stay, but with no separator
// after them they are part of an ordinary name and lead to no parent folder.
TEST(NameTextTest, SafeFileNameKeepsToOneFolder) {
  std::string name = "../a\\b/c\td";
  MakeSafeFileName(name);
  EXPECT_EQ(".._a_b_c_d", name);
  name = "Bump 'N' Jump & Co, Ltd! (USA)";
  MakeSafeFileName(name);
  EXPECT_EQ("Bump 'N' Jump & Co, Ltd! (USA)", name);
}

TEST(NameTextTest, NamesAreMadeSafeForWindowsOnEverySystem) {
  // The rows that stay unchanged mark the limits of the device check: the digit must be 1 to 9,
  // the whole stem must match (not "CONSOLE" or "COM10"), and it must start the name (not "x
  // CON"). In "AUX  .bin" the '_' goes behind the blanks, right before the dot.
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"a<b>c:d\"e|f?g*h.int", "a_b_c_d_e_f_g_h.int"},
      {"CON.bin", "CON_.bin"},
      {"con", "con_"},
      {"Nul.tar.gz", "Nul_.tar.gz"},
      {"COM1.int", "COM1_.int"},
      {"lpt9.bin", "lpt9_.bin"},
      {"AUX  .bin", "AUX  _.bin"},
      {"COM0.int", "COM0.int"},
      {"COM10.int", "COM10.int"},
      {"CONSOLE.int", "CONSOLE.int"},
      {"x CON.int", "x CON.int"},
      {"Ends in a dot.", "Ends in a dot_"},
      {"Ends in a space ", "Ends in a space_"},
      {"PRN.", "PRN_"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    std::string name = c.in;
    // Same order as in RenameTarget: single characters first, then the name as a whole.
    MakeSafeFileName(name);
    MakeNameSafeOnEverySystem(name);
    EXPECT_EQ(c.out, name) << "in: " << c.in;
  }
}
