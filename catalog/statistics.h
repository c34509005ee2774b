#ifndef CATALOG_STATISTICS_H_
#define CATALOG_STATISTICS_H_

// The one-line summary of the known-image table's name tags that a run
// prints before its mode starts.

#include <string>

struct TagCounts {
  int redumps = 0;
  int hacks = 0;
  int bad = 0;
  int unclassed = 0;
};

// Counts the tags of the given display names: "[!]"; "[h", "[t" or "Hack)";
// "[b" or "[o"; "ZZZ_". Each name counts once per class.
TagCounts CountNameTags(const char* const* names, int count);

// The Stats line (with its leading empty line) for `total` entries.
std::string FormatStatistics(int total, const TagCounts& tags);

// Prints the Stats line of the compiled-in table on standard output, unless
// the MESS export is running.
void PrintStatistics();

#endif  // CATALOG_STATISTICS_H_
