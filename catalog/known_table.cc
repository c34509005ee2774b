/*
 * Keeps the table of known images and finds entries in it by CRC-32, given as a number or as text.
 * The table starts from the compiled-in list; LoadKnownTable then builds a hash index over it, and
 * until that has run the lookups find nothing. An entry is known everywhere by its position, which
 * the index, the chains of equal CRC-32 values and the have-counts share, so a change to the
 * entries calls for a new LoadKnownTable. Longer descriptions of an entry lie packed in one string
 * of the table and are unpacked on request.
 */
#include "catalog/known_table.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "config/info_config.h"

// Each text is a CRC-32 in eight lower-case hexadecimal digits, a space and the display name. The
// order counts, because a position becomes the entry's index. The array has a fixed size: with
// fewer texts than kBuiltInImageCount the rest would be null pointers, which BuiltInKnownTable
// would read, so the list and the count change together.
const char* const KnownImageTable[kBuiltInImageCount] = {
    "d7c78754 4-TRIS (2000) (PD)",
    "a60e25fc ABPA Backgammon (1978) (Mattel)",
    "f8b1f2b7 Advanced Dungeons and Dragons (1982) (Mattel)",
    "16c3b62f Advanced Dungeons and Dragons - Treasure of Tarmin (1982) "
    "(Mattel)",
    "11c3bcfa Adventure (AD&D - Cloudy Mountain) (1982) (Mattel)",
    "2c668249 Air Strike (1982) (Mattel)",
    "b45633cf All-Stars Major League Baseball (1980) (Mattel)",
    "6f91fbc1 Armor Battle (1978) (Mattel)",
    "fab2992c Astrosmash (1981) (Mattel)",
    "00be8bba Astrosmash - Meteor (1981) (Mattel)",
    "13ff363c Atlantis (1981) (Imagic)",
    "b35c1101 Auto Racing (1979) (Mattel)",
    "8ad19ab3 B-17 Bomber (1981) (Mattel)",
    "dab36628 Baseball (1978) (Mattel)",
    "eaf650cc BeamRider (1983) (Activision)",
    "c047d487 Beauty and the Beast (1982) (Imagic)",
    "b03f739b Blockade Runner (1983) (Interphase)",
    "515e1d7e Body Slam Super Pro Wrestling (1988) (Mattel)",
    "32697b72 Bomb Squad (1982) (Mattel)",
    "18e08520 Bouncing Pixels (1999) (PD)",
    "ab87c16f Boxing (1980) (Mattel)",
    "9f85015b Brickout! (1981) (Mattel)",
    "999cceed Bump 'N' Jump (1982-83) (Mattel)",
    "43806375 BurgerTime! (1982) (Mattel)",
    "fa492bbd Buzz Bombers (1982) (Mattel)",
    "43870908 Carnival (1982) (Coleco-CBS)",
    "d5363b8c Centipede (1983) (Atarisoft)",
    "4cc46a04 Championship Tennis (1985) (Mattel)",
    "36e1d858 Checkers (1979) (Mattel)",
    "0bf464c6 Chip Shot Super Pro Golf (1987) (Mattel)",
    "3289c8ba Commando (1987) (Mattel)",
    "4b23a757 Congo Bongo (1983) (Sega)",
    "e1ee408f Crazy Clones (1981) (PD)",
    "6802b191 Deep Pockets - Super Pro Pool and Billiards (1990) (Realtime)",
    "d8f99aa2 Defender (1983) (Atarisoft)",
    "5e6a8cd8 Demon Attack (1982) (Imagic)",
    "159af7f7 Dig Dug (1987) (Intv Corp)",
    "13ee56f1 Diner (1987) (Intv Corp)",
    "c30f61c0 Donkey Kong (1982) (Coleco)",
    "6df61a9f Donkey Kong Jr (1982) (Coleco)",
    "84bedcc1 Dracula (1982) (Imagic)",
    "af8718a1 Dragonfire (1982) (Imagic)",
    "3b99b889 Dreadnaught Factor, The (1983) (Activision)",
    "20ace89d Easter Eggs (1981) (Mattel)",
    "54a3fc11 Electric Company - Math Fun (1978) (CTW)",
    "c9eaacab Electric Company - Word Fun (1980) (CTW)",
    "ea790a06 Entertainment Computer System's EXEC-BASIC ROM, The (1978) "
    "(Mattel)",
    "cbce86f7 Executive ROM, The (1978) (Mattel)",
    "4221ede7 Fathom (1983) (Imagic)",
    "37222762 Frog Bog (1982) (Mattel)",
    "d27495e9 Frogger (1983) (Parker Bros)",
    "dbca82c5 Go For the Gold (1981) (Mattel)",
    "291ac826 Grid Shock (1982) (Mattel)",
    "683a4158 GROM, The (1978) (General Instruments)",
    "e573863a Groovy! (1999) (PD)",
    "4b8c5932 Happy Trails (1983) (Activision)",
    "b6a3d4de Hard Hat (1979) (Mattel)",
    "b5c7f25d Horse Racing (1980) (Mattel)",
    "ff83ff80 Hover Force (1986) (Mattel)",
    "a3147630 Hypnotic Lights (1981) (Mattel)",
    "4f3e3f69 Ice Trek (1983) (Imagic)",
    "02919024 Intellivision - Intelligent Television Demo (1978) (Mattel)",
    "c83eea4c Intellivision Test Cartridge and Baseball (1978) (Mattel)",
    "0de7579d IntelliVoice BIOS (1981) (Mattel)",
    "ee5f1be2 Jetsons, The - Ways With Words (1983) (Mattel)",
    "4422868e King of the Mountain (1982) (Mattel)",
    "8c9819a2 Kool-Aid Man (1983) (Mattel)",
    "a6840736 Lady Bug (1983) (Coleco)",
    "3825c25b Land Battle (1982) (Mattel)",
    "604611c0 Las Vegas Blackjack and Poker (1979) (Mattel)",
    "48d74d3c Las Vegas Roulette (1979) (Mattel)",
    "2c5fd5fa Learning Fun I - Math Master Factor Fun (1987) (Intv Corp)",
    "632f6adf Learning Fun II - Word Wizard Memory Fun (1987) (Intv Corp)",
    "e00d1399 Lock 'N' Chase (1982) (Mattel)",
    "6b6e80ee Loco-Motion (1982) (Mattel)",
    "573b9b6d Masters of the Universe - The Power of He-Man! (1983) (Mattel)",
    "7d0f8162 Maze Demo #1 (PD)",
    "2138dad4 Maze Demo #2 (PD)",
    "ff68aa22 Melody Blaster (1983) (Mattel)",
    "e00e23e7 Mickey's Hello World (1999) (PD)",
    "e806ad91 Microsurgeon (1982) (Imagic)",
    "9d57498f Mind Strike! (1982) (Mattel)",
    "bd731e3c Minotaur (1981) (Mattel)",
    "11fb9974 Mission X (1982) (Mattel)",
    "5f6e1af6 Motocross (1982) (Mattel)",
    "6b5ea9c4 Mountain Madness Super Pro Skiing (1987) (Mattel)",
    "598662f2 Mouse Trap (1982) (Coleco)",
    "0b50a367 Mr. Basic Meets Bits 'N Bytes (1983) (Mattel)",
    "dbab54ca NASL Soccer (1979) (Mattel)",
    "81e7fb8c NBA Basketball (1978) (Mattel)",
    "4b91cf16 NFL Football (1978) (Mattel)",
    "76564a13 NHL Hockey (1979) (Mattel)",
    "7334cd44 Night Stalker (1982) (Mattel)",
    "5ee2cc2a Nova Blast (1983) (Imagic)",
    "e5d1a8d2 Number Jumble (1983) (Mattel)",
    "a21c31c3 Pac-Man (1983) (Atarisoft)",
    "6e4e8eb4 Pac-Man (1983) (Intv Corp)",
    "169e3584 PBA Bowling (1980) (Mattel)",
    "ff87faec PGA Golf (1979) (Mattel)",
    "d7c5849c Pinball (1981) (Mattel)",
    "9c75efcc Pitfall! (1982) (Activision)",
    "bb939881 Pole Position (1986) (Intv Corp)",
    "a982e8d5 Pong (1999) (PD)",
    "c51464e0 Popeye (1983) (Parker Bros)",
    "d8c9856a Q-bert (1983) (Parker Bros)",
    "c7bb1b0e Reversi (1984) (Mattel)",
    "8910c37a River Raid (1982-83) (Activision)",
    "1682d0b4 Robot Rubble (Prototype) (1983) (Activision)",
    "dcf4b15d Royal Dealer (1981) (Mattel)",
    "47aa7977 Safecracker (1983) (Imagic)",
    "e221808c Santa's Helper (1983) (Mattel)",
    "e9e3f60d Scooby Doo's Maze Chase (1983) (Mattel)",
    "99ae29a9 Sea Battle (1980) (Mattel)",
    "e0f0d3da Sewer Sam (1983) (Interphase)",
    "2a4c761d Shark! Shark! (1982) (Mattel)",
    "ff7cb79e Sharp Shot (1982) (Mattel)",
    "800b572f Slam Dunk Super Pro Basketball (1987) (Intv Corp)",
    "ba68ff28 Slap Shot Super Pro Hockey (1987) (Intv Corp)",
    "8f959a6e Snafu (1981) (Mattel)",
    "72c2a343 Song Player - Back in the USSR (1999) (PD)",
    "5e3130e1 Song Player - Copacabana (1999) (PD)",
    "c91b1d79 Song Player - Creep (1999) (PD)",
    "82d2e346 Song Player - Nut March (1999) (PD)",
    "fcf06a8b Song Player - Nut Reed (1999) (PD)",
    "5914220a Song Player - Nut Trep (1999) (PD)",
    "71f5be4e Song Player - Nut Waltz (1999) (PD)",
    "437c0e2d Song Player - Secret Agent Man (1999) (PD)",
    "da5d77ea Song Player - Take on Me 3 (1999) (PD)",
    "10d721ca Song Player - Take on Me 6 (1999) (PD)",
    "cc6f4f90 Song Player - Too Sexy (1999) (PD)",
    "e8b8eba5 Space Armada (1981) (Mattel)",
    "f95504e0 Space Battle (1979) (Mattel)",
    "f8ef3e5a Space Cadet (1982)",
    "39d3b895 Space Hawk (1981) (Mattel)",
    "3784dc52 Space Spartans (1981) (Mattel)",
    "a95021fc Spiker! Super Pro Volleyball (1988) (Intv Corp)",
    "b745c1ca Stadium Mud Buggies (1988) (Intv Corp)",
    "2deacd15 Stampede (1982) (Activision)",
    "72e11fca Star Strike (1981) (Mattel)",
    "d5b0135a Star Wars - The Empire Strikes Back (1983) (Parker Bros)",
    "4830f720 Street (1981) (Mattel)",
    "3d9949ea Sub Hunt (1981) (Mattel)",
    "8f7d3069 Super Cobra (1983) (Konami)",
    "bab638f2 Super Masters! (1982) (Mattel)",
    "16bfb8eb Super Pro Decathlon (1978) (Mattel)",
    "32076e9d Super Pro Football (1986) (Intv Corp)",
    "51b82eb7 Super Soccer (1983) (Mattel)",
    "15e88fce Swords and Serpents (1982) (Imagic)",
    "1f584a69 Takeover (1982) (Mattel)",
    "03e9e62e Tennis (1980) (Mattel)",
    "d43fd410 Tetris (2000) (PD)",
    "f3df94e0 Thin Ice (1983) (Mattel)",
    "c1f1ca74 Thunder Castle (1982) (Mattel)",
    "d1d352a0 Tower of Doom (1986) (Mattel)",
    "1ac989e2 Triple Action (1981) (Mattel)",
    "095638c0 Triple Challenge (1986) (Intv Corp)",
    "ca447bbd TRON - Deadly Discs (1981) (Mattel)",
    "cdc14ed8 TRON - Deadly Discs - Deadly Dogs (1987) (Intv Corp)",
    "7a558cf5 TRON - Maze-A-Tron (1981) (Mattel)",
    "07fb9435 TRON - Solar Sailer (1982) (Mattel)",
    "6f23a741 Tropical Trouble (1982) (Imagic)",
    "734f3260 Truckin' (1983) (Imagic)",
    "275f3512 Turbo (1983) (Coleco)",
    "6fa698b3 Tutankham (1983) (Parker Bros)",
    "f093e801 U.S. Ski Team Skiing (1980) (Mattel)",
    "752fd927 USCF Chess (1981) (Mattel)",
    "f9e0789e Utopia (1981) (Mattel)",
    "a4a20354 Vectron (1982) (Mattel)",
    "6efa67b2 Venture (1982) (Coleco)",
    "f1ed7d27 White Water! (1983) (Imagic)",
    "15d9d27a World Cup Football (1985) (Nice Ideas)",
    "a12c27e1 World Series Major League Baseball (1983) (Mattel)",
    "24b667b9 Worm Whomper (1983) (Activision)",
    "15c65dc5 Zaxxon (1982) (Coleco)",
};

namespace {

// Reads the leading hexadecimal digits of `text`, at most eight of them, as
// an unsigned number into `value`; reading stops at the first other
// character (with `lower_only`, an upper-case letter is one). Returns the
// number of digits read.
int ReadHexDigits(const char* text, bool lower_only, uint32_t& value) {
  value = 0;
  int i = 0;
  for (; i < 8; ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (!lower_only && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      // The closing zero byte of a short text is no digit either, so reading stops there and does
      // not run past the end.
      break;
    }
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return i;
}

// Takes as many digits as there are, in either case: "1A2x" gives 0x1A2, and a text without a
// leading digit gives 0.
uint32_t LeadingHex(const char* text) {
  uint32_t value = 0;
  ReadHexDigits(text, false, value);
  return value;
}

// The value of `text` when its first eight characters are lower-case
// hexadecimal digits, as a table entry's CRC text is written; the direct
// pass of the text lookup compares texts, so any other text matches nothing.
bool LowerHexText(const char* text, uint32_t& value) {
  // What follows the eighth digit is not looked at, so a whole table text such as "d7c78754 4-TRIS
  // (2000) (PD)" passes too. `value` is written even when the result is false.
  return ReadHexDigits(text, true, value) == 8;
}

}  // namespace

KnownTable BuiltInKnownTable() {
  KnownTable table;
  table.entries.reserve(kBuiltInImageCount);
  for (const char* entry : KnownImageTable) {
    KnownImage image;
    image.Crc = LeadingHex(entry);
    // The name is copied into the entry, so entries from this list and entries made at run time
    // can be handled alike.
    image.Name = entry + kDisplayNameOffset;
    table.entries.push_back(std::move(image));
  }
  return table;
}

namespace {

// A packed text: two bytes of length, little-endian, then the bytes.
void PackText(std::string& out, std::string_view text) {
  // Two bytes can state a length of 65535 at most, so a longer text is cut to that instead of
  // being given a wrong length that would put the fields after it out of step.
  if (text.size() > 0xFFFF) text = text.substr(0, 0xFFFF);
  // The low byte goes first: a length of 300 (0x012C) is written as 2C 01.
  out.push_back(static_cast<char>(text.size() & 0xFF));
  out.push_back(static_cast<char>(text.size() >> 8));
  out.append(text);
}

std::string_view UnpackText(std::string_view packed, size_t& at) {
  // With no room left for a length, the result is empty and `at` stays where it is, so the
  // remaining fields of a cut-off record come out empty as well.
  if (at + 2 > packed.size()) return {};
  // The casts to unsigned char matter where char is signed: a length byte of 0xC8 would otherwise
  // widen to a negative number and spoil the result.
  const size_t length =
      static_cast<unsigned char>(packed[at]) |
      (static_cast<size_t>(static_cast<unsigned char>(packed[at + 1])) << 8);
  at += 2;
  // substr stops at the end of `packed`, and `at` moves by what was really taken. It therefore
  // stays within the string, and the next call can use it.
  std::string_view text = packed.substr(at, length);
  at += text.size();
  return text;
}

// Returns -1 for anything but a hexadecimal digit, which PackDigest takes as the sign to drop the
// whole digest.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A digest goes in as its bytes, half the length of its text; one that is
// no even run of hexadecimal digits goes in as nothing.
void PackDigest(std::string& out, std::string_view hex) {
  std::string bytes;
  if (hex.size() % 2 == 0) {
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int high = HexValue(hex[i]);
      const int low = HexValue(hex[i + 1]);
      if (high < 0 || low < 0) {
        // Drops the pairs already converted, so that half a digest is not kept as if it were one.
        bytes.clear();
        break;
      }
      bytes.push_back(static_cast<char>(high << 4 | low));
    }
  }
  // An empty digest still writes its two length bytes, which keeps the later fields in their
  // places. "C4FF" is packed as 02 00 C4 FF, and "C4F" as 00 00.
  PackText(out, bytes);
}

// The digits come back in lower case whatever case went in: "C4FF" returns as "c4ff". A digest
// packed as nothing returns as an empty text.
std::string UnpackDigest(std::string_view packed, size_t& at) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char byte : UnpackText(packed, at)) {
    const auto b = static_cast<unsigned char>(byte);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

}  // namespace

// Appends one record to `details` and points the image to it. The image's Name must be set before
// this call and stay the same afterwards, because Details puts it in front of the kept extension.
// A second call for the same image adds a new record and leaves the old bytes unused in the
// string.
void KnownTable::SetDetails(KnownImage& image,
                            const KnownImageDetails& image_details) {
  // The position is stored plus one, so that 0 can mean an image without details.
  image.DetailsAt = static_cast<uint32_t>(details.size() + 1);
  // The rom's name is nearly always the display name and its extension:
  // then only the extension is kept.
  const std::string& rom = image_details.RomName;
  const bool after_name = rom.size() >= image.Name.size() &&
                          rom.compare(0, image.Name.size(), image.Name) == 0;
  // The mark tells Details how to rebuild the name. With the display name "Atlantis (1981)
  // (Imagic)" and the rom "Atlantis (1981) (Imagic).int", the record starts with '+' and the
  // packed ".int", 7 bytes in all; a rom name that starts differently is kept whole after '='.
  details.push_back(after_name ? '+' : '=');
  PackText(details, after_name ? std::string_view(rom).substr(image.Name.size())
                               : std::string_view(rom));
  // The fields carry no tags, so their order here is the format: Details must read them in the
  // same order, and a new field has to be added in both places.
  PackDigest(details, image_details.Md5);
  PackDigest(details, image_details.Sha1);
  PackDigest(details, image_details.Sha256);
  PackText(details, image_details.Year);
  PackText(details, image_details.Manufacturer);
  PackText(details, image_details.GameName);
  PackText(details, image_details.Description);
}

KnownImageDetails KnownTable::Details(const KnownImage& image) const {
  KnownImageDetails out;
  // An image without a record, or with a position past the end of this table's string, gives empty
  // details. The position has a meaning only in the table whose SetDetails stored it.
  if (image.DetailsAt == 0 || image.DetailsAt > details.size()) return out;
  size_t at = image.DetailsAt - 1;
  const bool after_name = details[at++] == '+';
  std::string_view rom = UnpackText(details, at);
  out.RomName = after_name ? image.Name + std::string(rom) : std::string(rom);
  out.Md5 = UnpackDigest(details, at);
  out.Sha1 = UnpackDigest(details, at);
  out.Sha256 = UnpackDigest(details, at);
  out.Year = UnpackText(details, at);
  out.Manufacturer = UnpackText(details, at);
  out.GameName = UnpackText(details, at);
  out.Description = UnpackText(details, at);
  return out;
}

// Filled during static initialization, which works because the list it reads consists of constant
// pointers that are in place before any such code runs. The two objects below stay empty until
// PrepareKnownTable sizes them to the entries.
KnownTable g_known_table = BuiltInKnownTable();
KnownCrcValues g_known_crc_values;
HaveCounts g_have_counts;

int KnownImageCount() { return static_cast<int>(g_known_table.entries.size()); }

// `index` is not checked, so a -1 from a failed lookup must be caught before the call. The pointer
// leads into the entry's own string and lasts no longer than that string stays unchanged.
const char* DisplayName(int index) {
  return g_known_table.entries[index].Name.c_str();
}

namespace {

// The first slot to probe for `value`; the CRC-32's own bits are already
// well spread.
size_t CrcSlot(uint32_t value, size_t slots) {
  // The mask replaces a division and needs `slots` to be a power of two, which PrepareKnownTable
  // keeps by doubling from 512. For 0xD7C78754, the halves combine to 0x5093 in the low bits, and
  // with 512 slots the mask leaves 0x093, slot 147.
  return (value ^ (value >> 16)) & (slots - 1);
}

// The first entry whose CRC-32 is `value`, or -1.
int FindInIndex(const KnownCrcValues& values, uint32_t value) {
  const size_t slots = values.slot.size();
  // An index not built yet has no slots; without this test the mask would be taken from 0 - 1 and
  // the loop would read outside the vector.
  if (slots == 0) return -1;
  // Goes from slot to slot, round the end, until the value or an empty slot turns up. There is no
  // other stop, so the index must always keep an empty slot.
  for (size_t at = CrcSlot(value, slots);; at = (at + 1) & (slots - 1)) {
    const int slot = values.slot[at];
    // Slots hold the entry's index plus one, which leaves 0 free to mean empty.
    if (slot == 0) return -1;
    if (values.value[slot - 1] == value) return slot - 1;
  }
}

// True when entry `index` may stand for an image of `size` bytes: a DAT's
// entries need their own size, the compiled-in ones take any.
bool SizeFits(int index, uint32_t size) {
  return size == kAnyImageSize || !g_known_table.FromDat ||
         g_known_table.entries[index].Size == size;
}

// The first entry from `start` on whose CRC-32 is `value` and whose size
// fits `size`, or -1.
int FindInIndexFrom(const KnownCrcValues& values, uint32_t value, int start,
                    uint32_t size) {
  // The hash gives the lowest entry with this CRC-32, and next_same leads to the others in rising
  // order, so the first one that passes both tests is the answer. If entries 3, 7 and 9 share a
  // value and `start` is 4, the walk skips 3 and returns 7, or 9 if only that one has the right
  // size.
  int found = FindInIndex(values, value);
  while (found >= 0 && (found < start || !SizeFits(found, size))) {
    found = values.next_same[found];
  }
  return found;
}

}  // namespace

// Builds the index from g_known_table, whatever objects it is given to fill. Everything is cleared
// first, so it can run again after the table changes, but the counts start again from zero.
void PrepareKnownTable(KnownCrcValues& values, HaveCounts& counts) {
  const std::vector<KnownImage>& entries = g_known_table.entries;
  const size_t n = entries.size();
  // At most half the slots are taken, so every probe sequence ends soon.
  size_t slots = 512;
  while (slots < 2 * n) slots *= 2;
  // The slot count doubles until it is at least twice the number of entries: 256 entries still fit
  // 512 slots, while 300 need 1024. The other vectors have one element for each entry.
  values.value.assign(n, 0);
  values.slot.assign(slots, 0);
  values.next_same.assign(n, -1);
  values.largest_size = 0;
  counts.count.assign(n, 0);
  counts.found.assign(n, 0);
  // The last entry of each CRC-32 seen so far, to chain the next one to.
  std::vector<int32_t> last_same(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t value = entries[i].Crc;
    // Must be stored before the entry gets its slot, since FindInIndex compares through this
    // vector and not through the table.
    values.value[i] = value;
    if (entries[i].Size > values.largest_size) {
      values.largest_size = entries[i].Size;
    }
    // Searches the index while it is still being built, so it sees just the entries before `i`.
    // That makes the lowest entry of each CRC-32 the one that holds the slot.
    const int first = FindInIndex(values, value);
    if (first >= 0) {
      // A repeated value takes no slot and is hung on the end of its chain. For entries 3, 7 and 9
      // with one value, last_same[3] goes from 3 to 7 to 9, and the links become 3 to 7 and 7 to
      // 9. Keeping the end at hand saves walking the chain for each repeat.
      values.next_same[last_same[first]] = static_cast<int32_t>(i);
      last_same[first] = static_cast<int32_t>(i);
      continue;
    }
    // Probes in the same way as FindInIndex; if the two differed, stored entries could not be
    // found again.
    size_t at = CrcSlot(value, slots);
    while (values.slot[at] != 0) at = (at + 1) & (slots - 1);
    values.slot[at] = static_cast<int32_t>(i + 1);
    last_same[i] = static_cast<int32_t>(i);
  }
}

void LoadKnownTable() { PrepareKnownTable(g_known_crc_values, g_have_counts); }

// Looks for the value itself first, so a direct match wins even over a masked match earlier in the
// table. A direct match of the wrong size does not count, and the search then goes on with the
// mask.
int FindKnownByCrc(uint32_t value, uint32_t size) {
  int found = FindInIndexFrom(g_known_crc_values, value, 0, size);
  if (found >= 0) return found;
  uint32_t mask = g_info_config.KeyMask;
  // With a mask of 0 the second search would repeat the first one exactly.
  if (mask == 0) return -1;
  return FindInIndexFrom(g_known_crc_values, value ^ mask, 0, size);
}

// Entries before `start` are passed over, so a caller can go on from the entry after its last
// match. A `start` below 0 counts as 0, and one past the last entry finds nothing.
int FindKnownByText(const char* text, int start, uint32_t size) {
  if (start >= KnownImageCount()) return -1;
  if (start < 0) start = 0;
  uint32_t value = 0;
  // A text shorter than eight characters ends before the eighth and is no
  // lower-case CRC text.
  if (LowerHexText(text, value)) {
    int found = FindInIndexFrom(g_known_crc_values, value, start, size);
    if (found >= 0) return found;
  }
  uint32_t mask = g_info_config.KeyMask;
  if (mask == 0) return -1;
  // The masked search reads the text more freely than the direct one: upper-case letters and fewer
  // than eight digits count here. "D7C78754" therefore fails the direct search, yet is looked up
  // as 0xD7C78754 combined with the mask.
  return FindInIndexFrom(g_known_crc_values, LeadingHex(text) ^ mask, start,
                         size);
}
