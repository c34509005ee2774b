// The folder walk of the floor programs: readdir, then the names sorted the
// way `noltintv scan` sorts them (a-z folded to A-Z, ties by plain bytes).
// No stat per entry; the names share one buffer, as the tool's listing does.

#ifndef BENCH_FLOOR_WALK_H_
#define BENCH_FLOOR_WALK_H_

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

inline unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline bool NameBefore(const char* a, const char* b) {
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

inline bool EndsWithNoCase(const char* name, size_t length, const char* ext) {
  size_t ext_length = std::strlen(ext);
  if (length < ext_length) return false;
  const char* tail = name + length - ext_length;
  for (size_t i = 0; i < ext_length; ++i) {
    if (UpperAscii(static_cast<unsigned char>(tail[i])) !=
        UpperAscii(static_cast<unsigned char>(ext[i]))) {
      return false;
    }
  }
  return true;
}

struct SortedNames {
  std::string names;
  std::vector<uint32_t> offsets;
  const char* Name(uint32_t offset) const { return names.c_str() + offset; }
};

// The entries of `dir` that are not folders and end in one of `extensions`,
// in the tool's order.
inline SortedNames ListSorted(DIR* dir,
                              std::initializer_list<const char*> extensions) {
  SortedNames list;
  while (dirent* ent = readdir(dir)) {
    if (ent->d_type == DT_DIR) continue;
    const char* name = ent->d_name;
    size_t length = std::strlen(name);
    bool wanted = false;
    for (const char* ext : extensions) {
      wanted = wanted || EndsWithNoCase(name, length, ext);
    }
    if (!wanted) continue;
    list.offsets.push_back(static_cast<uint32_t>(list.names.size()));
    list.names.append(name, length + 1);
  }
  std::sort(list.offsets.begin(), list.offsets.end(),
            [&list](uint32_t a, uint32_t b) {
              return NameBefore(list.Name(a), list.Name(b));
            });
  return list;
}

// Opens the listed file `name` in the folder `dir_fd`, reads up to `size`
// bytes into `buffer` in one read and closes it. Returns the count read, or
// -1 when it cannot be opened or read.
inline ssize_t ReadListedFile(int dir_fd, const char* name,
                              unsigned char* buffer, size_t size) {
  int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n;
}

#endif  // BENCH_FLOOR_WALK_H_
