#include "ident/crc32.h"

#include <zlib.h>

#include <climits>

#ifdef NOLT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NOLT_WIDE_CRC 1
#endif

namespace {

// Continues `crc` (the CRC-32 of what came before) over `length` bytes.
uint32_t ContinueCrc(uint32_t crc, const uint8_t* bytes, size_t length) {
#ifdef NOLT_HAVE_LIBDEFLATE
  // libdeflate uses the carry-less multiply instructions where the processor
  // has them; it is several times faster than zlib's table-driven crc32.
  return libdeflate_crc32(crc, bytes, length);
#else
  uLong value = crc;
  while (length > 0) {
    uInt piece = length > UINT_MAX ? UINT_MAX : static_cast<uInt>(length);
    value = crc32(value, bytes, piece);
    bytes += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(value);
#endif
}

#ifdef NOLT_WIDE_CRC

// The CRC-32 by folding: the data is taken 256 bytes at a time in eight
// 256-bit registers, each 128-bit half of which is carried forward over the
// next 256 bytes with two carry-less multiplications (VPCLMULQDQ does two
// such halves at once, twice the work of the 128-bit instruction). What is
// left, 16 bytes standing for everything before them and a tail of under 16
// bytes, goes through ContinueCrc.
//
// A 128-bit value loaded from memory holds the polynomial whose coefficient
// of x^(127-j) is bit j: the first bit of the data is the highest term. Its
// low 64 bits are the high half H, its high 64 bits the low half L, and
// carrying it forward by D bits is H * x^(D+64) + L * x^D, with both powers
// reduced modulo the CRC polynomial. A carry-less product of two such 64-bit
// halves comes out one term low, hence the powers D+63 and D-1 below.

// x^n modulo the CRC polynomial, as a 32-bit value whose bit k is the
// coefficient of x^k.
constexpr uint32_t PowerModP(unsigned n) {
  constexpr uint32_t kPoly = 0x04C11DB7;  // x^32 is implied.
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r = (r & 0x80000000u) != 0 ? (r << 1) ^ kPoly : r << 1;
  }
  return r;
}

// x^n modulo the polynomial as a 64-bit half: the coefficient of x^k at bit
// 63-k.
constexpr uint64_t Multiplier(unsigned n) {
  const uint32_t r = PowerModP(n);
  uint64_t m = 0;
  for (unsigned k = 0; k < 32; ++k) {
    if ((r >> k) & 1) m |= uint64_t{1} << (63 - k);
  }
  return m;
}

// Eight registers of 32 bytes: enough independent multiplications in
// flight to keep the multiplier busy.
constexpr unsigned kWideRegisters = 8;
constexpr unsigned kWideStep = 32 * kWideRegisters;
constexpr uint64_t kFoldStepLow = Multiplier(8 * kWideStep + 63);
constexpr uint64_t kFoldStepHigh = Multiplier(8 * kWideStep - 1);
constexpr uint64_t kFold128Low = Multiplier(128 + 63);
constexpr uint64_t kFold128High = Multiplier(128 - 1);

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i Fold256(
    __m256i value, __m256i multipliers, __m256i next) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(value, multipliers, 0x00),
                       _mm256_clmulepi64_epi128(value, multipliers, 0x11)),
      next);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m128i Fold128(
    __m128i value, __m128i multipliers, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(value, multipliers, 0x00),
                    _mm_clmulepi64_si128(value, multipliers, 0x11)),
      next);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i Load256(
    const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The CRC-32 of `length` bytes, at least 2 * kWideStep.
__attribute__((target("avx2,vpclmulqdq,pclmul"))) uint32_t WideCrc(
    const uint8_t* p, size_t length) {
  __m256i v[kWideRegisters];
  for (unsigned i = 0; i < kWideRegisters; ++i) v[i] = Load256(p + 32 * i);
  // The register's preset of all ones enters as the first 32 bits of data.
  v[0] = _mm256_xor_si256(v[0], _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, -1));
  p += kWideStep;
  length -= kWideStep;
  const __m256i fold_step = _mm256_set_epi64x(
      static_cast<int64_t>(kFoldStepHigh), static_cast<int64_t>(kFoldStepLow),
      static_cast<int64_t>(kFoldStepHigh), static_cast<int64_t>(kFoldStepLow));
  while (length >= kWideStep) {
    for (unsigned i = 0; i < kWideRegisters; ++i) {
      v[i] = Fold256(v[i], fold_step, Load256(p + 32 * i));
    }
    p += kWideStep;
    length -= kWideStep;
  }
  // The 128-bit halves, in the order of the data, into one.
  const __m128i fold128 = _mm_set_epi64x(static_cast<int64_t>(kFold128High),
                                         static_cast<int64_t>(kFold128Low));
  __m128i x = _mm256_castsi256_si128(v[0]);
  x = Fold128(x, fold128, _mm256_extracti128_si256(v[0], 1));
  for (unsigned i = 1; i < kWideRegisters; ++i) {
    x = Fold128(x, fold128, _mm256_castsi256_si128(v[i]));
    x = Fold128(x, fold128, _mm256_extracti128_si256(v[i], 1));
  }
  while (length >= 16) {
    x = Fold128(x, fold128,
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    p += 16;
    length -= 16;
  }
  // The 16 bytes are data whose CRC-32 from a register of zero is that of
  // everything so far: zero is the register ContinueCrc takes for ~0.
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return ContinueCrc(ContinueCrc(0xFFFFFFFFu, rest, sizeof rest), p, length);
}

bool HasWideCrc() {
  static const bool has = __builtin_cpu_supports("avx2") &&
                          __builtin_cpu_supports("vpclmulqdq") &&
                          __builtin_cpu_supports("pclmul");
  return has;
}

#endif  // NOLT_WIDE_CRC

}  // namespace

uint32_t Crc32(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
#ifdef NOLT_WIDE_CRC
  if (length >= 2 * kWideStep && HasWideCrc()) return WideCrc(bytes, length);
#endif
  return ContinueCrc(0, bytes, length);
}

void FormatCrc(uint32_t crc, char (&text)[9]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i) {
    text[i] = kDigits[crc & 0xF];
    crc >>= 4;
  }
  text[8] = '\0';
}
