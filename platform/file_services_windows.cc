// Windows implementation of the file services, over the ANSI Win32 calls.
// Text streams keep the C library's text mode, so every text file and the
// console get CR LF line ends without the tool writing a '\r' itself.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

namespace {

// The one place where Win32 error codes become the tool's codes. A failed
// call that leaves no error code (0) counts as success, as the callers of
// folder creation have always taken it.
int FsResultFromError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return kFsOk;
    case ERROR_ALREADY_EXISTS:
      return kFsAlreadyExists;
    case ERROR_ACCESS_DENIED:
      return kFsAccessDenied;
    default:
      return kFsFailed;
  }
}

bool EndsInSeparator(const std::string& path) {
  if (path.empty()) return false;
  char last = path.back();
  return last == '\\' || last == '/' || last == ':';
}

// A FindFirstFileA search handle that is always closed.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

void AddEntry(const WIN32_FIND_DATAA& found, FolderListing& listing,
              EntryFilter keep) {
  const char* name = found.cFileName;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
  FolderEntry entry;
  entry.name_offset = static_cast<uint32_t>(listing.names.size());
  entry.is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.is_hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  // The walk works with 32-bit lengths; anything of 4 GiB or more is
  // pinned to the largest one so that it can never wrap into the accepted
  // image sizes.
  entry.length = found.nFileSizeHigh != 0 ? 0xFFFFFFFFu : found.nFileSizeLow;
  if (keep != nullptr && !keep(name, entry.is_folder)) return;
  listing.names.append(name);
  listing.names.push_back('\0');
  listing.entries.push_back(entry);
}

}  // namespace

bool ListFolder(const std::string& folder, FolderListing& listing,
                EntryFilter keep) {
  listing.names.clear();
  listing.entries.clear();
  std::string pattern = folder;
  if (!EndsInSeparator(pattern)) pattern.push_back(kPathSeparator);
  pattern += "*.*";
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA(pattern.c_str(), &found));
  if (find.get() == INVALID_HANDLE_VALUE) {
    // A drive root has no dot entries, so an empty one finds nothing.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  // Entries stay in the file system's own order.
  do {
    AddEntry(found, listing, keep);
  } while (FindNextFileA(find.get(), &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    listing.names.clear();
    listing.entries.clear();
    return false;
  }
  return true;
}

bool GetFolderId(const std::string& folder, FolderId& id) {
  // Backup semantics is what lets CreateFileA open a folder at all.
  HANDLE handle =
      CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(handle, &info) != 0 &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  if (!ok) return false;
  id.device = info.dwVolumeSerialNumber;
  id.inode =
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool GetCurrentFolder(std::string& path) {
  // The needed size can change between the two calls when another thread
  // changes the folder, hence the loop.
  std::vector<char> buffer(MAX_PATH);
  while (true) {
    DWORD n =
        GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return false;
    if (n < buffer.size()) {
      path.assign(buffer.data(), n);
      return true;
    }
    buffer.resize(n + 1);
  }
}

bool SetCurrentFolder(const std::string& path) {
  return SetCurrentDirectoryA(path.c_str()) != 0;
}

bool GetExecutablePath(std::string& path) {
  std::vector<char> buffer(MAX_PATH);
  while (true) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
    if (n == 0) return false;
    // A cut path fills the whole buffer; retry with a larger one.
    if (n < buffer.size()) {
      path.assign(buffer.data(), n);
      return true;
    }
    if (buffer.size() > (1u << 16)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

std::string LastResortFolder() { return "C:\\"; }

int CreateFolder(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return kFsOk;
  return FsResultFromError(GetLastError());
}

int MoveWithoutReplace(const std::string& from, const std::string& to) {
  // MoveFileA never replaces an existing target: it fails with 183.
  if (MoveFileA(from.c_str(), to.c_str())) return kFsOk;
  return FsResultFromError(GetLastError());
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  std::FILE* stream = std::fopen(path.c_str(), mode);
  if (stream == nullptr) return nullptr;
  struct _stat64 st;
  if (_fstat64(_fileno(stream), &st) == 0 && (st.st_mode & _S_IFDIR) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  // A tool file is read only from a regular file, never from a device.
  if (mode[0] == 'r' &&
      (_fstat64(_fileno(stream), &st) != 0 || (st.st_mode & _S_IFREG) == 0)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

namespace {

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

int OpenRawFile(const char* path) {
  if (IsFolder(path)) return -1;
  int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return fd < 0 ? -1 : fd;
}

int OpenListedFile(const char* path) {
  int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return fd < 0 ? -1 : fd;
}

uint32_t RawFileLength(int handle) {
  __int64 length = _filelengthi64(handle);
  if (length < 0) return 0;
  if (length >= 0xFFFFFFFFll) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(length);
}

size_t ReadRawFileAt(int handle, uint64_t offset, void* dest, size_t length) {
  if (_lseeki64(handle, static_cast<__int64>(offset), SEEK_SET) < 0) return 0;
  return ReadRawFile(handle, dest, length);
}

int64_t SeekRawFile(int handle, int64_t offset, bool from_end) {
  __int64 position = _lseeki64(handle, offset, from_end ? SEEK_END : SEEK_SET);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

size_t ReadRawFile(int handle, void* dest, size_t length) {
  size_t total = 0;
  auto* out = static_cast<char*>(dest);
  while (total < length) {
    // _read takes an unsigned int count; large reads go in slices.
    size_t want = length - total;
    if (want > (1u << 30)) want = 1u << 30;
    int n = _read(handle, out + total, static_cast<unsigned int>(want));
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

void CloseRawFile(int handle) { _close(handle); }

namespace {

// The folder part of `path`, with its separator.
std::string FolderPartOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t want = bytes.size() - done;
    if (want > (1u << 30)) want = 1u << 30;
    int n = _write(fd, bytes.data() + done, static_cast<unsigned int>(want));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The bytes on disk: in text mode every line feed becomes CR LF.
std::string DiskBytes(std::string_view content, bool text) {
  if (!text) return std::string(content);
  std::string bytes;
  bytes.reserve(content.size() + content.size() / 16);
  for (char c : content) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

// Rewrites the open file `fd` where it stands without ever giving up its old
// content: the old bytes are read into memory first, the new ones written
// over them, the file cut to the new length only then, and on any failure
// the old bytes are written back and the old length restored.
bool RewriteInPlace(int fd, std::string_view bytes) {
  __int64 length = _filelengthi64(fd);
  if (length < 0 || static_cast<uint64_t>(length) > kMaxToolFileBytes) {
    return false;
  }
  std::string old(static_cast<size_t>(length), '\0');
  if (_lseeki64(fd, 0, SEEK_SET) != 0 ||
      ReadRawFile(fd, old.data(), old.size()) != old.size()) {
    return false;
  }
  if (_lseeki64(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
      _chsize_s(fd, static_cast<__int64>(bytes.size())) == 0 &&
      _commit(fd) == 0) {
    return true;
  }
  if (_lseeki64(fd, 0, SEEK_SET) == 0 && WriteAll(fd, old)) {
    if (_chsize_s(fd, length) == 0) _commit(fd);
  }
  return false;
}

// Removes the temporaries of `target` that runs which were killed left
// behind. A temporary that another run is writing is open there without
// leave to delete it, so deleting it fails and it stays.
void RemoveLeftTemporaries(const std::string& target) {
  const std::string folder = FolderPartOf(target);
  const std::string name = target.substr(folder.size());
  WIN32_FIND_DATAA found;
  FindHandle find(FindFirstFileA((target + ".tmp*").c_str(), &found));
  if (find.get() == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !IsReplacementTemporary(found.cFileName, name)) {
      continue;
    }
    DeleteFileA((folder + found.cFileName).c_str());
  } while (FindNextFileA(find.get(), &found));
}

}  // namespace

bool OpenReplacement(const std::string& final_path, const char* mode,
                     Replacement& file) {
  file = Replacement();
  file.text = std::strchr(mode, 'b') == nullptr;
  file.target = final_path;
  DWORD attributes = GetFileAttributesA(final_path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  if (exists) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
    // Whatever else would stop a plain fopen for writing (a locked file, an
    // access list) stops the replacement too. Opening it changes nothing.
    HANDLE probe =
        CreateFileA(final_path.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
  }
  // The file is written in binary; DiskBytes gives text its CR LF. While it
  // is open here no other process may delete it, which is what tells it
  // from a temporary left by a run that was killed.
  const int flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_NOINHERIT | _O_BINARY;
  // A name of our own beside the final file: the process id and a tick
  // count make a clash unlikely, and _O_EXCL makes one harmless.
  const unsigned long seed =
      GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".tmp%06lx",
                  (seed + attempt * 7919u) & 0xFFFFFFu);
    std::string temp = final_path + suffix;
    int fd = _open(temp.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    file.temp_path = temp;
    file.handle = fd;
    return true;
  }
  // A writable file in a folder that takes no new file is still the place
  // of the file, so it is rewritten where it stands; that needs its old
  // content, so a file that cannot be read back is left alone.
  if (!exists) return false;
  int fd = _open(final_path.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return false;
  file.handle = fd;
  return true;
}

bool CommitReplacement(Replacement& file, std::string_view content) {
  if (file.handle < 0) return false;
  const int fd = file.handle;
  file.handle = -1;
  const std::string bytes = DiskBytes(content, file.text);
  bool ok;
  if (file.temp_path.empty()) {
    ok = RewriteInPlace(fd, bytes);
    ok = (_close(fd) == 0) && ok;
  } else {
    ok = WriteAll(fd, bytes) && _commit(fd) == 0;
    ok = (_close(fd) == 0) && ok;
    ok = ok &&
         MoveFileExA(file.temp_path.c_str(), file.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileA(file.temp_path.c_str());
  }
  if (ok) RemoveLeftTemporaries(file.target);
  return ok;
}

void PrepareProcess() {
  // The console streams stay in text mode, so every '\n' the tool prints
  // reaches the console, a pipe or a file as CR LF. A stream without a
  // handle (a process started without one) is left alone.
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    int fd = _fileno(stream);
    if (fd >= 0) _setmode(fd, _O_TEXT);
  }
}
