#include "run/tool_files.h"

#include "platform/file_services.h"
#include "platform/text_lines.h"
#include "run/run_options.h"

ToolDirectories g_tool_dirs;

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

// Whether the tool file at `places[i]` may be written, as opening or
// replacing it would find out: the last-resort folder is made for it first,
// and a dry run only looks, so that it makes nothing.
bool PreparePlace(const std::vector<std::string>& places, size_t i) {
  const bool last = i + 1 == places.size();
  const bool dry = g_run_options.DryRun;
  if (last && !MakeLastResortFolder(dry)) return false;
  return !dry || CouldWriteFile(places[i]);
}

}  // namespace

std::FILE* OpenToolFile(const std::string& name, const char* mode) {
  const bool writing = mode[0] != 'r';
  std::vector<std::string> places = ToolFilePlaces(name);
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].empty()) continue;
    std::FILE* stream = nullptr;
    if (!writing) {
      stream = OpenStream(places[i], mode);
    } else if (PreparePlace(places, i)) {
      stream = g_run_options.DryRun ? OpenDiscardStream()
                                    : OpenStream(places[i], mode);
    }
    if (stream == nullptr) continue;
    if (i + 1 == places.size()) ReportDefaultPlace(places[i]);
    return stream;
  }
  return nullptr;
}

bool ReadToolFile(const std::string& name, const char* mode,
                  std::string& content) {
  content.clear();
  std::FILE* stream = OpenToolFile(name, mode);
  if (stream == nullptr) return false;
  ReadBoundedStream(stream, content, kMaxToolFileBytes);
  std::fclose(stream);
  return true;
}

bool OpenReplacedToolFile(const std::string& name, const char* mode,
                          ReplacedToolFile& file) {
  file.content.clear();
  file.place = Replacement();
  file.dry = g_run_options.DryRun;
  std::vector<std::string> places = ToolFilePlaces(name);
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].empty()) continue;
    if (!PreparePlace(places, i)) continue;
    if (file.dry) {
      file.place.target = places[i];
    } else if (!OpenReplacement(places[i], mode, file.place)) {
      continue;
    }
    if (i + 1 == places.size()) ReportDefaultPlace(places[i]);
    return true;
  }
  return false;
}

bool CommitReplacedToolFile(ReplacedToolFile& file) {
  if (file.dry) return true;
  return CommitReplacement(file.place, file.content);
}
