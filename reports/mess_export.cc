/*
 * Turns the known-image table into MESS CRC lines on standard output. Entries of a DAT go through
 * MessDatLine, which takes year and maker from the DAT's details; built-in entries go through
 * MessCrcLine, which has to pick year and status out of the display name.
 */
#include "reports/mess_export.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "catalog/known_table.h"

// `entry` must start with eight CRC digits and have its name at kDisplayNameOffset. In "Astrosmash
// (1981) (Mattel)" `open` is 11 and the ')' is at 16, so the year is 1981 and seven characters
// from 10 on are erased, leaving "Astrosmash (Mattel)". When neither length fits, as with "(19th
// Hole)", the name stays whole and the year empty.
std::string MessCrcLine(const char* entry) {
  std::string crc(entry, 8);
  std::string name = entry + kDisplayNameOffset;
  std::string year;
  size_t open = name.find("(19");
  if (open != std::string::npos) {
    // A four-digit year "(1982)" or a seven-character one "(1982-83)"; the
    // blank before the parenthesis goes with it. A name that starts with
    // the year has no blank to take.
    size_t from = open > 0 ? open - 1 : open;
    if (open + 5 < name.size() && name[open + 5] == ')') {
      year = name.substr(open + 1, 4);
      name.erase(from, open + 6 - from);
    } else if (open + 8 < name.size() && name[open + 8] == ')') {
      year = name.substr(open + 1, 7);
      name.erase(from, open + 9 - from);
    }
  }
  std::string status;
  // Without a closing brace the status runs to the end of the name.
  size_t brace = name.find('{');
  if (brace != std::string::npos) {
    size_t close = name.find('}', brace + 1);
    status =
        name.substr(brace + 1, close == std::string::npos ? std::string::npos
                                                          : close - brace - 1);
    name.resize(brace);
  }
  // Comes after the cut, so a "[b" behind the brace no longer counts, while one before it
  // overrides the status from the braces.
  if (name.find("[b") != std::string::npos) status = "Known Bad Dump";
  return crc + "= " + name + " | " + year + " | | " + status + "\n";
}

std::string MessDatLine(const KnownTable& table, const KnownImage& entry) {
  const KnownImageDetails details = table.Details(entry);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08" PRIx32, entry.Crc);
  const char* status =
      entry.Name.find("[b") != std::string::npos ? "Known Bad Dump" : "";
  return std::string(crc) + "= " + entry.Name + " | " + details.Year + " | " +
         details.Manufacturer + " | " + status + "\n";
}

void ExportMessCrcFile() {
  std::fputs(
      "# This MESS CRC file was generated from Ostrevy's Nolt databases\n"
      "# Please keep this notice intact if editing this file\n"
      "# crc= Game Name | Year | Manufacturer | Emulation Status\n"
      "\n"
      "[intv]\n",
      stdout);
  for (const KnownImage& entry : g_known_table.entries) {
    if (g_known_table.FromDat) {
      std::fputs(MessDatLine(g_known_table, entry).c_str(), stdout);
      continue;
    }
    // Rebuilds the "crc name" text that MessCrcLine takes apart.
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08" PRIx32, entry.Crc);
    std::fputs(
        MessCrcLine((std::string(crc) + ' ' + entry.Name).c_str()).c_str(),
        stdout);
  }
}
