#ifndef INPUT_FOLDER_WALK_H_
#define INPUT_FOLDER_WALK_H_

// The folder walk of every scanning mode and the choice, for each file, of
// the one candidate (a plain image or the single image of a ZIP archive)
// that goes on to identification.

#include <cstdint>
#include <set>
#include <string>

#include "ident/file_names.h"
#include "platform/file_services.h"

inline constexpr char kImageExtensions[] = ".bin.int";
inline constexpr char kArchiveExtensions[] = ".zip";
inline constexpr char kDistributionExtensions[] = ".exe";

// Files a run with a DAT takes as images beside .bin and .int: compilation
// images (.itv) and Intellicart images (.rom).
inline constexpr char kDatImageExtensions[] = ".itv.rom";

struct WalkState {
  // Folders already walked in this run, so that none is walked twice (a
  // link back to a parent folder would otherwise never end).
  std::set<FolderId> walked;
  // With --verify: the archives left alone because a member they would be
  // identified by did not unpack to the directory's CRC-32 and size.
  int failed_archives = 0;
  // With --verify: the archives a member was unpacked of, and of those the
  // ones in TorrentZip form.
  int unpacked_archives = 0;
  int torrent_zip_archives = 0;
  // Members unpacked so far, which tells an archive that was unpacked.
  int members_unpacked = 0;
  // The file the walk passes over (the DAT of --dat=, which may lie in the
  // collection as a ZIP archive), when it has one, and its byte count.
  bool pass_over = false;
  FolderId passed_over;
  uint64_t passed_over_length = 0;
};

extern WalkState g_walk_state;

// Whether `name` is an image file's name: .bin or .int, and with --dat=
// also .itv or .rom.
bool IsImageName(const char* name);

// The resource-fork companions that a Mac's own compressor stores beside
// each file of an archive ("__MACOSX/._game.bin"): never an image, nor
// anything else the walk looks for.
bool IsMacMetadata(const std::string& member);
// Makes the walk pass over the file at `path` wherever it meets it. A
// file that cannot be examined is not there to meet.
void PassOverFile(const std::string& path);

// Walks `folder` (relative to the current folder), examining every file and,
// with listd, scand or scannewd, every visible sub-folder depth-first.
void WalkFolder(const std::string& folder);

// Examines one file of the current folder of `length` bytes and hands at
// most one candidate to IdentifyImage.
void ExamineEntry(const char* name, uint32_t length);

#endif  // INPUT_FOLDER_WALK_H_
