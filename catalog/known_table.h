#ifndef CATALOG_KNOWN_TABLE_H_
#define CATALOG_KNOWN_TABLE_H_

// The table of known Intellivision images (the 174 compiled-in ones unless
// a run is given another), the CRC-32 values derived from it, the per-image
// counters of the collection, and the lookups by CRC-32 that every other part
// of the tool uses.

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/software_list.h"

// The console the table describes, as the tool's messages name it.
inline constexpr char kSystemName[] = "Mattel Intellivision";

// The compiled-in table holds this many entries; the table of a run may
// hold another number (KnownImageCount).
inline constexpr int kBuiltInImageCount = 174;
// Where the display name starts inside a compiled-in entry: eight CRC
// digits, a blank.
inline constexpr int kDisplayNameOffset = 9;

// The compiled-in entry texts, "d7c78754 4-TRIS (2000) (PD)" and so on, in
// ascending order of their display names compared without regard to case.
extern const char* const KnownImageTable[kBuiltInImageCount];

// One entry of the run's table of known images.
struct KnownImage {
  uint32_t Crc = 0;
  // The image's length in bytes, as a DAT gives it; 0 for the compiled-in
  // entries.
  uint32_t Size = 0;
  // The display name, "4-TRIS (2000) (PD)".
  std::string Name;
  // Where the table keeps the rest of what a DAT tells of the image
  // (KnownTable::Details): 0 for nothing, else 1 + the offset.
  uint32_t DetailsAt = 0;
  // The software-list item the image is (KnownTable::items): 0 for none,
  // else 1 + its index.
  uint32_t ItemAt = 0;
};

// What a DAT file tells of an image beside its CRC-32, size and name; all
// empty for the compiled-in entries.
struct KnownImageDetails {
  // The rom's file name as the DAT writes it, extension included.
  std::string RomName;
  // The digests in lower-case hexadecimal; empty where the DAT gave none
  // (the loader refuses one that is not hexadecimal of its length).
  std::string Md5;
  std::string Sha1;
  std::string Sha256;
  // The game's year and maker.
  std::string Year;
  std::string Manufacturer;
  // The game's own name and description, which may differ from the rom's.
  std::string GameName;
  std::string Description;
};

// The run's table of known images, in ascending order of their display
// names compared without regard to case. It starts as the compiled-in
// table; every part of the tool reads it, whatever its source.
struct KnownTable {
  std::vector<KnownImage> entries;
  // True for a table read from a DAT file (--dat=): identification then
  // needs the length to match too, and a rename takes the rom's name.
  bool FromDat = false;
  // The DAT's header name and version; empty for the compiled-in table.
  std::string DatName;
  std::string DatVersion;
  // The details of every entry, packed one after the other (digests as
  // bytes), so that a DAT of many thousand games takes a few allocations
  // rather than seven strings an entry.
  std::string details;
  // For a MAME software list: every item read, each entry's by ItemAt.
  bool FromSoftwareList = false;
  std::vector<SoftwareItem> items;

  // The software-list item of `image`, or null.
  const SoftwareItem* Item(const KnownImage& image) const {
    if (image.ItemAt == 0 || image.ItemAt > items.size()) return nullptr;
    return &items[image.ItemAt - 1];
  }

  // Packs `details` for `image`, which then refers to them. A text longer
  // than 65,535 bytes keeps its first 65,535.
  void SetDetails(KnownImage& image, const KnownImageDetails& details);
  // The details of `image`; all empty when it has none.
  KnownImageDetails Details(const KnownImage& image) const;
};

// The entries of the compiled-in table.
KnownTable BuiltInKnownTable();

// The CRC-32 of every entry as a number, same order as the table, and an
// index over them so that a lookup costs a probe or two rather than a pass
// over the whole table (the walk looks up every image and every archive
// member, the database loader every record). A slot holds entry + 1, 0 when
// free; `next_same` chains the later entries that share an entry's CRC-32
// (-1 ends the chain). PrepareKnownTable fills all three.
struct KnownCrcValues {
  std::vector<uint32_t> value;
  std::vector<int32_t> slot;
  std::vector<int32_t> next_same;
  // The largest image size of the table's entries (0 for the compiled-in
  // table, which knows no sizes).
  uint32_t largest_size = 0;
};

// Two counters per entry. `count`: 0 not in the collection, else what the
// record and this run's walk hold together. `found`: the copies this run's
// walk identified itself; above 1 is a duplicate (a copy on record that the
// walk finds again is had once, not twice).
struct HaveCounts {
  std::vector<int32_t> count;
  std::vector<int32_t> found;
};

extern KnownTable g_known_table;
extern KnownCrcValues g_known_crc_values;
extern HaveCounts g_have_counts;

// The number of entries in the run's table.
int KnownImageCount();

// The display name of entry `index` (0 to KnownImageCount() - 1).
const char* DisplayName(int index);

// Fills the CRC values from the table and clears every counter; the run
// then loads the collection state (LoadCollectionState, collection_db.h).
void LoadKnownTable();

// Fills the CRC values from g_known_table and sizes and clears every
// counter, without loading the collection state.
void PrepareKnownTable(KnownCrcValues& values, HaveCounts& counts);

// The size argument of a lookup that has no image length to compare (a
// database record holds only the CRC-32).
inline constexpr uint32_t kAnyImageSize = 0xFFFFFFFF;

// The index of the entry whose CRC-32 is `value`, or else (with a KEY= mask
// configured) `value` XOR the mask; -1 when neither is in the table. A direct
// match wins over a masked one. With a table read from a DAT, an entry
// matches only when its size is also `size` (unless that is kAnyImageSize);
// the compiled-in table knows no sizes and ignores it.
int FindKnownByCrc(uint32_t value, uint32_t size = kAnyImageSize);

// Like FindKnownByCrc, for a CRC text of eight lower-case hexadecimal digits,
// searching from entry `start` on. Only the first eight characters of `text`
// count; a shorter text matches nothing in the direct pass. Returns -1 when
// nothing matches or `start` is KnownImageCount() or more. `size` counts as
// for FindKnownByCrc.
int FindKnownByText(const char* text, int start, uint32_t size = kAnyImageSize);

#endif  // CATALOG_KNOWN_TABLE_H_
