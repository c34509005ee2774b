#include "run/tool_files.h"

#include <algorithm>

#include "platform/file_services.h"
#include "platform/text_lines.h"
#include "run/run_options.h"
#include "run/run_status.h"

ToolDirectories g_tool_dirs;
ToolFileWrites g_tool_file_writes;

std::string ProgramDirectoryOf(const std::string& executable_path) {
  // The first character is never taken as the cut, so that a path such as
  // "C:\x.exe" keeps its drive; on POSIX an executable in the root keeps the
  // root itself.
  size_t cut = executable_path.find_last_of(kPathSeparator);
  std::string folder;
  if (cut != std::string::npos && cut > 0) {
    folder = executable_path.substr(0, cut);
  } else if (cut == 0) {
    folder.clear();
  } else {
    folder = executable_path;
  }
  folder.push_back(kPathSeparator);
  return folder;
}

std::vector<std::string> ToolFilePlaces(const std::string& name) {
  std::vector<std::string> places;
  if (name.find(".db") != std::string::npos) {
    places.push_back(g_tool_dirs.ProgramDirectory + name);
  }
  const std::string& start = g_tool_dirs.StartDirectory;
  if (!start.empty()) {
    places.push_back(start.back() == kPathSeparator
                         ? start + name
                         : start + kPathSeparator + name);
  }
  std::string last = LastResortFolder();
  places.push_back(last.empty() ? std::string() : last + name);
  return places;
}

namespace {

FolderGuard g_last_resort_guard = nullptr;

}  // namespace

void SetLastResortGuard(FolderGuard guard) { g_last_resort_guard = guard; }

void GuardToolFilePlace(const std::string& path, bool reading) {
  if (g_last_resort_guard == nullptr) return;
  const std::string last = LastResortFolder();
  if (last.empty() || path.compare(0, last.size(), last) != 0) return;
  if (reading && !EntryExists(path)) return;
  g_last_resort_guard(last);
}

namespace {

void ReportDefaultPlace(const std::string& path) {
  std::fprintf(stderr, "Using default log: %s\n", path.c_str());
}

// Whether the tool file at `place` (the last-resort one when `last`) may be
// written, as opening or replacing it would find out: the last-resort folder
// is made for it first, and a dry run only looks, so that it makes nothing.
bool PreparePlace(const std::string& place, bool last) {
  const bool dry = g_run_options.DryRun;
  if (last && !MakeLastResortFolder(dry)) return false;
  return !dry || CouldWriteFile(place);
}

// Calls `open` with each place of `name` in turn until one returns true;
// that place goes to `chosen`. For `writing`, each place is prepared first
// (PreparePlace). The last-resort place is said.
template <typename Open>
bool OpenAtFirstPlace(const std::string& name, bool writing, Open open,
                      std::string& chosen) {
  std::vector<std::string> places = ToolFilePlaces(name);
  for (size_t i = 0; i < places.size(); ++i) {
    const bool last = i + 1 == places.size();
    if (places[i].empty()) continue;
    if (writing && !PreparePlace(places[i], last)) continue;
    if (last) GuardToolFilePlace(places[i], !writing);
    if (!open(places[i])) continue;
    if (last) ReportDefaultPlace(places[i]);
    chosen = places[i];
    return true;
  }
  return false;
}

}  // namespace

std::FILE* OpenToolFile(const std::string& name, const char* mode) {
  const bool writing = mode[0] != 'r';
  std::FILE* stream = nullptr;
  std::string chosen;
  auto open = [&](const std::string& place) {
    stream = writing && g_run_options.DryRun ? OpenDiscardStream()
                                             : OpenStream(place, mode);
    return stream != nullptr;
  };
  OpenAtFirstPlace(name, writing, open, chosen);
  return stream;
}

bool ReadToolFile(const std::string& name, const char* mode,
                  std::string& content, std::string* read_from) {
  content.clear();
  std::FILE* stream = nullptr;
  std::string chosen;
  auto open = [&](const std::string& place) {
    stream = OpenStream(place, mode);
    return stream != nullptr;
  };
  if (!OpenAtFirstPlace(name, false, open, chosen)) return false;
  ReadBoundedStream(stream, content, kMaxToolFileBytes);
  std::fclose(stream);
  if (read_from != nullptr) *read_from = chosen;
  return true;
}

void ForEachToolFile(
    const std::string& name, const char* mode,
    const std::function<bool(const std::string&, std::string&)>& take) {
  std::vector<std::string> places = ToolFilePlaces(name);
  bool taken = false;
  for (size_t i = 0; i < places.size(); ++i) {
    const bool last = i + 1 == places.size();
    if (places[i].empty() || (last && taken)) continue;
    if (last) GuardToolFilePlace(places[i], true);
    std::FILE* stream = OpenStream(places[i], mode);
    if (stream == nullptr) continue;
    if (last) ReportDefaultPlace(places[i]);
    std::string content;
    ReadBoundedStream(stream, content, kMaxToolFileBytes);
    std::fclose(stream);
    taken |= take(places[i], content);
  }
}

namespace {

// No place took the tool file `name`: the run says so as for a write that
// failed.
void ReportNoPlace(const std::string& name) {
  std::fprintf(stderr, "Cannot write %s: no folder could take it\n",
               name.c_str());
  NoteRunFailure();
}

}  // namespace

bool OpenReplacedToolFile(const std::string& name, const char* mode,
                          ReplacedToolFile& file) {
  file.content.clear();
  file.place = Replacement();
  file.dry = g_run_options.DryRun;
  auto open = [&](const std::string& place) {
    if (!file.dry) return OpenReplacement(place, mode, file.place);
    file.place.target = place;
    return true;
  };
  if (OpenAtFirstPlace(name, true, open, file.path)) return true;
  ++g_tool_file_writes.failed;
  ReportNoPlace(name);
  return false;
}

bool CommitReplacedToolFile(ReplacedToolFile& file) {
  if (file.dry) return true;
  if (CommitReplacement(file.place, file.content)) return true;
  ++g_tool_file_writes.failed;
  ReportWriteFailure(file.place.target, file.place.error);
  return false;
}

bool CommitReplacedToolFileAnywhere(const std::string& name, const char* mode,
                                    ReplacedToolFile& file) {
  const int failed_before = g_tool_file_writes.failed;
  if (CommitReplacedToolFile(file)) return true;
  std::vector<std::string> places = ToolFilePlaces(name);
  auto failed = std::find(places.begin(), places.end(), file.path);
  if (failed == places.end()) return false;
  for (auto at = failed + 1; at != places.end(); ++at) {
    if (at->empty()) continue;
    const bool last = at + 1 == places.end();
    // The last-resort folder is not made for a file that failed already:
    // on a full disk it would only stay behind, empty.
    if (last && !IsFolder(LastResortFolder())) continue;
    if (!PreparePlace(*at, last)) continue;
    if (last) GuardToolFilePlace(*at, false);
    Replacement next;
    if (!OpenReplacement(*at, mode, next)) continue;
    if (last) ReportDefaultPlace(*at);
    file.place = next;
    file.path = *at;
    // The failures said already count until a place takes the file.
    if (CommitReplacedToolFile(file)) {
      g_tool_file_writes.failed = failed_before;
      return true;
    }
  }
  return false;
}

void ReportWriteFailure(const std::string& path, int error) {
  std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(),
               SystemErrorText(error).c_str());
  NoteRunFailure();
}

void RemoveStaleToolTemporaries(const std::string& name) {
  if (g_run_options.DryRun) return;
  // Also at the place the commit swept: it took only this version's names.
  for (const std::string& place : ToolFilePlaces(name)) {
    if (!place.empty()) RemoveStaleTemporaries(place, true);
  }
}

bool OpenToolLog(const std::string& name, size_t hold, ToolLog& log) {
  log = ToolLog();
  log.name = name;
  log.hold = hold;
  // A dry run chooses the place as a real run would, and writes nothing
  // there.
  const bool dry = g_run_options.DryRun;
  auto open = [&log, dry](const std::string& place) {
    return dry || OpenAppendFile(place, true, log.file);
  };
  std::vector<std::string>& unplaced = g_tool_file_writes.unplaced_logs;
  if (std::find(unplaced.begin(), unplaced.end(), name) != unplaced.end()) {
    log.failed = true;
    return false;
  }
  if (!OpenAtFirstPlace(name, true, open, log.path)) {
    log.failed = true;
    unplaced.push_back(name);
    ReportNoPlace(name);
    return false;
  }
  if (dry) {
    log.failed = true;
    return true;
  }
  // A line cut by an older version is ended, so that the first new line
  // starts a line of its own.
  if (log.file.ends_inside_line) log.pending.push_back('\n');
  return true;
}

namespace {

void WritePending(ToolLog& log) {
  if (log.pending.empty() || log.failed) return;
  if (!AppendToFile(log.file, log.pending)) {
    log.failed = true;
    ReportWriteFailure(log.path, log.file.error);
  }
  log.pending.clear();
}

}  // namespace

void AppendToolLogLine(ToolLog& log, std::string_view line) {
  if (log.failed) return;
  log.pending.append(line);
  if (log.pending.size() >= log.hold) WritePending(log);
}

void CloseToolLog(ToolLog& log) {
  if (log.file.handle < 0) return;
  WritePending(log);
  if (!CloseAppendFile(log.file) && !log.failed) {
    ReportWriteFailure(log.path, log.file.error);
  }
  log.failed = true;
}
