#ifndef REPORTS_MESS_EXPORT_H_
#define REPORTS_MESS_EXPORT_H_

// The whole known-image table as a CRC list for the MESS emulator, on
// standard output.

#include <string>

// The export line of one table entry: "crc= name | year | | status".
std::string MessCrcLine(const char* entry);

// Prints the five header lines and one line per table entry.
void ExportMessCrcFile();

#endif  // REPORTS_MESS_EXPORT_H_
