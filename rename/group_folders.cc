#include "rename/group_folders.h"

#include <cstdio>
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
      std::printf("Creating %-25s  %s", folder.c_str(),
                  printed % 2 == 1 ? "\n" : "");
      ++printed;
    }
    for (size_t cut = folder.find(kPathSeparator); cut != std::string::npos;
         cut = folder.find(kPathSeparator, cut + 1)) {
      std::string path =
          std::string(kRenameFolder) + kPathSeparator + folder.substr(0, cut);
      if (!CreateFolderOrReport(path)) return false;
    }
  }
  if (printed % 2 == 1) std::printf("\n");
  return true;
}
