/*
 * Makes the folders of the group rules below INTVRen, either all of them at once or one rule's
 * folder when an image needs it. Both ways create a folder's levels from the top down, because
 * each call makes a single level. The first level that fails ends the work, with the failure noted
 * for the run.
 */
#include "rename/group_folders.h"

#include <cstdio>
#include <set>
#include <string>

#include "config/info_config.h"
#include "platform/file_services.h"
#include "rename/file_changes.h"
#include "rename/rename_move.h"
#include "run/run_options.h"
#include "run/run_status.h"

bool CreateFolderOrReport(const std::string& path) {
  int result = CreateCollectionFolder(path);
  if (result == kFsOk || result == kFsAlreadyExists) return true;
  std::fprintf(stderr, "Error creating dir: '%s'\n", path.c_str());
  NoteRunFailure();
  return false;
}

namespace {

// Creates every level of `folder` (which ends in the separator) below
// INTVRen.
bool CreateFolderLevels(const std::string& folder) {
  // With '/' as separator, "A/B/" is cut at 1 and 3, which makes INTVRen/A and then INTVRen/A/B.
  for (size_t cut = folder.find(kPathSeparator); cut != std::string::npos;
       cut = folder.find(kPathSeparator, cut + 1)) {
    std::string path =
        std::string(kRenameFolder) + kPathSeparator + folder.substr(0, cut);
    if (!CreateFolderOrReport(path)) return false;
  }
  return true;
}

}  // namespace

bool CreateGroupFolder(int group) {
  static std::set<std::string> made;
  const std::string& folder = g_info_config.InfoGroupTable[group].Folder;
  if (made.count(folder) != 0) return true;
  if (!g_run_options.Quiet) {
    std::printf("Creating %s\n", folder.substr(0, folder.size() - 1).c_str());
  }
  if (!CreateFolderLevels(folder)) return false;
  // Entered only after success, so a folder that failed is tried again for the next image. The key
  // is the folder's text, so rules that share a folder make it once.
  made.insert(folder);
  return true;
}

bool CreateGroupFolders() {
  if (!CreateFolderOrReport(kRenameFolder)) return false;
  const auto& groups = g_info_config.InfoGroupTable;
  int printed = 0;
  for (int i = 0; i < kInfoGroupSlots; ++i) {
    const std::string& folder = groups[i].Folder;
    if (folder.empty()) continue;
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) seen = groups[j].Folder == folder;
    if (seen) continue;
    if (!g_run_options.Quiet) {
      // `printed` counts lines shown, not slots, so skipped rules leave the two columns intact.
      std::printf("Creating %-25s  %s", folder.c_str(),
                  printed % 2 == 1 ? "\n" : "");
      ++printed;
    }
    if (!CreateFolderLevels(folder)) return false;
  }
  if (printed % 2 == 1) std::printf("\n");
  return true;
}
