#ifndef REPORTS_PLAYLIST_H_
#define REPORTS_PLAYLIST_H_

// The playlist of --playlist=FILE: the collection as it stands in INTVRen
// and its group folders after a rename, move or list, in RetroArch's JSON
// playlist form, so that the frontend lists every image the run's table
// knows (its own scanner keeps only the images its database knows).

#include <cstddef>
#include <cstdint>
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

// The largest file taken for a playlist that may be replaced; RetroArch's
// own are a few hundred bytes a game.
inline constexpr size_t kMaxPlaylistBytes = size_t{64} << 20;

// Where --playlist=FILE writes: kPlaylistFileName in the folder FILE (as
// RetroArch names the console's playlist in its playlists folder) when FILE
// is a folder, ends in a separator, or is a name that ends in no .lpl and
// stands for nothing yet; else FILE itself.
std::string PlaylistPath(const std::string& file);

// Whether the file at `path` may be replaced by a playlist: none is there,
// or an empty file, or a JSON object with "version" and "items" (a
// RetroArch playlist). A folder, any other file, or one too large to be a
// playlist is not.
bool IsPlaylistFile(const std::string& path);

// Writes the playlist of INTVRen at PlaylistPath(file), making the folder
// when it is missing, with RetroArch's db_name kPlaylistFileName whatever
// the file is called (it finds box art by it). Prints
//   "Wrote the playlist PATH: N games"
// ("Would write" in a dry run, which writes nothing). A file there that is
// no playlist is kept ("Not replaced: PATH is no playlist" on standard
// error), and a file that cannot be written is named with the reason; both
// fail the run.
void WritePlaylist(const std::string& file);

#endif  // REPORTS_PLAYLIST_H_
