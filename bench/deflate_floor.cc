// The floor for writing archives, one thread: walks a folder the way
// `noltintv rename` does and, for every ".bin" and ".int", only opens it,
// reads it whole once, closes it and deflates it with zlib at level 9
// (raw deflate, window bits -15, memory level 8, the default strategy: the
// call whose output a TorrentZip archive holds). Nothing is written, no
// CRC, no archive around it. Prints the count of files and bytes deflated
// so the benchmark can check that it saw what the tool saw.
//
// Usage: deflate_floor [folder]

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "floor_walk.h"

namespace {

// Larger than any image, so one read takes a whole file.
constexpr size_t kBufferSize = 65536 + 1;
alignas(4096) unsigned char g_image[kBufferSize];

}  // namespace

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : ".";
  DIR* dir = opendir(folder);
  if (dir == nullptr) {
    std::fprintf(stderr, "deflate_floor: cannot open %s\n", folder);
    return 1;
  }
  const SortedNames list = ListSorted(dir, {".bin", ".int"});
  const int dir_fd = dirfd(dir);
  std::vector<unsigned char> packed;
  uint64_t files = 0;
  uint64_t bytes = 0;
  for (uint32_t offset : list.offsets) {
    const ssize_t n =
        ReadListedFile(dir_fd, list.Name(offset), g_image, kBufferSize);
    if (n <= 0 || static_cast<size_t>(n) == kBufferSize) continue;
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      continue;
    }
    packed.resize(deflateBound(&stream, static_cast<uLong>(n)));
    stream.next_in = g_image;
    stream.avail_in = static_cast<uInt>(n);
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    deflateEnd(&stream);
    if (!done) continue;
    ++files;
    bytes += static_cast<uint64_t>(n);
  }
  closedir(dir);
  std::printf("%llu files, %llu bytes\n",
              static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes));
  return 0;
}
