/*
 * Builds the Stats line in three steps: PrintStatistics gathers the display names of the table,
 * CountNameTags tallies their tags, and FormatStatistics words the result. Only PrintStatistics
 * reads global state or writes output, so the other two work on whatever names and totals they are
 * given.
 */
#include "catalog/statistics.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "catalog/known_table.h"
#include "run/run_options.h"

namespace {

bool Holds(const char* name, const char* tag) {
  return std::strstr(name, tag) != nullptr;
}

}  // namespace

TagCounts CountNameTags(const char* const* names, int count) {
  TagCounts tags;
  for (int i = 0; i < count; ++i) {
    const char* name = names[i];
    if (Holds(name, "[!]")) ++tags.redumps;
    if (Holds(name, "[h") || Holds(name, "[t") || Holds(name, "Hack)")) {
      ++tags.hacks;
    }
    if (Holds(name, "[b") || Holds(name, "[o")) ++tags.bad;
    if (Holds(name, "ZZZ_")) ++tags.unclassed;
  }
  return tags;
}

std::string FormatStatistics(int total, const TagCounts& tags) {
  // Stays empty when no name is unclassed, so that the line reads "174 entries," and not "174
  // entries (0 unclassed),".
  char unclassed[48] = "";
  if (tags.unclassed > 0) {
    std::snprintf(unclassed, sizeof unclassed, " (%d unclassed)",
                  tags.unclassed);
  }
  char line[192];
  std::snprintf(line, sizeof line,
                "\nStats: %d entries%s, %d redumps, %d hacks/trainers, %d "
                "bad/overdumps\n",
                total, unclassed, tags.redumps, tags.hacks, tags.bad);
  return line;
}

void PrintStatistics() {
  if (g_run_options.MessExport != 0) return;
  const int count = KnownImageCount();
  std::vector<const char*> names(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) names[i] = DisplayName(i);
  std::fputs(
      FormatStatistics(count, CountNameTags(names.data(), count)).c_str(),
      stdout);
}
