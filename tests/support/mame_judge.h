#ifndef TESTS_SUPPORT_MAME_JUDGE_H_
#define TESTS_SUPPORT_MAME_JUDGE_H_

// Debian's MAME judges the emulator layouts that NoltINTV writes: it checks
// each file's CRC-32 and size, so forged images serve.

#include <cstdio>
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

#ifndef _WIN32
// Runs `mame` with `arguments` in the folder `home`, which is HOME too, so
// that MAME writes its own files nowhere else; no ini file is read, and a
// start shows no window and plays no sound (SDL's dummy drivers serve a
// machine without a display, for root and any other user alike). Returns
// the exit status, with everything MAME said in `out`.
inline int RunMame(const std::string& mame, const std::string& home,
                   const std::string& arguments, std::string& out) {
  const std::string command =
      "cd '" + home + "' && HOME='" + home +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + mame +
      "' -noreadconfig " + arguments + " 2>&1";
  out.clear();
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    out.append(buffer, got);
  }
  return pclose(pipe);
}
#endif

}  // namespace nolt_test

#endif  // TESTS_SUPPORT_MAME_JUDGE_H_
