// The system ROMs: found by CRC-32 and size only, and the ECS ROM joined
// from its three pieces or cut into them.

#include "reports/system_roms.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/forge.h"

namespace nolt_test {
namespace {

// Passes the string's bytes to NoteSystemRom with an explicit store, so the tests leave
// g_system_roms alone.
void Note(SystemRomsFound& found, const std::string& bytes) {
  NoteSystemRom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                found);
}

// Checks that a size off by one byte or a CRC-32 off by one is enough to refuse an image, and that
// a find ends the want for it.
TEST(SystemRomsTest, FoundByCrcAndSizeFirstCopyKept) {
  EXPECT_EQ(kExecRom, FindSystemRom(0xcbce86f7, 8192));
  EXPECT_EQ(-1, FindSystemRom(0xcbce86f7, 8193));
  EXPECT_EQ(kExecRomIntv2, FindSystemRom(0xdd7e1237, 8704));
  EXPECT_EQ(kVoiceRom, FindSystemRom(0x0de7579d, 2048));
  SystemRomsFound found;
  const std::string first = ForgeImage(2048, 0x683a4158, 1);
  Note(found, ForgeImage(2048, 0x683a4159, 1));
  EXPECT_TRUE(found.bytes[kGraphicsRom].empty());
  EXPECT_TRUE(WantsSystemRom(0x683a4158, 2048, found));
  Note(found, first);
  // This image has the CRC-32 and size of `first` but is forged with another last argument; the
  // next check shows that it does not replace the copy already kept.
  Note(found, ForgeImage(2048, 0x683a4158, 2));
  EXPECT_EQ(first, found.bytes[kGraphicsRom]);
  EXPECT_FALSE(WantsSystemRom(0x683a4158, 2048, found));
  EXPECT_TRUE(IsSystemRomFileName("ro-3-9503-003.u21"));
  EXPECT_TRUE(IsSystemRomFileName("ecs_rom.e0"));
  EXPECT_FALSE(IsSystemRomFileName("intv_ecs"));
}

TEST(SystemRomsTest, EcsRomJoinedOrCut) {
  const std::string a = ForgeImage(8192, 0x5f9d05e5, 1);
  const std::string b = ForgeImage(8192, 0x46bb1f48, 2);
  const std::string c = ForgeImage(8192, 0xc2ebcd90, 3);
  SystemRomsFound pieces;
  // The pieces are noted as c, a, b, out of their order in the ROM, so the result a + b + c shows
  // that joining does not depend on the order of finding.
  Note(pieces, c);
  Note(pieces, a);
  CompleteEcsRom(pieces);
  EXPECT_TRUE(pieces.bytes[kEcsRom].empty()) << "two pieces make nothing";
  Note(pieces, b);
  CompleteEcsRom(pieces);
  EXPECT_EQ(a + b + c, pieces.bytes[kEcsRom]);

  SystemRomsFound whole;
  const std::string ecs = ForgeImage(24576, 0xea790a06);
  Note(whole, ecs);
  ASSERT_EQ(ecs, whole.bytes[kEcsRom]);
  CompleteEcsRom(whole);
  // The pieces are cut by offset alone, at 0, 8192 and 16384; their CRC-32s are not compared with
  // the table, so a forged whole is enough here.
  EXPECT_EQ(ecs.substr(0, 8192), whole.bytes[kEcsRom20]);
  EXPECT_EQ(ecs.substr(8192, 8192), whole.bytes[kEcsRom70]);
  EXPECT_EQ(ecs.substr(16384), whole.bytes[kEcsRomE0]);
}

}  // namespace
}  // namespace nolt_test
