/*
 * Checks HashImage against fixed digests of "abc" and of empty input, and that digests not asked
 * for stay empty.
 */
#include "ident/image_hashes.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// The span only borrows the text, so the string must outlive it; hence the named `abc` below.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The published test vectors of the three digests, and only the asked ones
// computed.
TEST(ImageHashesTest, KnownDigestsOfShortTexts) {
  const std::string abc = "abc";
  const ImageHashes all =
      HashImage(Bytes(abc), kHashMd5 | kHashSha1 | kHashSha256);
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", all.Md5);
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", all.Sha1);
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            all.Sha256);
  // Empty input still has a digest.
  const ImageHashes sha1 = HashImage({}, kHashSha1);
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", sha1.Sha1);
  EXPECT_TRUE(sha1.Md5.empty());
  EXPECT_TRUE(sha1.Sha256.empty());
}

}  // namespace
