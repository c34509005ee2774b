#include "reports/emulator_files.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "ident/crc32.h"
#include "platform/file_services.h"
#include "run/run_status.h"
#include "run/tool_files.h"

namespace {

// Whether the file at `path` (a link followed) holds exactly `bytes`, by
// size and CRC-32.
bool SameFileThere(const std::string& path, std::span<const uint8_t> bytes) {
  const int handle = OpenRawFile(path.c_str());
  if (handle < 0) return false;
  bool same = RawFileLength(handle) == bytes.size();
  if (same) {
    std::unique_ptr<uint8_t[]> held(new (std::nothrow) uint8_t[bytes.size()]);
    same = held != nullptr &&
           ReadRawFileAt(handle, 0, held.get(), bytes.size()) == bytes.size() &&
           Crc32(held.get(), bytes.size()) == Crc32(bytes.data(), bytes.size());
  }
  CloseRawFile(handle);
  return same;
}

bool IsSeparator(char c) { return c == '/' || c == kPathSeparator; }

// Makes every folder above the file `path` that is missing.
void MakeFoldersAbove(const std::string& path) {
  for (size_t at = 1; at < path.size(); ++at) {
    if (!IsSeparator(path[at]) || IsSeparator(path[at - 1])) continue;
    // "C:" is a drive, not a folder.
    if (at == 2 && path[1] == ':') continue;
    CreateFolder(path.substr(0, at));
  }
}

PlacedFile Failed(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), reason.c_str());
  NoteRunFailure();
  return PlacedFile::kFailed;
}

}  // namespace

PlacedFile PlaceEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes) {
  if (EntryExists(path)) {
    if (!PathIsFolder(path) && SameFileThere(path, bytes)) {
      return PlacedFile::kAlreadyThere;
    }
    std::fprintf(stderr, "Not replaced: %s holds another file\n", path.c_str());
    NoteRunFailure();
    return PlacedFile::kOtherFileKept;
  }
  MakeFoldersAbove(path);
  Replacement file;
  if (!OpenReplacement(path, "wb", file)) {
    return Failed(path, "the file cannot be created there");
  }
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size());
  if (!CommitReplacement(file, content)) {
    ReportWriteFailure(path, file.error);
    NoteRunFailure();
    return PlacedFile::kFailed;
  }
  return PlacedFile::kWritten;
}
