#include "run/run_options.h"

#include <cstdio>
#include <string_view>

RunOptions g_run_options;

namespace {

// The letter at 1-based `position`, upper-cased; 0 beyond the end.
char At(const std::string& arg, size_t position) {
  if (position == 0 || position > arg.size()) return 0;
  char c = arg[position - 1];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void ApplyArgument(const std::string& arg, RunOptions& o) {
  const char first = At(arg, 1);
  if (first == 'V' && At(arg, 7) == 'N') o.ShowVersion = true;
  if (first == 'L') {
    o.ListMode = true;
    if (At(arg, 5) == 'D') o.ListSubfolders = true;
  }
  if (first == 'R') o.RenameMode = true;
  if (first == 'D' && At(arg, 4) == 'S') o.UseGroupDirs = true;
  if (first == 'D' && At(arg, 4) == 'P') o.Deep = true;
  if (first == 'S' && At(arg, 4) == 'N') {
    o.ScanMode = true;
    if (At(arg, 5) == 'N') {
      o.ScanNewOnly = true;
      if (At(arg, 8) == 'D') o.ScanSubfolders = true;
    }
    if (At(arg, 5) == 'D') o.ScanSubfolders = true;
  }
  if (first == 'Q') o.Quiet = true;
  if (first == 'A' && At(arg, 5) == 'T') {
    o.AuditMode = true;
    // The audit digits count as typed.
    char variant = arg.size() >= 6 ? arg[5] : 0;
    if (variant == '2') o.AuditLongNames = true;
    if (variant == '3') o.AuditShowParens = true;
    if (variant == '4') o.AuditShowBrackets = true;
  }
  if (first == 'N' && At(arg, 4) == 'B') o.NoDatabase = true;
  if (first == 'F' && At(arg, 7) == '3') o.ShortenLongNames = true;
  if (first == 'N' && At(arg, 5) == 'P') {
    o.ReplaceSpaces = true;
    o.RemoveSpaces = true;
  }
  if (first == 'S' && At(arg, 3) == 'P' && arg.size() == 4) {
    o.ReplaceSpaces = true;
    o.SeparatorChar = arg[3];
  }
  if (first == 'C' && At(arg, 2) == 'H') {
    o.LogChanges = true;
    if (At(arg, 8) == 'N') {
      o.LogUnchangedNames = false;
      if (At(arg, 11) == '-') o.LogReversed = true;
    }
    if (At(arg, 8) == '-') o.LogReversed = true;
  }
  if (first == 'C' && At(arg, 7) == 'T') {
    std::printf("Cannot convert this system to other formats\n");
  }
  if (first == 'M' && At(arg, 3) == 'V') {
    o.MoveMode = true;
    o.RenameMode = true;
  }
  if (first == 'M' && At(arg, 9) == 'S') o.MessExport = 1;
}

}  // namespace

void ParseArguments(const std::vector<std::string>& args, RunOptions& options) {
  for (const std::string& arg : args) ApplyArgument(arg, options);
  if (options.SeparatorChar != ' ' && options.RemoveSpaces) {
    options.MessExport = 2;
  }
}

bool ParseLongOptions(const std::vector<std::string>& args, RunOptions& options,
                      std::string& error) {
  constexpr std::string_view kDat = "--dat=";
  constexpr std::string_view kMame = "--mame=";
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) != 0) continue;
    if (arg == "--dry-run") {
      options.DryRun = true;
    } else if (arg == "--help") {
      options.ShowHelp = true;
    } else if (arg == "--version") {
      options.ShowVersionInfo = true;
    } else if (arg == "--fixdat") {
      options.WriteFixdat = true;
    } else if (arg == "--jzintv-cfg") {
      options.WriteJzintvCfg = true;
    } else if (arg == "--mame" || arg == kMame) {
      error = "option '--mame' needs a folder: --mame=DIR";
      return false;
    } else if (arg.rfind(kMame, 0) == 0) {
      if (!options.MamePath.empty()) {
        error = "option '--mame=' may be given only once";
        return false;
      }
      options.MamePath = arg.substr(kMame.size());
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

int CountModes(const RunOptions& o) {
  return o.MessExport + (o.ScanMode ? 1 : 0) + (o.RenameMode ? 1 : 0) +
         (o.ListMode ? 1 : 0) + (o.ShowVersion ? 1 : 0) + (o.AuditMode ? 1 : 0);
}
