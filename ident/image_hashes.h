#ifndef IDENT_IMAGE_HASHES_H_
#define IDENT_IMAGE_HASHES_H_

// The MD5, SHA-1 and SHA-256 digests that DAT files give beside an image's
// CRC-32, computed by a well-kept library (libgcrypt) rather than by hand.
// Nothing outside this file calls the library.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The digests of one image in lower-case hexadecimal; each empty unless it
// was asked for.
struct ImageHashes {
  std::string Md5;
  std::string Sha1;
  std::string Sha256;
};

// Which digests HashImage computes, as bits.
inline constexpr unsigned kHashMd5 = 1;
inline constexpr unsigned kHashSha1 = 2;
inline constexpr unsigned kHashSha256 = 4;

// The digests of `bytes` named by `which`, from the one pass over them.
ImageHashes HashImage(std::span<const uint8_t> bytes, unsigned which);

#endif  // IDENT_IMAGE_HASHES_H_
