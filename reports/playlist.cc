/*
 * Turns the images standing in a folder into a RetroArch playlist in JSON. WritePlaylist drives
 * the rest: it settles the target path, refuses a file there that is no playlist, collects and
 * sorts the items, then renders and writes them. The refusal has to come before the write, because
 * WriteEmulatorFile does not look at what already stands at the path. A dry run takes the same
 * steps except rendering and writing.
 */
#include "reports/playlist.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "catalog/known_table.h"
#include "ident/identify.h"
#include "input/folder_walk.h"
#include "platform/file_services.h"
#include "platform/text_lines.h"
#include "rename/rename_move.h"
#include "reports/emulator_files.h"
#include "reports/standing_images.h"
#include "reports/system_roms.h"
#include "run/run_options.h"
#include "run/run_status.h"
#include "run/tool_files.h"

std::string PlaylistText(const std::vector<PlaylistItem>& items,
                         const std::string& db_name) {
  using Json = nlohmann::ordered_json;
  // The ordered JSON type keeps the keys in the order they are inserted here; plain nlohmann::json
  // would sort them by name.
  Json playlist = {{"version", "1.5"},
                   {"default_core_path", ""},
                   {"default_core_name", ""},
                   {"label_display_mode", 0},
                   {"right_thumbnail_mode", 0},
                   {"left_thumbnail_mode", 0},
                   {"sort_mode", 0},
                   {"items", Json::array()}};
  for (const PlaylistItem& item : items) {
    // Eight digits and the terminating NUL; a CRC-32 of 0x1A2B becomes "00001A2B|crc".
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(item.crc));
    playlist["items"].push_back({{"path", item.path},
                                 {"label", DisplayName(item.index)},
                                 {"core_path", "DETECT"},
                                 {"core_name", "DETECT"},
                                 {"crc32", std::string(crc) + "|crc"},
                                 {"db_name", db_name}});
  }
  // A name that is no valid UTF-8 gets U+FFFD where its bad bytes were, as
  // RetroArch reads only UTF-8.
  return playlist.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::vector<PlaylistItem> CollectPlaylistItems(const std::string& folder,
                                               const std::string& start) {
  std::vector<PlaylistItem> items;
  ForEachStandingImage(folder, start, [&items](StandingImage& image) {
    // Images without a table entry have no display name to show, and system ROMs are no games.
    if (image.index < 0 || FindSystemRom(image.crc, image.size) >= 0) return;
    items.push_back(
        {image.index,
         image.archive ? image.full + "#" + image.member : image.full,
         image.crc, image.size});
  });
  // Table order first, then path, so copies of one entry stand together and the result does not
  // hang on the order of the walk.
  std::stable_sort(items.begin(), items.end(),
                   [](const PlaylistItem& a, const PlaylistItem& b) {
                     return a.index != b.index ? a.index < b.index
                                               : a.path < b.path;
                   });
  return items;
}

std::string PlaylistPath(const std::string& file) {
  const char last = file.empty() ? '\0' : file.back();
  if (last == '/' || last == kPathSeparator || IsFolder(file)) {
    return PathInFolder(file, kPlaylistFileName);
  }
  // A file already there under another name is judged as itself: no folder
  // can be made in its place, and it may be no playlist at all.
  if (HasExtension(file.c_str(), ".lpl") || EntryExists(file)) return file;
  return PathInFolder(file, kPlaylistFileName);
}

// A missing or empty file passes, as nothing is lost by writing there; one that cannot be opened
// or is too large does not.
bool IsPlaylistFile(const std::string& path) {
  if (!EntryExists(path)) return true;
  std::FILE* stream = OpenStream(path, "rb");
  if (stream == nullptr) return false;
  std::string content;
  // The one byte over the limit is what lets the size check below tell a file that is too long
  // from one that just fits.
  ReadBoundedStream(stream, content, kMaxPlaylistBytes + 1);
  std::fclose(stream);
  if (content.empty()) return true;
  if (content.size() > kMaxPlaylistBytes) return false;
  // With exceptions off, malformed text gives a discarded value, for which is_object() is false.
  const nlohmann::json json = nlohmann::json::parse(content, nullptr, false);
  return json.is_object() && json.contains("version") && json.contains("items");
}

void WritePlaylist(const std::string& file) {
  const std::string path = PlaylistPath(file);
  if (!IsPlaylistFile(path)) {
    std::fprintf(stderr, "Not replaced: %s is no playlist\n", path.c_str());
    NoteRunFailure();
    return;
  }
  const std::vector<PlaylistItem> items =
      CollectPlaylistItems(kRenameFolder, g_tool_dirs.StartDirectory);
  const bool dry = g_run_options.DryRun;
  // A failed write has already been reported by WriteEmulatorFile, so only the closing line is
  // left out.
  if (!dry && WriteEmulatorFile(
                  path, AsBytes(PlaylistText(items, kPlaylistFileName))) !=
                  PlacedFile::kWritten) {
    return;
  }
  std::printf("%s %s: %zu game%s\n",
              dry ? "Would write the playlist" : "Wrote the playlist",
              path.c_str(), items.size(), items.size() == 1 ? "" : "s");
}
