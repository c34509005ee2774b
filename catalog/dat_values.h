#ifndef CATALOG_DAT_VALUES_H_
#define CATALOG_DAT_VALUES_H_

// The values that DAT files of every form write as text: hexadecimal CRC-32
// values and addresses, decimal sizes, and texts with blanks around them
// or control characters in them.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Hexadecimal digits only, 1 to `most` of them, either case.
bool ParseHexDigits(std::string_view text, size_t most, uint32_t& value);

// Exactly `digits` hexadecimal digits, either case: an MD5 (kMd5Digits),
// SHA-1 or SHA-256 as DATs write them.
inline constexpr size_t kMd5Digits = 32;
inline constexpr size_t kSha1Digits = 40;
inline constexpr size_t kSha256Digits = 64;
bool IsHexDigest(std::string_view text, size_t digits);

// Decimal digits only, at least one, the value below 4 GiB.
bool ParseDecimal(std::string_view text, uint32_t& value);

// `text` without the blanks, tabs and line ends around it.
std::string_view TrimBlanks(std::string_view text);

// Whether `text` holds a control character: C0 (tabs and line ends too),
// DEL, or C1 (U+0080 to U+009F as UTF-8, which some terminals obey as
// escapes: U+009B is the 8-bit CSI).
bool HoldsControl(std::string_view text);

// Whether a rom name of a DAT may become a file name: it names no folder and
// no drive (no slash, backslash or colon), and holds nothing a console
// would act on.
bool IsPlainFileName(std::string_view name);

#endif  // CATALOG_DAT_VALUES_H_
