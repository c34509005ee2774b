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

  // Options that begin with "--". No word above begins with a '-', so these
  // never change what a command line of words means.
  bool DryRun = false;           // --dry-run
  bool ShowHelp = false;         // --help
  bool ShowVersionInfo = false;  // --version
  std::string DatPath;           // --dat=FILE; empty without it
  bool WriteFixdat = false;      // --fixdat
  // --verify: every archive member that rename, move or list would identify
  // by its directory entry is unpacked and its CRC-32 checked, and every
  // image's digests where the DAT gives them.
  bool VerifyArchives = false;
  // --fresh: rename, move or list starts from an empty record; neither the
  // database nor the have list nor a journal is read.
  bool FreshRecord = false;
  std::string BiosDir;          // --bios=DIR; empty without it
  std::string PlaylistPath;     // --playlist=FILE; empty without it
  std::string MamePath;         // --mame=DIR; empty without it
  bool WriteJzintvCfg = false;  // --jzintv-cfg or --jzintv-cfg=LIST
  // --jzintv-cfg=LIST: the MAME software list the maps come from; empty
  // for the run's own --dat=.
  std::string JzintvCfgList;
  // --dat-out=FILE: scan and scannew write a Logiqx DAT of the images
  // they list; empty without it.
  std::string DatOutPath;
  // --zip: rename and move write each image they place as a one-image
  // archive in TorrentZip form, and --mame= writes each item as an archive.
  bool ZipImages = false;
  // --unzip: rename and move write each image they place as a plain file.
  bool UnzipImages = false;
};

extern RunOptions g_run_options;

// Applies every argument to `options`, in order. The convert option prints
// its notice on standard output here, once per matching argument.
void ParseArguments(const std::vector<std::string>& args, RunOptions& options);

// The exit status of a run whose command line cannot be used (an unknown
// "--" option, say); every other run ends with 0.
inline constexpr int kUsageErrorStatus = 2;

// Applies every argument that begins with "--" to `options`. Returns true
// when each of them is a known option, written as it must be; otherwise
// false with `error` holding the one line to print on standard error
// ("unknown option '--dry-rn'"), and nothing may be done.
bool ParseLongOptions(const std::vector<std::string>& args, RunOptions& options,
                      std::string& error);

// Checks the arguments that do not begin with "--": a word that none of the
// word tests recognise and that looks like a mistyped option (it begins with
// '-' or with a typographic dash, or holds '=', as "-dat=FILE", "dat=FILE"
// and "\u2014dat=FILE" do) cannot be used. Returns false with `error` holding
// the one line to print on standard error; other unknown words are ignored.
bool CheckWordArguments(const std::vector<std::string>& args,
                        std::string& error);

// The number of modes selected; a run needs exactly one.
int CountModes(const RunOptions& options);

#endif  // RUN_RUN_OPTIONS_H_
