#include "run/run_sequence.h"

#include <cstdio>
#include <string>

#include "catalog/collection_db.h"
#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "catalog/statistics.h"
#include "config/audit.h"
#include "config/info_config.h"
#include "ident/image_buffer.h"
#include "ident/scan_listing.h"
#include "input/folder_walk.h"
#include "input/zip_reader.h"
#include "platform/file_services.h"
#include "platform/interrupts.h"
#include "rename/change_log.h"
#include "reports/collection_lists.h"
#include "reports/fixdat.h"
#include "reports/mess_export.h"
#include "run/dat_table.h"
#include "run/run_options.h"
#include "run/run_status.h"
#include "run/tool_files.h"
#include "run/usage.h"

namespace {

void RunWalk(RunOptions& o) {
  bool have_storage = ResetImageBuffer(g_image_buffer, kInitialImageCapacity);
  if (o.ListMode) o.RenameMode = true;
  // Before the walk, and whether or not it can run: the lists written at
  // the end hold what the journal recorded, and it goes with them.
  if (o.RenameMode) LoadCollectionJournal(g_collection_journal);
  if (!o.DatPath.empty()) PassOverFile(o.DatPath);
  if (have_storage) {
    std::printf("Scanning .%c*%s\n", kPathSeparator, kImageExtensions);
    WalkFolder(".");
    CloseChangeLog();
    CloseScanLog();
    CloseZipErrorLog();
  }
  ReleaseImageBuffer(g_image_buffer);
}

// The end of rename, move and list: the lists and the database, then the
// journal goes once both are in place, and the temporaries that killed runs
// left beside any of the three files go too.
void WriteCollectionFiles() {
  const int failed_before = g_tool_file_writes.failed;
  FlushCollectionJournal(g_collection_journal);
  WriteMissingList();
  if (g_run_options.WriteFixdat) WriteFixdat();
  WriteHaveList();
  if (g_tool_file_writes.failed == failed_before) {
    RemoveCollectionJournal(g_collection_journal);
  }
  for (const char* name :
       {kMissingListName, kFixdatName, kHaveListName, kDatabaseName}) {
    RemoveStaleToolTemporaries(name);
  }
}

// After a request to stop: one line that says what the files hold, shown
// even with quiet, then the end the request would have brought.
[[noreturn]] void EndInterruptedRun(const RunOptions& o, int signal_number) {
  if (o.DryRun) {
    // A dry run wrote nothing, so no file holds what it saw.
    std::fprintf(stderr,
                 "Interrupted by %s: the dry run stopped before its end and "
                 "changed nothing\n",
                 InterruptionName(signal_number));
  } else if (o.RenameMode && o.NoDatabase) {
    std::fprintf(stderr,
                 "Interrupted by %s: %s and %s hold what this run did before "
                 "it stopped\n",
                 InterruptionName(signal_number), kMissingListName,
                 kHaveListName);
  } else if (o.RenameMode) {
    std::fprintf(stderr,
                 "Interrupted by %s: %s, %s and %s hold what this run did "
                 "before it stopped\n",
                 InterruptionName(signal_number), kMissingListName,
                 kHaveListName, kDatabaseName);
  } else if (o.MessExport == 0 && !o.AuditMode) {
    std::fprintf(stderr, "Interrupted by %s: the walk stopped before its end\n",
                 InterruptionName(signal_number));
  } else {
    std::fprintf(stderr, "Interrupted by %s\n",
                 InterruptionName(signal_number));
  }
  EndAsInterrupted(signal_number);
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
  if (o.ShowHelp) {
    PrintHelp();
    return 0;
  }
  if (o.ShowVersionInfo) {
    PrintVersionInfo();
    return 0;
  }
  if (!CheckFixdatOption(o)) return kUsageErrorStatus;
  if (o.DryRun) PrintDryRunNotice();
  ParseArguments(args, o);
  if (!CheckFixdatMode(o)) return kUsageErrorStatus;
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
  WatchInterruptions();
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
    if (o.RenameMode) WriteCollectionFiles();
  }
  std::fflush(stdout);
  if (!g_tool_dirs.StartDirectory.empty()) {
    SetCurrentFolder(g_tool_dirs.StartDirectory);
  }
  if (int signal_number = InterruptionSignal(); signal_number != 0) {
    EndInterruptedRun(o, signal_number);
  }
  return RunEndStatus();
}
