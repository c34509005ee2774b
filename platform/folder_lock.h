#ifndef PLATFORM_FOLDER_LOCK_H_
#define PLATFORM_FOLDER_LOCK_H_

// Locks that keep a second run of the tool away from a folder while one
// writes its collection files there. They are the operating system's own
// file locks, so a run that is killed never leaves one behind: on POSIX an
// exclusive flock on the folder itself (no file is made for it); on Windows
// LockFileEx on "NoltINTV.lock" in the folder, a hidden file that the system
// removes when the last run that has it open ends.

#include <cstdint>
#include <string>

inline constexpr char kFolderLockName[] = "NoltINTV.lock";

struct FolderLock {
  std::string folder;
  intptr_t handle = -1;
};

// Results of LockFolder.
inline constexpr int kLockTaken = 0;
// `stop` asked to give up while another run held the lock.
inline constexpr int kLockStopped = 1;
// The folder takes no lock (a file system without locks); `error` tells why.
inline constexpr int kLockUnavailable = 2;
// Nothing could be opened to lock (a folder that cannot be read, or on
// Windows takes no new file): no run can write there either.
inline constexpr int kLockNoPlace = 3;

// Takes the exclusive lock of `folder`. While another process holds it,
// `waiting` is called once, then `stop` every few hundredths of a second;
// the wait ends when the lock is free or `stop` returns true.
int LockFolder(const std::string& folder, FolderLock& lock,
               void (*waiting)(const std::string& folder), bool (*stop)(),
               int& error);

// Gives the lock up; nothing when it is not held.
void UnlockFolder(FolderLock& lock);

#endif  // PLATFORM_FOLDER_LOCK_H_
