#include "reports/fixdat.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "reports/collection_lists.h"
#include "reports/dat_xml.h"
#include "run/tool_files.h"

namespace {

// An item of a MAME software list: a game under its short name holding
// its rom segments, so that a MAME set can be filled from it.
void AppendItemGame(std::string& out, const KnownImage& entry,
                    const SoftwareItem& item) {
  AppendGameStart(out, item.Name, entry.Name);
  for (const SoftwareSegment& segment : item.Segments) {
    AppendRom(out, segment.RomName, segment.Size, segment.Crc, "", segment.Sha1,
              "");
  }
  out += "\t</game>\n";
}

}  // namespace

std::string FixdatText(const KnownTable& table,
                       const std::vector<bool>& missing) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n\t<header>\n";
  const std::string name = table.DatName + " fixdat";
  AppendElement(out, "\t\t", "name", name);
  AppendElement(out, "\t\t", "description", name);
  AppendElement(out, "\t\t", "version", table.DatVersion);
  out += "\t</header>\n";
  // Each game under its own name and description from the DAT (an entry
  // without them stands for itself), with its missing roms, in the order
  // of its first one.
  struct MissingGame {
    std::string name;
    std::string description;
    std::vector<size_t> roms;
    bool item = false;
  };
  std::vector<MissingGame> games;
  std::unordered_map<std::string, size_t> game_at;
  for (size_t i = 0; i < table.entries.size() && i < missing.size(); ++i) {
    if (!missing[i]) continue;
    const KnownImage& entry = table.entries[i];
    const KnownImageDetails details = table.Details(entry);
    if (table.Item(entry) != nullptr) {
      // A software list's item is a game of its own, under its short name.
      games.push_back({"", "", {i}, true});
      continue;
    }
    const std::string& game =
        details.GameName.empty() ? entry.Name : details.GameName;
    const auto [at, added] = game_at.try_emplace(game, games.size());
    if (added) {
      games.push_back(
          {game, details.Description.empty() ? game : details.Description, {}});
    }
    games[at->second].roms.push_back(i);
  }
  for (const MissingGame& game : games) {
    if (game.item) {
      const KnownImage& entry = table.entries[game.roms.front()];
      AppendItemGame(out, entry, *table.Item(entry));
      continue;
    }
    AppendGameStart(out, game.name, game.description);
    for (const size_t i : game.roms) {
      const KnownImage& entry = table.entries[i];
      const KnownImageDetails details = table.Details(entry);
      AppendRom(out, details.RomName, entry.Size, entry.Crc, details.Md5,
                details.Sha1, details.Sha256);
    }
    out += "\t</game>\n";
  }
  out += "</datafile>\n";
  return out;
}

void WriteFixdat() {
  const int count = KnownImageCount();
  std::vector<bool> missing(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    missing[i] = g_have_counts.count[i] == 0 && CountsAsMissing(i);
  }
  ReplacedToolFile file;
  if (!OpenReplacedToolFile(kFixdatName, "w", file)) return;
  file.content = FixdatText(g_known_table, missing);
  CommitReplacedToolFile(file);
}
