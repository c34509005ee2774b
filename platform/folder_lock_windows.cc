// Windows folder locks: LockFileEx on a hidden NoltINTV.lock in the folder,
// opened to be removed when its last handle closes.

#include <windows.h>

#include <string>

#include "platform/folder_lock.h"
#include "platform/wide_text_windows.h"

namespace {

std::wstring LockPath(const std::string& folder) {
  std::string path = folder;
  // A folder that ends in a separator gets no second one: "C:\" gives "C:\NoltINTV.lock".
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) {
    path.push_back('\\');
  }
  return WideFromUtf8(path + kFolderLockName);
}

}  // namespace

int LockFolder(const std::string& folder, FolderLock& lock,
               void (*waiting)(const std::string& folder), bool (*stop)(),
               int& error) {
  lock = FolderLock();
  error = 0;
  const std::wstring path = LockPath(folder);
  bool said = false;
  // Returns false when the run should give up. `stop` is asked on both sides of the sleep, and
  // `said` is shared by both callers below, so `waiting` is called once whichever reason comes
  // first.
  auto wait = [&]() {
    if (!said) {
      waiting(folder);
      said = true;
    }
    if (stop()) return false;
    Sleep(20);
    return !stop();
  };
  for (;;) {
    // Every run opens the same file, so sharing has to allow reading, writing and also deletion:
    // without FILE_SHARE_DELETE, a file already open to be deleted on close could not be opened
    // again.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
                        FILE_FLAG_DELETE_ON_CLOSE,
                    nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      // A lock file whose last run just ended is on its way out: once it
      // is gone a new one can be made.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      const bool going = failure == ERROR_ACCESS_DENIED &&
                         (attributes != INVALID_FILE_ATTRIBUTES ||
                          GetLastError() == ERROR_ACCESS_DENIED);
      if (!going) {
        error = static_cast<int>(failure);
        return kLockNoPlace;
      }
      if (!wait()) return kLockStopped;
      continue;
    }
    OVERLAPPED at{};
    // One byte at offset 0 is locked; Windows allows this even when the file is empty.
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   1, 0, &at)) {
      lock.folder = folder;
      lock.handle = reinterpret_cast<intptr_t>(file);
      return kLockTaken;
    }
    const DWORD failure = GetLastError();
    // The handle is not kept while waiting, so the file can vanish with its holder and the next
    // turn opens or creates it afresh.
    CloseHandle(file);
    if (failure != ERROR_LOCK_VIOLATION && failure != ERROR_IO_PENDING) {
      error = static_cast<int>(failure);
      return kLockUnavailable;
    }
    if (!wait()) return kLockStopped;
  }
}

void UnlockFolder(FolderLock& lock) {
  if (lock.handle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
  lock.handle = -1;
}
