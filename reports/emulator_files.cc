#include "reports/emulator_files.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "ident/crc32.h"
#include "platform/file_services.h"
#include "run/run_status.h"
#include "run/tool_files.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == kPathSeparator; }

// Makes every folder above `path` that is missing. Returns false, with
// `error` set, when one cannot be made or a file is in its way.
bool MakeFoldersAbove(const std::string& path, int& error) {
  for (size_t at = 1; at < path.size(); ++at) {
    if (!IsSeparator(path[at]) || IsSeparator(path[at - 1])) continue;
    const std::string folder = path.substr(0, at);
    // "C:" on Windows, and every folder already there.
    if (IsFolder(folder) || (folder.size() == 2 && folder[1] == ':')) continue;
    const int result = CreateFolder(folder);
    if (result == kFsOk || (result == kFsAlreadyExists && IsFolder(folder))) {
      continue;
    }
    // Something else under the folder's name is no folder.
    error = result == kFsAccessDenied    ? EACCES
            : result == kFsAlreadyExists ? ENOTDIR
                                         : EIO;
    return false;
  }
  return true;
}

PlacedFile Failed(const std::string& path, int error) {
  ReportWriteFailure(path, error);
  return PlacedFile::kFailed;
}

}  // namespace

std::string PathInFolder(const std::string& folder, std::string_view relative) {
  std::string path = folder;
  if (!path.empty() && !IsSeparator(path.back())) path += kPathSeparator;
  for (const char c : relative) path += c == '/' ? kPathSeparator : c;
  return path;
}

bool FileHoldsImage(const std::string& path, uint32_t size, uint32_t crc) {
  const int handle = OpenRawFile(path.c_str());
  // A file that cannot be opened counts as different, so CheckEmulatorFile keeps it.
  if (handle < 0) return false;
  // One byte more than wanted tells a longer file without reading it all.
  std::vector<uint8_t> held(static_cast<size_t>(size) + 1);
  const size_t count = ReadRawFile(handle, held.data(), held.size());
  CloseRawFile(handle);
  return count == size && Crc32(held.data(), count) == crc;
}

PlacedFile CheckEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes) {
  // Here kWritten means that the path is free; nothing has been written yet.
  if (!EntryExists(path)) return PlacedFile::kWritten;
  if (FileHoldsImage(path, static_cast<uint32_t>(bytes.size()),
                     Crc32(bytes.data(), bytes.size()))) {
    return PlacedFile::kAlreadyThere;
  }
  std::fprintf(stderr, "Not replaced: %s holds another file\n", path.c_str());
  NoteRunFailure();
  return PlacedFile::kOtherFileKept;
}

PlacedFile PlaceEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes) {
  // What a killed run left for this file goes first, whatever stands there.
  RemoveStaleTemporaries(path);
  const PlacedFile found = CheckEmulatorFile(path, bytes);
  if (found != PlacedFile::kWritten) return found;
  return WriteEmulatorFile(path, bytes);
}

PlacedFile WriteEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes) {
  int error = 0;
  if (!MakeFoldersAbove(path, error)) return Failed(path, error);
  Replacement file;
  errno = 0;
  if (!OpenReplacement(path, "wb", file)) {
    return Failed(path, errno != 0 ? errno : EACCES);
  }
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size());
  if (!CommitReplacement(file, content)) return Failed(path, file.error);
  return PlacedFile::kWritten;
}
