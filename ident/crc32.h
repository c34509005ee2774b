#ifndef IDENT_CRC32_H_
#define IDENT_CRC32_H_

// The CRC-32 of ZIP archives (reflected, preset to all ones, final
// complement), the value zlib's crc32 gives when started from 0.

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* data, size_t length);

// Writes `crc` as eight lower-case hexadecimal digits with leading zeros
// and a closing NUL, as "%08x" does, without a trip through printf.
void FormatCrc(uint32_t crc, char (&text)[9]);

#endif  // IDENT_CRC32_H_
