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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

struct ToolDirectories {
  // The current folder when the run started; restored at its end.
  std::string StartDirectory;
  // The executable's folder, always ending in the path separator.
  std::string ProgramDirectory;
};

extern ToolDirectories g_tool_dirs;

// The replaced tool files of the run: how many could not be written (no
// place took them, or their commit failed).
struct ToolFileWrites {
  int failed = 0;
  // The logs that no place took, each said once.
  std::vector<std::string> unplaced_logs;
};

extern ToolFileWrites g_tool_file_writes;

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
// With `read_from`, the path that was read is stored there.
bool ReadToolFile(const std::string& name, const char* mode,
                  std::string& content, std::string* read_from = nullptr);

// The last-resort folder is shared by every collection of the user, so a
// run that guards its collection against a second run (see run_sequence)
// takes that folder's lock too, but only once it comes to a file there:
// `guard` is then called with the folder, before the first file there is
// read (one that exists) or written. No guard: nothing is called.
using FolderGuard = void (*)(const std::string& folder);
void SetLastResortGuard(FolderGuard guard);

// Calls the guard when `path` lies in the last-resort folder and, for
// `reading`, something stands there.
void GuardToolFilePlace(const std::string& path, bool reading);

// Reads the tool file `name` at each of its places in turn, as ReadToolFile
// reads one, and calls `take(place, content)` for each that opens; the
// last-resort place only when `take` accepted (returned true for) none
// before it, since every collection of the user shares that folder.
void ForEachToolFile(
    const std::string& name, const char* mode,
    const std::function<bool(const std::string&, std::string&)>& take);

// A tool file that replaces its old version only once it is complete. The
// caller gathers the whole new content in `content`.
struct ReplacedToolFile {
  Replacement place;
  std::string content;
  // Chosen in a dry run: nothing was opened and nothing is committed.
  bool dry = false;
  // The place chosen, as ToolFilePlaces gives it (a link not followed).
  std::string path;
};

// Chooses the place of `name` as OpenToolFile would for writing (a place is
// taken exactly when the file there could be opened for writing now) and
// prepares its replacement (see OpenReplacement). Returns false when no
// place works, after "Cannot write NAME: no folder could take it" on
// standard error.
bool OpenReplacedToolFile(const std::string& name, const char* mode,
                          ReplacedToolFile& file);

// Puts the finished content in place of the old file. Returns false when
// that fails; the old file then stays untouched, and one line on standard
// error names the file and the system's reason. In a dry run it keeps the
// old file and returns true.
bool CommitReplacedToolFile(ReplacedToolFile& file);

// As CommitReplacedToolFile, but when the commit fails (a full disk there)
// the content goes to the next place of `name` that takes it, and so on;
// `file.path` is then the place it went to. Returns false when none did.
bool CommitReplacedToolFileAnywhere(const std::string& name, const char* mode,
                                    ReplacedToolFile& file);

// Removes the temporaries that killed runs left beside the tool file `name`
// at every place it may have been written (see RemoveStaleTemporaries),
// under this version's names and earlier versions' alike: in the tool's
// own folders no file of the user's bears its name. Nothing with --dry-run.
void RemoveStaleToolTemporaries(const std::string& name);

// A log among the tool files (INTVLog.txt, INTVDupes.txt, Nolt_ZIP.txt,
// INTVScan.txt), appended to in whole lines: every write of the system
// holds whole lines only, so a run killed at any moment leaves no line cut.
// A log that an older version left ending inside a line gets a line end
// before the first new line.
struct ToolLog {
  std::string name;
  std::string path;
  AppendFile file;
  // Whole lines not yet written; kept only up to `hold` bytes.
  std::string pending;
  size_t hold = 0;
  // No place opened, or a write failed (said once): the rest is dropped.
  bool failed = false;
};

// Opens the log `name` as OpenToolFile(name, "a") would, at the first place
// that works (saying "Using default log: PATH" for the last-resort place).
// In a dry run the place is chosen the same way and the log takes nothing.
// With `hold` above 0 the lines are gathered and written in pieces of about
// that many bytes, each piece whole lines (the scan listing, thousands of
// lines a second); with 0 each line is written as it comes. Returns false
// when no place opens, after "Cannot write NAME: no folder could take it" on
// standard error the first time in the run (a failure of the run); later
// calls for that log try no place again.
bool OpenToolLog(const std::string& name, size_t hold, ToolLog& log);

// Appends one line ending in a line feed. A write that fails says so once on
// standard error, naming the file and the system's reason; the log then
// takes no more lines in this run.
void AppendToolLogLine(ToolLog& log, std::string_view line);

// Writes what is held and closes the log; nothing when it is not open.
void CloseToolLog(ToolLog& log);

// Says on standard error that `path` could not be written completely and
// why; the old content stays.
void ReportWriteFailure(const std::string& path, int error);

#endif  // RUN_TOOL_FILES_H_
