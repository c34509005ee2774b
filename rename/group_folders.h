#ifndef RENAME_GROUP_FOLDERS_H_
#define RENAME_GROUP_FOLDERS_H_

// The group folders below INTVRen that rename with dirs sorts images into,
// one per distinct folder of the NoltInfo.cfg rules, every level of it.

#include <string>

// Creates one folder level; one that exists already counts as created.
// Prints "Error creating dir: 'PATH'" on standard error and returns false
// when it cannot be created.
bool CreateFolderOrReport(const std::string& path);

// Creates INTVRen and every rule's folder, printing "Creating FOLDER" two to
// a line unless quiet. Returns false after the first folder that cannot be
// created (with "Error creating dir: 'PATH'" on standard error).
bool CreateGroupFolders();

#endif  // RENAME_GROUP_FOLDERS_H_
