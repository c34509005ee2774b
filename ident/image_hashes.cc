/*
 * Computes the requested digests through libgcrypt and returns them as hexadecimal text; the
 * library is set up on the first request, before any hashing.
 */
#include "ident/image_hashes.h"

#include <gcrypt.h>

namespace {

// The library wants its version checked once before the first call; it
// keeps no secret here, so it needs no secure memory.
void StartLibrary() {
  // A function-local static runs its initializer once, even when first calls come from several
  // threads.
  static const bool started = [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)started;
}

std::string Hex(const unsigned char* digest, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Two digits per byte, high half first: 0xA9 gives "a9".
  std::string text(length * 2, '0');
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return text;
}

std::string Digest(int algorithm, std::span<const uint8_t> bytes) {
  // Room enough for the digests used here: 16, 20 and 32 bytes.
  unsigned char digest[64];
  const size_t length = gcry_md_get_algo_dlen(algorithm);
  gcry_md_hash_buffer(algorithm, digest, bytes.data(), bytes.size());
  return Hex(digest, length);
}

}  // namespace

// Each bit set in `which` costs its own pass over `bytes`.
ImageHashes HashImage(std::span<const uint8_t> bytes, unsigned which) {
  StartLibrary();
  ImageHashes hashes;
  if (which & kHashMd5) hashes.Md5 = Digest(GCRY_MD_MD5, bytes);
  if (which & kHashSha1) hashes.Sha1 = Digest(GCRY_MD_SHA1, bytes);
  if (which & kHashSha256) hashes.Sha256 = Digest(GCRY_MD_SHA256, bytes);
  return hashes;
}
