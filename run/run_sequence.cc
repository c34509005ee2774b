#include "run/run_sequence.h"

#include <cstdio>
#include <string>

#include "catalog/known_table.h"
#include "catalog/statistics.h"
#include "config/audit.h"
#include "config/info_config.h"
#include "ident/image_buffer.h"
#include "ident/scan_listing.h"
#include "input/folder_walk.h"
#include "input/zip_reader.h"
#include "platform/file_services.h"
#include "rename/change_log.h"
#include "reports/collection_lists.h"
#include "reports/fixdat.h"
#include "reports/mess_export.h"
#include "run/dat_table.h"
#include "run/run_options.h"
#include "run/tool_files.h"
#include "run/usage.h"

namespace {

void RunWalk(RunOptions& o) {
  bool have_storage = ResetImageBuffer(g_image_buffer, kInitialImageCapacity);
  if (o.ListMode) o.RenameMode = true;
  if (have_storage) {
    std::printf("Scanning .%c*%s\n", kPathSeparator, kImageExtensions);
    WalkFolder(".");
    CloseChangeLog();
    CloseScanLog();
    CloseZipErrorLog();
  }
  ReleaseImageBuffer(g_image_buffer);
}

}  // namespace

int RunNoltIntv(const std::vector<std::string>& args) {
  RunOptions& o = g_run_options;
  // A misspelt option must never run the real thing: the whole command line
  // is checked before anything is printed or done.
  std::string error;
  if (!ParseLongOptions(args, o, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kUsageErrorStatus;
  }
  if (!CheckFixdatOption(o)) return kUsageErrorStatus;
  ParseArguments(args, o);
  int modes = CountModes(o);
  if (modes == 0) {
    o.ShowVersion = true;
    PrintUsage(o);
    if (!UseDatTable(o)) return kUsageErrorStatus;
    PrintStatistics();
    return 0;
  }
  if (modes > 1) {
    PrintUsage(o);
    std::fprintf(stderr, "Cannot use more than one of scan,list,rename\n");
    std::fprintf(stderr, "and cannot mix 'sep' and 'nosep'\n");
    return 0;
  }
  PrintBanner(o);
  // A DAT that cannot be used stops the run here, before the configuration
  // is read or anything is walked or written.
  if (!UseDatTable(o)) return kUsageErrorStatus;
  GetCurrentFolder(g_tool_dirs.StartDirectory);
  std::string executable;
  // Without the executable's path its files are looked for where the run
  // started, never in the root of the file system.
  if (GetExecutablePath(executable)) {
    g_tool_dirs.ProgramDirectory = ProgramDirectoryOf(executable);
  } else {
    g_tool_dirs.ProgramDirectory =
        ProgramDirectoryOf(g_tool_dirs.StartDirectory + kPathSeparator);
  }
  ReadInfoConfig();
  LoadKnownTable();
  PrintStatistics();
  if (o.MessExport != 0) {
    ExportMessCrcFile();
  } else if (o.AuditMode) {
    RunAudit();
  } else {
    RunWalk(o);
    if (o.RenameMode) {
      WriteMissingList();
      if (o.WriteFixdat) WriteFixdat();
      WriteHaveList();
    }
  }
  std::fflush(stdout);
  if (!g_tool_dirs.StartDirectory.empty()) {
    SetCurrentFolder(g_tool_dirs.StartDirectory);
  }
  return 0;
}
