#include "ident/crc32.h"

#include <zlib.h>

#include <climits>

#ifdef NOLT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

uint32_t Crc32(const void* data, size_t length) {
#ifdef NOLT_HAVE_LIBDEFLATE
  // libdeflate uses the carry-less multiply instructions where the processor
  // has them; it is several times faster than zlib's table-driven crc32.
  return libdeflate_crc32(0, data, length);
#else
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* bytes = static_cast<const Bytef*>(data);
  while (length > 0) {
    uInt piece = length > UINT_MAX ? UINT_MAX : static_cast<uInt>(length);
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(crc);
#endif
}
