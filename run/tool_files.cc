#include "run/tool_files.h"

#include <algorithm>

#include "platform/file_services.h"
#include "platform/text_lines.h"
#include "run/run_options.h"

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

void ReportDefaultPlace(const std::string& path) {
  std::fprintf(stderr, "Using default log: %s\n", path.c_str());
}

// Calls `open` with each place of `name` in turn until one returns true;
// that place goes to `chosen`. The last-resort place is said.
template <typename Open>
bool OpenAtFirstPlace(const std::string& name, Open open, std::string& chosen) {
  std::vector<std::string> places = ToolFilePlaces(name);
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].empty() || !open(places[i])) continue;
    if (i + 1 == places.size()) ReportDefaultPlace(places[i]);
    chosen = places[i];
    return true;
  }
  return false;
}

}  // namespace

std::FILE* OpenToolFile(const std::string& name, const char* mode) {
  std::vector<std::string> places = ToolFilePlaces(name);
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].empty()) continue;
    std::FILE* stream = OpenStream(places[i], mode);
    if (stream == nullptr) continue;
    if (i + 1 == places.size()) ReportDefaultPlace(places[i]);
    return stream;
  }
  return nullptr;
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
  if (!OpenAtFirstPlace(name, open, chosen)) return false;
  ReadBoundedStream(stream, content, kMaxToolFileBytes);
  std::fclose(stream);
  if (read_from != nullptr) *read_from = chosen;
  return true;
}

bool OpenReplacedToolFile(const std::string& name, const char* mode,
                          ReplacedToolFile& file) {
  file.content.clear();
  std::vector<std::string> places = ToolFilePlaces(name);
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].empty()) continue;
    if (!OpenReplacement(places[i], mode, file.place)) continue;
    if (i + 1 == places.size()) ReportDefaultPlace(places[i]);
    file.path = places[i];
    return true;
  }
  ++g_tool_file_writes.failed;
  return false;
}

bool CommitReplacedToolFile(ReplacedToolFile& file) {
  if (CommitReplacement(file.place, file.content)) {
    g_tool_file_writes.committed.push_back(file.path);
    return true;
  }
  ++g_tool_file_writes.failed;
  ReportWriteFailure(file.place.target, file.place.error);
  return false;
}

void ReportWriteFailure(const std::string& path, int error) {
  std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(),
               SystemErrorText(error).c_str());
}

void RemoveStaleToolTemporaries(const std::string& name) {
  if (g_run_options.DryRun) return;
  const std::vector<std::string>& committed = g_tool_file_writes.committed;
  for (const std::string& place : ToolFilePlaces(name)) {
    if (place.empty() || std::find(committed.begin(), committed.end(), place) !=
                             committed.end()) {
      continue;
    }
    RemoveStaleTemporaries(place);
  }
}

bool OpenToolLog(const std::string& name, size_t hold, ToolLog& log) {
  log = ToolLog();
  log.name = name;
  log.hold = hold;
  // A dry run writes no file at all.
  if (g_run_options.DryRun) {
    log.failed = true;
    return false;
  }
  auto open = [&log](const std::string& place) {
    return OpenAppendFile(place, true, log.file);
  };
  if (!OpenAtFirstPlace(name, open, log.path)) {
    log.failed = true;
    return false;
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
