#ifndef RENAME_NAME_TEXT_H_
#define RENAME_NAME_TEXT_H_

// Text operations on file names shared by rename/move, the change log and
// the scan listing.

#include <string>

#include "run/run_options.h"

// Cuts `text` at its last '.', unless it has no '.' after its first
// character; then it stays whole.
void StripExtension(std::string& text);

// The extension of `path`: from its last '.' on, the '.' included; empty
// when it has no '.'. A name such as ".bin" is all extension.
std::string ExtensionOf(const std::string& path);

// With RemoveSpaces deletes every blank, otherwise replaces each by
// SeparatorChar.
void ApplySeparator(std::string& text, const RunOptions& options);

// Deletes every blank; a result still longer than 60 characters becomes its
// first 21 characters, "..." and its last 36.
void ShortenName(std::string& text);

// Makes a name from a DAT file safe as one file name: every '/', '\\' and
// control character becomes '_', so that no name can reach another folder,
// and so do the characters Windows takes in no name (< > : " | ? *), the
// same on every system, so that a collection moved between systems keeps
// its names. The compiled-in names hold none of them.
void MakeSafeFileName(std::string& text);

// Makes a whole file name from a DAT file one that Windows can hold, the
// same on every system: a trailing '.' or ' ' becomes '_', and a base name
// (up to the first '.') that is a device name of Windows (CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9, in any case) gets '_' after it:
// "con.bin" becomes "con_.bin".
void MakeNameSafeOnEverySystem(std::string& file_name);

// The fallback names of a taken target.
struct TempNameState {
  std::string last;
};

// The next fallback name after `text`: its last two characters count on
// from "0" to "99" ("x.bin" gives "x.bi0" ... "x.bi9", "x.b10" ... "x.b99").
// Returns false, after printing "Out of temp filenames!", when both are
// already '9'.
bool NextTempName(const std::string& text, TempNameState& state,
                  std::string& next);

#endif  // RENAME_NAME_TEXT_H_
