#ifndef RENAME_FILE_CHANGES_H_
#define RENAME_FILE_CHANGES_H_

// The changes that rename and move make to the collection's files: folders
// created and files moved. A real run hands them to the file system. A dry
// run (--dry-run) changes nothing and keeps an overlay instead: the names it
// would have created or filled count as taken, and the names it would have
// moved away count as free, so that every later decision of the same run
// (a second copy finding its target taken, a folder already made) comes out
// as in the real run. What only trying could tell (a move the file system
// refuses) counts as done.

#include <set>
#include <string>

struct FileChangeOverlay {
  // Names, as PathKey gives them, that the dry run has filled: folders
  // created, files moved in.
  std::set<std::string> added;
  // Of those, the folders.
  std::set<std::string> added_folders;
  // Names whose file the dry run has moved away.
  std::set<std::string> removed;
};

extern FileChangeOverlay g_file_changes;

// Creates one folder level, as CreateFolder does, with its results.
int CreateCollectionFolder(const std::string& path);

// Whether anything carries the name `path`, as EntryExists tells; in a dry
// run as the overlay has it.
bool CollectionEntryExists(const std::string& path);

// Moves a file without ever replacing one, as MoveWithoutReplace does, with
// its results and its `error`.
int MoveCollectionFile(const std::string& from, const std::string& to,
                       int* error = nullptr);

// Whether the folder of `path` is there to take a new file, in a dry run as
// the overlay has it. If not, `file_in_the_way` tells whether a file stands
// where one of its levels would be (see MissingFolderError).
bool FolderTakesFile(const std::string& path, bool& file_in_the_way);

#endif  // RENAME_FILE_CHANGES_H_
