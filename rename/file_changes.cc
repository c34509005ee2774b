#include "rename/file_changes.h"

#include "platform/file_services.h"
#include "run/run_options.h"

FileChangeOverlay g_file_changes;

namespace {

// The overlay's name for `path`: the current folder in front, since the
// walk may change it, and the letters folded where the file system folds
// them.
std::string PathKey(const std::string& path) {
  std::string key;
  if (!GetCurrentFolder(key)) key.clear();
  // The key is compared as text with no "." or ".." resolved, so one file must be spelled the same
  // way in every call.
  if (key.empty() || key.back() != kPathSeparator)
    key.push_back(kPathSeparator);
  key += path;
  if (kNamesIgnoreCase) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

// The folder part of `path`; "." for a bare name.
std::string FolderPart(const std::string& path) {
  size_t cut = path.find_last_of(kPathSeparator);
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

bool ExistsNow(const std::string& path, const std::string& key) {
  const FileChangeOverlay& o = g_file_changes;
  if (o.added.count(key) != 0) return true;
  return o.removed.count(key) == 0 && EntryExists(path);
}

bool FolderNow(const std::string& path) {
  const std::string key = PathKey(path);
  const FileChangeOverlay& o = g_file_changes;
  if (o.added_folders.count(key) != 0) return true;
  return o.removed.count(key) == 0 && IsFolder(path);
}

// Whether the nearest level of the missing folder `folder` that carries a
// name carries a file's, which the system says as "not a folder" however
// deep the missing levels go (INTVRen/Mattel a file, INTVRen/Mattel/Space
// wanted).
bool FileInTheWay(std::string folder) {
  while (!ExistsNow(folder, PathKey(folder)) &&
         folder.find(kPathSeparator) != std::string::npos) {
    folder = FolderPart(folder);
  }
  return ExistsNow(folder, PathKey(folder)) && !FolderNow(folder);
}

void Fill(const std::string& key, bool folder) {
  // Keeps a name out of `removed` while it is in `added`, as when a file moves onto a name vacated
  // earlier.
  g_file_changes.removed.erase(key);
  g_file_changes.added.insert(key);
  if (folder) g_file_changes.added_folders.insert(key);
}

}  // namespace

bool CollectionEntryExists(const std::string& path) {
  if (!g_run_options.DryRun) return EntryExists(path);
  return ExistsNow(path, PathKey(path));
}

int CreateCollectionFolder(const std::string& path) {
  if (!g_run_options.DryRun) return CreateFolder(path);
  const std::string key = PathKey(path);
  if (ExistsNow(path, key)) return kFsAlreadyExists;
  if (!FolderNow(FolderPart(path))) return kFsFailed;
  Fill(key, true);
  return kFsOk;
}

int MoveCollectionFile(const std::string& from, const std::string& to,
                       int* error) {
  if (!g_run_options.DryRun) return MoveWithoutReplace(from, to, error);
  const std::string from_key = PathKey(from);
  const std::string to_key = PathKey(to);
  if (!ExistsNow(from, from_key)) {
    if (error != nullptr) *error = MissingFolderError();
    return kFsFailed;
  }
  if (ExistsNow(to, to_key)) return kFsAlreadyExists;
  if (bool file_in_the_way = false; !FolderTakesFile(to, file_in_the_way)) {
    if (error != nullptr) *error = MissingFolderError(file_in_the_way);
    return kFsFailed;
  }
  const bool folder = FolderNow(from);
  g_file_changes.added.erase(from_key);
  g_file_changes.added_folders.erase(from_key);
  g_file_changes.removed.insert(from_key);
  Fill(to_key, folder);
  return kFsOk;
}

bool FolderTakesFile(const std::string& path, bool& file_in_the_way) {
  const std::string folder = FolderPart(path);
  if (FolderNow(folder)) return true;
  file_in_the_way = FileInTheWay(folder);
  return false;
}
