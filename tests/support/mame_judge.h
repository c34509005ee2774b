#ifndef TESTS_SUPPORT_MAME_JUDGE_H_
#define TESTS_SUPPORT_MAME_JUDGE_H_

// Debian's MAME judges the emulator layouts that NoltINTV writes: it checks
// each file's CRC-32 and size, so forged images serve.

#include <cstdlib>
#include <fstream>
#include <string>

namespace nolt_test {

// The command that starts MAME, or empty where it is not installed. Debian
// puts it in /usr/games, which a PATH may lack; a folder of PATH that the
// test's user cannot enter is passed over.
inline std::string FindMame() {
  for (const char* candidate : {"/usr/games/mame", "/usr/bin/mame"}) {
    if (std::ifstream(candidate)) return candidate;
  }
  if (std::system("command -v mame >/dev/null 2>&1") == 0) return "mame";
  return "";
}

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_MAME_JUDGE_H_
