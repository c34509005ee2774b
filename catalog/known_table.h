#ifndef CATALOG_KNOWN_TABLE_H_
#define CATALOG_KNOWN_TABLE_H_

// The compiled-in table of the 174 known Intellivision images, the CRC-32
// values derived from it, the per-image counters of the collection, and the
// lookups by CRC-32 that every other part of the tool uses.

#include <array>
#include <cstdint>

// The console the table describes, as the tool's messages name it.
inline constexpr char kSystemName[] = "Mattel Intellivision";

inline constexpr int kKnownImageCount = 174;
// Where the display name starts inside an entry: eight CRC digits, a blank.
inline constexpr int kDisplayNameOffset = 9;

// Entry texts, "d7c78754 4-TRIS (2000) (PD)" and so on, in ascending order
// of their display names compared without regard to case.
extern const char* const KnownImageTable[kKnownImageCount];

// The CRC-32 of every entry as a number, same order as the table, and an
// index over them so that a lookup costs a probe or two rather than a pass
// over the whole table (the walk looks up every image and every archive
// member, the database loader every record). A slot holds entry + 1, 0 when
// free; PrepareKnownTable fills both.
inline constexpr int kCrcIndexSlots = 512;
struct KnownCrcValues {
  std::array<uint32_t, kKnownImageCount> value{};
  std::array<uint8_t, kCrcIndexSlots> slot{};
};

// One counter per entry: 0 not in the collection, 1 recorded, above 1 seen
// more than once.
struct HaveCounts {
  std::array<int32_t, kKnownImageCount> count{};
};

extern KnownCrcValues g_known_crc_values;
extern HaveCounts g_have_counts;

// The display name of entry `index` (0 to 173).
const char* DisplayName(int index);

// Fills the CRC values from the table, clears every counter, then loads the
// collection state (database or have list). Always completes.
void LoadKnownTable();

// Fills the CRC values from the table and clears every counter, without
// loading the collection state.
void PrepareKnownTable(KnownCrcValues& values, HaveCounts& counts);

// The index of the entry whose CRC-32 is `value`, or else (with a KEY= mask
// configured) `value` XOR the mask; -1 when neither is in the table. A direct
// match wins over a masked one.
int FindKnownByCrc(uint32_t value);

// Like FindKnownByCrc, for a CRC text of eight lower-case hexadecimal digits,
// searching from entry `start` on. Only the first eight characters of `text`
// count; a shorter text matches nothing in the direct pass. Returns -1 when
// nothing matches or `start` is 174 or more.
int FindKnownByText(const char* text, int start);

#endif  // CATALOG_KNOWN_TABLE_H_
