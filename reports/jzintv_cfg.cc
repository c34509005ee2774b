#include "reports/jzintv_cfg.h"

#include <cstdio>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "catalog/dat_file.h"
#include "catalog/known_table.h"
#include "ident/crc32.h"
#include "platform/file_services.h"
#include "rename/change_log.h"
#include "rename/file_changes.h"
#include "rename/name_text.h"
#include "reports/emulator_files.h"
#include "run/run_options.h"
#include "run/run_status.h"
#include "run/tool_files.h"

namespace {

// The list of --jzintv-cfg=LIST; unused when the maps come from the run's
// own table.
KnownTable g_map_list;
bool g_own_list = false;

// The items by the CRC-32 and size of their joined segments.
std::map<std::pair<uint32_t, uint32_t>, const SoftwareItem*> g_items;
bool g_items_made = false;

// The .cfg paths looked at in this run, absolute.
std::set<std::string> g_seen;

const SoftwareItem* MapItem(uint32_t crc, uint32_t size) {
  if (!g_items_made) {
    g_items_made = true;
    const KnownTable& table = g_own_list ? g_map_list : g_known_table;
    for (const SoftwareItem& item : table.items) {
      g_items.emplace(std::pair{JoinedCrc(item), JoinedSize(item)}, &item);
    }
  }
  const auto found = g_items.find({crc, size});
  return found == g_items.end() ? nullptr : found->second;
}

// Whether `path`, relative to the current folder (the walk's paths and
// INTVRen's are), is looked at for the first time in this run; `shown` is
// then the path from the start folder, as a line names it.
bool FirstLook(const std::string& path, std::string& shown) {
  shown = path;
  std::string current;
  if (!GetCurrentFolder(current)) return true;
  const std::string full = current + kPathSeparator + path;
  const std::string& start = g_tool_dirs.StartDirectory;
  if (!start.empty() && full.size() > start.size() &&
      full.compare(0, start.size(), start) == 0 &&
      full[start.size()] == kPathSeparator) {
    shown = full.substr(start.size() + 1);
  }
  return g_seen.insert(full).second;
}

}  // namespace

bool LoadJzintvMaps(const std::string& list) {
  if (list.empty()) return true;
  DatLoadReport report;
  std::string error;
  if (!LoadDatFile(list, g_map_list, report, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (!g_map_list.FromSoftwareList) {
    std::fprintf(stderr,
                 "--jzintv-cfg=%s needs a MAME software list (such as "
                 "hash/intv.xml): only its items know their segments\n",
                 list.c_str());
    return false;
  }
  g_own_list = true;
  return true;
}

void WriteJzintvCfg(uint32_t crc, uint32_t size,
                    const std::string& image_path) {
  const SoftwareItem* item = MapItem(crc, size);
  if (item == nullptr || !NeedsJzintvCfg(*item)) return;
  std::string path = image_path;
  StripExtension(path);
  path += ".cfg";
  std::string shown;
  if (!FirstLook(path, shown)) return;
  const std::string text = JzintvCfgText(*item);
  // A temporary a killed run left for this map goes first, whatever is
  // there now.
  if (!g_run_options.DryRun) RemoveStaleTemporaries(path);
  if (CollectionEntryExists(path)) {
    if (!FileHoldsImage(path, static_cast<uint32_t>(text.size()),
                        Crc32(text.data(), text.size()))) {
      std::fprintf(stderr,
                   "Kept %s: it differs from the jzIntv map of %s in the "
                   "software list\n",
                   shown.c_str(), item->Name.c_str());
      NoteRunFailure();
    }
    return;
  }
  if (!g_run_options.DryRun) {
    const PlacedFile placed = PlaceEmulatorFile(path, AsBytes(text));
    if (placed != PlacedFile::kWritten) return;
  }
  LogCreatedFile(path);
}
