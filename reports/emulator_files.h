#ifndef REPORTS_EMULATOR_FILES_H_
#define REPORTS_EMULATOR_FILES_H_

// Files that NoltINTV puts into an emulator's folders (a MAME rom path, a
// jzIntv memory map beside an image): written whole, and never in place of
// a file the user keeps there.

#include <cstdint>
#include <span>
#include <string>

enum class PlacedFile { kWritten, kAlreadyThere, kOtherFileKept, kFailed };

// Puts `bytes` at `path` (relative to the current folder or absolute),
// making the folders above it as needed. A file already there with the same
// size and CRC-32 is left as it is (kAlreadyThere). Any other file, folder
// or link under that name is never replaced: prints
//   "Not replaced: PATH holds another file"
// on standard error, calls NoteRunFailure() and returns kOtherFileKept.
// Otherwise writes a temporary beside the target and renames it into place
// (kWritten), so a killed run leaves no half file; a failure prints
// "Cannot write PATH: reason" (as ReportWriteFailure in run/tool_files.h
// does), calls NoteRunFailure() and returns kFailed. A dry run never calls
// it.
PlacedFile PlaceEmulatorFile(const std::string& path,
                             std::span<const uint8_t> bytes);

#endif  // REPORTS_EMULATOR_FILES_H_
