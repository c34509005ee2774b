#include "rename/rename_move.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "config/info_config.h"
#include "ident/identify.h"
#include "platform/file_services.h"
#include "rename/change_log.h"
#include "rename/file_changes.h"
#include "rename/group_folders.h"
#include "reports/jzintv_cfg.h"
#include "reports/mame_set.h"
#include "run/run_options.h"
#include "run/run_status.h"

RenameState g_rename_state;

namespace {

constexpr size_t kShortenAbove = 60;

bool Taken(int result) {
  return result == kFsAlreadyExists || result == kFsAccessDenied;
}

std::string Lowered(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Moves `from` to `to` as MoveCollectionFile does. A move of a file that is
// there, refused by the file system for another reason than a taken name,
// is said on standard error and fails the run; the file stays where it is.
// A file that is gone (another run moved it) is no failure of this run.
int MoveOrReport(const std::string& from, const std::string& to) {
  int error = 0;
  const int result = MoveCollectionFile(from, to, &error);
  if (result == kFsFailed && CollectionEntryExists(from)) {
    std::fprintf(stderr, "Cannot move %s to %s: %s\n", from.c_str(), to.c_str(),
                 SystemErrorText(error).c_str());
    NoteRunFailure();
  }
  return result;
}

// Companion files share the image's base name: game.cfg and game.key follow
// game.bin. As a rule there is no such file.
void MoveCompanions(const std::string& path, const std::string& target) {
  std::string source_base = path;
  std::string target_base = target;
  StripExtension(source_base);
  StripExtension(target_base);
  for (const char* extension : {".cfg", ".key"}) {
    MoveOrReport(source_base + extension, target_base + extension);
  }
}

// The INTVDupes route of a taken target, with numbered fallback names when
// the duplicate's own name is taken too.
bool MoveToDupes(int index, const std::string& path,
                 const std::string& target) {
  const RunOptions& o = g_run_options;
  if (!o.Quiet) {
    std::printf("File %s already exists (Original: %s)\n", target.c_str(),
                path.c_str());
  }
  if (!CreateFolderOrReport(kDupesFolder)) return false;
  std::string dupe = std::string(kDupesFolder) + kPathSeparator;
  if (o.MoveMode) {
    dupe += path;
  } else {
    // A DAT's names were made safe as they entered the table.
    std::string name = DisplayName(index);
    name += ExtensionOf(path);
    if (g_known_table.FromDat) MakeNameSafeOnEverySystem(name);
    dupe += name;
  }
  if (!Taken(MoveOrReport(path, dupe))) return true;
  std::string candidate;
  std::string current = dupe;
  while (NextTempName(current, g_rename_state.temp_names, candidate)) {
    if (!Taken(MoveOrReport(path, candidate))) break;
    current = candidate;
  }
  return true;
}

// Whether the walk is in a folder named INTVDupes (listd walks into it).
bool InDupesFolder() {
  std::string current;
  if (!GetCurrentFolder(current)) return false;
  const size_t cut = current.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  return current.compare(cut == std::string::npos ? 0 : cut + 1,
                         std::string::npos, kDupesFolder) == 0;
}

}  // namespace

std::string RenameTarget(int index, const std::string& path) {
  const RunOptions& o = g_run_options;
  std::string target = std::string(kRenameFolder) + kPathSeparator;
  if (o.MoveMode) return target + path;
  const bool groups = o.UseGroupDirs && g_info_config.InfoLoaded;
  int group = groups ? FindGroup(index) : -1;
  if (group >= 0) target += g_info_config.InfoGroupTable[group].Folder;
  // A DAT names the file itself, extension and all; otherwise the display
  // name takes the image's own extension in lower case.
  std::string base;
  std::string extension;
  if (g_known_table.FromDat) {
    base = g_known_table.Details(g_known_table.entries[index]).RomName;
    extension = ExtensionOf(base);
    StripExtension(base);
    // A name that is all extension (".int") stays whole. The name is safe
    // already: it was made so as it entered the table.
    if (extension == base) extension.clear();
  } else {
    base = DisplayName(index);
    extension = Lowered(ExtensionOf(path));
  }
  if (o.ShortenLongNames && base.size() > kShortenAbove) ShortenName(base);
  if (o.ReplaceSpaces) ApplySeparator(base, o);
  std::string name = base;
  if (g_candidate.ImageInBuffer) {
    name += ".zip";
  } else if (g_candidate.FromIntellicart) {
    // The file holds the image in its own layout, not as the entry's .bin.
    name += ".rom";
  } else if (group >= 0 &&
             !g_info_config.InfoGroupTable[group].Extension.empty()) {
    name += "." + g_info_config.InfoGroupTable[group].Extension;
  } else {
    name += extension;
  }
  if (g_known_table.FromDat) MakeNameSafeOnEverySystem(name);
  return target + name;
}

bool RenameOrMoveImage(const char* crc_text, const char* path_text,
                       uint32_t size) {
  const RunOptions& o = g_run_options;
  int index = FindKnownByText(crc_text, 0, size);
  if (index < 0) return false;
  if (!g_rename_state.prepared) {
    g_rename_state.prepared = true;
    if (!o.ListMode) {
      if (!CreateFolderOrReport(kRenameFolder)) return false;
      if (!o.MoveMode && o.UseGroupDirs && g_info_config.InfoLoaded &&
          !g_known_table.FromDat) {
        CreateGroupFolders();
      }
    }
  }
  if (!o.ListMode && !o.MoveMode && o.UseGroupDirs &&
      g_info_config.InfoLoaded && g_known_table.FromDat) {
    const int group = FindGroup(index);
    if (group >= 0) CreateGroupFolder(group);
  }
  // On record before it moves, so that a run killed right after the move
  // still tells the next one where the image went.
  JournalIdentified(g_collection_journal, index);
  std::string path = path_text;
  // Before the image moves: an archive's member is read from where it is.
  if (!o.MamePath.empty()) KeepMameImage(index, path_text, size);
  // jzIntv reads no archive, an Intellicart .rom carries its own map, and
  // a copy in INTVDupes is no image to play.
  const bool map_wanted = o.WriteJzintvCfg && !g_candidate.ImageInBuffer &&
                          !g_candidate.FromIntellicart;
  const auto crc = static_cast<uint32_t>(std::strtoul(crc_text, nullptr, 16));
  if (o.ListMode) {
    LogChange(path, DisplayName(index));
    if (map_wanted && !InDupesFolder()) WriteJzintvCfg(crc, size, path);
  }
  if (!o.ListMode) {
    std::string target = RenameTarget(index, path);
    MoveCompanions(path, target);
    const int moved = MoveOrReport(path, target);
    // The change log names only what moved (a script may undo it), and
    // comes before the duplicate's lines as it always has.
    if (moved != kFsFailed) LogChange(path, DisplayName(index));
    if (Taken(moved) && !MoveToDupes(index, path, target)) return false;
    if (moved == kFsOk && map_wanted) WriteJzintvCfg(crc, size, target);
  }
  ++g_have_counts.count[index];
  ++g_have_counts.found[index];
  return true;
}
