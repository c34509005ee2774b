#ifndef RENAME_CHANGE_LOG_H_
#define RENAME_CHANGE_LOG_H_

// INTVLog.txt: with changes or changesnew, one line per known image that
// rename, move or list handles, pairing its new name with its old one; the
// same line is shown on the console unless quiet.

#include <string>

inline constexpr char kChangeLogName[] = "INTVLog.txt";

// Logs the change of `path` to the display name `new_name`.
void LogChange(const std::string& path, const std::string& new_name);

// Logs a file the run made beside an image (a jzIntv .cfg), its path as
// written, paired with an empty old name: N: "INTVRen/Game.cfg"  O: "".
void LogCreatedFile(const std::string& path);

// Logs an image that --zip or --unzip wrote in its other form: no rename
// undoes that, so the line is a comment in the log's own form, led by "# ",
// with the new file and the old one as they were named on disk:
// # N: "INTVRen/Game.zip"  O: "game.bin".
void LogFormChange(const std::string& new_path, const std::string& old_path);

// Closes the change log if it is open.
void CloseChangeLog();

#endif  // RENAME_CHANGE_LOG_H_
