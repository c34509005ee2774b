#ifndef PLATFORM_WIDE_TEXT_WINDOWS_H_
#define PLATFORM_WIDE_TEXT_WINDOWS_H_

// Names inside NoltINTV are UTF-8 on every system, so that one name is the
// same bytes on the console, in INTVLog.txt and in the lists wherever the
// tool runs. Windows names its files in UTF-16: the file services turn each
// name into UTF-16 on its way to Windows and back into UTF-8 on its way out,
// so that no name is squeezed through a code page that lacks its letters.
// Only the Windows file services and the Windows test helpers use these.

#include <string>
#include <string_view>

// `text` in UTF-16. Text that is not well-formed UTF-8 gives an empty
// string, which names no file, so a call handed it fails instead of
// reaching a file of some other name.
std::wstring WideFromUtf8(std::string_view text);

// `text` in UTF-8. A lone surrogate, which has no UTF-8 form, becomes
// U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

#endif  // PLATFORM_WIDE_TEXT_WINDOWS_H_
