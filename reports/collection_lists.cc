#include "reports/collection_lists.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/collection_db.h"
#include "catalog/known_table.h"
#include "config/info_config.h"
#include "platform/file_services.h"
#include "run/run_options.h"
#include "run/run_status.h"
#include "run/tool_files.h"

namespace {

constexpr char kImagesWord[] = "ROMS";
// INTVDupes.txt takes its lines in writes of whole lines of about this size.
constexpr size_t kDupesLogPiece = 4096;

// An entry without a copy is excluded when the first rule it matches says
// its missing images do not count.
bool Excluded(int index) {
  int group = FindGroup(index);
  return group >= 0 && !g_info_config.InfoGroupTable[group].Counted;
}

}  // namespace

bool CountsAsMissing(int index) { return !Excluded(index); }

void WriteMissingList() {
  const auto& counts = g_have_counts.count;
  int missing = 0;
  int excluded = 0;
  for (int j = 0; j < KnownImageCount(); ++j) {
    if (counts[j] != 0) continue;
    if (Excluded(j)) {
      ++excluded;
    } else {
      ++missing;
    }
  }
  char suffix[48] = "";
  if (excluded > 0)
    std::snprintf(suffix, sizeof suffix, " (%d excluded)", excluded);
  ReplacedToolFile file;
  if (!OpenReplacedToolFile(kMissingListName, "w", file)) return;
  char summary[192];
  std::snprintf(summary, sizeof summary,
                "You are missing %d of %d known %s %s%s\n\n", missing,
                KnownImageCount() - excluded, kSystemName, kImagesWord, suffix);
  std::fputs(summary, stdout);
  file.content.append(" ").append(summary);
  for (int j = 0; j < KnownImageCount(); ++j) {
    if (counts[j] == 0 && !Excluded(j)) {
      file.content.append(DisplayName(j)).push_back('\n');
    }
  }
  CommitReplacedToolFile(file);
}

namespace {

// With --fresh the database just written is the whole record. A database
// left in another place would come back into it, since later runs read
// every place's together, so it goes (a folder in its place, as an
// installed copy keeps, stays). A place that is the database just written
// under another name (a link, or the program folder that is the start
// folder) is no other place.
void RemoveOtherDatabases(const std::string& written) {
  if (g_run_options.DryRun) return;
  const std::vector<std::string> places = ToolFilePlaces(kDatabaseName);
  // The last-resort folder is read only when no other place holds one.
  for (size_t i = 0; i + 1 < places.size(); ++i) {
    const std::string& place = places[i];
    if (place.empty() || place == written || !EntryExists(place) ||
        IsFolder(place) || IsSameFile(place, written)) {
      continue;
    }
    if (!RemoveFile(place)) {
      std::fprintf(stderr,
                   "Cannot remove %s: later runs read its images along with "
                   "%s\n",
                   place.c_str(), written.c_str());
      NoteRunFailure();
    }
  }
}

}  // namespace

void WriteHaveList() {
  const RunOptions& o = g_run_options;
  const auto& counts = g_have_counts.count;
  const auto& found = g_have_counts.found;
  int present = 0;
  for (int i = 0; i < KnownImageCount(); ++i) {
    if (counts[i] != 0) ++present;
  }
  // A fresh run that found nothing still replaces the record: what earlier
  // runs recorded is gone from disk, and the next run must not read it.
  if (present == 0 && !o.FreshRecord) return;
  ReplacedToolFile have;
  if (!OpenReplacedToolFile(kHaveListName, "w", have)) return;
  ReplacedToolFile db;
  bool db_open = !o.NoDatabase && OpenReplacedToolFile(kDatabaseName, "wb", db);
  bool db_header = false;
  if (db_open && present == 0) {
    WriteDatabaseHeader(db.content);
    db_header = true;
  }
  char summary[192];
  std::snprintf(summary, sizeof summary, "You have %d of %d known %s %s\n\n",
                present, KnownImageCount(), kSystemName, kImagesWord);
  std::fputs(summary, stdout);
  have.content.append(" ").append(summary);
  if (o.NoDatabase)
    std::printf("NODB specified, %s NOT updated\n", kDatabaseName);
  bool dupes_heading = false;
  ToolLog dupes;
  bool dupes_open = false;
  for (int i = 0; i < KnownImageCount(); ++i) {
    if (counts[i] == 0) continue;
    have.content.append(DisplayName(i)).push_back('\n');
    if (db_open) {
      if (!db_header) {
        WriteDatabaseHeader(db.content);
        db_header = true;
      }
      WriteDatabaseRecord(db.content, g_known_crc_values.value[i]);
    }
    if (found[i] > 1) {
      if (!dupes_heading) {
        dupes_heading = true;
        std::printf("Multiple copies of the following were found:\n");
        dupes_open = OpenToolLog(kDupesListName, kDupesLogPiece, dupes);
      }
      std::printf("%s [%ld copies]\n", DisplayName(i),
                  static_cast<long>(found[i]));
      if (dupes_open) {
        std::string line = DisplayName(i);
        line +=
            " [" + std::to_string(static_cast<long>(found[i])) + " copies]\n";
        AppendToolLogLine(dupes, line);
      }
    }
  }
  // Records of images that the run's table does not know stay in the
  // database after its own.
  if (db_open && db_header) WriteKeptRecords(db.content);
  // Each file is replaced on its own: when one cannot be written, the other
  // still is, and the one that failed keeps its old content.
  CommitReplacedToolFile(have);
  if (db_open && CommitReplacedToolFileAnywhere(kDatabaseName, "wb", db)) {
    ReportDatabaseMoved(db.path);
    if (g_run_options.FreshRecord) RemoveOtherDatabases(db.path);
  }
  if (dupes_open) CloseToolLog(dupes);
}
