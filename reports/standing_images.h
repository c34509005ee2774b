#ifndef REPORTS_STANDING_IMAGES_H_
#define REPORTS_STANDING_IMAGES_H_

// The collection as it stands in INTVRen and its group folders, read after
// the walk: the playlist lists it, and --bios=, --mame= and --jzintv-cfg
// take from it what an earlier run put there, so that every mode lays out
// the whole collection. Reading only: nothing is renamed, moved or counted.

#include <cstdint>
#include <functional>
#include <string>

// One image file or archive found below the folder.
struct StandingImage {
  // The table entry that knows it, or -1.
  int index = -1;
  // Relative to the current folder, and absolute.
  std::string path;
  std::string full;
  // An archive, and its member the table knows (or its first .rom member).
  bool archive = false;
  std::string member;
  // The image's CRC-32 and size: for an Intellicart .rom, the image inside.
  uint32_t crc = 0;
  uint32_t size = 0;
  // An Intellicart .rom known by the image inside it.
  bool intellicart = false;
  // A plain file's bytes as read (a .rom as it is, not its image).
  std::string bytes;
};

// Calls `take` for every image file (by its name) and archive below
// `folder` (relative to the current folder, whose absolute path is
// `start`), sub-folders first in the order the listing gives, hidden
// folders left out. A folder that cannot be listed gives nothing.
void ForEachStandingImage(const std::string& folder, const std::string& start,
                          const std::function<void(StandingImage&)>& take);

// With --bios=, --mame= or --jzintv-cfg: takes from INTVRen and its group
// folders the system ROMs and the MAME images that the walk did not meet,
// and writes the jzIntv maps missing beside the images there.
void TakeStandingCollection();

#endif  // REPORTS_STANDING_IMAGES_H_
