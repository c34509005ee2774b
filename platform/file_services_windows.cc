// Windows implementation of the file services, over the wide (UTF-16) Win32
// and C library calls: every name the tool hands over in UTF-8 is turned
// into UTF-16 here, and every name Windows gives back into UTF-8, so that a
// name outside the ANSI code page reaches the file system whole.
// Text streams keep the C library's text mode, so every text file and the
// console get CR LF line ends without the tool writing a '\r' itself.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_services.h"
#include "platform/wide_text_windows.h"

namespace {

// `text` in UTF-16; with MB_ERR_INVALID_CHARS in `flags`, empty when it is
// not well-formed UTF-8, else with U+FFFD for each ill-formed part.
std::wstring Utf16(std::string_view text, DWORD flags) {
  std::wstring wide;
  if (text.empty() || text.size() > 0x7FFFFFFF) return wide;
  const int size = static_cast<int>(text.size());
  const int n =
      MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
  if (n <= 0) return wide;
  wide.resize(static_cast<size_t>(n));
  if (MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), n) !=
      n) {
    wide.clear();
  }
  return wide;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  return Utf16(text, MB_ERR_INVALID_CHARS);
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string utf8;
  if (text.empty() || text.size() > 0x7FFFFFFF) return utf8;
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return utf8;
  utf8.resize(static_cast<size_t>(n));
  if (WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n,
                          nullptr, nullptr) != n) {
    utf8.clear();
  }
  return utf8;
}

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

// After a move to `to`: whether the file carries that name whole. A file
// system that takes fewer bytes in a name than Windows does (Wine over a
// POSIX one, say) may have kept it cut short; the file then goes back to
// `from` and the move counts as failed.
bool KeptWholeName(const std::wstring& from, const std::wstring& to) {
  const size_t cut = to.find_last_of(L"\\/");
  const std::wstring folder =
      cut == std::wstring::npos ? std::wstring() : to.substr(0, cut + 1);
  const std::wstring name = cut == std::wstring::npos ? to : to.substr(cut + 1);
  WIN32_FIND_DATAW found;
  HANDLE handle = FindFirstFileW(to.c_str(), &found);
  if (handle != INVALID_HANDLE_VALUE) {
    FindClose(handle);
    if (name == found.cFileName) return true;
    MoveFileW((folder + found.cFileName).c_str(), from.c_str());
    return false;
  }
  // The name cannot be found as it was asked for: Wine keeps the first 255
  // bytes of its UTF-8 on a POSIX file system. Only a head of that length
  // (give or take the last character) is taken for the cut name, never a
  // shorter one that another file may carry; the file goes back under its
  // old name.
  constexpr size_t kPosixNameBytes = 255;
  for (size_t keep = name.size(); keep > 0; --keep) {
    const std::wstring head = name.substr(0, keep);
    const size_t bytes = Utf8FromWide(head).size();
    if (bytes > kPosixNameBytes) continue;
    if (bytes + 4 <= kPosixNameBytes) break;
    if (GetFileAttributesW((folder + head).c_str()) !=
        INVALID_FILE_ATTRIBUTES) {
      MoveFileW((folder + head).c_str(), from.c_str());
      break;
    }
  }
  return false;
}

bool EndsInSeparator(const std::string& path) {
  if (path.empty()) return false;
  char last = path.back();
  return last == '\\' || last == '/' || last == ':';
}

// A FindFirstFileW search handle that is always closed.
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

void AddEntry(const WIN32_FIND_DATAW& found, FolderListing& listing,
              EntryFilter keep, std::string& name_text) {
  const wchar_t* wide_name = found.cFileName;
  if (std::wcscmp(wide_name, L".") == 0 || std::wcscmp(wide_name, L"..") == 0) {
    return;
  }
  name_text = Utf8FromWide(wide_name);
  const char* name = name_text.c_str();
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
  WIN32_FIND_DATAW found;
  FindHandle find(FindFirstFileW(WideFromUtf8(pattern).c_str(), &found));
  if (find.get() == INVALID_HANDLE_VALUE) {
    // A drive root has no dot entries, so an empty one finds nothing.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  // Entries stay in the file system's own order.
  std::string name;
  do {
    AddEntry(found, listing, keep, name);
  } while (FindNextFileW(find.get(), &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    listing.names.clear();
    listing.entries.clear();
    return false;
  }
  return true;
}

namespace {

// The identity of the file or folder at `path`, its attributes and byte
// count.
bool GetFileInformation(const std::string& path, FolderId& id,
                        BY_HANDLE_FILE_INFORMATION& info) {
  // Backup semantics is what lets CreateFileW open a folder at all.
  HANDLE handle =
      CreateFileW(WideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!ok) return false;
  id.device = info.dwVolumeSerialNumber;
  id.inode =
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

bool GetFolderId(const std::string& folder, FolderId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformation(folder, id, info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool GetFileId(const std::string& path, FolderId& id, uint64_t& length) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformation(path, id, info)) return false;
  length =
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

bool GetCurrentFolder(std::string& path) {
  // The needed size can change between the two calls when another thread
  // changes the folder, hence the loop.
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    DWORD n =
        GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return false;
    if (n < buffer.size()) {
      path = Utf8FromWide(std::wstring_view(buffer.data(), n));
      return true;
    }
    buffer.resize(n + 1);
  }
}

bool SetCurrentFolder(const std::string& path) {
  return SetCurrentDirectoryW(WideFromUtf8(path).c_str()) != 0;
}

bool GetExecutablePath(std::string& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
    if (n == 0) return false;
    // A cut path fills the whole buffer; retry with a larger one.
    if (n < buffer.size()) {
      path = Utf8FromWide(std::wstring_view(buffer.data(), n));
      return true;
    }
    if (buffer.size() > (1u << 16)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

std::string LastResortFolder() { return "C:\\"; }

bool MakeLastResortFolder(bool) { return true; }

bool EntryExists(const std::string& path) {
  return GetFileAttributesW(WideFromUtf8(path).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::FILE* OpenDiscardStream() { return std::fopen("NUL", "w"); }

bool CouldWriteFile(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) !=
        0) {
      return false;
    }
    // Opening the file for writing without creating or cutting it changes
    // nothing, and tells what an access list or a lock would say.
    HANDLE probe =
        CreateFileW(wide.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
    return true;
  }
  // A new file: its folder, or the nearest one above it that exists, must
  // be there; whether it takes a new file only trying would tell.
  std::string folder = path;
  for (;;) {
    size_t cut = folder.find_last_of("\\/");
    if (cut == std::string::npos) return IsFolder(".");
    folder.resize(cut == 0 || folder[cut - 1] == ':' ? cut + 1 : cut);
    if (IsFolder(folder)) return true;
    if (EntryExists(folder) || cut == 0 || folder.back() == '\\') return false;
  }
}

int CreateFolder(const std::string& path) {
  if (CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr)) return kFsOk;
  return FsResultFromError(GetLastError());
}

int MoveWithoutReplace(const std::string& from, const std::string& to,
                       int* error) {
  // MoveFileW never replaces an existing target: it fails with 183.
  const std::wstring wide_from = WideFromUtf8(from);
  const std::wstring wide_to = WideFromUtf8(to);
  DWORD code = ERROR_SUCCESS;
  if (!MoveFileW(wide_from.c_str(), wide_to.c_str())) {
    code = GetLastError();
  } else if (!KeptWholeName(wide_from, wide_to)) {
    code = ERROR_FILENAME_EXCED_RANGE;
  }
  if (code != ERROR_SUCCESS && error != nullptr) {
    *error = -static_cast<int>(code);
  }
  return FsResultFromError(code);
}

int MissingFolderError(bool /*file_in_the_way*/) {
  return -static_cast<int>(ERROR_PATH_NOT_FOUND);
}

// The C library's open says a missing path, file in the way or not, as
// ENOENT.
int MissingFolderWriteError(bool /*file_in_the_way*/) { return ENOENT; }

std::FILE* OpenStream(const std::string& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  std::FILE* stream = _wfopen(WideFromUtf8(path).c_str(), wide_mode.c_str());
  if (stream == nullptr) return nullptr;
  // A folder never counts as a file, and a tool file is read only from a
  // regular file, never from a device.
  struct _stat64 st;
  const bool known = _fstat64(_fileno(stream), &st) == 0;
  if ((known && (st.st_mode & _S_IFDIR) != 0) ||
      (mode[0] == 'r' && (!known || (st.st_mode & _S_IFREG) == 0))) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

int OpenRawFile(const char* path) {
  if (IsFolder(path)) return -1;
  int fd =
      _wopen(WideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return fd < 0 ? -1 : fd;
}

int OpenListedFile(const char* path) {
  int fd =
      _wopen(WideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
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

int64_t ReadRawFileHead(int handle, void* dest, size_t length) {
  // Callers ask for far less than _read's unsigned int can count.
  int n = _read(handle, dest, static_cast<unsigned int>(length));
  return n < 0 ? -1 : static_cast<int64_t>(n);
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

// The error a caller reports for the Win32 error `code`: a file or a folder
// of the path that is not there is "No such file or directory", as on every
// other system; any other code stays the system's own (see SystemErrorText).
int ErrorOfWin32(DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    return ENOENT;
  }
  return -static_cast<int>(code);
}

// Removes the temporaries of `target` that runs which were killed left
// behind. A temporary that another run is writing is open there without
// leave to delete it, so deleting it fails and it stays.
void RemoveLeftTemporaries(const std::string& target,
                           bool earlier_names = false) {
  const std::string folder = FolderPartOf(target);
  const std::string name = target.substr(folder.size());
  for (const bool earlier : {false, true}) {
    if (earlier && !earlier_names) break;
    const std::string pattern =
        earlier ? target + ".tmp*"
                : folder + "." + name + std::string(kReplacementTag) + "*";
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW(WideFromUtf8(pattern).c_str(), &found));
    if (find.get() == INVALID_HANDLE_VALUE) continue;
    do {
      const std::string found_name = Utf8FromWide(found.cFileName);
      if ((found.dwFileAttributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
          !(earlier ? IsEarlierReplacementTemporary(found_name, name)
                    : IsReplacementTemporary(found_name, name))) {
        continue;
      }
      DeleteFileW(WideFromUtf8(folder + found_name).c_str());
    } while (FindNextFileW(find.get(), &found));
  }
}

// Creates a new temporary beside `final_path`, open in binary with `access`
// (_O_WRONLY or _O_RDWR). While it is open here no other process may delete
// it, which is what tells it from a temporary left by a run that was
// killed. Returns the descriptor (its path in `temp`), or -1 with errno set.
int CreateTemporaryBeside(const std::string& final_path, int access,
                          std::string& temp) {
  const int flags = access | _O_CREAT | _O_EXCL | _O_NOINHERIT | _O_BINARY;
  // A name of our own beside the final file: the process id and a tick
  // count make a clash unlikely, and _O_EXCL makes one harmless.
  const unsigned long seed =
      GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  const std::string folder = FolderPartOf(final_path);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char letters[8];
    std::snprintf(letters, sizeof letters, "%06lx",
                  (seed + attempt * 7919u) & 0xFFFFFFu);
    temp = folder + "." + final_path.substr(folder.size()) +
           std::string(kReplacementTag) + letters;
    int fd = _wopen(WideFromUtf8(temp).c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool OpenReplacement(const std::string& final_path, const char* mode,
                     Replacement& file) {
  file = Replacement();
  file.text = std::strchr(mode, 'b') == nullptr;
  file.target = final_path;
  DWORD attributes = GetFileAttributesW(WideFromUtf8(final_path).c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
    errno = ErrorOfWin32(GetLastError());
    return false;
  }
  if (exists) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
    // Whatever else would stop a plain fopen for writing (a locked file, an
    // access list) stops the replacement too. Opening it changes nothing.
    HANDLE probe =
        CreateFileW(WideFromUtf8(final_path).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
  }
  // The file is written in binary; DiskBytes gives text its CR LF.
  std::string temp;
  const int fd = CreateTemporaryBeside(final_path, _O_WRONLY, temp);
  if (fd >= 0) {
    file.temp_path = temp;
    file.handle = fd;
    return true;
  }
  // A writable file in a folder that takes no new file is still the place
  // of the file, so it is rewritten where it stands; that needs its old
  // content, so a file that cannot be read back is left alone.
  if (!exists) return false;
  const int in_place = _wopen(WideFromUtf8(final_path).c_str(),
                              _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (in_place < 0) return false;
  file.handle = in_place;
  return true;
}

bool CommitReplacement(Replacement& file, std::string_view content) {
  if (file.handle < 0) return false;
  const int fd = file.handle;
  file.handle = -1;
  const std::string bytes = DiskBytes(content, file.text);
  bool ok;
  errno = 0;
  if (file.temp_path.empty()) {
    ok = RewriteInPlace(fd, bytes);
    if (!ok) file.error = errno;
    ok = (_close(fd) == 0) && ok;
  } else {
    ok = WriteAll(fd, bytes) && _commit(fd) == 0;
    if (!ok) file.error = errno;
    ok = (_close(fd) == 0) && ok;
    if (ok &&
        MoveFileExW(WideFromUtf8(file.temp_path).c_str(),
                    WideFromUtf8(file.target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      ok = false;
      file.error = ErrorOfWin32(GetLastError());
    }
    if (!ok) DeleteFileW(WideFromUtf8(file.temp_path).c_str());
  }
  if (!ok && file.error == 0) file.error = EIO;
  if (ok) RemoveLeftTemporaries(file.target);
  return ok;
}

void RemoveStaleTemporaries(const std::string& final_path, bool earlier_names) {
  RemoveLeftTemporaries(final_path, earlier_names);
}

bool OpenAppendFile(const std::string& path, bool text, AppendFile& file) {
  file = AppendFile();
  file.text = text;
  if (IsFolder(path)) return false;
  // Binary: DiskBytes gives text its CR LF, so that one line is one write.
  int fd = _wopen(WideFromUtf8(path).c_str(),
                  _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  struct _stat64 st;
  if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFREG) != 0 &&
      st.st_size > 0) {
    file.length = static_cast<uint64_t>(st.st_size);
    char last = '\n';
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((st.st_size - 1) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((st.st_size - 1) >> 32);
    DWORD got = 0;
    // The handle was opened for writing only; a second one reads.
    HANDLE reader =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
      if (ReadFile(reader, &last, 1, &got, &at) && got == 1 && last != '\n') {
        file.ends_inside_line = true;
      }
      CloseHandle(reader);
    }
  }
  file.handle = fd;
  return true;
}

bool AppendToFile(AppendFile& file, std::string_view bytes) {
  if (file.handle < 0) return false;
  errno = 0;
  if (WriteAll(file.handle, DiskBytes(bytes, file.text))) return true;
  file.error = errno != 0 ? errno : ENOSPC;
  return false;
}

bool CutAppendFile(AppendFile& file, uint64_t length) {
  return file.handle >= 0 &&
         _chsize_s(file.handle, static_cast<__int64>(length)) == 0;
}

bool CloseAppendFile(AppendFile& file) {
  if (file.handle < 0) return true;
  const int fd = file.handle;
  file.handle = -1;
  bool ok = _close(fd) == 0;
  if (!ok) file.error = errno;
  return ok;
}

bool PathIsFolder(const std::string& path) { return IsFolder(path); }

bool WriteOwnTemporary(const std::string& final_path, std::string_view bytes,
                       OwnTemporary& file, int& error) {
  file = OwnTemporary();
  const int fd = CreateTemporaryBeside(final_path, _O_RDWR, file.path);
  if (fd < 0) {
    error = errno;
    return false;
  }
  file.handle = fd;
  errno = 0;
  if (WriteAll(fd, bytes)) return true;
  error = errno != 0 ? errno : EIO;
  CloseOwnTemporary(file, true);
  return false;
}

void CloseOwnTemporary(OwnTemporary& file, bool remove) {
  if (file.handle < 0) return;
  _close(std::exchange(file.handle, -1));
  if (remove) DeleteFileW(WideFromUtf8(file.path).c_str());
}

bool SyncWrittenFiles(const std::vector<std::string>& paths, int& error) {
  for (const std::string& path : paths) {
    HANDLE file =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = -static_cast<int>(GetLastError());
      return false;
    }
    const bool ok = FlushFileBuffers(file) != 0;
    if (!ok) error = -static_cast<int>(GetLastError());
    CloseHandle(file);
    if (!ok) return false;
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileW(WideFromUtf8(path).c_str()) != 0) return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string SystemErrorText(int error) {
  if (error >= 0) return std::strerror(error);
  char buffer[256] = "";
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(-error), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' ||
                           text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

namespace {

// What the tool prints to a console goes through a pipe to a thread that
// hands it to the console as UTF-16, so that every name shows whole
// whatever the console's code page, on every Windows version. The C
// library cannot be left to write to the console itself: it re-encodes
// each byte on its way there as a character of the console's code page,
// and the two bytes of a UTF-8 'ж' would show as two other letters.
struct ConsoleRelay {
  HANDLE console = nullptr;
  HANDLE read_end = nullptr;
  HANDLE thread = nullptr;
  // The standard streams (1 and 2) that write into the pipe.
  bool out = false;
  bool err = false;
};
ConsoleRelay g_relay;

// The length of the start of `text` that ends on a whole UTF-8 sequence;
// a sequence cut by the end of one read is finished by the next.
size_t WholeSequences(std::string_view text) {
  const size_t n = text.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

void WriteToConsole(std::string_view text) {
  const std::wstring wide = Utf16(text, 0);
  DWORD written = 0;
  if (!wide.empty()) {
    WriteConsoleW(g_relay.console, wide.data(), static_cast<DWORD>(wide.size()),
                  &written, nullptr);
  }
}

DWORD WINAPI RelayToConsole(void*) {
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(g_relay.read_end, buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    pending.append(buffer, got);
    const size_t whole = WholeSequences(pending);
    WriteToConsole(std::string_view(pending).substr(0, whole));
    pending.erase(0, whole);
  }
  WriteToConsole(pending);
  return 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleMode(handle, &mode) != 0;
}

// Run at exit: the pipe is closed once everything is flushed into it, and
// the thread ends when it has passed the last of it on.
void StopConsoleRelay() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_relay.out) _close(1);
  if (g_relay.err) _close(2);
  WaitForSingleObject(g_relay.thread, 5000);
}

void StartConsoleRelay() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const bool out_console = IsConsole(out);
  const bool err_console = IsConsole(err);
  if (!out_console && !err_console) return;
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return;
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_TEXT);
  if (fd < 0) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return;
  }
  // A handle of the relay's own: the streams' handles close when the pipe
  // takes their place.
  HANDLE self = GetCurrentProcess();
  g_relay.read_end = read_end;
  if (DuplicateHandle(self, out_console ? out : err, self, &g_relay.console, 0,
                      FALSE, DUPLICATE_SAME_ACCESS)) {
    g_relay.thread =
        CreateThread(nullptr, 0, RelayToConsole, nullptr, 0, nullptr);
  }
  if (g_relay.thread == nullptr) {
    _close(fd);
    CloseHandle(read_end);
    if (g_relay.console != nullptr) CloseHandle(g_relay.console);
    g_relay = ConsoleRelay();
    return;
  }
  // One pipe for both streams keeps their lines in the order printed, and
  // an unbuffered stdout shows each one at once, as on a console.
  g_relay.out = out_console && _dup2(fd, 1) == 0;
  if (g_relay.out) std::setvbuf(stdout, nullptr, _IONBF, 0);
  g_relay.err = err_console && _dup2(fd, 2) == 0;
  _close(fd);
  std::atexit(StopConsoleRelay);
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    // No memory for the split: the C library's arguments are better than
    // none.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void PrepareProcess() {
  // The streams stay in text mode, so every '\n' the tool prints reaches a
  // console, a pipe or a file as CR LF. A stream without a handle (a
  // process started without one) is left alone.
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    int fd = _fileno(stream);
    if (fd >= 0) _setmode(fd, _O_TEXT);
  }
  StartConsoleRelay();
}

namespace {

// Opens `path` with `access` (`disposition` CREATE_NEW makes a new file)
// without following a reparse point, as a regular disk file only.
HANDLE OpenPlain(const std::string& path, DWORD access, DWORD disposition,
                 int& result) {
  const std::wstring wide = WideFromUtf8(path);
  if (disposition != CREATE_NEW) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? kPlainMissing
                   : kPlainFailed;
      return INVALID_HANDLE_VALUE;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                       FILE_ATTRIBUTE_DEVICE)) != 0) {
      result = kPlainNotPlain;
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE file = CreateFileW(
      wide.c_str(), access,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    result = error == ERROR_FILE_EXISTS ? kPlainMissing : kPlainFailed;
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(file);
    result = kPlainNotPlain;
    return INVALID_HANDLE_VALUE;
  }
  result = kPlainOpened;
  return file;
}

}  // namespace

int OpenPlainAppendFile(const std::string& path, AppendFile& file,
                        bool& created) {
  file = AppendFile();
  created = false;
  int result = kPlainFailed;
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  HANDLE handle = OpenPlain(path, access, OPEN_EXISTING, result);
  if (result == kPlainMissing) {
    handle = OpenPlain(path, access, CREATE_NEW, result);
    if (handle != INVALID_HANDLE_VALUE) {
      created = true;
    } else if (result == kPlainMissing) {
      // Made by someone else in the meantime: looked at again, as found.
      handle = OpenPlain(path, access, OPEN_EXISTING, result);
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return result == kPlainMissing ? kPlainFailed : result;
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size)) {
    file.length = static_cast<uint64_t>(size.QuadPart);
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                           _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return kPlainFailed;
  }
  file.handle = fd;
  return kPlainOpened;
}

int ReadPlainFile(const std::string& path, std::string& bytes, size_t limit) {
  bytes.clear();
  int result = kPlainFailed;
  HANDLE handle = OpenPlain(path, GENERIC_READ, OPEN_EXISTING, result);
  if (handle == INVALID_HANDLE_VALUE) return result;
  char piece[65536];
  while (bytes.size() < limit) {
    const DWORD want =
        static_cast<DWORD>(std::min(sizeof piece, limit - bytes.size()));
    DWORD got = 0;
    if (!ReadFile(handle, piece, want, &got, nullptr) || got == 0) break;
    bytes.append(piece, got);
  }
  CloseHandle(handle);
  return kPlainOpened;
}

bool WritePlainFileAt(const std::string& path, uint64_t offset,
                      std::string_view bytes) {
  int result = kPlainFailed;
  HANDLE handle = OpenPlain(path, GENERIC_WRITE, OPEN_EXISTING, result);
  if (handle == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD wrote = 0;
  bool ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()),
                      &wrote, &at) &&
            wrote == bytes.size();
  ok = CloseHandle(handle) && ok;
  return ok;
}
