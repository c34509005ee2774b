#ifndef CATALOG_DAT_FILE_H_
#define CATALOG_DAT_FILE_H_

// A DAT file as the run's table of known images: a Logiqx XML DAT, a
// clrmamepro text DAT, or a ZIP archive whose one .dat or .xml member is
// one of those. The format is told from the content, not the name.

#include <string>

#include "catalog/known_table.h"

// What loading a DAT left out, for the one-line notes of a run.
struct DatLoadReport {
  // Roms that are no .bin or .int image, or have no CRC-32 or size.
  int skipped_roms = 0;
  // Images whose display name an earlier image of the DAT already has.
  int dropped_duplicates = 0;
};

// Reads the DAT at `path` into `table`: one entry per .bin or .int rom with
// a CRC-32 and a size, its display name the rom name less that extension,
// in the compiled-in table's order (display names compared after
// conversion to lower case), FromDat set and the header's name and version
// kept. Returns true, or false with `error` holding the one line to print
// (the file, the line where it can, and what is wrong) and `table` as it
// was.
bool LoadDatFile(const std::string& path, KnownTable& table,
                 DatLoadReport& report, std::string& error);

#endif  // CATALOG_DAT_FILE_H_
