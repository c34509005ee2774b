// POSIX implementation of the file services.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/file_services.h"

#if defined(__linux__)
#include <sys/syscall.h>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif

namespace {

// The one place where system error numbers become the tool's codes.
int FsResultFromErrno(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return kFsAlreadyExists;
    case EACCES:
    case EPERM:
      return kFsAccessDenied;
    default:
      return kFsFailed;
  }
}

unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Name order of a listing: a-z folded to A-Z, ties broken by plain bytes.
bool NameBefore(const char* a, const char* b) {
  const auto* ua = reinterpret_cast<const unsigned char*>(a);
  const auto* ub = reinterpret_cast<const unsigned char*>(b);
  for (size_t i = 0;; ++i) {
    unsigned char ca = UpperAscii(ua[i]);
    unsigned char cb = UpperAscii(ub[i]);
    if (ca != cb) return ca < cb;
    if (ua[i] == 0) break;
  }
  return std::strcmp(a, b) < 0;
}

uint32_t ClampLength(off_t size) {
  if (size < 0) return 0;
  if (static_cast<uint64_t>(size) >= 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(size);
}

// Renames without replacing. Uses the kernel's no-replace rename where the
// file system has it, else a hard link followed by removing the old name,
// which fails with EEXIST just the same when the target exists.
int RenameNoReplace(const char* from, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) ==
      0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (link(from, to) != 0) {
    // A file system without hard links cannot move without the risk of
    // replacing; report a plain failure so that the file stays.
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
      errno = EIO;
    }
    return -1;
  }
  if (unlink(from) != 0) {
    int saved = errno;
    unlink(to);
    errno = saved;
    return -1;
  }
  return 0;
}

// Changes to a folder whose path is longer than the system takes in one
// call (the walk saves the full path of every folder it enters and must get
// back however deep it went): a few whole path components at a time. On
// failure the current folder is put back as it was.
bool ChangeFolderInSteps(const std::string& path) {
  constexpr size_t kStepLength = 1024;
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = true;
  size_t at = 0;
  if (path[0] == '/') {
    ok = chdir("/") == 0;
    at = 1;
  }
  while (ok && at < path.size()) {
    size_t end = at;
    while (end < path.size()) {
      size_t slash = path.find('/', end);
      size_t stop = slash == std::string::npos ? path.size() : slash + 1;
      if (stop - at >= kStepLength) break;
      end = stop;
    }
    // A single name longer than a step cannot be a folder name.
    if (end == at) {
      ok = false;
      break;
    }
    ok = chdir(path.substr(at, end - at).c_str()) == 0;
    at = end;
  }
  if (!ok && back >= 0) {
    // The caller learns of the failure; getting back is all that is left.
    int restored = fchdir(back);
    static_cast<void>(restored);
  }
  if (back >= 0) close(back);
  return ok;
}

// Folders, pipes and sockets are not files the tool can read or write:
// opening a pipe would wait for a writer (or reader) that never comes.
bool OpenableFile(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
}

// Opens `path` for reading without waiting on a pipe, and refuses anything
// but a file. Returns the descriptor or -1.
int OpenForReading(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !OpenableFile(st)) {
    close(fd);
    return -1;
  }
  // Reads of a plain file never wait anyway; a device reads as usual.
  if (!S_ISREG(st.st_mode)) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

bool ListFolder(const std::string& folder, FolderListing& listing,
                EntryFilter keep) {
  listing.names.clear();
  listing.entries.clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  int dir_fd = dirfd(dir);
  while (dirent* ent = readdir(dir)) {
    const char* name = ent->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    FolderEntry entry;
    entry.name_offset = static_cast<uint32_t>(listing.names.size());
    entry.is_hidden = name[0] == '.';
    // The entry's type usually comes with the listing; only links and file
    // systems that do not say are asked (links are followed: a link to a
    // folder is a folder; a dangling link is a file). A plain file's length
    // is learnt when it is opened, so a large folder costs no stat per file.
    if (ent->d_type == DT_DIR) {
      entry.is_folder = true;
    } else if (ent->d_type != DT_REG) {
      struct stat st;
      if (fstatat(dir_fd, name, &st, 0) == 0) {
        entry.is_folder = S_ISDIR(st.st_mode);
        entry.length = ClampLength(st.st_size);
      }
    }
    if (keep != nullptr && !keep(name, entry.is_folder)) continue;
    listing.names.append(name);
    listing.names.push_back('\0');
    listing.entries.push_back(entry);
  }
  closedir(dir);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [&listing](const FolderEntry& a, const FolderEntry& b) {
              return NameBefore(listing.Name(a), listing.Name(b));
            });
  return true;
}

bool GetFileId(const std::string& path, FolderId& id, uint64_t& length) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  length = static_cast<uint64_t>(st.st_size);
  return true;
}

bool GetFolderId(const std::string& folder, FolderId& id) {
  uint64_t length = 0;
  return GetFileId(folder, id, length);
}

bool GetCurrentFolder(std::string& path) {
  std::vector<char> buffer(4096);
  while (true) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      path = buffer.data();
      return true;
    }
    if (errno != ERANGE || buffer.size() > (1u << 24)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentFolder(const std::string& path) {
  if (chdir(path.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  return ChangeFolderInSteps(path);
}

bool GetExecutablePath(std::string& path) {
  std::vector<char> buffer(4096);
  while (true) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      path.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    if (buffer.size() > (1u << 24)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// The last-resort folder, and in `home` the user's home folder when the
// folder lies below it (empty with XDG_STATE_HOME).
std::string StateFolder(std::string& home) {
  home.clear();
  std::string folder;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    folder = state;
  } else {
    const char* env = std::getenv("HOME");
    if (env != nullptr && env[0] != '\0') {
      home = env;
    } else if (passwd* pw = getpwuid(getuid());
               pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
    if (home.empty()) return home;
    folder = home;
    while (!folder.empty() && folder.back() == kPathSeparator) {
      folder.pop_back();
    }
    folder += "/.local/state";
  }
  if (folder.back() != kPathSeparator) folder.push_back(kPathSeparator);
  folder += "noltintv/";
  return folder;
}

}  // namespace

std::string LastResortFolder() {
  std::string home;
  return StateFolder(home);
}

bool MakeLastResortFolder(bool only_check) {
  std::string home;
  const std::string folder = StateFolder(home);
  if (folder.empty()) return false;
  // A home folder that is not there is not made: the folders below it are.
  if (!home.empty() && !IsFolder(home)) return false;
  if (only_check) return true;
  // Every level from the top down; one that is there already stays as it
  // is, whatever its mode.
  for (size_t cut = folder.find('/', 1); cut != std::string::npos;
       cut = folder.find('/', cut + 1)) {
    const std::string level = folder.substr(0, cut);
    if (mkdir(level.c_str(), 0700) == 0) chmod(level.c_str(), 0700);
  }
  return IsFolder(folder);
}

int CreateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return kFsOk;
  return FsResultFromErrno(errno);
}

int MoveWithoutReplace(const std::string& from, const std::string& to,
                       int* error) {
  if (RenameNoReplace(from.c_str(), to.c_str()) == 0) return kFsOk;
  if (error != nullptr) *error = errno;
  return FsResultFromErrno(errno);
}

int MissingFolderError(bool file_in_the_way) {
  return file_in_the_way ? ENOTDIR : ENOENT;
}

int MissingFolderWriteError(bool file_in_the_way) {
  return MissingFolderError(file_in_the_way);
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* OpenDiscardStream() { return std::fopen("/dev/null", "w"); }

std::FILE* OpenStream(const std::string& path, const char* mode) {
  if (mode[0] != 'r') {
    // A pipe in a tool file's place would hold the run up until someone
    // reads it; it counts as a file that cannot be opened.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !OpenableFile(st)) return nullptr;
    return std::fopen(path.c_str(), mode);
  }
  // A tool file is read only from a regular file: a device in its place
  // (a link to /dev/zero, say) would never end.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) close(fd);
  return stream;
}

int OpenRawFile(const char* path) { return OpenForReading(path); }

int OpenListedFile(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return fd < 0 ? -1 : fd;
}

uint32_t RawFileLength(int handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return 0;
  return ClampLength(st.st_size);
}

size_t ReadRawFileAt(int handle, uint64_t offset, void* dest, size_t length) {
  size_t total = 0;
  auto* out = static_cast<char*>(dest);
  while (total < length) {
    ssize_t n = pread(handle, out + total, length - total,
                      static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

int64_t SeekRawFile(int handle, int64_t offset, bool from_end) {
  off_t position =
      lseek(handle, static_cast<off_t>(offset), from_end ? SEEK_END : SEEK_SET);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

size_t ReadRawFile(int handle, void* dest, size_t length) {
  size_t total = 0;
  auto* out = static_cast<char*>(dest);
  while (total < length) {
    ssize_t n = read(handle, out + total, length - total);
    if (n < 0 && errno == EINTR) continue;
    // A pipe opened without waiting has nothing to give.
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

int64_t ReadRawFileHead(int handle, void* dest, size_t length) {
  while (true) {
    ssize_t n = read(handle, dest, length);
    if (n >= 0) return static_cast<int64_t>(n);
    if (errno != EINTR) return -1;
  }
}

void CloseRawFile(int handle) { close(handle); }

namespace {

// The file that writing `path` really changes: a symbolic link is followed to
// its target (which need not exist yet), so that a list the user linked
// elsewhere is replaced there and the link itself stays.
std::string WrittenFile(const std::string& path) {
  std::string current = path;
  std::vector<char> buffer(4096);
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) break;
    std::string target(buffer.data(), static_cast<size_t>(n));
    size_t slash = current.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) {
      target.insert(0, current, 0, slash + 1);
    }
    current = target;
  }
  return current;
}

// The folder part of `path`, and its bare name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".")
         : slash == 0               ? std::string("/")
                                    : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a rename inside the folder of `path` durable.
void SyncFolderOf(const std::string& path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates a temporary beside `target` and locks it, so that no other run
// takes it for a left-over. A run cleaning up may have removed it between
// its creation and the lock; then another one is made. Returns the
// descriptor (its path in `temp`), or -1 with errno set.
int CreateLockedTemporary(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const size_t slash = target.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    temp = target.substr(0, base) + "." + target.substr(base) +
           std::string(kReplacementTag) + "XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A file system without locks leaves the temporary unlocked; cleaning
    // up then never takes it (see RemoveLeftTemporaries).
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    bool taken = !locked && errno == EWOULDBLOCK;
    struct stat by_fd;
    struct stat by_name;
    bool still_there = fstat(fd, &by_fd) == 0 &&
                       lstat(temp.c_str(), &by_name) == 0 &&
                       SameFile(by_fd, by_name);
    if (still_there && !taken) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Removes the temporaries of `target` that runs which were killed left
// behind: a temporary whose lock can be taken has no writer any more. One
// that another run holds locked, a link, a folder, or one that cannot be
// opened stays.
void RemoveLeftTemporaries(const std::string& target,
                           bool earlier_names = false) {
  const std::string folder = FolderOf(target);
  const std::string name = NameOf(target);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  int dir_fd = dirfd(dir);
  while (dirent* ent = readdir(dir)) {
    if (!IsReplacementTemporary(ent->d_name, name) &&
        !(earlier_names && IsEarlierReplacementTemporary(ent->d_name, name))) {
      continue;
    }
    int fd = openat(dir_fd, ent->d_name,
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat by_fd;
    struct stat by_name;
    if (fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir_fd, ent->d_name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(by_fd, by_name)) {
      unlinkat(dir_fd, ent->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                       offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Rewrites the open file `fd` where it stands without ever giving up its old
// content: the old bytes are read into memory first, the new ones written
// over them, the file cut to the new length only then, and on any failure
// the old bytes are written back and the old length restored. Two runs
// that rewrite the same file take turns.
bool RewriteInPlace(int fd, std::string_view content) {
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > kMaxToolFileBytes) {
    return false;
  }
  std::string old(static_cast<size_t>(st.st_size), '\0');
  if (ReadRawFileAt(fd, 0, old.data(), old.size()) != old.size()) return false;
  if (WriteAllAt(fd, content, 0) &&
      ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
      fsync(fd) == 0) {
    return true;
  }
  // Putting the old bytes back needs no new space: they fit where they were.
  if (WriteAllAt(fd, old, 0)) {
    if (ftruncate(fd, st.st_size) == 0) fsync(fd);
  }
  return false;
}

}  // namespace

bool CouldWriteFile(const std::string& path) {
  const std::string target = WrittenFile(path);
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    return OpenableFile(st) &&
           faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
  }
  if (errno != ENOENT) return false;
  std::string folder = FolderOf(target);
  for (;;) {
    if (stat(folder.c_str(), &st) == 0) {
      return S_ISDIR(st.st_mode) &&
             faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
    if (errno != ENOENT || folder == "/" || folder == ".") return false;
    folder = FolderOf(folder);
  }
}

bool OpenReplacement(const std::string& final_path, const char* mode,
                     Replacement& file) {
  file = Replacement();
  file.text = std::strchr(mode, 'b') == nullptr;
  std::string target = WrittenFile(final_path);
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return false;
    // A device (a list sent to /dev/null, say) is written to where it is; a
    // pipe is refused; only a plain file is replaced.
    if (!S_ISREG(st.st_mode)) {
      if (!OpenableFile(st)) return false;
      int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return false;
      file.target = target;
      file.handle = fd;
      file.device = true;
      return true;
    }
    // Opening without truncating tells whether the file could be written
    // now, and leaves it as it is.
    int probe =
        open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
  }
  std::string temp;
  int fd = CreateLockedTemporary(target, temp);
  if (fd < 0) {
    // A writable file in a folder that takes no new file is still the place
    // of the file, so it is rewritten where it stands; that needs its old
    // content, so a file that cannot be read back is left alone.
    if (!exists) return false;
    fd = open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    file.target = target;
    file.handle = fd;
    return true;
  }
  if (exists) {
    // The new version keeps the owner and permissions of the old one, as a
    // file rewritten in place would.
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the new version stays ours.
    }
    fchmod(fd, st.st_mode & 0777);
  } else {
    // The permissions a plain fopen would have given a new file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  file.target = target;
  file.temp_path = temp;
  file.handle = fd;
  return true;
}

bool CommitReplacement(Replacement& file, std::string_view content) {
  if (file.handle < 0) return false;
  const int fd = std::exchange(file.handle, -1);
  bool ok;
  if (file.device) {
    ok = WriteAll(fd, content);
    ok = (close(fd) == 0) && ok;
    return ok;
  }
  errno = 0;
  if (file.temp_path.empty()) {
    ok = RewriteInPlace(fd, content);
    if (!ok) file.error = errno;
    ok = (close(fd) == 0) && ok;
  } else {
    // The temporary stays open, and so locked, until it has its final name.
    ok = WriteAll(fd, content) && fsync(fd) == 0 &&
         std::rename(file.temp_path.c_str(), file.target.c_str()) == 0;
    if (!ok) {
      file.error = errno;
      unlink(file.temp_path.c_str());
    }
    close(fd);
    if (ok) SyncFolderOf(file.target);
  }
  if (!ok && file.error == 0) file.error = EIO;
  if (ok) RemoveLeftTemporaries(file.target);
  return ok;
}

void RemoveStaleTemporaries(const std::string& final_path, bool earlier_names) {
  RemoveLeftTemporaries(WrittenFile(final_path), earlier_names);
}

bool OpenAppendFile(const std::string& path, bool text, AppendFile& file) {
  file = AppendFile();
  file.text = text;
  // A pipe would hold the run up until someone reads it (see OpenStream).
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !OpenableFile(st)) return false;
  int fd = open(path.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || !OpenableFile(st)) {
    close(fd);
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    file.length = static_cast<uint64_t>(st.st_size);
    // The handle writes only; the last byte is read through one of its own.
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char last = '\n';
    if (reader >= 0) {
      if (pread(reader, &last, 1, st.st_size - 1) == 1 && last != '\n') {
        file.ends_inside_line = true;
      }
      close(reader);
    }
  }
  file.handle = fd;
  return true;
}

bool AppendToFile(AppendFile& file, std::string_view bytes) {
  if (file.handle < 0) return false;
  errno = 0;
  if (WriteAll(file.handle, bytes)) return true;
  file.error = errno != 0 ? errno : ENOSPC;
  return false;
}

bool CutAppendFile(AppendFile& file, uint64_t length) {
  return file.handle >= 0 &&
         ftruncate(file.handle, static_cast<off_t>(length)) == 0;
}

bool CloseAppendFile(AppendFile& file) {
  if (file.handle < 0) return true;
  bool ok = close(std::exchange(file.handle, -1)) == 0;
  if (!ok) file.error = errno;
  return ok;
}

bool PathIsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool WriteOwnTemporary(const std::string& final_path, std::string_view bytes,
                       OwnTemporary& file, int& error) {
  file = OwnTemporary();
  const int fd = CreateLockedTemporary(final_path, file.path);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // The permissions a plain fopen would have given a new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file.handle = fd;
  errno = 0;
  if (WriteAll(fd, bytes)) return true;
  error = errno != 0 ? errno : EIO;
  CloseOwnTemporary(file, true);
  return false;
}

void CloseOwnTemporary(OwnTemporary& file, bool remove) {
  if (file.handle < 0) return;
  // Removed while still locked, so that no other run takes it meanwhile.
  if (remove) unlink(file.path.c_str());
  close(std::exchange(file.handle, -1));
}

bool SyncWrittenFiles(const std::vector<std::string>& paths, int& error) {
  // One flush of a file system costs about what one file's does, and the
  // names (the moves into place) go with it.
  std::vector<dev_t> synced;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
#ifdef __linux__
    if (ok &&
        std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
      ok = syncfs(fd) == 0;
      synced.push_back(st.st_dev);
    }
#else
    ok = ok && fsync(fd) == 0;
    if (ok) SyncFolderOf(path);
#endif
    if (!ok) error = errno;
    close(fd);
    if (!ok) return false;
  }
  return true;
}

std::string SystemErrorText(int error) { return std::strerror(error); }

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

// Opens `path` with `flags` and O_NOFOLLOW, as a regular file only: a name
// that lstat shows to be anything else is not even opened (a device could
// act on an open), and the descriptor is checked once more.
int OpenPlain(const std::string& path, int flags, int& result) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    result = errno == ENOENT ? kPlainMissing : kPlainFailed;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    result = kPlainNotPlain;
    return -1;
  }
  int fd = open(path.c_str(),
                flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result = errno == ELOOP    ? kPlainNotPlain
             : errno == ENOENT ? kPlainMissing
                               : kPlainFailed;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    result = kPlainNotPlain;
    return -1;
  }
  result = kPlainOpened;
  return fd;
}

}  // namespace

int OpenPlainAppendFile(const std::string& path, AppendFile& file,
                        bool& created) {
  file = AppendFile();
  created = false;
  int result = kPlainFailed;
  int fd = OpenPlain(path, O_WRONLY | O_APPEND, result);
  if (result == kPlainMissing) {
    fd = open(path.c_str(),
              O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY |
                  O_CLOEXEC,
              0666);
    if (fd < 0) {
      // Made by someone else in the meantime: looked at again, as found.
      if (errno != EEXIST) return kPlainFailed;
      fd = OpenPlain(path, O_WRONLY | O_APPEND, result);
    } else {
      created = true;
      result = kPlainOpened;
    }
  }
  if (fd < 0) return result == kPlainMissing ? kPlainFailed : result;
  struct stat st;
  if (fstat(fd, &st) == 0) file.length = static_cast<uint64_t>(st.st_size);
  file.handle = fd;
  return kPlainOpened;
}

int ReadPlainFile(const std::string& path, std::string& bytes, size_t limit) {
  bytes.clear();
  int result = kPlainFailed;
  int fd = OpenPlain(path, O_RDONLY, result);
  if (fd < 0) return result;
  char piece[65536];
  while (bytes.size() < limit) {
    const size_t want = std::min(sizeof piece, limit - bytes.size());
    ssize_t got = read(fd, piece, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(piece, static_cast<size_t>(got));
  }
  close(fd);
  return kPlainOpened;
}

bool WritePlainFileAt(const std::string& path, uint64_t offset,
                      std::string_view bytes) {
  int result = kPlainFailed;
  int fd = OpenPlain(path, O_WRONLY, result);
  if (fd < 0) return false;
  const ssize_t wrote =
      pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  const bool ok = close(fd) == 0 && wrote == static_cast<ssize_t>(bytes.size());
  return ok;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
