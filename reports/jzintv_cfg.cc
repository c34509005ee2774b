/*
 * Writes a .cfg memory map beside an image that has just been given its final name, when the
 * image's software list item needs one. The text is built first, then compared with a file already
 * under that name or handed to PlaceEmulatorFile, and a map that was written, or would be in a dry
 * run, is logged.
 */
#include "reports/jzintv_cfg.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "catalog/known_table.h"
#include "ident/crc32.h"
#include "platform/file_services.h"
#include "rename/change_log.h"
#include "rename/file_changes.h"
#include "rename/name_text.h"
#include "reports/emulator_files.h"
#include "run/run_options.h"

void WriteJzintvCfg(int index, const std::string& image_path) {
  const SoftwareItem* item =
      g_known_table.Item(g_known_table.entries[static_cast<size_t>(index)]);
  if (item == nullptr || !NeedsJzintvCfg(*item)) return;
  std::string path = image_path;
  StripExtension(path);
  path += ".cfg";
  const std::string text = JzintvCfgText(*item);
  if (CollectionEntryExists(path)) {
    // A file that already holds the very same map passes without a word.
    if (!g_run_options.Quiet &&
        !FileHoldsImage(path, static_cast<uint32_t>(text.size()),
                        Crc32(text.data(), text.size()))) {
      std::printf("Kept %s: a .cfg of that name is there already\n",
                  path.c_str());
    }
    return;
  }
  if (!g_run_options.DryRun) {
    const PlacedFile placed = PlaceEmulatorFile(path, AsBytes(text));
    // A kept file or a failed write has been reported by PlaceEmulatorFile, so the log names just
    // the maps really written.
    if (placed != PlacedFile::kWritten) return;
  }
  LogCreatedFile(path);
}
