// The floor for one thread: walks a folder the way `noltintv scan` does
// (readdir, names sorted with a-z folded to A-Z, ties by plain bytes) and
// only opens, reads and closes every ".bin"/".int" file once. No CRC, no
// listing, no per-file stat. Prints the count of files and bytes read so the
// benchmark can check that it saw what the tool saw.
//
// Usage: read_floor [folder]

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "floor_walk.h"

namespace {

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
  const SortedNames list = ListSorted(dir, {".bin", ".int"});
  const int dir_fd = dirfd(dir);
  uint64_t files = 0;
  uint64_t bytes = 0;
  for (uint32_t offset : list.offsets) {
    int fd = openat(dir_fd, list.Name(offset), O_RDONLY | O_CLOEXEC);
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
