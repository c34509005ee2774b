/*
 * Runs HasExtension over a table of names, lists and expected answers, covering letter case, the
 * position of the extension in the name and the splitting of the list.
 */
#include "ident/file_names.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// The refused names miss in different ways: text after the extension ("game.bin.txt"), no dot
// ("gamebin"), only part of the extension ("game.bi"), or a name shorter than it ("bin").
TEST(FileNamesTest, HasExtensionLooksOnlyAtTheEnd) {
  const struct {
    const char* name;
    const char* list;
    bool match;
  } kCases[] = {
      {"game.bin", ".bin.int", true},
      {"GAME.BIN", ".bin.int", true},
      {"GAME.INT", ".bin.int", true},
      {"game.Bin", ".bin.int", true},
      {".bin", ".bin.int", true},
      {"roms/game.int", ".bin.int", true},
      {"a.b.int", ".bin.int", true},
      {"game.bin.txt", ".bin.int", false},
      {"game.bin.bak", ".bin.int", false},
      {"game.rom", ".bin.int", false},
      {"gamebin", ".bin.int", false},
      {"game.bi", ".bin.int", false},
      {"bin", ".bin.int", false},
      {"", ".bin.int", false},
      {"game.in", ".bin.int", false},
      {"game.zip", ".zip", true},
      {"GAME.ZIP", ".zip", true},
      {"game.zip.bin", ".zip", false},
      {"emu.EXE", ".exe", true},
      // A list is a run of dot-led extensions; each counts with its dot.
      {"x.c", ".a.bb.c", true},
      {"x.bb", ".a.bb.c", true},
      {"xbb", ".a.bb.c", false},
      {"x.b", ".a.bb.c", false},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.match, HasExtension(c.name, c.list))
        << "name \"" << c.name << "\" list \"" << c.list << '"';
  }
}

}  // namespace
