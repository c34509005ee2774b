#ifndef REPORTS_MESS_EXPORT_H_
#define REPORTS_MESS_EXPORT_H_

// The whole known-image table as a CRC list for the MESS emulator, on
// standard output.

#include <string>

#include "catalog/known_table.h"

// The export line of one table entry: "crc= name | year | | status".
std::string MessCrcLine(const char* entry);

// The export line of an entry of a DAT's table: the display name whole, the
// year and maker the DAT gave (empty when it gave none), and "Known Bad
// Dump" for a name tagged as one.
std::string MessDatLine(const KnownTable& table, const KnownImage& entry);

// Prints the five header lines and one line per table entry.
void ExportMessCrcFile();

#endif  // REPORTS_MESS_EXPORT_H_
