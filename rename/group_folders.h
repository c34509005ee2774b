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

// With a table from a DAT, whose rules may match few of its names, group
// folders are made only as images go into them: creates the folder of rule
// `group` and every level of it, printing "Creating FOLDER" on a line of
// its own unless quiet, the first time. Returns false when one cannot be
// created (with "Error creating dir: 'PATH'" on standard error).
bool CreateGroupFolder(int group);

#endif  // RENAME_GROUP_FOLDERS_H_
