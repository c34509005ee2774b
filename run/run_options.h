#ifndef RUN_RUN_OPTIONS_H_
#define RUN_RUN_OPTIONS_H_

// The options of one run, as the command line sets them. Each argument is
// recognised by its first letter and a few letters at fixed positions;
// every test that matches takes effect.

#include <string>
#include <vector>

struct RunOptions {
  bool RenameMode = false;
  bool MoveMode = false;
  bool ListMode = false;
  bool ListSubfolders = false;
  bool ScanMode = false;
  bool ScanNewOnly = false;
  bool ScanSubfolders = false;
  bool AuditMode = false;
  bool AuditLongNames = false;
  bool AuditShowParens = false;
  bool AuditShowBrackets = false;
  // 1 for the MESS export; 2 when sepX and nosep were both given, which only
  // serves to fail the mode count.
  int MessExport = 0;
  bool ShowVersion = false;
  bool Quiet = false;
  bool UseGroupDirs = false;
  bool Deep = false;
  bool NoDatabase = false;
  bool ShortenLongNames = false;
  bool ReplaceSpaces = false;
  bool RemoveSpaces = false;
  char SeparatorChar = ' ';
  bool LogChanges = false;
  bool LogUnchangedNames = true;
  bool LogReversed = false;
};

extern RunOptions g_run_options;

// Applies every argument to `options`, in order. The convert option prints
// its notice on standard output here, once per matching argument.
void ParseArguments(const std::vector<std::string>& args, RunOptions& options);

// The number of modes selected; a run needs exactly one.
int CountModes(const RunOptions& options);

#endif  // RUN_RUN_OPTIONS_H_
