#ifndef REPORTS_EMULATOR_FILES_H_
#define REPORTS_EMULATOR_FILES_H_

// Files that NoltINTV puts into an emulator's own folders (the system ROMs
// below a --bios= folder, say): each is new or already right, and a file of
// the user's that holds something else is never replaced.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class PlacedFile { kWritten, kAlreadyThere, kOtherFileKept, kFailed };

// The bytes of `text`, as the functions below take them.
inline std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// `relative` (its levels apart by '/') below `folder`, in the system's
// separators; `folder` may end in a separator or be empty.
std::string PathInFolder(const std::string& folder, std::string_view relative);

// Whether the file at `path` holds `size` bytes with the CRC-32 `crc`. A
// folder, a pipe or a link that leads nowhere holds nothing; a longer file
// is told without reading it all.
bool FileHoldsImage(const std::string& path, uint32_t size, uint32_t crc);

// Puts `bytes` at `path` (relative to the current folder or absolute),
// making the folders above it as needed. The temporaries that killed runs
// left for it go first (see RemoveStaleTemporaries). A file already there with
// the same size and CRC-32 is left as it is (kAlreadyThere). Any other file,
// folder or link under that name is never replaced: prints
//   "Not replaced: PATH holds another file"
// on standard error, calls NoteRunFailure() and returns kOtherFileKept.
// Otherwise writes a temporary beside the target and renames it into place
// (kWritten), so a killed run leaves no half file; a failure prints
// "Cannot write PATH: reason" through ReportWriteFailure (run/tool_files.h),
// which notes the run's failure, and returns kFailed. A dry run never calls
// it.
PlacedFile PlaceEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes);

// The writing half of PlaceEmulatorFile, for a caller that has judged the
// file at `path` already: makes the folders above it and puts `bytes` there
// through a temporary (kWritten), or says why it could not (kFailed).
PlacedFile WriteEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes);

// What PlaceEmulatorFile would do, for a dry run, changing nothing:
// kAlreadyThere; kOtherFileKept, after the same line on standard error and
// NoteRunFailure(); or kWritten for a file it would write.
PlacedFile CheckEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes);

#endif  // REPORTS_EMULATOR_FILES_H_
