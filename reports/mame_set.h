#ifndef REPORTS_MAME_SET_H_
#define REPORTS_MAME_SET_H_

// --mame=DIR: the collection laid out as a MAME rom path. Every image the
// walk identifies as an item of the run's software list is kept (its bytes,
// once per item); after the walk each is cut into its item's segments and
// written to DIR/intv/<item name>/ under the roms' names, where
// `mame -verifysoftlist intv -rompath DIR` finds it.

#include <cstdint>
#include <string>
#include <vector>

#include "reports/standing_images.h"

// The images kept for the MAME set, one per table entry; empty where the
// walk found none.
struct MameSetImages {
  std::vector<std::string> image;
};

extern MameSetImages g_mame_set_images;

// The MAME folder of a software list's items below the rom path.
inline constexpr char kMameListFolder[] = "intv";

// Keeps the image of table entry `index` that the walk has just identified
// at `path` (a bare name in the current folder; `size` bytes), before it
// is moved: from the image buffer, or for an archive identified by its
// directory, from the member itself. Nothing when the entry has no item or
// an image is kept already.
void KeepMameImage(int index, const char* path, uint32_t size);

// Keeps the image of a file that already stands in INTVRen, as
// KeepMameImage keeps one the walk meets (an Intellicart .rom gives the
// image inside it).
void KeepStandingMameImage(const StandingImage& image);

// Writes the kept images below `folder` and prints the closing line
//   "MAME set DIR: N items written, N already there, N missing"
// (", N not written" added when an item's files could not all be put in
// place: a different file kept, a failed write, an image whose segments
// do not have the list's CRC-32s, each said in its own line with status
// 1). A dry run writes nothing and says what a real run would.
void WriteMameSet(const std::string& folder);

#endif  // REPORTS_MAME_SET_H_
