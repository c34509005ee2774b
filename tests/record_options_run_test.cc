// Whole runs with the two options that change what rename, move and list
// record: --verify, which unpacks every archive member identified by its
// directory entry and checks its CRC-32 before the archive counts, and
// --fresh, which starts from an empty record instead of the database, the
// have list and the journal.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

constexpr uint32_t kAstroCrc = 0xfab2992c;     // Astrosmash (1981) (Mattel)
constexpr uint32_t kBeamCrc = 0xeaf650cc;      // BeamRider (1983) (Activision)
constexpr uint32_t kPitfallCrc = 0x9c75efcc;   // Pitfall! (1982) (Activision)
constexpr uint32_t kBaseballCrc = 0xdab36628;  // Baseball (1978) (Mattel)
constexpr char kAstro[] = "Astrosmash (1981) (Mattel)";
constexpr char kBeam[] = "BeamRider (1983) (Activision)";
constexpr char kPitfall[] = "Pitfall! (1982) (Activision)";
constexpr char kBaseball[] = "Baseball (1978) (Mattel)";

// The have list of the compiled-in table holding `names`.
std::string HaveList(const std::vector<std::string>& names) {
  std::string text = TextFile({" You have " + std::to_string(names.size()) +
                                   " of 174 known Mattel Intellivision ROMS",
                               ""});
  for (const std::string& name : names) text += TextFile({name});
  return text;
}

std::string Image(uint32_t crc, uint32_t seed = 1) {
  return ForgeImage(512, crc, seed);
}

// An archive of one deflated member.
std::string GoodZip(uint32_t crc) {
  return BuildZip(
      {.members = {{.name = "game.bin", .data = Image(crc), .method = 8}}});
}

// An archive of `data` as `name`, whose directory is right but whose
// deflated data is broken.
std::string BrokenZip(const std::string& name, const std::string& data) {
  std::string deflated = DeflateRaw(data);
  for (size_t i = 2; i < deflated.size(); i += 3) deflated[i] ^= 0x5a;
  return BuildZip({.members = {{.name = name,
                                .data = data,
                                .method = 8,
                                .raw_payload = deflated}}});
}

// The directory says `crc`, but the deflated data is broken.
std::string BrokenZip(uint32_t crc) {
  return BrokenZip("game.bin", Image(crc));
}

// The directory says `crc`, but the stored bytes are another image's.
std::string WrongCrcZip(uint32_t crc) {
  return BuildZip(
      {.members = {
           {.name = "game.bin", .data = Image(kBaseballCrc, 7), .crc = crc}}});
}

// The lines of `text` that the ZIP reader and the walk print for a broken
// archive, in their order.
std::string ZipErrorLines(const std::string& text) {
  std::string found;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at + 1);
    if (line.starts_with("Error") || line.starts_with("The zipfile")) {
      found += line;
    }
    at = end + 1;
  }
  return found;
}

void WriteArchives(ToolSandbox& box) {
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  box.WriteFile("work/astro.zip", GoodZip(kAstroCrc));
  box.WriteFile("work/beam.zip", BrokenZip(kBeamCrc));
  box.WriteFile("work/pitfall.zip", WrongCrcZip(kPitfallCrc));
}

// Without --verify the archives count by their directories, broken or not;
// with it, the two whose data does not give the directory's CRC-32 are
// said, stay where they are, are not counted, and fail the run.
TEST(RecordOptionsRunTest, VerifyLeavesArchivesWithBadDataAlone) {
  {
    ToolSandbox box(NOLT_EXECUTABLE);
    WriteArchives(box);
    const RunResult r = box.Run({"rename"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_TRUE(box.Exists("work/INTVRen/" + std::string(kBeam) + ".zip"));
    EXPECT_TRUE(box.Exists("work/INTVRen/" + std::string(kPitfall) + ".zip"));
  }
  for (const char* mode : {"rename", "move", "list"}) {
    SCOPED_TRACE(mode);
    ToolSandbox box(NOLT_EXECUTABLE);
    WriteArchives(box);
    const Files before = box.Tree("work");
    const RunResult r = box.Run({mode, "--verify"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(kBanner + TextFile({"2 archives failed --verify: not renamed, "
                                  "moved or counted"}),
              r.err);
    EXPECT_EQ(TextFile({"Error in zipfile beam.zip",
                        "The zipfile seems to be corrupt, please check it",
                        "Error reading beam.zip ... skipping",
                        "Error in zipfile pitfall.zip",
                        "The zipfile seems to be corrupt, please check it",
                        "Error reading pitfall.zip ... skipping"}),
              ZipErrorLines(r.out))
        << r.out;
    const std::string log = box.ReadFile("work/Nolt_ZIP.txt");
    EXPECT_NE(std::string::npos,
              log.find(TextFile({"Error in zipfile beam.zip: Inflating "
                                 "compressed data"})))
        << log;
    EXPECT_NE(std::string::npos,
              log.find(TextFile({"Error in zipfile pitfall.zip: CRC-32 of the "
                                 "unpacked data differs from the "
                                 "directory's"})))
        << log;
    EXPECT_EQ(before.at("beam.zip"), box.ReadFile("work/beam.zip"));
    EXPECT_EQ(before.at("pitfall.zip"), box.ReadFile("work/pitfall.zip"));
    // The sound archive goes its way.
    const std::string m = mode;
    const std::string astro =
        m == "rename" ? "work/INTVRen/" + std::string(kAstro) + ".zip"
        : m == "move" ? "work/INTVRen/astro.zip"
                      : "work/astro.zip";
    EXPECT_EQ(before.at("astro.zip"), box.ReadFile(astro));
    EXPECT_EQ(HaveList({kAstro}), box.ReadFile("work/INTVHave.txt"));
  }
}

// With --bios= too, a system ROM whose deflated data is broken is said
// once, as any archive that fails --verify, and is not copied; a good one
// is.
TEST(RecordOptionsRunTest, VerifyWithBiosSaysABrokenSystemRomOnce) {
  for (const char* mode : {"rename", "list"}) {
    SCOPED_TRACE(mode);
    ToolSandbox box(NOLT_EXECUTABLE);
    const std::string exec = ForgeImage(8192, 0xcbce86f7);
    const std::string grom = ForgeImage(2048, 0x683a4158);
    box.WriteFile("work/exec.zip", BrokenZip("exec.bin", exec));
    box.WriteFile(
        "work/grom.zip",
        BuildZip(
            {.members = {{.name = "grom.bin", .data = grom, .method = 8}}}));
    const RunResult r = box.Run({mode, "--verify", "--bios=../bios"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(kBanner + TextFile({"1 archive failed --verify: not renamed, "
                                  "moved or counted"}),
              r.err);
    EXPECT_EQ(TextFile({"Error in zipfile exec.zip",
                        "The zipfile seems to be corrupt, please check it",
                        "Error reading exec.zip ... skipping"}),
              ZipErrorLines(r.out))
        << r.out;
    const std::string log = box.ReadFile("work/Nolt_ZIP.txt");
    const size_t first = log.find("Error in zipfile exec.zip");
    EXPECT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos,
              log.find("Error in zipfile exec.zip", first + 1))
        << log;
    EXPECT_EQ((Files{{"grom.bin", grom},
                     {"stic/", ""},
                     {"stic/ro-3-9503-003.u21", grom}}),
              box.Tree("bios"));
  }
}

// List counts every image of an archive of several; with --verify one
// broken member keeps the whole archive out of the record.
TEST(RecordOptionsRunTest, VerifyInListTakesAnArchiveOfSeveralWhole) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
  const std::string beam = Image(kBeamCrc);
  std::string broken = DeflateRaw(beam);
  for (size_t i = 2; i < broken.size(); i += 3) broken[i] ^= 0x5a;
  box.WriteFile(
      "work/good.zip",
      BuildZip(
          {.members = {
               {.name = "a.bin", .data = Image(kAstroCrc), .method = 8},
               {.name = "b.bin", .data = Image(kBaseballCrc), .method = 8}}}));
  box.WriteFile(
      "work/bad.zip",
      BuildZip({.members = {
                    {.name = "p.bin", .data = Image(kPitfallCrc), .method = 8},
                    {.name = "r.bin",
                     .data = beam,
                     .method = 8,
                     .raw_payload = broken}}}));
  const RunResult r = box.Run({"list", "--verify"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({"1 archive failed --verify: not renamed, "
                                "moved or counted"}),
            r.err);
  EXPECT_EQ(HaveList({kAstro, kBaseball}), box.ReadFile("work/INTVHave.txt"));

  const RunResult plain = box.Run({"list"});
  EXPECT_EQ(0, plain.exit_code);
  EXPECT_NE(std::string::npos, plain.out.find("You have 4 of 174"))
      << plain.out;
}

// Both options belong to rename, move and list, as --bios= and --playlist=
// do; with any other mode, or none, they stop the run before anything is
// read or written. So do --zip, --unzip and --dat-out= with no mode.
TEST(RecordOptionsRunTest, VerifyAndFreshOutsideTheRecordModesStop) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {{"scan", "--verify"}, "--verify works only with rename, move and list"},
      {{"--fresh", "audit"}, "--fresh works only with rename, move and list"},
      {{"mess_crcs", "--fresh", "--verify"},
       "--verify works only with rename, move and list"},
      // With no mode at all they are as wrong as with another one.
      {{"--verify"}, "--verify works only with rename, move and list"},
      {{"quiet", "--fresh"}, "--fresh works only with rename, move and list"},
      {{"--bios=bios"}, "--bios=DIR works only with rename, move and list"},
      {{"--playlist=p.lpl"},
       "--playlist=FILE works only with rename, move and list"},
      {{"--zip"}, "--zip works only with rename and move, or with --mame=DIR"},
      {{"--unzip"}, "--unzip works only with rename and move"},
      {{"--dat-out=x.dat"},
       "--dat-out=FILE works only with scan, scannew, scand and scannewd"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.err);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/astro.zip", GoodZip(kAstroCrc));
    const auto before = box.Tree();
    const RunResult r = box.Run(c.args);
    EXPECT_EQ(2, r.exit_code);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(TextFile({c.err}), r.err);
    EXPECT_EQ(before, box.Tree());
  }
}

// After a set went to another folder, a plain list still counts what the
// database, the have list and a journal recorded; --fresh counts only what
// is on disk now, and its lists and database hold that alone.
TEST(RecordOptionsRunTest, FreshStartsFromAnEmptyRecord) {
  for (const char* mode : {"list", "rename", "move"}) {
    SCOPED_TRACE(mode);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("prog/NoltINTV.db",
                  DatabaseBytes({kBeamCrc, kPitfallCrc, 0x01020304}));
    box.WriteFile("prog/NoltINTV.db-journal", DatabaseBytes({kBaseballCrc}));
    box.WriteFile("work/INTVHave.txt", HaveList({kBeam}));
    // A database left in the start folder, which later runs read along with
    // the program folder's.
    box.WriteFile("work/NoltINTV.db", DatabaseBytes({kBaseballCrc}));
    box.WriteFile("work/astro.bin", Image(kAstroCrc));

    const RunResult r = box.Run({mode, "--fresh"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner, r.err);
    EXPECT_TRUE(r.out.starts_with(
        TextFile({"--fresh given, ignoring NoltINTV.db, INTVHave.txt and "
                  "NoltINTV.db-journal"})))
        << r.out;
    EXPECT_EQ(HaveList({kAstro}), box.ReadFile("work/INTVHave.txt"));
    EXPECT_NE(std::string::npos,
              box.ReadFile("work/INTVMiss.txt")
                  .find(" You are missing 173 of 174 known"));
    EXPECT_EQ(DatabaseBytes({kAstroCrc}), box.ReadFile("prog/NoltINTV.db"));
    EXPECT_FALSE(box.Exists("prog/NoltINTV.db-journal"));
    EXPECT_FALSE(box.Exists("work/NoltINTV.db"));

    // The next run without it reads the fresh record.
    const RunResult next = box.Run({"list"});
    EXPECT_NE(std::string::npos, next.out.find("You have 1 of 174"))
        << next.out;
  }
}

// The program folder's database under a second name: a link to the start
// folder's (POSIX), or the program folder itself entered as the start
// folder with its name in other letters (Windows, where names ignore
// case). A fresh run writes it and keeps it: it is no database in another
// place.
TEST(RecordOptionsRunTest, FreshKeepsTheDatabaseItWroteUnderASecondName) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
#ifdef _WIN32
  const std::string start = "PROG";
  const std::string db = "prog/NoltINTV.db";
  box.WriteFile(db, DatabaseBytes({kBeamCrc}));
  box.WriteFile("prog/astro.bin", Image(kAstroCrc));
#else
  const std::string start = "work";
  const std::string db = "work/NoltINTV.db";
  box.WriteFile(db, DatabaseBytes({kBeamCrc}));
  std::filesystem::create_symlink("../work/NoltINTV.db",
                                  box.Path("prog/NoltINTV.db"));
  box.WriteFile("work/astro.bin", Image(kAstroCrc));
#endif
  const RunResult r = box.Run({"list", "--fresh"}, std::nullopt, start);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(kBanner, r.err);
  EXPECT_EQ(DatabaseBytes({kAstroCrc}), box.ReadFile(db));
  const RunResult next = box.Run({"list"}, std::nullopt, start);
  EXPECT_NE(std::string::npos, next.out.find("You have 1 of 174")) << next.out;
}

// A fresh run that finds nothing, all images having gone elsewhere, still
// replaces the record: the next run reads nothing of what was there before.
TEST(RecordOptionsRunTest, FreshRunThatFindsNothingEmptiesTheRecord) {
  for (const char* mode : {"list", "rename"}) {
    SCOPED_TRACE(mode);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("prog/NoltInfo.cfg", TextFile({"[INTV]"}));
    box.WriteFile("prog/NoltINTV.db", DatabaseBytes({kBeamCrc, 0x01020304}));
    box.WriteFile("work/INTVHave.txt", HaveList({kBeam}));
    box.WriteFile("work/NoltINTV.db", DatabaseBytes({kBaseballCrc}));

    const RunResult r = box.Run({mode, "--fresh"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner, r.err);
    EXPECT_NE(std::string::npos, r.out.find("You have 0 of 174")) << r.out;
    EXPECT_EQ(HaveList({}), box.ReadFile("work/INTVHave.txt"));
    EXPECT_EQ(DatabaseBytes({}), box.ReadFile("prog/NoltINTV.db"));
    EXPECT_FALSE(box.Exists("work/NoltINTV.db"));

    const RunResult next = box.Run({"list"});
    EXPECT_EQ(std::string::npos, next.out.find("You have")) << next.out;
    EXPECT_NE(std::string::npos, next.out.find("You are missing 174 of 174"))
        << next.out;
  }
}

}  // namespace
}  // namespace nolt_test
