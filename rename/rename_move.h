#ifndef RENAME_RENAME_MOVE_H_
#define RENAME_RENAME_MOVE_H_

// Puts an identified image where it belongs: into INTVRen under its
// canonical name (rename), under its own name (move), or nowhere (list).
// A taken name sends the image to INTVDupes; no file is ever replaced.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/known_table.h"
#include "input/torrent_zip.h"
#include "rename/name_text.h"

inline constexpr char kRenameFolder[] = "INTVRen";
inline constexpr char kDupesFolder[] = "INTVDupes";

struct RenameState {
  // INTVRen (and the group folders) were prepared this run.
  bool prepared = false;
  TempNameState temp_names;
  // The files that --zip or --unzip wrote this run, as placed.
  std::set<std::string> written;
  TorrentZipWriter zip_writer;
  // Images whose new form is in place but not yet made durable, and the
  // old file that goes once it is: new path, old path.
  std::vector<std::pair<std::string, std::string>> pending;
  // Folders that held no temporary of the tool's own when this run first
  // looked: none of their targets has a killed run's staged file to sweep.
  std::set<std::string> clean_folders;
};

extern RenameState g_rename_state;

// Handles the image `path` (a bare name in the current folder) whose CRC
// text is `crc_text`. Returns true when the table knows the CRC; false when
// it does not (nothing happens then) and when INTVRen or INTVDupes cannot be
// created (the image stays and is not counted). `size` is the image's
// length: a DAT's entry is known only for an image of its own size.
bool RenameOrMoveImage(const char* crc_text, const char* path,
                       uint32_t size = kAnyImageSize);

// Makes the new forms that --zip and --unzip put in place durable, then
// removes the files they replace. The walk calls it as it goes, and the run
// once after the walk, also after a request to stop. When the new files
// cannot be made durable, one line on standard error says so, the run
// fails, and the old files stay for the next run to finish.
void FinishFormChanges();

// The target path in INTVRen for the image of table entry `index` found at
// `path`, by the rename and move rules.
std::string RenameTarget(int index, const std::string& path);

#endif  // RENAME_RENAME_MOVE_H_
