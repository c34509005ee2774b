// The floor for one thread: walks a folder the way `noltintv scan` does
// (readdir, names sorted with a-z folded to A-Z, ties by plain bytes) and
// only opens, reads and closes every ".bin"/".int" file once. No CRC, no
// listing, no per-file stat. Prints the count of files and bytes read so the
// benchmark can check that it saw what the tool saw.
//
// Usage: read_floor [folder]

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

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

bool EndsWithNoCase(const char* name, size_t length, const char* ext) {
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

// Larger than any image the tool accepts, so one read takes a whole file.
// Page-aligned: some processors copy a file into a buffer that starts 1 to
// 31 bytes into a page at half speed, and the floor must not pay that.
constexpr size_t kBufferSize = 65536;
alignas(4096) unsigned char g_buffer[kBufferSize];

}  // namespace

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : ".";
  DIR* dir = opendir(folder);
  if (dir == nullptr) {
    std::fprintf(stderr, "read_floor: cannot open %s\n", folder);
    return 1;
  }
  // The names share one buffer, as the tool's listing does.
  std::string names;
  std::vector<uint32_t> offsets;
  while (dirent* ent = readdir(dir)) {
    if (ent->d_type == DT_DIR) continue;
    const char* name = ent->d_name;
    size_t length = std::strlen(name);
    if (!EndsWithNoCase(name, length, ".bin") &&
        !EndsWithNoCase(name, length, ".int")) {
      continue;
    }
    offsets.push_back(static_cast<uint32_t>(names.size()));
    names.append(name, length + 1);
  }
  const int dir_fd = dirfd(dir);
  std::sort(offsets.begin(), offsets.end(), [&names](uint32_t a, uint32_t b) {
    return NameBefore(names.c_str() + a, names.c_str() + b);
  });
  uint64_t files = 0;
  uint64_t bytes = 0;
  for (uint32_t offset : offsets) {
    int fd = openat(dir_fd, names.c_str() + offset, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (true) {
      ssize_t n = read(fd, g_buffer, kBufferSize);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes += static_cast<uint64_t>(n);
      // A short read of a regular file is its end.
      if (static_cast<size_t>(n) < kBufferSize) break;
    }
    close(fd);
    ++files;
  }
  closedir(dir);
  std::printf("%llu files, %llu bytes\n",
              static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes));
  return 0;
}
