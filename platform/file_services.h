#ifndef PLATFORM_FILE_SERVICES_H_
#define PLATFORM_FILE_SERVICES_H_

// The thin layer over the operating system's file services: the current
// folder, the executable's path, folder listings, folder creation, moves
// that never replace a file, and raw reads. Everything that differs between
// the systems NoltINTV runs on is named here; nothing else in the tool asks
// the operating system directly.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// Whether the file system takes names that differ only in the case of
// their letters as one name.
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kNamesIgnoreCase = false;
#endif

// Results of CreateFolder and MoveWithoutReplace. kFsAlreadyExists and
// kFsAccessDenied stand for the two failures the tool tells apart ("the name
// is taken"); kFsFailed is every other failure.
inline constexpr int kFsOk = 0;
inline constexpr int kFsAlreadyExists = 1;
inline constexpr int kFsAccessDenied = 2;
inline constexpr int kFsFailed = 3;

// One entry of a folder listing. The name lives in FolderListing::names,
// NUL-terminated, starting at name_offset.
struct FolderEntry {
  uint32_t name_offset = 0;
  // Byte count where the listing learnt it; 4 GiB and more count as
  // 0xFFFFFFFF. A POSIX listing leaves it 0 for plain files, whose length
  // RawFileLength gives once they are open.
  uint32_t length = 0;
  bool is_folder = false;
  bool is_hidden = false;
};

// Every entry of one folder but "." and "..". The names share one buffer so
// that listing a large folder costs a handful of allocations, not one per
// file.
struct FolderListing {
  std::string names;
  std::vector<FolderEntry> entries;

  const char* Name(const FolderEntry& entry) const {
    return names.c_str() + entry.name_offset;
  }
};

// Identity of a folder on its device, so that a walk can tell a folder it
// has already seen (through a link, say) from a new one.
struct FolderId {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FolderId&) const = default;
};

// Fills `listing` with the entries of `folder`, in the order the walk uses
// (on POSIX sorted by name: bytes compared with a-z as A-Z, ties by plain
// byte order). Returns false, with `listing` empty, when the folder cannot
// be read.
//
// With a `keep` filter, only the entries it keeps are listed, so that the
// files a caller would pass over cost no memory in a folder of any size.
using EntryFilter = bool (*)(const char* name, bool is_folder);
bool ListFolder(const std::string& folder, FolderListing& listing,
                EntryFilter keep = nullptr);

// Identity of `folder`. Returns false when it cannot be examined.
bool GetFolderId(const std::string& folder, FolderId& id);

// Identity and byte count of the file at `path`, which may be a folder
// too (links followed): device and inode on POSIX, volume serial number and
// file index on Windows. Returns false when it cannot be examined.
bool GetFileId(const std::string& path, FolderId& id, uint64_t& length);

// Whether `a` and `b` name one and the same file (or folder), however their
// texts differ: through a link, a linked folder, or letters in another case
// where names ignore case. False when either cannot be examined.
inline bool IsSameFile(const std::string& a, const std::string& b) {
  FolderId id_a;
  FolderId id_b;
  uint64_t length = 0;
  return GetFileId(a, id_a, length) && GetFileId(b, id_b, length) &&
         id_a == id_b;
}

// Full path of the process's current folder. Returns false on failure.
bool GetCurrentFolder(std::string& path);

// Makes `path` the current folder. Returns false on failure.
bool SetCurrentFolder(const std::string& path);

// Full path of the running executable. Returns false on failure.
bool GetExecutablePath(std::string& path);

// The folder that takes the tool's files when neither the program folder nor
// the start folder can: the root of drive C: on Windows; on POSIX NoltINTV's
// own state folder, "$XDG_STATE_HOME/noltintv/" when that variable holds an
// absolute path, else ".local/state/noltintv/" in the user's home folder
// (HOME when set and not empty, else the password database's home). Always
// ends in kPathSeparator; empty when there is none. It need not exist yet.
std::string LastResortFolder();

// Makes the last-resort folder, and the folders above it that are missing,
// each with mode 0700 (only the owner may enter it); a home folder that is
// not there is never made. Returns true when it is a folder afterwards.
// With `only_check` it makes nothing and tells whether the folders could be
// made as far as that can be known without trying. On Windows the root of
// drive C: is taken as it is.
bool MakeLastResortFolder(bool only_check = false);

// Tells, without creating or changing anything, whether a file could be
// opened for writing at `path` now: an existing file (a link followed to its
// target) that may be written, or a new file in a folder that takes new
// entries. Refused as OpenStream refuses them: a folder, a pipe. A folder on
// the way that does not exist yet counts as one that would be made when the
// nearest folder above it that does exist takes new entries.
bool CouldWriteFile(const std::string& path);

// Whether anything (a file, a folder, a link, even a dangling one) carries
// the name `path`.
bool EntryExists(const std::string& path);

// Whether `path` is a folder, or a link to one.
bool IsFolder(const std::string& path);

// A stream for writing that keeps nothing: what is written to it is gone.
// Returns nullptr when the system offers none.
std::FILE* OpenDiscardStream();

// Creates one folder level. Returns kFsOk, kFsAlreadyExists (also when a
// file of that name is in the way), kFsAccessDenied or kFsFailed.
int CreateFolder(const std::string& path);

// Moves a file to a new name without ever replacing an existing file.
// Returns kFsOk, kFsAlreadyExists when the target is taken, kFsAccessDenied,
// or kFsFailed for every other failure (the file then stays where it was).
// A name that the file system would keep only cut short is a failure too,
// never a file under another name. On failure `error`, when given, takes the
// system's error (see SystemErrorText).
int MoveWithoutReplace(const std::string& from, const std::string& to,
                       int* error = nullptr);

// The system's error, as MoveWithoutReplace reports it, for a move from or
// into a folder that is not there; with `file_in_the_way`, a file carries
// that folder's name.
int MissingFolderError(bool file_in_the_way = false);

// The same error as WriteOwnTemporary reports it, for a new file in a folder
// that is not there.
int MissingFolderWriteError(bool file_in_the_way = false);

// Opens a stream like fopen, but refuses folders, so that a folder that
// happens to carry a file's name counts as a file that cannot be opened.
// For reading, only a regular file (after following links) is opened: a
// pipe or a device (a link to /dev/zero, say) would be read forever.
// Returns nullptr on failure.
std::FILE* OpenStream(const std::string& path, const char* mode);

// The most any reader of the tool's own files (NoltInfo.cfg, NoltINTV.db,
// INTVHave.txt) takes in, and the largest file that is rewritten where it
// stands. Real ones are a few KiB; whatever lies beyond this is not read.
inline constexpr size_t kMaxToolFileBytes = size_t{1} << 20;

// Raw, unbuffered reading of one file at a time, for the image reads of the
// walk: no stream buffer, no allocation. OpenRawFile returns a handle of 0 or
// more, or -1 when the file cannot be opened.
// Folders and pipes are refused.
int OpenRawFile(const char* path);
// Opens a file that a folder listing has just shown as a file, with no
// further checks (the walk opens thousands of them). It never waits on a
// pipe: reading one gives nothing. Returns a handle, or -1.
int OpenListedFile(const char* path);
// Reads up to `length` bytes, retrying short reads. Returns the count read.
size_t ReadRawFile(int handle, void* dest, size_t length);
// Reads a file just opened from its start, for a caller that expects it to
// be shorter than `length`: a read that brings fewer bytes than asked for is
// taken as the end of the file, so a short file costs one system call and no
// length query. Returns the count read (`length` when the file may go on),
// or -1 when the system reports an error before the end.
int64_t ReadRawFileHead(int handle, void* dest, size_t length);
// The length of an open file; 4 GiB and more count as 0xFFFFFFFF, and 0
// when it cannot be told.
uint32_t RawFileLength(int handle);
// Reads up to `length` bytes from `offset` on, retrying short reads.
// Returns the count read.
size_t ReadRawFileAt(int handle, uint64_t offset, void* dest, size_t length);
// Moves to `offset` from the start (or, with `from_end`, from the end) of
// the file. Returns the new position, or -1 on failure.
int64_t SeekRawFile(int handle, int64_t offset, bool from_end);
void CloseRawFile(int handle);

// Writing a file by replacing it whole, so that a reader (and a run that is
// stopped halfway, or meets a full disk) always finds the old file or the
// new one, never a torn one.
//
// Usually a temporary file beside the final one takes the new content and is
// then renamed over it. Its name is a dot, the final name, ".noltintv-tmp"
// and six letters or digits (".exec.bin.noltintv-tmpAb3Xz9"), a name no
// file of the user's is likely to have, and the run that writes it holds a
// lock on it until the rename, so that a later run can tell a temporary left
// by a run that was killed (no lock) from one that another run is writing
// right now (locked).
struct Replacement {
  // The file that is replaced: the final path, a link followed to its target.
  std::string target;
  // The temporary beside it; empty when the file is rewritten where it stands.
  std::string temp_path;
  // Open for writing: the temporary, or the file itself.
  int handle = -1;
  // Text mode: on Windows every line feed is written as CR LF.
  bool text = false;
  // The target is a device (a list sent to /dev/null): written as it is.
  bool device = false;
  // After a failed CommitReplacement: the system's error (see
  // SystemErrorText).
  int error = 0;
};

// Prepares to replace `final_path`, written in `mode` ("w" or "wb"): opens a
// new, locked temporary file beside it. A link is replaced at its target.
// Returns false exactly when `final_path` could not be opened for writing
// today: it is a folder or a pipe, a read-only file, or a new file in a
// folder where none can be created. An existing writable file in a folder
// that takes no new file is rewritten where it stands (see
// CommitReplacement), and a device is written to as it is. On failure errno
// holds the reason where the system gave one (a path that is not there is
// ENOENT on every system; see SystemErrorText).
bool OpenReplacement(const std::string& final_path, const char* mode,
                     Replacement& file);

// Writes `content` as the whole new file and puts it in place of the old
// one, then removes the temporaries of the same file that earlier runs left
// when they were killed. A file rewritten where it stands keeps its old
// content in memory: the new content is written over it, the file is cut
// to the new length only after the whole write succeeded, and on any
// failure the old content is put back. Returns false when any step fails;
// the old file then stays as it was and no temporary stays behind.
bool CommitReplacement(Replacement& file, std::string_view content);

namespace replacement_names {

// Whether `tail` is six letters or digits.
inline bool IsSixLetters(std::string_view tail) {
  if (tail.size() != 6) return false;
  for (char c : tail) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

}  // namespace replacement_names

// The tag between the final name and the six letters of a temporary.
inline constexpr std::string_view kReplacementTag = ".noltintv-tmp";

// True when `name` is the name of a temporary that replacing the file named
// `final_name` writes (both bare names, without a folder).
inline bool IsReplacementTemporary(std::string_view name,
                                   std::string_view final_name) {
  const size_t head = 1 + final_name.size() + kReplacementTag.size();
  return name.size() > head && name[0] == '.' &&
         name.substr(1, final_name.size()) == final_name &&
         name.substr(1 + final_name.size(), kReplacementTag.size()) ==
             kReplacementTag &&
         replacement_names::IsSixLetters(name.substr(head));
}

// True when `name` is the name earlier versions gave that temporary: the
// final name, ".tmp" and six letters or digits. Only beside the tool's own
// files is such a name taken for theirs.
inline bool IsEarlierReplacementTemporary(std::string_view name,
                                          std::string_view final_name) {
  constexpr std::string_view kTag = ".tmp";
  return name.size() > final_name.size() + kTag.size() &&
         name.substr(0, final_name.size()) == final_name &&
         name.substr(final_name.size(), kTag.size()) == kTag &&
         replacement_names::IsSixLetters(
             name.substr(final_name.size() + kTag.size()));
}

// Removes the temporaries that runs which were killed left beside the file
// `final_path` (a link is followed to its target), as CommitReplacement
// does after a replacement, for a run that does not replace that file, or
// before it checks the file. With `earlier_names` also those named as
// earlier versions named them (see IsEarlierReplacementTemporary).
void RemoveStaleTemporaries(const std::string& final_path,
                            bool earlier_names = false);

// A file that takes whole lines at its end (the tool's logs and the
// journal of identified images): each AppendToFile is one write of the
// system, so that a run killed between two of them leaves whole lines.
struct AppendFile {
  int handle = -1;
  // Text mode: on Windows every line feed is written as CR LF.
  bool text = false;
  // The length of the file when it was opened (0 for a device).
  uint64_t length = 0;
  // The file was not empty and its last byte is no line feed.
  bool ends_inside_line = false;
  // After a failure: the system's error (see SystemErrorText).
  int error = 0;
};

// Opens `path` for appending, creating it when it is missing, under the
// same rules as OpenStream for writing (a folder or a pipe is refused).
// Returns false when it cannot be opened.
bool OpenAppendFile(const std::string& path, bool text, AppendFile& file);

// Appends `bytes` in one write. Returns false, with `file.error` set, when
// not all of them were written (a full disk, a quota, an I/O error).
bool AppendToFile(AppendFile& file, std::string_view bytes);

// Cuts the open file to `length` bytes. Returns false on failure.
bool CutAppendFile(AppendFile& file, uint64_t length);

// Closes the file. Returns false, with `file.error` set, when the system
// reports that data written could not be stored.
bool CloseAppendFile(AppendFile& file);

// Files that are only ever files of the tool's own (the journal): a link,
// a folder, a device or a pipe in their place is never followed, opened,
// cut, written or removed. Results of the calls below:
inline constexpr int kPlainOpened = 0;
// Nothing carries the name (ReadPlainFile only).
inline constexpr int kPlainMissing = 1;
// Something other than a regular file carries the name.
inline constexpr int kPlainNotPlain = 2;
// A regular file that could not be opened, or a new one not made.
inline constexpr int kPlainFailed = 3;

// Opens `path` for appending in binary, without following a link, only as a
// regular file; one that is missing is made, and `created` says so.
int OpenPlainAppendFile(const std::string& path, AppendFile& file,
                        bool& created);

// Reads at most `limit` bytes of `path` into `bytes`, without following a
// link, only from a regular file.
int ReadPlainFile(const std::string& path, std::string& bytes, size_t limit);

// Writes `bytes` over the regular file `path` from `offset` on, without
// following a link. Returns false when that fails.
bool WritePlainFileAt(const std::string& path, uint64_t offset,
                      std::string_view bytes);

// A new file of the tool's own, written beside the place it is meant for
// under the name a replacement's temporary takes there (see
// IsReplacementTemporary), and locked as that one is while it is open: for a
// caller that checks the file and then moves it into place itself, without
// ever replacing a file (MoveWithoutReplace). One that a killed run left goes
// with RemoveStaleTemporaries of that place.
struct OwnTemporary {
  std::string path;
  // Open for reading and writing; -1 once closed.
  int handle = -1;
};

// Makes the temporary beside `final_path` and writes `bytes` into it, with
// the permissions a new file of the user's gets. The content is not yet
// durable (see SyncWrittenFiles). Returns false, with `error` set (see
// SystemErrorText) and nothing left behind, when any step fails.
bool WriteOwnTemporary(const std::string& final_path, std::string_view bytes,
                       OwnTemporary& file, int& error);

// Reads the open temporary back whole, up to `limit` bytes. Returns false
// when that fails or it is longer.
inline bool ReadOwnTemporary(const OwnTemporary& file, size_t limit,
                             std::string& bytes) {
  if (file.handle < 0) return false;
  bytes.resize(limit + 1);
  bytes.resize(ReadRawFileAt(file.handle, 0, bytes.data(), bytes.size()));
  return bytes.size() <= limit;
}

// Closes the temporary, and with it its lock, so that it can be moved; with
// `remove` it is removed too.
void CloseOwnTemporary(OwnTemporary& file, bool remove);

// Makes the files at `paths` (written by WriteOwnTemporary, then moved)
// durable, content and names, so that a crash of the system cannot lose
// them: on Linux one flush of each file system they lie on, elsewhere one
// per file.
// Returns false, with `error` set, when that fails.
bool SyncWrittenFiles(const std::vector<std::string>& paths, int& error);

// True when `path` names a folder (after following links).
bool PathIsFolder(const std::string& path);

// Removes the file `path`. Returns false when it cannot be removed (a
// missing file counts as removed).
bool RemoveFile(const std::string& path);

// The system's text for an error that a function above recorded.
std::string SystemErrorText(int error);

// Prepares the process for a run: on POSIX a reader that goes away early
// (`noltintv mess_crcs | head`) must not end the tool with a signal, since
// its exit status is 0 on every path.
void PrepareProcess();

// The run's arguments in UTF-8, the program's name left out. POSIX hands
// them over as bytes, taken as they are. Windows would hand `argv` over in
// the ANSI code page, which has no letters for most names ("C:\J?rgen"), so
// there the command line is read in UTF-16 and each argument turned into
// UTF-8, as every file name is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

#endif  // PLATFORM_FILE_SERVICES_H_
