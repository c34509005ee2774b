// POSIX folder locks: flock on a descriptor of the folder itself.

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_lock.h"

namespace {

void PauseBriefly() {
  // 20 milliseconds. A signal may end the sleep early, which only brings the caller's next look at
  // `stop` forward.
  struct timespec pause {};
  pause.tv_nsec = 20 * 1000 * 1000;
  nanosleep(&pause, nullptr);
}

}  // namespace

int LockFolder(const std::string& folder, FolderLock& lock,
               void (*waiting)(const std::string& folder), bool (*stop)(),
               int& error) {
  lock = FolderLock();
  error = 0;
  // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
  // lock on after this process gave it up.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return kLockNoPlace;
  }
  bool said = false;
  for (;;) {
    // Without LOCK_NB the call would block, and `stop` could not be asked meanwhile.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error = errno;
      close(fd);
      return kLockUnavailable;
    }
    if (!said) {
      waiting(folder);
      said = true;
    }
    if (stop()) {
      close(fd);
      return kLockStopped;
    }
    PauseBriefly();
    if (stop()) {
      close(fd);
      return kLockStopped;
    }
  }
  lock.folder = folder;
  lock.handle = fd;
  return kLockTaken;
}

void UnlockFolder(FolderLock& lock) {
  if (lock.handle < 0) return;
  // No other descriptor shares this open folder, so closing it releases the flock.
  close(static_cast<int>(lock.handle));
  lock.handle = -1;
}
