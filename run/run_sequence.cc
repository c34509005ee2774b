#include "run/run_sequence.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "catalog/collection_db.h"
#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "catalog/statistics.h"
#include "config/audit.h"
#include "config/info_config.h"
#include "ident/identify.h"
#include "ident/image_buffer.h"
#include "ident/scan_listing.h"
#include "input/folder_walk.h"
#include "input/zip_reader.h"
#include "platform/file_services.h"
#include "platform/folder_lock.h"
#include "platform/interrupts.h"
#include "rename/change_log.h"
#include "rename/rename_move.h"
#include "reports/collection_lists.h"
#include "reports/dat_out.h"
#include "reports/fixdat.h"
#include "reports/mame_set.h"
#include "reports/mess_export.h"
#include "reports/playlist.h"
#include "reports/standing_images.h"
#include "reports/system_roms.h"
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
    FinishFormChanges();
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
  } else {
    KeepCollectionJournal(g_collection_journal);
  }
  for (const char* name :
       {kMissingListName, kFixdatName, kHaveListName, kDatabaseName}) {
    RemoveStaleToolTemporaries(name);
  }
}

// --verify and --fresh change what rename, move and list record, and
// --bios= and --playlist= lay out what they found; with any other mode they
// would be passed over without a word. False, after one line on standard
// error, when one is given with another mode.
bool CheckRecordModeOptions(const RunOptions& o) {
  if (o.RenameMode || o.ListMode) {
    // The ROMs copied into the start folder would be images for the next
    // rename to move away.
    FolderId bios;
    FolderId start;
    if (!o.BiosDir.empty() && GetFolderId(o.BiosDir, bios) &&
        GetFolderId(".", start) && bios == start) {
      std::fprintf(stderr,
                   "--bios=DIR must be another folder than the one the run "
                   "starts in\n");
      return false;
    }
    return true;
  }
  for (const auto& [given, option] :
       {std::pair{o.VerifyArchives, "--verify"},
        std::pair{o.FreshRecord, "--fresh"},
        std::pair{!o.BiosDir.empty(), "--bios=DIR"},
        std::pair{!o.PlaylistPath.empty(), "--playlist=FILE"}}) {
    if (!given) continue;
    std::fprintf(stderr, "%s works only with rename, move and list\n", option);
    return false;
  }
  return true;
}

std::string Counted(int count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// The closing line of --verify: the archives whose data failed and the
// images whose digests did, "1 archive and 2 images failed --verify: ...".
void SayVerifyFailures() {
  const int archives = g_walk_state.failed_archives;
  const int images = g_identify_tally.failed_digests;
  if (archives == 0 && images == 0) return;
  std::string what;
  if (archives > 0) what = Counted(archives, "archive");
  if (archives > 0 && images > 0) what += " and ";
  if (images > 0) what += Counted(images, "image");
  std::fprintf(stderr, "%s failed --verify: not renamed, moved or counted\n",
               what.c_str());
}

// --zip and --unzip ask for opposite forms. False, after one line on
// standard error, when both are given.
bool CheckFormOptionsTogether(const RunOptions& o) {
  if (!o.ZipImages || !o.UnzipImages) return true;
  std::fprintf(stderr, "--zip and --unzip cannot be given together\n");
  return false;
}

// --zip and --unzip change what rename and move place (and --zip what
// --mame= writes); list moves nothing. False, after one line on standard
// error, when one is given where it would do nothing.
bool CheckFormOptionsMode(const RunOptions& o) {
  const bool places = o.RenameMode && !o.ListMode;
  if (o.UnzipImages && !places) {
    std::fprintf(stderr, "--unzip works only with rename and move\n");
    return false;
  }
  if (o.ZipImages && !places && o.MamePath.empty()) {
    std::fprintf(stderr,
                 "--zip works only with rename and move, or with --mame=DIR\n");
    return false;
  }
  return true;
}

// The options that serve only some modes, checked against the run's mode
// (or none): false, after the one line of the first that does not fit.
bool CheckModeOptions(const RunOptions& o) {
  if (!CheckRecordModeOptions(o)) return false;
  if (!o.DatOutPath.empty() && !o.ScanMode) {
    std::fprintf(stderr,
                 "--dat-out=FILE works only with scan, scannew, scand and "
                 "scannewd\n");
    return false;
  }
  return CheckFormOptionsMode(o);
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

// The locks of the collection's folders, held from before the record is
// read until after its last write.
std::vector<FolderLock> g_collection_locks;

// The folders whose files a rename, move or list run may read or write,
// but the last-resort folder (see SetLastResortGuard): the start folder
// and the program folder, each once, in the order of their identities, so
// that two runs that share some of them always take them in the same order
// and never wait on each other crosswise. The last-resort folder's lock is
// always taken last, and a run that holds it waits for no other.
std::vector<std::pair<FolderId, std::string>> CollectionFolders() {
  std::vector<std::pair<FolderId, std::string>> folders;
  for (const std::string& folder :
       {g_tool_dirs.StartDirectory, g_tool_dirs.ProgramDirectory}) {
    FolderId id;
    if (folder.empty() || !GetFolderId(folder, id)) continue;
    bool seen = false;
    for (const auto& [known, path] : folders) seen |= known == id;
    if (!seen) folders.emplace_back(id, folder);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

void WaitSilently(const std::string&) {}

void SayWaiting(const std::string& folder) {
  std::fprintf(stderr, "Waiting for another run of NoltINTV in %s to end\n",
               folder.c_str());
  std::fflush(stderr);
}

bool WaitInterrupted() { return InterruptionSignal() != 0; }

// Takes the lock of `folder`, waiting while another run holds it (said when
// `say`). A folder that takes no lock is said and the run goes on. Ctrl+C
// while waiting ends the run at once when it has read nothing yet (`say`);
// later, for the last-resort folder, the run ends as any interrupted run.
void LockCollectionFolder(const std::string& folder, bool say) {
  FolderLock lock;
  int error = 0;
  const int result = LockFolder(folder, lock, say ? SayWaiting : WaitSilently,
                                WaitInterrupted, error);
  if (result == kLockTaken) {
    g_collection_locks.push_back(lock);
  } else if (result == kLockStopped && say) {
    const int signal_number = InterruptionSignal();
    std::fprintf(stderr,
                 "Interrupted by %s while waiting: nothing was read or "
                 "written\n",
                 InterruptionName(signal_number));
    EndAsInterrupted(signal_number);
  } else if (result == kLockUnavailable) {
    std::fprintf(stderr,
                 "Runs of NoltINTV are not guarded against each other in "
                 "%s: %s\n",
                 folder.c_str(), SystemErrorText(error).c_str());
  }
}

std::vector<FolderId> g_locked_ids;

// The guard of the last-resort folder: its lock, once, unless it is one of
// the collection's folders, locked already. Every collection of the user
// shares that folder, so a run that meets another there (of any collection,
// for the few moments of its writes) waits without a line.
void GuardLastResortFolder(const std::string& folder) {
  FolderId id;
  if (!GetFolderId(folder, id)) return;
  if (std::find(g_locked_ids.begin(), g_locked_ids.end(), id) !=
      g_locked_ids.end()) {
    return;
  }
  g_locked_ids.push_back(id);
  LockCollectionFolder(folder, false);
}

// Takes the locks of the collection's folders (see CollectionFolders) and
// sets the guard of the last-resort folder.
void LockCollection() {
  for (const auto& [id, folder] : CollectionFolders()) {
    g_locked_ids.push_back(id);
    LockCollectionFolder(folder, true);
  }
  SetLastResortGuard(GuardLastResortFolder);
}

void UnlockCollection() {
  SetLastResortGuard(nullptr);
  for (FolderLock& lock : g_collection_locks) UnlockFolder(lock);
  g_collection_locks.clear();
  g_locked_ids.clear();
}

}  // namespace

int RunNoltIntv(const std::vector<std::string>& args) {
  RunOptions& o = g_run_options;
  // A misspelt option must never run the real thing: the whole command line
  // is checked before anything is printed or done.
  std::string error;
  if (!ParseLongOptions(args, o, error) || !CheckWordArguments(args, error)) {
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
  if (!CheckSoftwareListOptions(o, false)) return kUsageErrorStatus;
  if (!CheckFormOptionsTogether(o)) return kUsageErrorStatus;
  if (o.DryRun) PrintDryRunNotice();
  ParseArguments(args, o);
  if (!CheckFixdatMode(o)) return kUsageErrorStatus;
  int modes = CountModes(o);
  if (modes == 0) {
    // An option that serves only some modes, given with none, is a usage
    // error as with one of the others; --mame= and --jzintv-cfg first say
    // what their --dat= lacks, as they do with a mode.
    if (!CheckModeOptions(o)) return kUsageErrorStatus;
    if (!o.MamePath.empty() || o.WriteJzintvCfg) {
      if (UseDatTable(o)) CheckSoftwareListOptions(o, true);
      return kUsageErrorStatus;
    }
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
    return kUsageErrorStatus;
  }
  if (!CheckModeOptions(o)) return kUsageErrorStatus;
  PrintBanner(o);
  // A DAT that cannot be used stops the run here, before the configuration
  // is read or anything is walked or written.
  if (!UseDatTable(o)) return kUsageErrorStatus;
  if (!CheckSoftwareListOptions(o, true)) return kUsageErrorStatus;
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
  // Only the runs that write the record wait for each other; scan, audit
  // and the MESS export read it at most.
  const bool writes_record =
      (o.RenameMode || o.ListMode) && o.MessExport == 0 && !o.AuditMode;
  if (writes_record) LockCollection();
  ReadInfoConfig();
  LoadKnownTable();
  LoadCollectionState();
  PrintStatistics();
  if (o.MessExport != 0) {
    ExportMessCrcFile();
  } else if (o.AuditMode) {
    RunAudit();
  } else {
    RunWalk(o);
    // What an earlier run sorted into INTVRen serves the layouts too.
    if (o.RenameMode) TakeStandingCollection();
    // A walk cut short would leave a DAT of part of the collection.
    if (!o.DatOutPath.empty() && InterruptionSignal() == 0) {
      WriteDatOut(o.DatOutPath);
    }
    if (!o.MamePath.empty()) WriteMameSet(o.MamePath);
    if (o.RenameMode) {
      WriteCollectionFiles();
      if (!o.BiosDir.empty()) WriteBiosFolder(o.BiosDir);
      if (!o.PlaylistPath.empty()) WritePlaylist(o.PlaylistPath);
    }
    if (const int unpacked = g_walk_state.unpacked_archives; unpacked > 0) {
      std::printf("%d of %d archives are TorrentZip\n",
                  g_walk_state.torrent_zip_archives, unpacked);
    }
    SayVerifyFailures();
  }
  UnlockCollection();
  std::fflush(stdout);
  if (!g_tool_dirs.StartDirectory.empty()) {
    SetCurrentFolder(g_tool_dirs.StartDirectory);
  }
  if (int signal_number = FinalInterruptionSignal(); signal_number != 0) {
    EndInterruptedRun(o, signal_number);
  }
  return RunEndStatus();
}
