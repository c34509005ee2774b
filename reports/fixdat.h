#ifndef REPORTS_FIXDAT_H_
#define REPORTS_FIXDAT_H_

// INTVMiss.dat (--fixdat with a DAT): the entries the collection lacks as a
// Logiqx XML DAT, which other ROM managers and download sites take in to
// fill the gaps. It lists the entries INTVMiss.txt lists.

#include <string>
#include <vector>

#include "catalog/known_table.h"

inline constexpr char kFixdatName[] = "INTVMiss.dat";

// The fixdat text of `table`'s entries whose `missing` flag is set (same
// order as the table): a header named after the DAT with " fixdat" and its
// version, then one game per entry with its rom's name, size and crc, and
// the md5, sha1 and sha256 the DAT had. Every text is XML-escaped.
std::string FixdatText(const KnownTable& table,
                       const std::vector<bool>& missing);

// Writes INTVMiss.dat for the run's table and counters, where INTVMiss.txt
// goes and replaced whole the same way.
void WriteFixdat();

#endif  // REPORTS_FIXDAT_H_
