// Whole runs that make a collection ready to play: the system ROMs laid out
// in a --bios= folder for jzIntv, FreeIntv and MAME (and MAME's own verdict
// on that layout where it is installed), .itv and Intellicart .rom images
// identified against a DAT, and the RetroArch playlist of --playlist=.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/intellicart.h"
#include "tests/support/mame_judge.h"
#include "tests/support/scratch.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

using Files = std::map<std::string, std::string>;

// The system ROMs, forged with their CRC-32 and size; the seeds keep the
// two 2048-byte and the 8192-byte ones apart.
const std::string kExec = ForgeImage(8192, 0xcbce86f7, 1);
// The size and CRC-32 are what identify each ROM here. The last argument is only a seed, so a
// constant can be rebuilt with other filler and still count as the same ROM.
const std::string kExec2 = ForgeImage(8704, 0xdd7e1237, 2);
const std::string kSears = ForgeImage(8192, 0xea552a22, 3);
const std::string kGrom = ForgeImage(2048, 0x683a4158, 4);
const std::string kEcs20 = ForgeImage(8192, 0x5f9d05e5, 5);
const std::string kEcs70 = ForgeImage(8192, 0x46bb1f48, 6);
const std::string kEcsE0 = ForgeImage(8192, 0xc2ebcd90, 7);
// 24576 bytes are three times 8192, but this image is forged on its own and is not kEcs20, kEcs70
// and kEcsE0 joined. Slices cut from it therefore differ from those three constants, and the tests
// must compare each form with its own pieces.
const std::string kEcs = ForgeImage(24576, 0xea790a06, 8);
const std::string kVoice = ForgeImage(2048, 0x0de7579d, 9);

// Members keep the order given and are all deflated (method 8), so the tool has to unpack them
// before it can copy or look inside one.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& files) {
  ZipLayout layout;
  for (const auto& [name, data] : files) {
    layout.members.push_back({.name = name, .data = data, .method = 8});
  }
  return BuildZip(layout);
}

// The whole layout of a folder that serves every emulator, the ECS ROM
// given as `ecs` and its pieces.
Files FullLayout(const std::string& ecs, const std::string& a,
                 const std::string& b, const std::string& c) {
  // Keys ending in '/' with empty contents stand for folders, as Tree() reports them, so a stray
  // or absent folder fails the comparison as a file would. Several ROMs appear more than once
  // because the emulators look for the same bytes under different names. `ecs` must be `a`, `b`
  // and `c` joined in that order.
  return {{"exec.bin", kExec},
          {"grom.bin", kGrom},
          {"ecs.bin", ecs},
          {"intv/", ""},
          {"intv/exec.bin", kExec},
          {"intv2/", ""},
          {"intv2/ro-3-9506-010.ic6", kExec2},
          {"intvsrs/", ""},
          {"intvsrs/searsexc.bin", kSears},
          {"stic/", ""},
          {"stic/ro-3-9503-003.u21", kGrom},
          {"intv_ecs/", ""},
          {"intv_ecs/ecs_rom.20", a},
          {"intv_ecs/ecs_rom.70", b},
          {"intv_ecs/ecs_rom.e0", c},
          {"intv_voice/", ""},
          {"intv_voice/sp0256-012.bin", kVoice},
          {"intvecs/", ""},
          {"intvecs/sp0256-012.bin", kVoice}};
}

// The lines that say what `dir` serves when it serves everything.
std::string ServesAll(const std::string& dir) {
  std::string text;
  // The order of this list is the order the tool prints in. The callers compare one joined text,
  // so a new emulator has to be added at the place where its line appears.
  for (const char* emulator :
       {"jzIntv", "FreeIntv", "MAME intv", "MAME intvecs", "MAME intvoice",
        "MAME intv2", "MAME intvsrs"}) {
    text += TextFile({std::string(emulator) + ": " + dir + " serves it"});
  }
  return text;
}

std::string Crc32Hex(const std::string& bytes) {
  // Eight digits and the terminating zero fill the nine bytes exactly. The %08x keeps leading
  // zeros, so 0x1a2b becomes 00001a2b, in the lower case that the listings use.
  char text[9];
  std::snprintf(text, sizeof text, "%08x",
                static_cast<unsigned>(Crc32Of(bytes)));
  return text;
}

std::string Tail(const std::string& text, size_t size) {
  // When the text is too short the subtraction would wrap around and substr would throw. Returning
  // the whole text lets the caller's EXPECT_EQ fail and show what was really printed.
  return text.size() < size ? text : text.substr(text.size() - size);
}

// A collection holding every system ROM in another form: plain files under
// their own names and MAME's, archive members (MAME's archive of three
// pieces, a single-image archive), and the Sears ROM in a sub-folder's
// archive beside a game.
void WriteSystemRoms(ToolSandbox& box, bool ecs_in_pieces) {
  // The upper-case name, and voice.int further down, show that a ROM is found by its contents:
  // neither is a name that the finished layout uses.
  box.WriteFile("work/EXEC.BIN", kExec);
  box.WriteFile("work/ro-3-9506-010.ic6", kExec2);
  box.WriteFile("work/grom.zip", Zip({{"grom.bin", kGrom}}));
  box.WriteFile("work/voice.int", kVoice);
  box.WriteFile("work/sears.zip",
                Zip({{"searsexc.bin", kSears}, {"readme.txt", "Sears"}}));
  // The ECS ROM is supplied in one form only, so the tool has to make the other: join three pieces
  // into ecs.bin, or cut ecs.bin into three files.
  if (ecs_in_pieces) {
    box.WriteFile("work/intv_ecs.zip", Zip({{"ecs_rom.20", kEcs20},
                                            {"ecs_rom.70", kEcs70},
                                            {"ecs_rom.e0", kEcsE0}}));
  } else {
    box.WriteFile("work/ecs.bin", kEcs);
  }
}

TEST(PlayRunTest, BiosFolderLaidOutFromFilesAndArchives) {
  // Each pass gets its own sandbox, so the folder laid out by the first cannot satisfy the second.
  for (bool pieces : {true, false}) {
    SCOPED_TRACE(pieces ? "ECS ROM in three pieces" : "ECS ROM in one file");
    ToolSandbox box(NOLT_EXECUTABLE);
    WriteSystemRoms(box, pieces);
    RunResult r = box.Run({"list", "--bios=My BIOS"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    // With pieces, the expected ecs.bin is their concatenation. With the single file, the cuts
    // fall at 8192 and 16384, giving bytes 0 to 8191, 8192 to 16383 and 16384 to 24575.
    const Files layout =
        pieces ? FullLayout(kEcs20 + kEcs70 + kEcsE0, kEcs20, kEcs70, kEcsE0)
               : FullLayout(kEcs, kEcs.substr(0, 8192), kEcs.substr(8192, 8192),
                            kEcs.substr(16384));
    EXPECT_EQ(layout, box.Tree("work/My BIOS"));
    const std::string ecs_from = pieces ? "ECS ROM" : "ECS ROM, first piece";
    // One line for each of the thirteen files of the layout, in the order they are copied: the
    // top-level files first, then the sub-folders. The texts name the ROM's role and not the
    // source file, so they are the same for both forms of the ECS ROM.
    std::string copied = TextFile({
        "Copied Executive ROM to " + NativePath("My BIOS/exec.bin"),
        "Copied Graphics ROM to " + NativePath("My BIOS/grom.bin"),
        "Copied ECS ROM to " + NativePath("My BIOS/ecs.bin"),
        "Copied Executive ROM to " + NativePath("My BIOS/intv/exec.bin"),
        "Copied Executive ROM, Intellivision II to " +
            NativePath("My BIOS/intv2/ro-3-9506-010.ic6"),
        "Copied Executive ROM, Sears to " +
            NativePath("My BIOS/intvsrs/searsexc.bin"),
        "Copied Graphics ROM to " +
            NativePath("My BIOS/stic/ro-3-9503-003.u21"),
        "Copied ECS ROM, first piece to " +
            NativePath("My BIOS/intv_ecs/ecs_rom.20"),
        "Copied ECS ROM, second piece to " +
            NativePath("My BIOS/intv_ecs/ecs_rom.70"),
        "Copied ECS ROM, third piece to " +
            NativePath("My BIOS/intv_ecs/ecs_rom.e0"),
        "Copied Intellivoice speech ROM to " +
            NativePath("My BIOS/intv_voice/sp0256-012.bin"),
        "Copied Intellivoice speech ROM to " +
            NativePath("My BIOS/intvecs/sp0256-012.bin"),
    });
    const std::string served = ServesAll("My BIOS");
    // Only the end of the output is compared, since the walk and the list mode print their own
    // lines before it. Joining the two texts also proves that nothing stands between the copies
    // and the verdicts.
    EXPECT_EQ(copied + served, Tail(r.out, copied.size() + served.size()));
    // Cutting off the banner leaves whatever else went to the error stream, which must be nothing.
    EXPECT_EQ("", r.err.substr(kBanner.size()));

    // A second run finds everything in place and copies nothing.
    r = box.Run({"list", "--bios=My BIOS"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(std::string::npos, r.out.find("Copied")) << r.out;
    // The verdicts are printed even when there was nothing to copy, because they describe the
    // folder as it stands and not the work done.
    EXPECT_EQ(served, Tail(r.out, served.size()));
    EXPECT_EQ(layout, box.Tree("work/My BIOS"));
  }
}

TEST(PlayRunTest, WrongFileKeptAndWhatIsMissingSaid) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/exec.bin", kExec);
  box.WriteFile("work/gr.bin", kGrom);
  // The user's own files: one wrong, one right under its name.
  box.WriteFile("work/bios/exec.bin", "my own exec");
  box.WriteFile("work/bios/stic/ro-3-9503-003.u21", kGrom);
  RunResult r = box.Run({"rename", "quiet", "--bios=bios"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({"Not replaced: " + NativePath("bios/exec.bin") +
                                " holds another file"}),
            r.err);
  const std::string lines = TextFile({
      "jzIntv: bios lacks exec.bin",
      "FreeIntv: bios lacks exec.bin",
      "MAME intv: bios serves it",
      "MAME intvecs: bios lacks " + NativePath("intvecs/sp0256-012.bin") +
          ", " + NativePath("intv_ecs/ecs_rom.20") + ", " +
          NativePath("intv_ecs/ecs_rom.70") + ", " +
          NativePath("intv_ecs/ecs_rom.e0"),
      "MAME intvoice: bios lacks " + NativePath("intv_voice/sp0256-012.bin"),
      "MAME intv2: bios lacks " + NativePath("intv2/ro-3-9506-010.ic6"),
      "MAME intvsrs: bios lacks " + NativePath("intvsrs/searsexc.bin"),
  });
  EXPECT_EQ(lines, Tail(r.out, lines.size()));
  EXPECT_EQ((Files{{"exec.bin", "my own exec"},
                   {"grom.bin", kGrom},
                   {"intv/", ""},
                   {"intv/exec.bin", kExec},
                   {"stic/", ""},
                   {"stic/ro-3-9503-003.u21", kGrom}}),
            box.Tree("work/bios"));

  // The system ROMs went into INTVRen, and serve a later run all the same,
  // which only reads them there; without the ECS ROM jzIntv's ECS games do
  // not start.
  std::filesystem::remove(box.Path("work/bios/exec.bin"));
  const Files sorted = box.Tree("work/INTVRen");
  r = box.Run({"list", "quiet", "--bios=bios"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"jzIntv: bios serves it; ECS games need "
                                 "ecs.bin too",
                                 "FreeIntv: bios serves it"})))
      << r.out;
  EXPECT_EQ(sorted, box.Tree("work/INTVRen"));
  EXPECT_EQ(kExec, box.ReadFile("work/bios/exec.bin"));
}

// exec.bin is only ever the standard Executive ROM: the Intellivision II
// and Sears ones serve their MAME sets alone, which the jzIntv and FreeIntv
// lines say. An exec.bin that holds one of them is an earlier version's
// stand-in, replaced once the standard ROM is found; a file that is no
// system ROM stays.
TEST(PlayRunTest, ExecBinOnlyFromTheExecutiveRom) {
  const struct {
    const char* trace;
    std::vector<std::pair<std::string, std::string>> files;
    std::string exec_before;
    std::string exec_after;
    std::string lines;
    int status;
  } kCases[] = {
      {"Intellivision II ROM alone",
       {{"work/ro-3-9506-010.ic6", kExec2}, {"work/grom.bin", kGrom}},
       "",
       "",
       TextFile({"jzIntv: b lacks exec.bin (Executive ROM, Intellivision II "
                 "found serves only its MAME set)",
                 "FreeIntv: b lacks exec.bin (Executive ROM, Intellivision II "
                 "found serves only its MAME set)"}),
       0},
      {"both other ROMs",
       {{"work/i2.bin", kExec2}, {"work/s.bin", kSears}},
       "",
       "",
       TextFile({"jzIntv: b lacks exec.bin, grom.bin (Executive ROM, "
                 "Intellivision II and Executive ROM, Sears found serve only "
                 "their MAME sets)"}),
       0},
      {"earlier stand-in replaced",
       {{"work/e.bin", kExec}, {"work/grom.bin", kGrom}},
       kExec2,
       kExec,
       TextFile({"Replaced Executive ROM, Intellivision II in " +
                     NativePath("b/exec.bin") + " by the Executive ROM",
                 "Copied Graphics ROM to " + NativePath("b/grom.bin")}),
       0},
      {"Sears stand-in replaced",
       {{"work/e.bin", kExec}},
       kSears,
       kExec,
       TextFile({"Replaced Executive ROM, Sears in " +
                 NativePath("b/exec.bin") + " by the Executive ROM"}),
       0},
      {"foreign file kept",
       {{"work/e.bin", kExec}},
       kGrom,
       kGrom,
       TextFile({"jzIntv: b lacks exec.bin, grom.bin"}),
       1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.trace);
    for (const bool dry : {true, false}) {
      ToolSandbox box(NOLT_EXECUTABLE);
      for (const auto& [name, bytes] : c.files) box.WriteFile(name, bytes);
      if (!c.exec_before.empty())
        box.WriteFile("work/b/exec.bin", c.exec_before);
      std::vector<std::string> args = {"list", "--bios=b"};
      if (dry) args.push_back("--dry-run");
      RunResult r = box.Run(args);
      EXPECT_EQ(c.status, r.exit_code) << r.err;
      std::string lines = c.lines;
      if (dry) {
        for (auto [from, to] : {std::pair{"Replaced ", "Would replace "},
                                std::pair{"Copied ", "Would copy "}}) {
          for (size_t at = lines.find(from); at != std::string::npos;
               at = lines.find(from, at)) {
            lines.replace(at, std::strlen(from), to);
          }
        }
      }
      EXPECT_NE(std::string::npos, r.out.find(lines)) << r.out;
      const std::string want = dry ? c.exec_before : c.exec_after;
      EXPECT_EQ(!want.empty(), box.Exists("work/b/exec.bin"));
      if (!want.empty()) {
        EXPECT_EQ(want, box.ReadFile("work/b/exec.bin"));
      }
    }
  }
}

TEST(PlayRunTest, DryRunSaysWhatItWouldCopy) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/grom.bin", kGrom);
  RunResult r = box.Run({"rename", "--dry-run", "quiet", "--bios=b"});
  EXPECT_EQ(0, r.exit_code);
  // The planned copies count as present: with only the Graphics ROM at hand, jzIntv is said to
  // lack exec.bin but not grom.bin, and MAME intv lacks only intv/exec.bin.
  const std::string lines = TextFile({
      "Would copy Graphics ROM to " + NativePath("b/grom.bin"),
      "Would copy Graphics ROM to " + NativePath("b/stic/ro-3-9503-003.u21"),
      "jzIntv: b lacks exec.bin",
      "FreeIntv: b lacks exec.bin",
      "MAME intv: b lacks " + NativePath("intv/exec.bin"),
  });
  // A search and not a comparison of the end, because this text stops at MAME intv and the other
  // sets' verdicts may follow it.
  EXPECT_NE(std::string::npos, r.out.find(lines)) << r.out;
  // The whole start folder is compared, so the dry run may leave neither the folder b nor INTVRen
  // nor any list file.
  EXPECT_EQ((Files{{"grom.bin", kGrom}}), box.Tree("work"));
}

TEST(PlayRunTest, OtherModesRefuseTheOptions) {
  // The first two cases pair an option with a mode that does not take it, the third leaves the
  // folder empty, and the last names the start folder itself in a mode that would otherwise accept
  // the option.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } kCases[] = {
      {{"scan", "--bios=b"},
       "--bios=DIR works only with rename, move and list"},
      {{"audit", "--playlist=p.lpl"},
       "--playlist=FILE works only with rename, move and list"},
      {{"--bios="}, "option '--bios' needs a folder: --bios=DIR"},
      {{"rename", "--bios=."},
       "--bios=DIR must be another folder than the one the run starts in"},
  };
  for (const auto& c : kCases) {
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/grom.bin", kGrom);
    RunResult r = box.Run(c.args);
    EXPECT_EQ(2, r.exit_code) << c.err;
    // The message must be the entire error output, without the banner that accepted runs print.
    // Exit code 2 sets a refused command line apart from the 1 of a run that had a problem.
    EXPECT_EQ(TextFile({c.err}), r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ((Files{{"grom.bin", kGrom}}), box.Tree("work"));
  }
}

// MAME itself judges the layout: it compares each file's CRC-32 and size,
// so the forged ROMs serve.
TEST(PlayRunTest, MameFindsEverySetGood) {
  // An empty result means that no MAME was found, and the test is then skipped below, not failed.
  const std::string mame = FindMame();
#ifdef _WIN32
  GTEST_SKIP() << "MAME's verdict is asked in the Linux build";
#endif
  if (mame.empty()) GTEST_SKIP() << "MAME is not installed";
  ToolSandbox box(NOLT_EXECUTABLE);
  // The three-piece form is needed here. MAME checks each piece against its own CRC-32, and pieces
  // cut from the forged kEcs would not have those values.
  WriteSystemRoms(box, true);
  ASSERT_EQ(0, box.Run({"list", "quiet", "--bios=bios"}).exit_code);
  // MAME runs from a scratch folder with a scratch HOME, reading no ini
  // file, so that it writes nothing anywhere else.
  box.MakeDir("mame");
  const std::string log = box.Path("mame/verify.txt");
  for (const char* set : {"intv", "intvecs", "intvoice", "intv2", "intvsrs"}) {
    // The command changes folder first, so the paths after it must be absolute. The quotes keep
    // paths with spaces together. The single > empties the log for each set, so the checks below
    // never read an earlier set's verdict.
    const std::string command =
        "cd '" + box.Path("mame") + "' && HOME='" + box.Path("mame") + "' " +
        mame + " -noreadconfig -verifyroms " + set + " -rompath '" +
        box.Path("work/bios") + "' > '" + log + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()))
        << box.ReadFile("mame/verify.txt");
    const std::string said = box.ReadFile("mame/verify.txt");
    EXPECT_NE(std::string::npos, said.find(std::string("romset ") + set))
        << said;
    EXPECT_NE(std::string::npos, said.find("is good")) << said;
    // Checked as well as "is good", since the output could hold a good line for one set and a bad
    // one for another.
    EXPECT_EQ(std::string::npos, said.find("is bad")) << said;
  }
}

// A DAT of the kind the No-Intro one is: .bin images, and four Intellicart
// .rom images listed under their own CRC-32 and size.
struct DatImage {
  // The file name with its extension. The extension is taken to be a dot and three letters, and
  // the size and crc below describe the file as listed.
  std::string rom;
  uint32_t size;
  uint32_t crc;
};

// The tests pick entries by position through Forged(), for example 0 for 4-TRIS and 6 for Zeta.
// Add new images at the end, or every index after the insertion point changes its meaning.
const std::vector<DatImage> kDatImages = {
    {"4-TRIS (USA).bin", 16384, 0xb91488e2},
    {"Compilation Game & Co (USA).bin", 8192, 0x11112222},
    {"Rom Alpha (USA).rom", 1077, 0xaaaa0001},
    {"Rom Beta (USA).rom", 2101, 0xaaaa0002},
    {"Rom Gamma (USA).rom", 4149, 0xaaaa0003},
    {"Rom Delta (USA).rom", 1077, 0xaaaa0004},
    {"Zeta Caf\xC3\xA9 (Europe).bin", 1024, 0x33334444},
    // Windows takes no quote in a file name: the rename makes it safe.
    {"Say \"Hi\" (USA).bin", 512, 0x55556666},
};

std::string DatXml() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Mattel - "
      "Intellivision</name></header>\n";
  for (const DatImage& image : kDatImages) {
    std::string name = image.rom.substr(0, image.rom.size() - 4);
    std::string escaped;
    // The name goes into an attribute in double quotes, so & and " have to be escaped: Say "Hi"
    // becomes Say &quot;Hi&quot;. The other characters, the UTF-8 bytes of Café among them, pass
    // through unchanged. A name with < would need a case of its own.
    for (char c : image.rom) {
      escaped += c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    }
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(image.crc));
    // Every game is called g, so the names the tests expect can only have come from the rom
    // element.
    xml += "<game name=\"g\"><rom name=\"" + escaped + "\" size=\"" +
           std::to_string(image.size) + "\" crc=\"" + crc + "\"/></game>\n";
  }
  return xml + "</datafile>\n";
}

// The same index and seed must give the same bytes on each call: the tests write Forged(i) in one
// place and compare with a new Forged(i) in another.
std::string Forged(size_t i, uint32_t seed = 1) {
  return ForgeImage(kDatImages[i].size, kDatImages[i].crc, seed);
}

TEST(PlayRunTest, ItvAndIntellicartRomsIdentifiedWithADat) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("play.xml", DatXml());
  const std::string tris_rom = BuildIntellicartRom({{0x50, Forged(0)}});
  // The two 512-byte halves are stored in reverse, the one for 0xD0 before the one for 0x50. The
  // file is recognized as 33334444 only if the tool puts the segments in ascending order before it
  // takes the CRC-32.
  const std::string zeta_rom = BuildIntellicartRom(
      {{0xD0, Forged(6).substr(512)}, {0x50, Forged(6).substr(0, 512)}});
  std::string broken = tris_rom;
  // One flipped bit inside the segment's data spoils the file while its length stays the same. It
  // should then be treated as an unknown file: listed under the CRC-32 of the whole file, without
  // the note, and left where it is by the rename.
  broken[1000] ^= 1;
  const Files collection = {
      {"4-tris.rom", tris_rom},
      {"comp.ITV", Forged(1)},
      {"alpha.rom", Forged(2)},
      {"BETA.ROM", Forged(3)},
      {"gamma.zip", Zip({{"gamma.rom", Forged(4)}})},
      {"delta.rom", Forged(5)},
      {"zeta.zip", Zip({{"zeta.rom", zeta_rom}})},
      {"broken.rom", broken},
  };
  for (const auto& [name, bytes] : collection) {
    box.WriteFile("work/" + name, bytes);
  }
  // Without a DAT none of them is walked.
  RunResult r = box.Run({"scan"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_FALSE(box.Exists("work/INTVScan.txt"));

  r = box.Run({"scan", "--dat=../play.xml"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  // Expected only for 4-tris and zeta, whose listed CRC-32 is not that of the file itself. The Rom
  // entries are in the DAT under their own CRC-32 and so get no note.
  const std::string note =
      " // the CRC-32 of the image inside this Intellicart file";
  // Lines in the walk's order, which differs between systems: sorted here.
  std::vector<std::string> lines;
  const std::string listing = box.ReadFile("work/INTVScan.txt");
  // Takes both line endings by dropping a '\r' before the '\n', and keeps a last line that has no
  // ending. After such a line `at` is one past the size, which ends the loop.
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  // This list must itself be in sorted order. The line of broken.rom comes last only because its
  // computed CRC-32 sorts after b91488e2, so another seed or another flipped byte may move it.
  EXPECT_EQ(
      (std::vector<std::string>{
          "\"11112222 comp\",", "\"33334444 zeta\"," + note,
          "\"aaaa0001 alpha\",", "\"aaaa0002 BETA\",", "\"aaaa0003 gamma\",",
          "\"aaaa0004 delta\",", "\"b91488e2 4-tris\"," + note,
          "\"" + Crc32Hex(broken) + " broken\","}),
      lines);

  r = box.Run({"rename", "--dat=../play.xml"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  // An image inside a recognized Intellicart file takes the DAT's name but keeps .rom, although
  // the DAT says .bin. The .itv image takes .bin. An archive keeps .zip and its bytes, so the
  // member inside still has its old name.
  Files renamed = {
      {"INTVRen/", ""},
      {"INTVRen/4-TRIS (USA).rom", tris_rom},
      {"INTVRen/Compilation Game & Co (USA).bin", Forged(1)},
      {"INTVRen/Rom Alpha (USA).rom", Forged(2)},
      {"INTVRen/Rom Beta (USA).rom", Forged(3)},
      {"INTVRen/Rom Gamma (USA).zip", collection.at("gamma.zip")},
      {"INTVRen/Rom Delta (USA).rom", Forged(5)},
      {"INTVRen/Zeta Caf\xC3\xA9 (Europe).zip", collection.at("zeta.zip")},
      {"broken.rom", broken},
  };
  Files after = box.Tree("work");
  for (const char* list : {"INTVHave.txt", "INTVMiss.txt", "INTVScan.txt"}) {
    // The lists are removed before the comparison because only the placing of the images is tested
    // here.
    after.erase(list);
  }
  EXPECT_EQ(renamed, after);
}

// The Intellicart file of the table's largest image is larger than the
// image: it is walked, plain and as an archive member, and listed.
TEST(PlayRunTest, IntellicartRomOfTheLargestImage) {
  ToolSandbox box(NOLT_EXECUTABLE);
  const std::string low = ForgeImage(32768, 0x10203040, 1);
  const std::string high = ForgeImage(32768, 0x50607080, 2);
  const std::string image = low + high;
  char crc[9];
  // The checksum is computed from the joined halves and not forged, as the image has to be exactly
  // low followed by high, 65536 bytes in all.
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32Of(image)));
  box.WriteFile("big.xml",
                "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"g\"><rom "
                "name=\"Big Game (USA).bin\" size=\"65536\" crc=\"" +
                    std::string(crc) + "\"/></game>\n</datafile>\n");
  // The upper half is stored first, so this large image too depends on the segments being put in
  // order.
  const std::string rom = BuildIntellicartRom({{0x50, high}, {0x10, low}});
  box.WriteFile("work/big.rom", rom);
  box.WriteFile("work/big.zip", Zip({{"big.rom", rom}}));
  RunResult r = box.Run({"scan", "--dat=../big.xml"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(std::string::npos, r.out.find("Unrecognized")) << r.out;
  const std::string listing = box.ReadFile("work/INTVScan.txt");
  const std::string line = "\"" + std::string(crc) +
                           " big\", // the CRC-32 of the image inside this "
                           "Intellicart file";
  const size_t first = listing.find(line);
  EXPECT_NE(std::string::npos, first) << listing;
  // big.rom and the member of big.zip give identical lines, so a second match past the first
  // proves that both were listed.
  EXPECT_NE(std::string::npos, listing.find(line, first + 1)) << listing;

  // One copy is left for the rename, so that one file takes the name and the playlist has exactly
  // one item.
  std::filesystem::remove(box.Path("work/big.zip"));
  r = box.Run({"rename", "--dat=../big.xml", "--playlist=../big.lpl"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(rom, box.ReadFile("work/INTVRen/Big Game (USA).rom"));
  // The last argument turns off exceptions: bad JSON gives a discarded value, which the next
  // assertion reports before anything is read from it.
  const nlohmann::json json =
      nlohmann::json::parse(box.ReadFile("big.lpl"), nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  // An assertion that stops the test, because the next line reads item 0.
  ASSERT_EQ(1u, json.at("items").size());
  EXPECT_EQ("Big Game (USA)", json.at("items")[0].at("label"));
}

TEST(PlayRunTest, PlaylistOfTheCollection) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("play.xml", DatXml());
  // A start folder whose path holds a backslash on POSIX (on Windows two
  // folders), an ampersand and a letter beyond ASCII.
  const std::string start = "work/Back\\slash & Caf\xC3\xA9";
  box.WriteFile(start + "/a.bin", Forged(1));
  box.WriteFile(start + "/z.zip", Zip({{"z.bin", Forged(6)}}));
  box.WriteFile(start + "/gamma.rom", Forged(4));
  box.WriteFile(start + "/t.zip",
                Zip({{"t.rom", BuildIntellicartRom({{0x50, Forged(0)}})}}));
  box.WriteFile(start + "/exec.bin", kExec);
  box.WriteFile(start + "/unknown.bin", ForgeImage(512, 0x01020304));
  box.WriteFile(start + "/hi.bin", Forged(7));
  box.MakeDir("lists");
  RunResult r = box.Run({"rename", "--dat=" + box.Path("play.xml"),
                         "--playlist=" + box.Path("lists")},
                        std::nullopt, start);
  EXPECT_EQ(0, r.exit_code) << r.err;
  const std::string text = box.ReadFile("lists/Mattel - Intellivision.lpl");
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << text;
  EXPECT_EQ("1.5", json.value("version", ""));
  const std::string ren = box.Path(start + "/INTVRen") + kSep;
  struct Item {
    std::string path, label, crc;
  };
  std::vector<Item> wanted = {
      {ren + "4-TRIS (USA).zip#t.rom", "4-TRIS (USA)", "B91488E2|crc"},
      {ren + "Compilation Game & Co (USA).bin", "Compilation Game & Co (USA)",
       "11112222|crc"},
      {ren + "Rom Gamma (USA).rom", "Rom Gamma (USA)", "AAAA0003|crc"},
      // The file's name is made safe for Windows; the label keeps the quotes.
      {ren + "Say _Hi_ (USA).bin", "Say _Hi_ (USA)", "55556666|crc"},
      {ren + "Zeta Caf\xC3\xA9 (Europe).zip#z.bin", "Zeta Caf\xC3\xA9 (Europe)",
       "33334444|crc"},
  };
  ASSERT_EQ(wanted.size(), json.at("items").size()) << text;
  for (size_t i = 0; i < wanted.size(); ++i) {
    const nlohmann::json& item = json.at("items")[i];
    EXPECT_EQ(wanted[i].path, item.at("path")) << i;
    EXPECT_EQ(wanted[i].label, item.at("label")) << i;
    EXPECT_EQ("DETECT", item.at("core_path")) << i;
    EXPECT_EQ("DETECT", item.at("core_name")) << i;
    EXPECT_EQ(wanted[i].crc, item.at("crc32")) << i;
    EXPECT_EQ("Mattel - Intellivision.lpl", item.at("db_name")) << i;
  }

  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"Wrote the playlist " +
                                 box.Path("lists/Mattel - Intellivision.lpl") +
                                 ": 5 games"})))
      << r.out;

  // A named file, replaced whole, keeps RetroArch's db_name; a dry run
  // writes none and says what it would.
  r = box.Run({"list", "--dat=" + box.Path("play.xml"),
               "--playlist=" + box.Path("my.lpl")},
              std::nullopt, start);
  EXPECT_EQ(0, r.exit_code);
  const nlohmann::json named =
      nlohmann::json::parse(box.ReadFile("my.lpl"), nullptr, false);
  ASSERT_FALSE(named.is_discarded());
  // The collection as it stands.
  ASSERT_EQ(wanted.size(), named.at("items").size());
  EXPECT_EQ(wanted[0].path, named.at("items")[0].at("path"));
  EXPECT_EQ("Mattel - Intellivision.lpl", named.at("items")[0].at("db_name"));
  r = box.Run({"rename", "--dry-run", "--dat=" + box.Path("play.xml"),
               "--playlist=" + box.Path("dry.lpl")},
              std::nullopt, start);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_FALSE(box.Exists("dry.lpl"));
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"Would write the playlist " +
                                 box.Path("dry.lpl") + ": 5 games"})))
      << r.out;
}

// --playlist= names RetroArch's playlists folder (which need not exist yet,
// given with or without a separator at its end, or under any name that is
// no .lpl) or one .lpl file; the console's playlist lands in the folder
// under RetroArch's own name, and its db_name is that name every time.
TEST(PlayRunTest, PlaylistLandsWhereRetroArchLooks) {
  const std::string sep(1, kSep);
  const struct {
    std::string given;
    const char* written;
  } kCases[] = {
      {"playlists", "playlists/Mattel - Intellivision.lpl"},
      {"deep/new/playlists" + sep,
       "deep/new/playlists/Mattel - Intellivision.lpl"},
      {"made", "made/Mattel - Intellivision.lpl"},
      {"intv.lpl", "intv.lpl"},
      {"new/intv.lpl", "new/intv.lpl"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.given);
    ToolSandbox box(NOLT_EXECUTABLE);
    box.MakeDir("playlists");
    box.WriteFile("work/INTVRen/a.bin", ForgeImage(8192, kAstroCrc));
    RunResult r = box.Run({"list", "--playlist=" + box.Path(c.given)});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(kBanner, r.err);
    const nlohmann::json json =
        nlohmann::json::parse(box.ReadFile(c.written), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_EQ(json.at("items").size(), 1u);
    EXPECT_EQ("Mattel - Intellivision.lpl", json["items"][0].at("db_name"));
    const std::string line =
        TextFile({"Wrote the playlist " + box.Path(c.written) + ": 1 game"});
    EXPECT_EQ(line, Tail(r.out, line.size()));
  }
  // A folder that cannot be made is said with its true reason.
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("file", "in the way");
  const std::string lost = box.Path("file/intv.lpl");
  RunResult r = box.Run({"list", "--playlist=" + lost});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kBanner + TextFile({"Cannot write " + lost + ": Not a directory"}),
            r.err);
}

// A playlist replaces only a playlist (a JSON object with "version" and
// "items", or an empty file); an image, the database, a list or any other
// file or folder under the name is kept and said, in the dry run too.
TEST(PlayRunTest, PlaylistReplacesOnlyAPlaylist) {
  const std::string image = ForgeImage(8192, kAstroCrc);
  const struct {
    const char* file;
    std::string content;
    bool replaced;
  } kCases[] = {
      {"work/INTVRen/Astrosmash (1981) (Mattel).bin", image, false},
      {"prog/NoltInfo.cfg", "[INTV]\n", false},
      {"old.lpl", "{\"items\": []}", false},
      {"old.lpl", "[1, 2]", false},
      {"playlists/Mattel - Intellivision.lpl", "not json", false},
      {"playlists/Mattel - Intellivision.lpl/", "", false},
      {"old.lpl", "", true},
      {"playlists/Mattel - Intellivision.lpl",
       "{\"version\": \"1.5\", \"items\": [{\"path\": \"x\"}]}", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file + (" holding " + c.content));
    for (const bool dry : {true, false}) {
      ToolSandbox box(NOLT_EXECUTABLE);
      std::string file = c.file;
      if (file.back() == '/') {
        file.pop_back();
        box.MakeDir(file);
      } else {
        box.WriteFile(file, c.content);
      }
      box.WriteFile("work/INTVRen/Astrosmash (1981) (Mattel).bin", image);
      const std::string given =
          file.starts_with("playlists") ? "playlists" : file;
      std::vector<std::string> args = {"list", "--playlist=" + box.Path(given)};
      if (dry) args.push_back("--dry-run");
      RunResult r = box.Run(args);
      const std::string kept =
          TextFile({"Not replaced: " + box.Path(file) + " is no playlist"});
      if (c.replaced) {
        EXPECT_EQ(0, r.exit_code) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find(kept));
        if (!dry) {
          EXPECT_NE(std::string::npos,
                    box.ReadFile(file).find("Astrosmash (1981) (Mattel)"));
        }
      } else {
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ(kept, Tail(r.err, kept.size()));
        EXPECT_EQ(std::string::npos, r.out.find("the playlist")) << r.out;
        if (c.file[std::strlen(c.file) - 1] != '/') {
          EXPECT_EQ(c.content, box.ReadFile(file));
        }
      }
    }
  }
  // Nor is the database beside the executable taken for one.
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/a.bin", image);
  ASSERT_EQ(0, box.Run({"list"}).exit_code);
  const std::string database = box.ReadFile("prog/NoltINTV.db");
  RunResult r = box.Run({"list", "--playlist=" + box.Path("prog/NoltINTV.db")});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(database, box.ReadFile("prog/NoltINTV.db"));
}

}  // namespace
}  // namespace nolt_test
