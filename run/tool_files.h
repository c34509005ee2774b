#ifndef RUN_TOOL_FILES_H_
#define RUN_TOOL_FILES_H_

// Where the tool's own files live: the database beside the executable,
// every other file in the folder the tool was started in, and, when neither
// place works, a last-resort folder (NoltINTV's state folder on POSIX, made
// when a file must be written there; the root of drive C: on Windows).
//
// Every tool file is written through OpenToolFile or OpenReplacedToolFile
// and CommitReplacedToolFile. In a dry run (--dry-run) they choose the place
// and print "Using default log:" as a real run would, but write nothing:
// the stream OpenToolFile gives keeps nothing, and the commit keeps the old
// file. Reading works as always.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_services.h"

struct ToolDirectories {
  // The current folder when the run started; restored at its end.
  std::string StartDirectory;
  // The executable's folder, always ending in the path separator.
  std::string ProgramDirectory;
};

extern ToolDirectories g_tool_dirs;

// The folder part of the executable's full path, with the separator
// appended.
std::string ProgramDirectoryOf(const std::string& executable_path);

// The full paths OpenToolFile tries for `name`, in order. The last one is
// the last-resort place (empty when there is none).
std::vector<std::string> ToolFilePlaces(const std::string& name);

// Opens the tool file `name` with the stream `mode` at the first place that
// works. When only the last-resort place works, prints "Using default log:
// PATH" on standard error. Returns nullptr when every place fails, without
// a message. The caller closes the stream. In a dry run a stream for writing
// is opened at the place that could be written now, and discards all.
std::FILE* OpenToolFile(const std::string& name, const char* mode);

// Reads the tool file `name`, opened as OpenToolFile opens it with the
// stream `mode` ("r" or "rb"), into `content`: at most kMaxToolFileBytes
// bytes. Returns false, with `content` empty, when no place opens.
bool ReadToolFile(const std::string& name, const char* mode,
                  std::string& content);

// A tool file that replaces its old version only once it is complete. The
// caller gathers the whole new content in `content`.
struct ReplacedToolFile {
  Replacement place;
  std::string content;
  // Chosen in a dry run: nothing was opened and nothing is committed.
  bool dry = false;
};

// Chooses the place of `name` as OpenToolFile would for writing (a place is
// taken exactly when the file there could be opened for writing now) and
// prepares its replacement (see OpenReplacement). Returns false when no
// place works.
bool OpenReplacedToolFile(const std::string& name, const char* mode,
                          ReplacedToolFile& file);

// Puts the finished content in place of the old file. Returns false when
// that fails; the old file then stays untouched. In a dry run it keeps the
// old file and returns true.
bool CommitReplacedToolFile(ReplacedToolFile& file);

#endif  // RUN_TOOL_FILES_H_
