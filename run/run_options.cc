/*
 * Turns the command line into a RunOptions in two separate passes. ParseArguments takes the plain
 * words, which ApplyArgument recognises by single letters at fixed positions; ParseLongOptions
 * takes the options that begin with two hyphens and refuses unknown ones. CheckWordArguments tries
 * the words on scratch options to find mistyped ones, and CountModes sums the modes chosen. Each
 * pass can be given the whole argument list, because it passes over what belongs to the other.
 */
#include "run/run_options.h"

#include <cstdio>
#include <string_view>

// Code such as TakeStandingCollection reads this directly, so it must be filled before that runs;
// the functions here take the options as a parameter instead.
RunOptions g_run_options;

namespace {

// The letter at 1-based `position`, upper-cased; 0 beyond the end.
char At(const std::string& arg, size_t position) {
  // The 0 lets ApplyArgument ask for any position without a length check: At("ren", 7) equals no
  // letter.
  if (position == 0 || position > arg.size()) return 0;
  char c = arg[position - 1];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Applies one word. Returns true when any of the tests matched it, whether
// or not that changed anything. The convert notice is printed only with
// `say`.
bool ApplyArgument(const std::string& arg, RunOptions& o, bool say = true) {
  // The tests below are independent, not a chain: a word may match several, and each match then
  // takes effect.
  bool matched = false;
  // Each test of a word, noted as it is made.
  auto test = [&matched](bool hit) {
    matched = matched || hit;
    return hit;
  };
  const char first = At(arg, 1);
  // Only the tested letters count: "version" matches by its V and its seventh letter N, whatever
  // stands between.
  if (test(first == 'V' && At(arg, 7) == 'N')) o.ShowVersion = true;
  if (test(first == 'L')) {
    o.ListMode = true;
    if (At(arg, 5) == 'D') o.ListSubfolders = true;
  }
  if (test(first == 'R')) o.RenameMode = true;
  if (test(first == 'D' && At(arg, 4) == 'S')) o.UseGroupDirs = true;
  if (test(first == 'D' && At(arg, 4) == 'P')) o.Deep = true;
  // "scan" has its N fourth; "scand" adds the sub-folders, "scannew" sets ScanNewOnly, and
  // "scannewd" sets both.
  if (test(first == 'S' && At(arg, 4) == 'N')) {
    o.ScanMode = true;
    if (At(arg, 5) == 'N') {
      o.ScanNewOnly = true;
      if (At(arg, 8) == 'D') o.ScanSubfolders = true;
    }
    if (At(arg, 5) == 'D') o.ScanSubfolders = true;
  }
  if (test(first == 'Q')) o.Quiet = true;
  if (test(first == 'A' && At(arg, 5) == 'T')) {
    o.AuditMode = true;
    // The audit digits count as typed.
    char variant = arg.size() >= 6 ? arg[5] : 0;
    if (variant == '2') o.AuditLongNames = true;
    if (variant == '3') o.AuditShowParens = true;
    if (variant == '4') o.AuditShowBrackets = true;
  }
  if (test(first == 'N' && At(arg, 4) == 'B')) o.NoDatabase = true;
  if (test(first == 'F' && At(arg, 7) == '3')) o.ShortenLongNames = true;
  if (test(first == 'N' && At(arg, 5) == 'P')) {
    o.ReplaceSpaces = true;
    o.RemoveSpaces = true;
  }
  // The character is read from `arg`, not through At, so "sepx" keeps its lower-case x. The word
  // must be exactly four bytes long.
  if (test(first == 'S' && At(arg, 3) == 'P' && arg.size() == 4)) {
    o.ReplaceSpaces = true;
    o.SeparatorChar = arg[3];
  }
  if (test(first == 'C' && At(arg, 2) == 'H')) {
    o.LogChanges = true;
    if (At(arg, 8) == 'N') {
      o.LogUnchangedNames = false;
      if (At(arg, 11) == '-') o.LogReversed = true;
    }
    if (At(arg, 8) == '-') o.LogReversed = true;
  }
  // `say` stands outside the test, so that CheckWordArguments still sees the word as matched
  // without the notice being printed.
  if (test(first == 'C' && At(arg, 7) == 'T') && say) {
    std::printf("Cannot convert this system to other formats\n");
  }
  if (test(first == 'M' && At(arg, 3) == 'V')) {
    o.MoveMode = true;
    o.RenameMode = true;
  }
  if (test(first == 'M' && At(arg, 9) == 'S')) o.MessExport = 1;
  return matched;
}

// Whether `arg` begins with a dash that is not the ASCII hyphen: U+2010 to
// U+2015 or U+2212, in UTF-8, as a web page or a word processor gives them.
bool BeginsWithTypographicDash(const std::string& arg) {
  // In UTF-8, U+2010 to U+2015 are E2 80 90 to E2 80 95, and U+2212 is E2 88 92. The casts matter
  // where char is signed: the byte E2 would otherwise compare as a negative number.
  if (arg.size() < 3 || static_cast<unsigned char>(arg[0]) != 0xE2) {
    return false;
  }
  const auto second = static_cast<unsigned char>(arg[1]);
  const auto third = static_cast<unsigned char>(arg[2]);
  return (second == 0x80 && third >= 0x90 && third <= 0x95) ||
         (second == 0x88 && third == 0x92);
}

}  // namespace

void ParseArguments(const std::vector<std::string>& args, RunOptions& options) {
  for (const std::string& arg : args) ApplyArgument(arg, options);
  // Tested after all the words, so "nosep" and "sep_" combine in either order; the 2 replaces a 1
  // set by a word.
  if (options.SeparatorChar != ' ' && options.RemoveSpaces) {
    options.MessExport = 2;
  }
}

namespace {

// An option that takes a value, "--bios=DIR": true when `arg` is it, with
// `value` set, or an error in `error` (given without a value, or twice).
bool TakeValueOption(const std::string& arg, std::string_view option,
                     const char* what, const char* placeholder,
                     std::string& value, std::string& error) {
  const std::string bare(option.substr(0, option.size() - 1));
  // An empty value is refused here, which lets the non-empty test below stand for "given before".
  if (arg == bare || arg == option) {
    error = "option '" + bare + "' needs " + what + ": " + std::string(option) +
            placeholder;
    // True on an error too: the argument has been dealt with, and the caller must look at `error`.
    return true;
  }
  if (arg.rfind(option, 0) != 0) return false;
  if (!value.empty()) {
    error = "option '" + std::string(option) + "' may be given only once";
    return true;
  }
  value = arg.substr(option.size());
  return true;
}

}  // namespace

bool ParseLongOptions(const std::vector<std::string>& args, RunOptions& options,
                      std::string& error) {
  constexpr std::string_view kDat = "--dat=";
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) != 0) continue;
    // Must come before the value options, which would refuse this bare form for want of a value.
    if (arg == "--jzintv-cfg") {
      options.WriteJzintvCfg = true;
      continue;
    }
    if (TakeValueOption(arg, "--bios=", "a folder", "DIR", options.BiosDir,
                        error) ||
        TakeValueOption(arg, "--playlist=", "a file", "FILE",
                        options.PlaylistPath, error) ||
        TakeValueOption(arg, "--mame=", "a folder", "DIR", options.MamePath,
                        error) ||
        TakeValueOption(arg, "--jzintv-cfg=", "a software list", "LIST",
                        options.JzintvCfgList, error) ||
        TakeValueOption(arg, "--dat-out=", "a file", "FILE", options.DatOutPath,
                        error)) {
      // Relies on `error` being empty when ParseLongOptions is called.
      if (!error.empty()) return false;
      // Giving a list is enough to ask for the maps, without the bare option beside it.
      options.WriteJzintvCfg |= !options.JzintvCfgList.empty();
      continue;
    }
    if (arg == "--dry-run") {
      options.DryRun = true;
    } else if (arg == "--help") {
      options.ShowHelp = true;
    } else if (arg == "--version") {
      options.ShowVersionInfo = true;
    } else if (arg == "--fixdat") {
      options.WriteFixdat = true;
    } else if (arg == "--verify") {
      options.VerifyArchives = true;
    } else if (arg == "--fresh") {
      options.FreshRecord = true;
    } else if (arg == "--zip") {
      options.ZipImages = true;
    } else if (arg == "--unzip") {
      options.UnzipImages = true;
    } else if (arg == "--dat" || arg == kDat) {
      error = "option '--dat' needs a file: --dat=FILE";
      return false;
    } else if (arg.rfind(kDat, 0) == 0) {
      if (!options.DatPath.empty()) {
        error = "option '--dat=' may be given only once";
        return false;
      }
      options.DatPath = arg.substr(kDat.size());
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  return true;
}

bool CheckWordArguments(const std::vector<std::string>& args,
                        std::string& error) {
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) == 0) continue;
    RunOptions scratch;
    if (ApplyArgument(arg, scratch, false)) continue;
    // An unmatched word that does not look like an option, such as "foo", passes silently; "-q"
    // and "dat=FILE" are refused.
    if (arg.rfind('-', 0) == 0 || BeginsWithTypographicDash(arg) ||
        arg.find('=') != std::string::npos) {
      error = "'" + arg +
              "' is not an option: options begin with two ASCII hyphens "
              "(--dat=FILE)";
      return false;
    }
  }
  return true;
}

int CountModes(const RunOptions& o) {
  // MoveMode is not added, since the move word sets RenameMode as well. MessExport enters as its
  // value, so a 2 alone already makes the sum 2.
  return o.MessExport + (o.ScanMode ? 1 : 0) + (o.RenameMode ? 1 : 0) +
         (o.ListMode ? 1 : 0) + (o.ShowVersion ? 1 : 0) + (o.AuditMode ? 1 : 0);
}
