#ifndef RENAME_CHANGE_LOG_H_
#define RENAME_CHANGE_LOG_H_

// INTVLog.txt: with changes or changesnew, one line per known image that
// rename, move or list handles, pairing its new name with its old one; the
// same line is shown on the console unless quiet.

#include <string>

inline constexpr char kChangeLogName[] = "INTVLog.txt";

// Logs the change of `path` to the display name `new_name`.
void LogChange(const std::string& path, const std::string& new_name);

// Closes the change log if it is open.
void CloseChangeLog();

#endif  // RENAME_CHANGE_LOG_H_
