// Whole runs of rename, move and list in a scratch folder: where every image
// ends up, what the tool prints on the way, and that no file is ever
// replaced or lost. After every run that may move files the test checks that
// each content the start folder held before is still somewhere below it.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

struct Known {
  uint32_t crc;
  const char* name;
};

constexpr Known kAstro{0xfab2992c, "Astrosmash (1981) (Mattel)"};
constexpr Known kBeam{0xeaf650cc, "BeamRider (1983) (Activision)"};
constexpr Known kPitfall{0x9c75efcc, "Pitfall! (1982) (Activision)"};
constexpr Known kBaseball{0xdab36628, "Baseball (1978) (Mattel)"};
// 59 characters; 62 (52 without blanks); 67 (exactly 60 without blanks).
constexpr Known kDemo{
    0x02919024, "Intellivision - Intelligent Television Demo (1978) (Mattel)"};
constexpr Known kMasters{
    0x573b9b6d,
    "Masters of the Universe - The Power of He-Man! (1983) (Mattel)"};
constexpr Known kExec{
    0xea790a06,
    "Entertainment Computer System's EXEC-BASIC ROM, The (1978) (Mattel)"};
constexpr uint32_t kUnknownCrc = 0x12345678;

// A forged image of `known`; another seed gives other bytes, same CRC.
std::string Image(const Known& known, uint32_t seed = 1) {
  return ForgeImage(256, known.crc, seed);
}

// A ZIP archive holding one stored member.
std::string Zip(const std::string& member, const std::string& data) {
  return BuildZip({.members = {{.name = member, .data = data}}});
}

std::string Ren(const std::string& rest) { return "INTVRen/" + rest; }
std::string Dupes(const std::string& rest) { return "INTVDupes/" + rest; }

// "File TARGET already exists (Original: SOURCE)" as printed.
std::string TakenLine(const std::string& target, const std::string& source) {
  return "File " + NativePath(target) + " already exists (Original: " + source +
         ")";
}

// One "Creating" message: the folder in 25 columns, two blanks, and the
// line end for the second message of a pair.
std::string Creating(const std::string& folder, bool ends_pair) {
  std::string text = NativePath(folder);
  if (text.size() < 25) text.append(25 - text.size(), ' ');
  return "Creating " + text + "  " + (ends_pair ? std::string(kEol) : "");
}

std::string HaveSummary(int count) {
  return "You have " + std::to_string(count) +
         " of 174 known Mattel Intellivision ROMS";
}

// Runs the tool in work/ and checks that every content of work/ is still
// there afterwards, however often it was there before.
RunResult RunKeepingIn(ToolSandbox& box, const std::vector<std::string>& args,
                       int status = 0) {
  const Files before = box.Tree("work");
  RunResult r = box.Run(args);
  EXPECT_EQ(status, r.exit_code);
  EXPECT_EQ("", MissingContents(before, box.Tree("work")))
      << "args: " << testing::PrintToString(args);
  return r;
}

// work/ as Tree() gives it, without the lists every run rewrites.
Files LayoutOf(const ToolSandbox& box) {
  Files files = box.Tree("work");
  for (const char* list : {"INTVHave.txt", "INTVMiss.txt", "INTVDupes.txt"})
    files.erase(list);
  return files;
}

class RenameRunTest : public testing::Test {
 protected:
  RenameRunTest() : box_(NOLT_EXECUTABLE) {}

  void Put(const std::string& rel, const std::string& bytes) {
    box_.WriteFile("work/" + rel, bytes);
  }
  void Config(std::initializer_list<std::string_view> lines) {
    box_.WriteFile("prog/NoltInfo.cfg", TextFile(lines));
  }

  RunResult RunKeeping(const std::vector<std::string>& args) {
    return RunKeepingIn(box_, args);
  }
  Files Layout() const { return LayoutOf(box_); }

  // Makes the folder `rel` (below the sandbox root) read-only. Returns false,
  // with the folder writable again, when that does not stop this user from
  // creating entries in it (as for root).
  bool MakeReadOnly(const std::string& rel) {
    const fs::path folder = box_.Path(rel);
    std::error_code error;
    fs::permissions(folder,
                    fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write,
                    fs::perm_options::remove, error);
    const fs::path probe = folder / "probe";
    if (!fs::create_directory(probe, error)) return true;
    fs::remove(probe, error);
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add,
                    error);
    return false;
  }

  ToolSandbox box_;
};

TEST_F(RenameRunTest, RenamePutsKnownImagesAndArchivesUnderTableNames) {
  const std::string astro = Image(kAstro);
  const std::string beam = Image(kBeam);
  // Deflated, and its directory CRC is not the table's, so the member is
  // unpacked and identified by its bytes; the archive still moves as ".zip".
  const std::string games = BuildZip({.members = {{.name = "pit.bin",
                                                   .data = Image(kPitfall),
                                                   .method = 8,
                                                   .crc = 0x01020304}}});
  const std::string other = ForgeImage(256, kUnknownCrc);
  Put("astro.BIN", astro);
  Put("beam.bin", beam);
  Put("games.ZIP", games);
  Put("other.bin", other);
  Put("notes.txt", "notes");

  RunResult r = RunKeeping({"rename"});
  EXPECT_EQ("", WalkOutput(r.out));
  EXPECT_NE(std::string::npos, r.out.find(HaveSummary(3))) << r.out;
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {Ren("Astrosmash (1981) (Mattel).bin"), astro},
                   {Ren("BeamRider (1983) (Activision).bin"), beam},
                   {Ren("Pitfall! (1982) (Activision).zip"), games},
                   {"other.bin", other},
                   {"notes.txt", "notes"}}),
            Layout());
}

TEST_F(RenameRunTest, UnknownImagesCreateNoFolder) {
  Put("other.bin", ForgeImage(256, kUnknownCrc));
  RunKeeping({"rename", "dirs", "changes"});
  EXPECT_EQ((Files{{"other.bin", ForgeImage(256, kUnknownCrc)}}), Layout());
}

TEST_F(RenameRunTest, MoveKeepsOwnNamesAndIgnoresDirs) {
  Config({"[INTV]", "(Mattel):Mattel", "(Activision):Activision;rom"});
  const std::string astro = Image(kAstro);
  const std::string games = Zip("pit.bin", Image(kPitfall));
  Put("astro.BIN", astro);
  Put("astro.cfg", "astro cfg");
  Put("games.ZIP", games);

  RunResult r = RunKeeping({"move", "dirs", "sep_", "fnames32"});
  EXPECT_EQ("", WalkOutput(r.out));
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {Ren("astro.BIN"), astro},
                   {Ren("astro.cfg"), "astro cfg"},
                   {Ren("games.ZIP"), games}}),
            Layout());
}

TEST_F(RenameRunTest, ListMovesNothingAndCreatesNoFolder) {
  Config({"[INTV]", "(Mattel):Mattel"});
  Put("astro.BIN", Image(kAstro));
  Put("games.ZIP", Zip("pit.bin", Image(kPitfall)));
  const Files before = Layout();
  RunResult r = RunKeeping({"list", "dirs"});
  EXPECT_EQ("", WalkOutput(r.out));
  EXPECT_NE(std::string::npos, r.out.find(HaveSummary(2))) << r.out;
  EXPECT_EQ(before, Layout());
}

TEST_F(RenameRunTest, CopiesGoToDupesThenToNumberedNames) {
  const std::string name = kAstro.name;
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    ToolSandbox box(NOLT_EXECUTABLE);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      box.WriteFile("work/" + std::string(1, char('a' + seed - 1)) + ".bin",
                    Image(kAstro, seed));
    }
    std::vector<std::string> args = {"rename"};
    if (quiet) args.push_back("quiet");
    RunResult r = RunKeepingIn(box, args);
    EXPECT_EQ(quiet ? ""
                    : TextFile({TakenLine(Ren(name + ".bin"), "b.bin"),
                                TakenLine(Ren(name + ".bin"), "c.bin"),
                                TakenLine(Ren(name + ".bin"), "d.bin")}),
              WalkOutput(r.out));
    EXPECT_NE(std::string::npos, r.out.find(TextFile({name + " [4 copies]"})))
        << r.out;
    EXPECT_EQ((Files{{"INTVRen/", ""},
                     {"INTVDupes/", ""},
                     {Ren(name + ".bin"), Image(kAstro, 1)},
                     {Dupes(name + ".bin"), Image(kAstro, 2)},
                     {Dupes(name + ".bi0"), Image(kAstro, 3)},
                     {Dupes(name + ".bi1"), Image(kAstro, 4)}}),
              LayoutOf(box));
  }
}

// The duplicate name keeps the source's extension as it is: not lower-cased,
// not ".zip", not a group's extension; in move mode it is the own name.
TEST_F(RenameRunTest, DuplicateNameKeepsSourceExtension) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    const char* source;
    std::string content;
    std::string taken;
    std::string dupe;
  } kCases[] = {
      {"rename BIN",
       {"rename"},
       "astro.BIN",
       Image(kAstro),
       Ren("Astrosmash (1981) (Mattel).bin"),
       Dupes("Astrosmash (1981) (Mattel).BIN")},
      {"rename ZIP",
       {"rename"},
       "games.ZIP",
       Zip("pit.bin", Image(kPitfall)),
       Ren("Pitfall! (1982) (Activision).zip"),
       Dupes("Pitfall! (1982) (Activision).ZIP")},
      {"move",
       {"move"},
       "astro.BIN",
       Image(kAstro),
       Ren("astro.BIN"),
       Dupes("astro.BIN")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile(std::string("work/") + c.source, c.content);
    box.WriteFile("work/" + c.taken, "earlier copy");
    RunResult r = RunKeepingIn(box, c.args);
    EXPECT_EQ(TextFile({TakenLine(c.taken, c.source)}), WalkOutput(r.out));
    Files after = box.Tree("work");
    EXPECT_EQ("earlier copy", after[c.taken]);
    EXPECT_EQ(c.content, after[c.dupe]);
    EXPECT_EQ(0u, after.count(c.source));
  }
}

// With the duplicate's own name and fallback names up to `last` taken
// (-1: only the own name), the image takes the next one, or stays where it
// is after "Out of temp filenames!" (also with quiet) when all 100 are
// taken. Either way it counts.
TEST_F(RenameRunTest, FallbackNamesRunOutWithoutLosingTheImage) {
  const std::string name = kAstro.name;
  auto fallback = [&](int i) {
    return Dupes(name + (i < 10 ? ".bi" : ".b") + std::to_string(i));
  };
  const struct {
    int last;
    bool quiet;
  } kCases[] = {{-1, false}, {41, false}, {99, false}, {99, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("taken up to " + std::to_string(c.last) +
                 (c.quiet ? ", quiet" : ""));
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/" + Ren(name + ".bin"), "in INTVRen");
    box.WriteFile("work/" + Dupes(name + ".bin"), "in INTVDupes");
    for (int i = 0; i <= c.last; ++i)
      box.WriteFile("work/" + fallback(i), "taken " + std::to_string(i));
    box.WriteFile("work/astro.bin", Image(kAstro));
    std::vector<std::string> args = {"rename"};
    if (c.quiet) args.push_back("quiet");
    RunResult r = RunKeepingIn(box, args);
    Files after = box.Tree("work");
    std::string walk =
        c.quiet ? "" : TextFile({TakenLine(Ren(name + ".bin"), "astro.bin")});
    if (c.last == 99) {
      walk += TextFile({"Out of temp filenames!"});
      EXPECT_EQ(Image(kAstro), after["astro.bin"]);
    } else {
      EXPECT_EQ(0u, after.count("astro.bin"));
      EXPECT_EQ(Image(kAstro), after[fallback(c.last + 1)]);
    }
    EXPECT_EQ(walk, WalkOutput(r.out));
    EXPECT_NE(std::string::npos, r.out.find(HaveSummary(1))) << r.out;
    for (int i = 0; i <= c.last; ++i)
      EXPECT_EQ("taken " + std::to_string(i), after[fallback(i)]);
  }
}

TEST_F(RenameRunTest, SeparatorOptionsShapeTargetButNotDuplicate) {
  const struct {
    const char* option;
    std::string target;
  } kCases[] = {
      {"sep_", "Astrosmash_(1981)_(Mattel).bin"},
      {"sep-", "Astrosmash-(1981)-(Mattel).bin"},
      {"SEP.", "Astrosmash.(1981).(Mattel).bin"},
      {"nosep", "Astrosmash(1981)(Mattel).bin"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.option);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/a.bin", Image(kAstro, 1));
    box.WriteFile("work/b.bin", Image(kAstro, 2));
    RunResult r = RunKeepingIn(box, {"rename", c.option});
    Files after = box.Tree("work");
    EXPECT_EQ(TextFile({TakenLine(Ren(c.target), "b.bin")}), WalkOutput(r.out));
    EXPECT_EQ(Image(kAstro, 1), after[Ren(c.target)]);
    EXPECT_EQ(Image(kAstro, 2), after[Dupes("Astrosmash (1981) (Mattel).bin")]);
  }
}

// "fnames32" stands for the short-names option: first letter F, seventh 3.
TEST_F(RenameRunTest, ShortNamesOptionDropsBlanksOfLongNamesOnly) {
  Put("demo.bin", Image(kDemo));
  Put("exec.bin", Image(kExec));
  Put("masters.bin", Image(kMasters, 1));
  Put("masters2.bin", Image(kMasters, 2));
  const std::string masters_short =
      "MastersoftheUniverse-ThePowerofHe-Man!(1983)(Mattel).bin";
  RunResult r = RunKeeping({"rename", "fnames32", "sep_"});
  EXPECT_EQ(TextFile({TakenLine(Ren(masters_short), "masters2.bin")}),
            WalkOutput(r.out));
  EXPECT_EQ(
      (Files{{"INTVRen/", ""},
             {"INTVDupes/", ""},
             // 59 characters: kept, and so the separator still applies.
             {Ren("Intellivision_-_Intelligent_Television_Demo_(1978)_(Mattel)"
                  ".bin"),
              Image(kDemo)},
             // Exactly 60 without blanks: not cut.
             {Ren("EntertainmentComputerSystem'sEXEC-BASICROM,The(1978)(Mattel)"
                  ".bin"),
              Image(kExec)},
             {Ren(masters_short), Image(kMasters, 1)},
             // The duplicate keeps its whole name.
             {Dupes(std::string(kMasters.name) + ".bin"), Image(kMasters, 2)}}),
      Layout());
}

TEST_F(RenameRunTest, CompanionsFollowTheirImageAndNeverReplace) {
  const std::string name = kAstro.name;
  const std::string beam = kBeam.name;
  const std::string pit = kPitfall.name;
  const std::string games = Zip("pit.bin", Image(kPitfall));
  Put("a.bin", Image(kAstro, 1));
  Put("a.cfg", "a cfg");
  Put("a.key", "a key");
  // The second copy goes to INTVDupes; its companions still go to INTVRen.
  Put("b.BIN", Image(kAstro, 2));
  Put("b.cfg", "b cfg");
  Put("b.key", "b key");
  // A companion whose target is taken stays.
  Put("c.bin", Image(kBeam));
  Put("c.cfg", "c cfg");
  Put("c.key", "c key");
  Put(Ren(beam + ".cfg"), "earlier beam cfg");
  Put("games.zip", games);
  Put("games.key", "games key");

  RunKeeping({"rename", "quiet"});
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {"INTVDupes/", ""},
                   {Ren(name + ".bin"), Image(kAstro, 1)},
                   {Ren(name + ".cfg"), "a cfg"},
                   {Ren(name + ".key"), "a key"},
                   {Dupes(name + ".BIN"), Image(kAstro, 2)},
                   {"b.cfg", "b cfg"},
                   {"b.key", "b key"},
                   {Ren(beam + ".bin"), Image(kBeam)},
                   {Ren(beam + ".cfg"), "earlier beam cfg"},
                   {Ren(beam + ".key"), "c key"},
                   {"c.cfg", "c cfg"},
                   {Ren(pit + ".zip"), games},
                   {Ren(pit + ".key"), "games key"}}),
            Layout());
}

TEST_F(RenameRunTest, CompanionsOfADuplicateMoveBesideTheTakenName) {
  const std::string name = kAstro.name;
  Put("a.bin", Image(kAstro, 1));
  Put("b.bin", Image(kAstro, 2));
  Put("b.cfg", "b cfg");
  Put("b.key", "b key");
  RunKeeping({"rename", "quiet"});
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {"INTVDupes/", ""},
                   {Ren(name + ".bin"), Image(kAstro, 1)},
                   {Ren(name + ".cfg"), "b cfg"},
                   {Ren(name + ".key"), "b key"},
                   {Dupes(name + ".bin"), Image(kAstro, 2)}}),
            Layout());
}

TEST_F(RenameRunTest, DirsSortsIntoEveryLevelOfTheGroupFolders) {
  // Three distinct folders (Activision twice) and a catch-all that no image
  // reaches before an earlier rule.
  Config({"[INTV]", "(Activision):Activision;rom",
          "Baseball (1978):Sports\\Ball", "Pitfall:Activision",
          "Astrosmash:Sports\\Space\\"});
  const std::string pit_zip = Zip("pit.bin", Image(kPitfall));
  Put("astro.bin", Image(kAstro));
  Put("base.BIN", Image(kBaseball));
  Put("beam.bin", Image(kBeam, 1));
  Put("beam.cfg", "beam cfg");
  Put("beam2.BIN", Image(kBeam, 2));
  Put("demo.bin", Image(kDemo));
  Put("pit.ZIP", pit_zip);
  const Files expected = {
      {"INTVRen/", ""},
      {"INTVRen/Activision/", ""},
      {"INTVRen/Sports/", ""},
      {"INTVRen/Sports/Ball/", ""},
      {"INTVRen/Sports/Space/", ""},
      {"INTVDupes/", ""},
      {Ren("Sports/Space/Astrosmash (1981) (Mattel).bin"), Image(kAstro)},
      {Ren("Sports/Ball/Baseball (1978) (Mattel).bin"), Image(kBaseball)},
      {Ren("Activision/BeamRider (1983) (Activision).rom"), Image(kBeam, 1)},
      {Ren("Activision/BeamRider (1983) (Activision).cfg"), "beam cfg"},
      // A duplicate goes flat into INTVDupes with its own extension.
      {Dupes("BeamRider (1983) (Activision).BIN"), Image(kBeam, 2)},
      // No rule: straight into INTVRen.
      {Ren(std::string(kDemo.name) + ".bin"), Image(kDemo)},
      // An archive stays ".zip" whatever the group's extension.
      {Ren("Activision/Pitfall! (1982) (Activision).zip"), pit_zip}};
  const std::string beam_taken = TakenLine(
      Ren("Activision/BeamRider (1983) (Activision).rom"), "beam2.BIN");

  RunResult r = RunKeeping({"rename", "dirs"});
  EXPECT_EQ(Creating("Activision/", false) + Creating("Sports/Ball/", true) +
                Creating("Sports/Space/", false) + std::string(kEol) +
                TextFile({beam_taken}),
            WalkOutput(r.out));
  EXPECT_EQ(expected, Layout());
}

TEST_F(RenameRunTest, DirsQuietCreatesFoldersSilently) {
  Config({"[INTV]", "(Activision):Activision;rom",
          "Baseball (1978):Sports\\Ball"});
  Put("beam.bin", Image(kBeam));
  RunResult r = RunKeeping({"rename", "dirs", "quiet"});
  EXPECT_EQ("", WalkOutput(r.out));
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {"INTVRen/Activision/", ""},
                   {"INTVRen/Sports/", ""},
                   {"INTVRen/Sports/Ball/", ""},
                   {Ren("Activision/BeamRider (1983) (Activision).rom"),
                    Image(kBeam)}}),
            Layout());
}

// An even number of messages needs no closing line end; an empty folder
// part is the lone separator, which names INTVRen itself.
TEST_F(RenameRunTest, DirsWithEvenMessagesAndAnEmptyFolder) {
  Config({"[INTV]", "Demo:", "(Activision):Activision"});
  Put("beam.bin", Image(kBeam));
  Put("demo.bin", Image(kDemo));
  RunResult r = RunKeeping({"rename", "dirs"});
  EXPECT_EQ(Creating("/", false) + Creating("Activision/", true),
            WalkOutput(r.out));
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {"INTVRen/Activision/", ""},
                   {Ren("Activision/BeamRider (1983) (Activision).bin"),
                    Image(kBeam)},
                   {Ren(std::string(kDemo.name) + ".bin"), Image(kDemo)}}),
            Layout());
}

TEST_F(RenameRunTest, DirsWithoutConfigurationRenamesFlat) {
  Put("beam.bin", Image(kBeam));
  RunResult r = RunKeeping({"rename", "dirs"});
  EXPECT_EQ("", WalkOutput(r.out));
  EXPECT_EQ((Files{{"INTVRen/", ""},
                   {Ren("BeamRider (1983) (Activision).bin"), Image(kBeam)}}),
            Layout());
}

TEST_F(RenameRunTest, FolderExistingAlreadyIsNoError) {
  Config({"[INTV]", "(Activision):Activision"});
  box_.MakeDir("work/INTVRen/Activision");
  box_.MakeDir("work/INTVDupes");
  Put("beam.bin", Image(kBeam));
  RunResult r = RunKeeping({"rename", "dirs"});
  EXPECT_EQ(Creating("Activision/", false) + std::string(kEol),
            WalkOutput(r.out));
  EXPECT_EQ(std::string::npos, r.err.find("Error creating dir")) << r.err;
  EXPECT_EQ(Image(kBeam),
            box_.ReadFile("work/" +
                          Ren("Activision/BeamRider (1983) (Activision).bin")));
}

// A file that carries a folder's name counts as that folder, so its making
// is not reported; the move into it fails, is said, and fails the run, and
// every file stays as it was.
TEST_F(RenameRunTest, FilesNamedLikeTheFoldersAreLeftAlone) {
  const struct {
    const char* label;
    const char* in_the_way;
    const char* taken;  // Pre-created so that the image heads for INTVDupes.
  } kCases[] = {
      {"INTVRen", "INTVRen", nullptr},
      {"INTVDupes", "INTVDupes", "INTVRen/Astrosmash (1981) (Mattel).bin"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile(std::string("work/") + c.in_the_way, "a file in the way");
    if (c.taken != nullptr)
      box.WriteFile(std::string("work/") + c.taken, "earlier copy");
    box.WriteFile("work/astro.bin", Image(kAstro));
    const Files before = LayoutOf(box);
    RunResult r = RunKeepingIn(box, {"rename", "quiet"}, 1);
    EXPECT_EQ(before, LayoutOf(box));
    EXPECT_EQ("", WalkOutput(r.out));
    EXPECT_EQ(std::string::npos, r.err.find("Error creating dir")) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("Cannot move astro.bin to " +
                         NativePath(std::string(c.in_the_way) + "/")))
        << r.err;
    EXPECT_NE(std::string::npos, r.out.find(HaveSummary(1))) << r.out;
  }
}

// INTVRen cannot be made: the first known image is neither logged, moved
// nor counted; the later ones are logged and counted, and stay.
TEST_F(RenameRunTest, ReadOnlyStartFolderReportsIntvRenOnce) {
  Put("astro.bin", Image(kAstro));
  Put("beam.bin", Image(kBeam));
  if (!MakeReadOnly("work")) GTEST_SKIP() << "read-only folders are writable";
  const Files before = box_.Tree("work");
  RunResult r = box_.Run({"rename", "changes"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(before, box_.Tree("work"));
  // The move into the missing folder fails and is said; the change log
  // names no rename that did not happen.
  EXPECT_EQ("", WalkOutput(r.out));
  EXPECT_NE(std::string::npos, r.err.find("Cannot move beam.bin to ")) << r.err;
  const std::string error = TextFile({"Error creating dir: 'INTVRen'"});
  const size_t at = r.err.find(error);
  EXPECT_NE(std::string::npos, at) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find(error, at + 1)) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(HaveSummary(1))) << r.out;
}

// The move out of a read-only folder is refused as access denied, which
// counts as a taken name; INTVDupes cannot be made either, so the image
// stays and is not counted.
TEST_F(RenameRunTest, IntvDupesThatCannotBeMadeLeavesImageUncounted) {
  Put("astro.bin", Image(kAstro));
  box_.MakeDir("work/INTVRen");
  if (!MakeReadOnly("work")) GTEST_SKIP() << "read-only folders are writable";
  const Files before = box_.Tree("work");
  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(before, box_.Tree("work"));
  EXPECT_EQ(
      TextFile({TakenLine(Ren("Astrosmash (1981) (Mattel).bin"), "astro.bin")}),
      WalkOutput(r.out));
  EXPECT_NE(std::string::npos,
            r.err.find(TextFile({"Error creating dir: 'INTVDupes'"})))
      << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("You have ")) << r.out;
}

// A group folder that cannot be made stops the folder creation at once:
// later rules are not reached and the open "Creating" line is not ended.
// Rename goes on, and the move into the missing folder fails, is said and
// fails the run, leaving the image counted where it was.
TEST_F(RenameRunTest, GroupFolderThatCannotBeMadeStopsCreation) {
  Config({"[INTV]", "(Activision):Activision", "(Mattel):Mattel"});
  Put("beam.bin", Image(kBeam));
  box_.MakeDir("work/INTVRen");
  if (!MakeReadOnly("work/INTVRen")) {
    GTEST_SKIP() << "read-only folders are writable";
  }
  const Files before = Layout();
  RunResult r = box_.Run({"rename", "dirs"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(before, Layout());
  EXPECT_EQ(Creating("Activision/", false), WalkOutput(r.out));
  EXPECT_NE(std::string::npos,
            r.err.find(TextFile({"Error creating dir: '" +
                                 NativePath("INTVRen/Activision") + "'"})))
      << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("Cannot move beam.bin to " +
                       NativePath("INTVRen/Activision/BeamRider")))
      << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("Mattel")) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(HaveSummary(1))) << r.out;
}

}  // namespace
}  // namespace nolt_test
