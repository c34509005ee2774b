#include "rename/change_log.h"

#include <cstdio>

#include "rename/name_text.h"
#include "run/run_options.h"
#include "run/tool_files.h"

namespace {

// Each line is written as it comes: it pairs a move that has just been
// made with the names, and a kill must not lose it.
ToolLog g_change_log;
bool g_change_log_open = false;

// Writes one pair of names to the log and the console, after `lead`.
void LogNames(const std::string& name, const std::string& old_name,
              const char* lead = "") {
  const RunOptions& o = g_run_options;
  if (o.LogChanges && !g_change_log_open) {
    g_change_log_open = OpenToolLog(kChangeLogName, 0, g_change_log);
  }
  std::string line = lead;
  line += o.LogReversed ? "O: \"" + old_name + "\"  N: \"" + name + "\"\n"
                        : "N: \"" + name + "\"  O: \"" + old_name + "\"\n";
  // Once on the console, even when quiet in a dry run.
  if (!o.Quiet || o.DryRun) std::fputs(line.c_str(), stdout);
  if (g_change_log_open) AppendToolLogLine(g_change_log, line);
}

}  // namespace

void LogChange(const std::string& path, const std::string& new_name) {
  const RunOptions& o = g_run_options;
  // A dry run shows every line the change log would get, as changes would
  // write it when neither changes nor changesnew was given.
  if (!o.LogChanges && !o.DryRun) return;
  std::string name = new_name;
  if (o.ReplaceSpaces) ApplySeparator(name, o);
  std::string old_name = path;
  StripExtension(old_name);
  if (o.LogChanges && !o.LogUnchangedNames && old_name == name) return;
  LogNames(name, old_name);
}

void LogCreatedFile(const std::string& path) {
  const RunOptions& o = g_run_options;
  if (!o.LogChanges && !o.DryRun) return;
  LogNames(path, std::string());
}

void LogFormChange(const std::string& new_path, const std::string& old_path) {
  const RunOptions& o = g_run_options;
  if (!o.LogChanges && !o.DryRun) return;
  LogNames(new_path, old_path, "# ");
}

void CloseChangeLog() {
  if (g_change_log_open) {
    CloseToolLog(g_change_log);
    g_change_log_open = false;
  }
}
