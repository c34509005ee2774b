#ifndef IDENT_FILE_NAMES_H_
#define IDENT_FILE_NAMES_H_

// Tests on file names that identification and the folder walk share; below
// both, so that neither leans on the other for them.

// True when `name` ends in one of the dot-led extensions of `list` (".bin.int"
// holds ".bin" and ".int"), letter case aside.
bool HasExtension(const char* name, const char* list);

#endif  // IDENT_FILE_NAMES_H_
