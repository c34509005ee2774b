/*
 * Loads the DAT into the run's table and refuses option combinations that the table or the chosen
 * mode cannot serve, each refusal being one message on standard error and a false result.
 * CheckSoftwareListOptions serves both sides of UseDatTable: with `dat_loaded` false it tests the
 * command line alone, with true also the loaded table and the modes.
 */
#include "run/dat_table.h"

#include <cstdio>
#include <string>

#include "catalog/dat_file.h"
#include "catalog/known_table.h"
#include "reports/jzintv_cfg.h"

bool CheckFixdatOption(const RunOptions& options) {
  if (!options.WriteFixdat || !options.DatPath.empty()) return true;
  std::fprintf(stderr,
               "--fixdat needs --dat=FILE: the built-in table knows no image "
               "sizes\n");
  return false;
}

bool CheckSoftwareListOptions(const RunOptions& o, bool dat_loaded) {
  const bool mame = !o.MamePath.empty();
  // --jzintv-cfg=LIST brings its own list, whatever the run's table is.
  const bool cfg_from_dat = o.WriteJzintvCfg && o.JzintvCfgList.empty();
  // FromSoftwareList counts only once the DAT is loaded; until then g_known_table says nothing
  // about it. A missing --dat= is refused on either call.
  if ((mame || cfg_from_dat) &&
      (o.DatPath.empty() || (dat_loaded && !g_known_table.FromSoftwareList))) {
    std::fprintf(stderr,
                 "%s needs --dat=FILE with a MAME software list "
                 "(such as hash/intv.xml): only its items know their "
                 "segments\n",
                 mame ? "--mame=" : "--jzintv-cfg");
    return false;
  }
  if (!dat_loaded) return true;
  // ListMode also sets RenameMode once the walk starts; move sets both.
  const bool records = o.RenameMode || o.ListMode;
  if (mame && !records) {
    std::fprintf(stderr, "--mame= works only with rename, move and list\n");
    return false;
  }
  if (o.WriteJzintvCfg && !records) {
    std::fprintf(stderr,
                 "--jzintv-cfg works only with rename, move and list\n");
    return false;
  }
  // Comes last, so that the maps are loaded only when the checks above have passed.
  return !o.WriteJzintvCfg || LoadJzintvMaps(o.JzintvCfgList);
}

bool CheckFixdatMode(const RunOptions& options) {
  // The sum decides: scan alone gives 1 and no mode gives 0, and both are refused, while scan with
  // audit gives 2 and passes here.
  if (!options.WriteFixdat || CountModes(options) > 1 || options.RenameMode ||
      options.ListMode) {
    return true;
  }
  std::fprintf(stderr, "--fixdat works only with rename, move and list\n");
  return false;
}

bool UseDatTable(const RunOptions& options) {
  if (options.DatPath.empty()) return true;
  DatLoadReport report;
  std::string error;
  // Comes before the test of Quiet, so a load failure is reported in a quiet run too.
  if (!LoadDatFile(options.DatPath, g_known_table, report, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  // The MESS export's list on standard output stays free of notices.
  if (options.Quiet || options.MessExport != 0) return true;
  const char* path = options.DatPath.c_str();
  if (report.skipped_roms > 0) {
    std::printf(
        "%s: left out %d roms that are no .bin or .int image with a "
        "CRC-32 and a size\n",
        path, report.skipped_roms);
  }
  if (report.skipped_items > 0) {
    std::printf(
        "%s: left out %d item%s whose roms do not join into one "
        "image\n",
        path, report.skipped_items, report.skipped_items == 1 ? "" : "s");
  }
  if (report.dropped_duplicates > 0) {
    std::printf("%s: dropped %d images whose name an earlier image has\n", path,
                report.dropped_duplicates);
  }
  return true;
}
