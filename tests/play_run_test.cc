// Whole runs that make a collection ready to play: the system ROMs laid out
// in a --bios= folder for jzIntv, FreeIntv and MAME (and MAME's own verdict
// on that layout where it is installed), .itv and Intellicart .rom images
// identified against a DAT, and the RetroArch playlist of --playlist=.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/intellicart.h"
#include "tests/support/text.h"
#include "tests/support/tool_output.h"
#include "tests/support/tool_sandbox.h"
#include "tests/support/zip_builder.h"

namespace nolt_test {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// The system ROMs, forged with their CRC-32 and size; the seeds keep the
// two 2048-byte and the 8192-byte ones apart.
const std::string kExec = ForgeImage(8192, 0xcbce86f7, 1);
const std::string kExec2 = ForgeImage(8704, 0xdd7e1237, 2);
const std::string kSears = ForgeImage(8192, 0xea552a22, 3);
const std::string kGrom = ForgeImage(2048, 0x683a4158, 4);
const std::string kEcs20 = ForgeImage(8192, 0x5f9d05e5, 5);
const std::string kEcs70 = ForgeImage(8192, 0x46bb1f48, 6);
const std::string kEcsE0 = ForgeImage(8192, 0xc2ebcd90, 7);
const std::string kEcs = ForgeImage(24576, 0xea790a06, 8);
const std::string kVoice = ForgeImage(2048, 0x0de7579d, 9);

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
  for (const char* emulator :
       {"jzIntv", "FreeIntv", "MAME intv", "MAME intvecs", "MAME intvoice",
        "MAME intv2", "MAME intvsrs"}) {
    text += TextFile({std::string(emulator) + ": " + dir + " serves it"});
  }
  return text;
}

std::string Tail(const std::string& text, size_t size) {
  return text.size() < size ? text : text.substr(text.size() - size);
}

// A collection holding every system ROM in another form: plain files under
// their own names and MAME's, archive members (MAME's archive of three
// pieces, a single-image archive), and the Sears ROM in a sub-folder's
// archive beside a game.
void WriteSystemRoms(ToolSandbox& box, bool ecs_in_pieces) {
  box.WriteFile("work/EXEC.BIN", kExec);
  box.WriteFile("work/ro-3-9506-010.ic6", kExec2);
  box.WriteFile("work/grom.zip", Zip({{"grom.bin", kGrom}}));
  box.WriteFile("work/voice.int", kVoice);
  box.WriteFile("work/sears.zip",
                Zip({{"searsexc.bin", kSears}, {"readme.txt", "Sears"}}));
  if (ecs_in_pieces) {
    box.WriteFile("work/intv_ecs.zip", Zip({{"ecs_rom.20", kEcs20},
                                            {"ecs_rom.70", kEcs70},
                                            {"ecs_rom.e0", kEcsE0}}));
  } else {
    box.WriteFile("work/ecs.bin", kEcs);
  }
}

TEST(PlayRunTest, BiosFolderLaidOutFromFilesAndArchives) {
  for (bool pieces : {true, false}) {
    SCOPED_TRACE(pieces ? "ECS ROM in three pieces" : "ECS ROM in one file");
    ToolSandbox box(NOLT_EXECUTABLE);
    WriteSystemRoms(box, pieces);
    RunResult r = box.Run({"list", "--bios=My BIOS"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    const Files layout =
        pieces ? FullLayout(kEcs20 + kEcs70 + kEcsE0, kEcs20, kEcs70, kEcsE0)
               : FullLayout(kEcs, kEcs.substr(0, 8192), kEcs.substr(8192, 8192),
                            kEcs.substr(16384));
    EXPECT_EQ(layout, box.Tree("work/My BIOS"));
    const std::string ecs_from = pieces ? "ECS ROM" : "ECS ROM, first piece";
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
    EXPECT_EQ(copied + served, Tail(r.out, copied.size() + served.size()));
    EXPECT_EQ("", r.err.substr(kBanner.size()));

    // A second run finds everything in place and copies nothing.
    r = box.Run({"list", "--bios=My BIOS"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(std::string::npos, r.out.find("Copied")) << r.out;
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

  // With the Executive ROM of Intellivision II in exec.bin jzIntv starts;
  // without the ECS ROM its ECS games do not. (The images went into
  // INTVRen, which list does not walk: nothing is copied.)
  box.WriteFile("work/bios/exec.bin", kExec2);
  r = box.Run({"list", "quiet", "--bios=bios"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos,
            r.out.find(TextFile({"jzIntv: bios serves it; ECS games need "
                                 "ecs.bin too",
                                 "FreeIntv: bios serves it"})))
      << r.out;
}

TEST(PlayRunTest, DryRunSaysWhatItWouldCopy) {
  ToolSandbox box(NOLT_EXECUTABLE);
  box.WriteFile("work/grom.bin", kGrom);
  RunResult r = box.Run({"rename", "--dry-run", "quiet", "--bios=b"});
  EXPECT_EQ(0, r.exit_code);
  const std::string lines = TextFile({
      "Would copy Graphics ROM to " + NativePath("b/grom.bin"),
      "Would copy Graphics ROM to " + NativePath("b/stic/ro-3-9503-003.u21"),
      "jzIntv: b lacks exec.bin",
      "FreeIntv: b lacks exec.bin",
      "MAME intv: b lacks " + NativePath("intv/exec.bin"),
  });
  EXPECT_NE(std::string::npos, r.out.find(lines)) << r.out;
  EXPECT_EQ((Files{{"grom.bin", kGrom}}), box.Tree("work"));
}

TEST(PlayRunTest, OtherModesRefuseTheOptions) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } kCases[] = {
      {{"scan", "--bios=b"}, "--bios=DIR works only with rename, move or list"},
      {{"audit", "--playlist=p.lpl"},
       "--playlist=FILE works only with rename, move or list"},
      {{"--bios="}, "option '--bios' needs a folder: --bios=DIR"},
  };
  for (const auto& c : kCases) {
    ToolSandbox box(NOLT_EXECUTABLE);
    box.WriteFile("work/grom.bin", kGrom);
    RunResult r = box.Run(c.args);
    EXPECT_EQ(2, r.exit_code) << c.err;
    EXPECT_EQ(TextFile({c.err}), r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ((Files{{"grom.bin", kGrom}}), box.Tree("work"));
  }
}

// MAME itself judges the layout: it compares each file's CRC-32 and size,
// so the forged ROMs serve.
TEST(PlayRunTest, MameFindsEverySetGood) {
  // Debian installs it in /usr/games, which a PATH may lack.
  std::string mame;
  std::string folders =
      std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  folders += ":/usr/games";
  for (size_t at = 0; mame.empty() && at <= folders.size();) {
    size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    const fs::path candidate = fs::path(folders.substr(at, end - at)) / "mame";
    if (end > at && fs::is_regular_file(candidate)) mame = candidate.string();
    at = end + 1;
  }
#ifdef _WIN32
  mame.clear();
#endif
  if (mame.empty()) GTEST_SKIP() << "MAME is not installed";
  ToolSandbox box(NOLT_EXECUTABLE);
  WriteSystemRoms(box, true);
  ASSERT_EQ(0, box.Run({"list", "quiet", "--bios=bios"}).exit_code);
  // MAME runs from a scratch folder with a scratch HOME, reading no ini
  // file, so that it writes nothing anywhere else.
  box.MakeDir("mame");
  const std::string log = box.Path("mame/verify.txt");
  for (const char* set : {"intv", "intvecs", "intvoice", "intv2", "intvsrs"}) {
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
    EXPECT_EQ(std::string::npos, said.find("is bad")) << said;
  }
}

}  // namespace
}  // namespace nolt_test
