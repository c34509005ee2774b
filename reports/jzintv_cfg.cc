#include "reports/jzintv_cfg.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "catalog/known_table.h"
#include "platform/file_services.h"
#include "rename/change_log.h"
#include "rename/file_changes.h"
#include "rename/name_text.h"
#include "reports/emulator_files.h"
#include "run/run_options.h"

namespace {

// Whether the file at `path` holds exactly `text`.
bool HoldsText(const std::string& path, const std::string& text) {
  const int handle = OpenRawFile(path.c_str());
  if (handle < 0) return false;
  std::string held(text.size() + 1, '\0');
  const size_t got = ReadRawFileAt(handle, 0, held.data(), held.size());
  CloseRawFile(handle);
  held.resize(got);
  return held == text;
}

}  // namespace

void WriteJzintvCfg(int index, const std::string& image_path) {
  const SoftwareItem* item =
      g_known_table.Item(g_known_table.entries[static_cast<size_t>(index)]);
  if (item == nullptr || !NeedsJzintvCfg(*item)) return;
  std::string path = image_path;
  StripExtension(path);
  path += ".cfg";
  const std::string text = JzintvCfgText(*item);
  if (CollectionEntryExists(path)) {
    if (!g_run_options.Quiet && !HoldsText(path, text)) {
      std::printf("Kept %s: a .cfg of that name is there already\n",
                  path.c_str());
    }
    return;
  }
  if (!g_run_options.DryRun) {
    const PlacedFile placed = PlaceEmulatorFile(
        path, std::span<const uint8_t>(
                  reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (placed != PlacedFile::kWritten) return;
  }
  LogCreatedFile(path);
}
