#ifndef REPORTS_PLAYLIST_H_
#define REPORTS_PLAYLIST_H_

// The playlist of --playlist=FILE: the collection as it stands in INTVRen
// and its group folders after a rename, move or list, in RetroArch's JSON
// playlist form, so that the frontend lists every image the run's table
// knows (its own scanner keeps only the images its database knows).

#include <string>
#include <vector>

// The playlist's file name when FILE is a folder.
inline constexpr char kPlaylistFileName[] = "Mattel - Intellivision.lpl";

// One game of the playlist.
struct PlaylistItem {
  // The table entry, which gives the order and the label.
  int index = 0;
  // The absolute path; for an archive "ARCHIVE.zip#MEMBER".
  std::string path;
  uint32_t crc = 0;
  uint32_t size = 0;
};

// The playlist's text: version 1.5, the items in the order given, each
// with its path, label (the entry's display name), "DETECT" as its core,
// "XXXXXXXX|crc" and `db_name`.
std::string PlaylistText(const std::vector<PlaylistItem>& items,
                         const std::string& db_name);

// Walks `folder` (INTVRen, relative to the current folder, whose absolute
// path is `start`) and its sub-folders for the images the run's table
// knows, in table order. The console's own ROMs (reports/system_roms.h)
// are no games and stay out.
std::vector<PlaylistItem> CollectPlaylistItems(const std::string& folder,
                                               const std::string& start);

// Writes the playlist of INTVRen to `file` (a folder takes
// kPlaylistFileName), replacing it whole. A file that cannot be written is
// named on standard error with the reason, and the run fails. Nothing in a
// dry run.
void WritePlaylist(const std::string& file);

#endif  // REPORTS_PLAYLIST_H_
