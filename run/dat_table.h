#ifndef RUN_DAT_TABLE_H_
#define RUN_DAT_TABLE_H_

// The run's table from a DAT file (--dat=FILE), and the fixdat option that
// needs one (--fixdat): both are settled before any folder is walked or any
// file written.

#include "run/run_options.h"

// False, after printing why on standard error, when --fixdat was given
// without --dat= (the compiled-in table knows no image sizes, and a fixdat
// needs them). True otherwise.
bool CheckFixdatOption(const RunOptions& options);

// False, after printing why on standard error, when --mame= or
// --jzintv-cfg (without a list of its own) was given without a MAME
// software list as the run's DAT (before a DAT is read: without --dat=;
// after: with another kind of DAT), or in a mode they do not serve (both
// work with rename, move and list), or when the list of --jzintv-cfg=LIST
// cannot be used (see LoadJzintvMaps). True otherwise.
bool CheckSoftwareListOptions(const RunOptions& options, bool dat_loaded);
// False, after printing why on standard error, when --fixdat was given with
// one mode other than rename, move and list, or with none: no other mode
// writes the lists it belongs with. True otherwise; the words must have
// been applied to `options`.
bool CheckFixdatMode(const RunOptions& options);

// With --dat=FILE, reads the DAT into g_known_table and prints, unless
// quiet or exporting the MESS list, one line for the roms it left out and
// one for the duplicate names it dropped (each only when there are any).
// Returns false, after printing the loader's one line on standard error,
// when the DAT cannot be used; the table is then unchanged and the run must
// stop. Without --dat= it does nothing and returns true.
bool UseDatTable(const RunOptions& options);

#endif  // RUN_DAT_TABLE_H_
