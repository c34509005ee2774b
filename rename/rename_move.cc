#include "rename/rename_move.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string_view>

#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "config/info_config.h"
#include "ident/crc32.h"
#include "ident/identify.h"
#include "ident/image_buffer.h"
#include "ident/intellicart_rom.h"
#include "input/torrent_zip.h"
#include "platform/file_services.h"
#include "rename/archive_forms.h"
#include "rename/change_log.h"
#include "rename/file_changes.h"
#include "rename/group_folders.h"
#include "reports/jzintv_cfg.h"
#include "reports/mame_set.h"
#include "run/run_options.h"
#include "run/run_status.h"
#include "run/tool_files.h"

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

// Puts the file that stands for the image at one name: `to`. Returns a
// result of MoveCollectionFile.
using PlaceFile = std::function<int(const std::string& to)>;

// The INTVDupes route of a taken target, with numbered fallback names when
// the duplicate's own name is taken too. `source_name` is the name the
// duplicate would have in move mode, and gives its extension in rename
// mode; `placed` takes the name it got.
bool MoveToDupes(int index, const std::string& path, const std::string& target,
                 const std::string& source_name, const PlaceFile& place,
                 std::string& placed) {
  const RunOptions& o = g_run_options;
  if (!o.Quiet) {
    std::printf("File %s already exists (Original: %s)\n", target.c_str(),
                path.c_str());
  }
  if (!CreateFolderOrReport(kDupesFolder)) return false;
  std::string dupe = std::string(kDupesFolder) + kPathSeparator;
  if (o.MoveMode) {
    dupe += source_name;
  } else {
    // A DAT's names were made safe as they entered the table.
    std::string name = DisplayName(index);
    name += ExtensionOf(source_name);
    if (g_known_table.FromDat) MakeNameSafeOnEverySystem(name);
    dupe += name;
  }
  placed = dupe;
  if (!Taken(place(dupe))) return true;
  std::string candidate;
  std::string current = dupe;
  while (NextTempName(current, g_rename_state.temp_names, candidate)) {
    placed = candidate;
    if (!Taken(place(candidate))) break;
    current = candidate;
  }
  return true;
}

// --zip and --unzip: the form the image takes, and what it needs.
enum class NewForm { kKept, kArchive, kPlain };

struct FormPlan {
  NewForm form = NewForm::kKept;
  // Where the new file goes, and its content.
  std::string target;
  std::string bytes;
  // An archive's one member.
  std::string member_name;
  uint32_t crc = 0;
  uint32_t size = 0;
  // The name the source would have as the new file (see MoveToDupes).
  std::string source_name;
  // The source is an archive that is written again: a rename, logged as one.
  bool from_archive = false;
};

std::string WithoutExtension(const std::string& path) {
  std::string base = path;
  StripExtension(base);
  return base;
}

// The file part of `path`.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of(kPathSeparator);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// `path` with the extension of its file part (if any) replaced by ".zip".
std::string ArchivePathOf(const std::string& path) {
  const size_t cut = path.find_last_of(kPathSeparator);
  const size_t start = cut == std::string::npos ? 0 : cut + 1;
  std::string name = path.substr(start);
  StripExtension(name);
  return path.substr(0, start) + name + ".zip";
}

// Where a plain file named `as_path` in the current folder would go.
std::string PlainTarget(int index, const std::string& as_path) {
  const bool in_buffer = g_candidate.ImageInBuffer;
  g_candidate.ImageInBuffer = false;
  std::string target = RenameTarget(index, as_path);
  g_candidate.ImageInBuffer = in_buffer;
  return target;
}

// The bytes of the plain image `path` of `size` bytes: the image buffer
// holds them unless the image was found inside an Intellicart file.
bool PlainBytes(const std::string& path, uint32_t size, std::string& bytes) {
  if (!g_candidate.FromIntellicart && g_image_buffer.storage != nullptr) {
    bytes.assign(reinterpret_cast<const char*>(g_image_buffer.storage.get()),
                 size);
    return true;
  }
  return ReadWholeFile(path, kMaxDatImageSize + kMaxIntellicartExtra, bytes);
}

// What PlanFormChange found.
enum class Planned {
  kDone,
  // The image cannot be written in its new form (said): it stays, counted
  // as an image that could not be moved is.
  kStays,
  // The archive's image cannot be taken out (said): as an archive that
  // fails --verify, it is neither placed nor counted.
  kUnreadable,
};

// Decides what --zip or --unzip does with the image at `path`, headed for
// `target` by the usual rules.
Planned PlanFormChange(int index, const std::string& path,
                       const std::string& target, uint32_t size,
                       FormPlan& plan) {
  const RunOptions& o = g_run_options;
  const char* option = o.ZipImages ? "--zip" : "--unzip";
  if (!g_candidate.ImageInBuffer) {
    if (!o.ZipImages) return Planned::kDone;
    plan.form = NewForm::kArchive;
    plan.target = ArchivePathOf(target);
    plan.member_name = FileNameOf(target);
    plan.source_name = WithoutExtension(path) + ".zip";
    if (!PlainBytes(path, size, plan.bytes)) {
      std::fprintf(stderr, "Cannot open %s\n", path.c_str());
      NoteRunFailure();
      return Planned::kStays;
    }
  } else {
    ArchiveLook look;
    if (!LookAtArchive(path, look)) {
      NoteRunFailure();
      return Planned::kUnreadable;
    }
    if (look.image_members != 1) {
      std::fprintf(stderr, "Cannot open %s\n", path.c_str());
      NoteRunFailure();
      return Planned::kStays;
    }
    if (look.other_members > 0) {
      std::printf("%s left %s whole: it holds members that are no images\n",
                  option, path.c_str());
      NoteRunFailure();
      return Planned::kDone;
    }
    const std::string& member_name = look.image.name;
    const std::string as_path =
        o.MoveMode ? WithoutExtension(path) + ExtensionOf(member_name)
                   : member_name;
    const std::string plain_target = PlainTarget(index, as_path);
    if (o.ZipImages) {
      if (look.torrent_zip && member_name == FileNameOf(plain_target)) {
        return Planned::kDone;
      }
      plan.form = NewForm::kArchive;
      plan.target = target;
      plan.member_name = FileNameOf(plain_target);
      plan.source_name = path;
      plan.from_archive = true;
    } else {
      plan.form = NewForm::kPlain;
      plan.target = plain_target;
      plan.source_name = as_path;
    }
    // The member's bytes are needed only now that a new file is written.
    if (!UnpackImageMember(look, kMaxDatImageSize + kMaxIntellicartExtra,
                           plan.bytes)) {
      std::printf("Error reading %s ... skipping\n", path.c_str());
      NoteRunFailure();
      return Planned::kUnreadable;
    }
  }
  plan.crc = Crc32(plan.bytes.data(), plan.bytes.size());
  plan.size = static_cast<uint32_t>(plan.bytes.size());
  if (plan.form == NewForm::kArchive) {
    std::string archive;
    const std::span<const uint8_t> data(
        reinterpret_cast<const uint8_t*>(plan.bytes.data()), plan.bytes.size());
    if (!BuildTorrentZip({{plan.member_name, data}}, archive,
                         g_rename_state.zip_writer)) {
      std::fprintf(stderr, "Cannot write %s: zlib could not deflate it\n",
                   plan.target.c_str());
      NoteRunFailure();
      return Planned::kStays;
    }
    plan.bytes = std::move(archive);
  }
  return Planned::kDone;
}

// A flush of the file system costs about as much as one of a file, so the
// new files are made durable this many at a time.
constexpr size_t kDurableBatch = 256;

// The image at `path` goes once its new form at `placed` is durable.
void QueueRemoval(const std::string& placed, const std::string& path) {
  g_rename_state.pending.emplace_back(placed, path);
  if (g_rename_state.pending.size() >= kDurableBatch) FinishFormChanges();
}

// Whether the file at `path` holds exactly `bytes`.
bool FileHolds(const std::string& path, const std::string& bytes) {
  std::string held;
  return ReadWholeFile(path, bytes.size(), held) && held == bytes;
}

// Whether a folder entry is named like a temporary of the tool's own.
bool LooksLikeTemporary(const char* name, bool is_folder) {
  return !is_folder && name[0] == '.' &&
         std::string_view(name).find(kReplacementTag) != std::string_view::npos;
}

// Removes what a killed run staged for `target`. A folder that held no
// temporary of the tool's own when the run first looked holds none later
// but the run's own, which it never leaves behind; so it is listed once,
// not once for each of its targets.
void SweepStaged(const std::string& target) {
  const size_t cut = target.find_last_of(kPathSeparator == '/' ? "/" : "/\\");
  const std::string folder =
      cut == std::string::npos ? std::string(".") : target.substr(0, cut);
  if (g_rename_state.clean_folders.count(folder)) return;
  FolderListing listing;
  if (ListFolder(folder, listing, LooksLikeTemporary) &&
      !listing.entries.empty()) {
    RemoveStaleTemporaries(target);
  } else {
    g_rename_state.clean_folders.insert(folder);
  }
}

// Carries out `plan` for the image at `path`. Returns false when INTVDupes
// cannot be created (the image stays and is not counted).
bool ChangeForm(int index, const std::string& path, const FormPlan& plan) {
  const RunOptions& o = g_run_options;
  // What a killed run left staged for this target goes first.
  if (!o.DryRun) SweepStaged(plan.target);
  // A file that this run did not write, with the very bytes it would
  // write, is the work of a run that was killed before it removed the
  // image: the job is finished by removing it.
  if (!g_rename_state.written.count(plan.target) &&
      CollectionEntryExists(plan.target) &&
      FileHolds(plan.target, plan.bytes)) {
    MoveCompanions(path, plan.target);
    if (!o.Quiet) {
      std::printf("%s holds %s already: removed\n", plan.target.c_str(),
                  path.c_str());
    }
    if (!o.DryRun) QueueRemoval(plan.target, path);
    if (g_have_counts.count[index] < 1) g_have_counts.count[index] = 1;
    ++g_have_counts.found[index];
    return true;
  }
  std::string staged;
  bool written = true;
  if (o.DryRun) {
    // Nothing is written, but a folder that is not there fails the write
    // as it would in the real run.
    bool file_in_the_way = false;
    written = FolderTakesFile(plan.target, file_in_the_way);
    if (!written) {
      ReportWriteFailure(plan.target, MissingFolderWriteError(file_in_the_way));
    }
  } else {
    written = StageCheckedFile(plan.target, plan.bytes, plan.member_name,
                               plan.crc, plan.size, staged);
  }
  if (!written) {
    ++g_have_counts.count[index];
    ++g_have_counts.found[index];
    return true;
  }
  MoveCompanions(path, plan.target);
  // A dry run has written nothing: the image itself stands for the file.
  const std::string& from = o.DryRun ? path : staged;
  const PlaceFile place = [&from](const std::string& to) {
    return MoveOrReport(from, to);
  };
  std::string placed = plan.target;
  const int moved = place(plan.target);
  if (Taken(moved) &&
      !MoveToDupes(index, path, plan.target, plan.source_name, place, placed)) {
    if (!o.DryRun) RemoveFile(staged);
    return false;
  }
  if (CollectionEntryExists(from)) {
    // Not placed anywhere (said): the image stays as it was.
    if (!o.DryRun) RemoveFile(staged);
  } else {
    g_rename_state.written.insert(placed);
    if (!o.DryRun) QueueRemoval(placed, path);
    if (plan.from_archive) {
      LogChange(path, DisplayName(index));
    } else {
      LogFormChange(placed, path);
    }
    if (moved == kFsOk && plan.form == NewForm::kPlain && o.WriteJzintvCfg &&
        !g_candidate.FromIntellicart) {
      WriteJzintvCfg(plan.crc, plan.size, plan.target);
    }
  }
  ++g_have_counts.count[index];
  ++g_have_counts.found[index];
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

void FinishFormChanges() {
  std::vector<std::pair<std::string, std::string>>& pending =
      g_rename_state.pending;
  if (pending.empty()) return;
  std::vector<std::string> placed;
  for (const auto& [new_path, old_path] : pending) placed.push_back(new_path);
  int error = 0;
  if (!SyncWrittenFiles(placed, error)) {
    std::fprintf(stderr,
                 "Cannot make %s and %zu more new files durable: %s; the "
                 "files they replace stay\n",
                 placed.front().c_str(), placed.size() - 1,
                 SystemErrorText(error).c_str());
    NoteRunFailure();
  } else {
    for (const auto& [new_path, old_path] : pending) {
      if (RemoveFile(old_path)) continue;
      std::fprintf(stderr, "Cannot remove %s\n", old_path.c_str());
      NoteRunFailure();
    }
  }
  pending.clear();
}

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
  if (!o.ListMode && (o.ZipImages || o.UnzipImages)) {
    FormPlan plan;
    const Planned planned =
        PlanFormChange(index, path, RenameTarget(index, path), size, plan);
    if (planned == Planned::kUnreadable) return true;
    if (planned == Planned::kStays) {
      ++g_have_counts.count[index];
      ++g_have_counts.found[index];
      return true;
    }
    if (plan.form != NewForm::kKept) return ChangeForm(index, path, plan);
  }
  if (!o.ListMode) {
    std::string target = RenameTarget(index, path);
    MoveCompanions(path, target);
    const int moved = MoveOrReport(path, target);
    // The change log names only what moved (a script may undo it), and
    // comes before the duplicate's lines as it always has.
    if (moved != kFsFailed) LogChange(path, DisplayName(index));
    std::string placed;
    if (Taken(moved) &&
        !MoveToDupes(
            index, path, target, path,
            [&path](const std::string& to) { return MoveOrReport(path, to); },
            placed)) {
      return false;
    }
    if (moved == kFsOk && map_wanted) WriteJzintvCfg(crc, size, target);
  }
  ++g_have_counts.count[index];
  ++g_have_counts.found[index];
  return true;
}
