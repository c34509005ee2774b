// The floor for ZIP archives, one thread: walks a folder the way `noltintv
// scan` does and, for every ".zip", only opens it, reads it whole once,
// closes it and inflates the member at its start into a buffer in one call
// (libdeflate, or zlib with --zlib). No central directory, no CRC, no
// listing. Prints the count of members and bytes inflated so the benchmark
// can check that it saw what the tool saw.
//
// Usage: inflate_floor [--zlib] [folder]

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "floor_walk.h"

namespace {

// Larger than any one-image archive, so one read takes a whole file.
constexpr size_t kBufferSize = 65536 + 1;
alignas(4096) unsigned char g_archive[kBufferSize];
alignas(4096) unsigned char g_image[65536];

uint32_t Le(const unsigned char* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

bool InflateZlib(const unsigned char* in, size_t in_size, size_t out_size) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = const_cast<unsigned char*>(in);
  stream.avail_in = static_cast<uInt>(in_size);
  stream.next_out = g_image;
  stream.avail_out = static_cast<uInt>(out_size);
  const bool done = inflate(&stream, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&stream);
  return done && stream.avail_out == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool use_zlib = argc > arg && std::strcmp(argv[arg], "--zlib") == 0;
  if (use_zlib) ++arg;
  const char* folder = argc > arg ? argv[arg] : ".";
  DIR* dir = opendir(folder);
  if (dir == nullptr) {
    std::fprintf(stderr, "inflate_floor: cannot open %s\n", folder);
    return 1;
  }
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  const SortedNames list = ListSorted(dir, {".zip"});
  const int dir_fd = dirfd(dir);
  uint64_t members = 0;
  uint64_t bytes = 0;
  for (uint32_t offset : list.offsets) {
    const ssize_t n =
        ReadListedFile(dir_fd, list.Name(offset), g_archive, kBufferSize);
    // The local header of the first member: method, sizes, name and extra.
    if (n < 30 || static_cast<size_t>(n) == kBufferSize) continue;
    const uint32_t method = Le(g_archive + 8, 2);
    const uint32_t in_size = Le(g_archive + 18, 4);
    const uint32_t out_size = Le(g_archive + 22, 4);
    const size_t data = 30 + Le(g_archive + 26, 2) + Le(g_archive + 28, 2);
    if (method != 8 || out_size > sizeof g_image ||
        data + in_size > static_cast<size_t>(n)) {
      continue;
    }
    bool done = false;
    if (use_zlib) {
      done = InflateZlib(g_archive + data, in_size, out_size);
    } else {
      size_t got = 0;
      done = libdeflate_deflate_decompress(decompressor, g_archive + data,
                                           in_size, g_image, out_size,
                                           &got) == LIBDEFLATE_SUCCESS &&
             got == out_size;
    }
    if (!done) continue;
    ++members;
    bytes += out_size;
  }
  closedir(dir);
  libdeflate_free_decompressor(decompressor);
  std::printf("%llu files, %llu bytes\n",
              static_cast<unsigned long long>(members),
              static_cast<unsigned long long>(bytes));
  return 0;
}
