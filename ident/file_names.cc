/*
 * Matches the end of a name against a packed list of extensions, cutting the list at its dots and
 * comparing each piece in place, without copying.
 */
#include "ident/file_names.h"

#include <cstddef>
#include <cstring>

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const char* name, size_t name_length, const char* ext,
                    size_t ext_length) {
  // Keeps `tail` from pointing before the name: "bin" (3) against ".bin" (4) stops here.
  if (name_length < ext_length) return false;
  const char* tail = name + name_length - ext_length;
  for (size_t i = 0; i < ext_length; ++i) {
    if (LowerAscii(tail[i]) != LowerAscii(ext[i])) return false;
  }
  return true;
}

}  // namespace

bool HasExtension(const char* name, const char* list) {
  const size_t name_length = std::strlen(name);
  const char* ext = list;
  // An empty list, or one without a leading dot, matches nothing.
  while (*ext == '.') {
    const char* next = std::strchr(ext + 1, '.');
    size_t ext_length =
        next != nullptr ? static_cast<size_t>(next - ext) : std::strlen(ext);
    if (EndsWithNoCase(name, name_length, ext, ext_length)) return true;
    if (next == nullptr) break;
    ext = next;
  }
  return false;
}
