/*
 * Collects the images that a scan lists and writes them as one XML DAT when the walk is over.
 * NoteDatOutImage sorts each image into the shared g_dat_out, either as a game to write or as a
 * count of those folded or left out. WriteDatOut reports these counts, checks what already stands
 * at the target, and commits the text that DatOutText builds from the same state. All notes must
 * therefore come before the write.
 */
#include "reports/dat_out.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalog/dat_file.h"
#include "catalog/known_table.h"
#include "ident/crc32.h"
#include "ident/identify.h"
#include "ident/image_hashes.h"
#include "platform/file_services.h"
#include "rename/name_text.h"
#include "reports/dat_xml.h"
#include "run/run_options.h"
#include "run/run_status.h"
#include "run/tool_files.h"
#include "run/usage.h"

namespace {

struct DatOutImage {
  std::string game;
  std::string rom;
  uint32_t size = 0;
  uint32_t crc = 0;
  std::string md5;
  std::string sha1;
};

// An image noted outside a dry run either joins `images` or raises exactly one of the three
// counters.
struct DatOut {
  std::vector<DatOutImage> images;
  // The SHA-1 and size of every image taken, so that a copy folds into
  // the first.
  std::unordered_set<std::string> seen;
  // The entries' names that --dat= gives the games taken: another image of
  // one of them would be dropped as it is read back.
  std::unordered_set<std::string> names;
  int folded = 0;
  int left_out = 0;
  int name_taken = 0;
};

DatOut g_dat_out;

// The extension of an archive member's name, from its last '.' on; empty
// when it has none.
std::string_view MemberExtension(std::string_view member) {
  // The folder part goes first, so that a dot in it is not taken for the extension: "v1.0/game"
  // gives nothing, "v1.0/game.int" gives ".int". The result points into the caller's text.
  const size_t slash = member.find_last_of('/');
  if (slash != std::string_view::npos) member.remove_prefix(slash + 1);
  const size_t dot = member.rfind('.');
  return dot == std::string_view::npos ? std::string_view()
                                       : member.substr(dot);
}

// Whether the file at `path` is a DAT that NoltINTV wrote: its header, at
// the start, names it as the author.
bool IsOwnDat(const std::string& path) {
  const int file = OpenRawFile(path.c_str());
  // A file that cannot be read counts as another's, so it is not replaced.
  if (file < 0) return false;
  char head[4096];
  const size_t count = ReadRawFileAt(file, 0, head, sizeof head);
  CloseRawFile(file);
  // Must match the author element that DatOutText writes, the space before the version included.
  // Only the first 4096 bytes are searched.
  const std::string author = std::string("<author>") + kToolName + " ";
  return std::string_view(head, count).find(author) != std::string_view::npos;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char text[16] = "";
  if (local != nullptr) std::strftime(text, sizeof text, "%Y%m%d", local);
  return text;
}

std::string Counted(int count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

}  // namespace

void NoteDatOutImage(const char* path, std::span<const uint8_t> bytes) {
  if (g_run_options.DryRun) return;
  DatOutImage image;
  image.game.assign(path);
  StripExtension(image.game);
  // For an archive, g_candidate must still describe this image: game.zip with the member a/b.int
  // becomes game.int.
  image.rom =
      g_candidate.ImageInBuffer
          ? image.game + std::string(MemberExtension(g_candidate.MemberName))
          : std::string(path);
  if (!IsDatImageRomName(image.rom)) {
    ++g_dat_out.left_out;
    return;
  }
  const ImageHashes hashes = HashImage(bytes, kHashMd5 | kHashSha1);
  image.size = static_cast<uint32_t>(bytes.size());
  if (!g_dat_out.seen.insert(hashes.Sha1 + " " + std::to_string(image.size))
           .second) {
    ++g_dat_out.folded;
    return;
  }
  // The loader names the entry after the rom, less its extension.
  if (!g_dat_out.names.insert(image.rom.substr(0, image.rom.size() - 4))
           .second) {
    ++g_dat_out.name_taken;
    return;
  }
  image.crc = Crc32(bytes.data(), bytes.size());
  image.md5 = hashes.Md5;
  image.sha1 = hashes.Sha1;
  g_dat_out.images.push_back(std::move(image));
}

std::string DatOutText(const std::string& date) {
  const std::string name = std::string(kSystemName) + " (" + kToolName +
                           (g_run_options.ScanNewOnly ? " scannew)" : " scan)");
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n\t<header>\n";
  AppendElement(out, "\t\t", "name", name);
  AppendElement(out, "\t\t", "description", name);
  AppendElement(out, "\t\t", "version", date);
  AppendElement(out, "\t\t", "author",
                std::string(kToolName) + " " + ToolVersionText());
  out += "\t</header>\n";
  for (const DatOutImage& image : g_dat_out.images) {
    AppendGameStart(out, image.game, image.game);
    // The empty SHA-256 makes AppendRom omit that attribute.
    AppendRom(out, image.rom, image.size, image.crc, image.md5, image.sha1, "");
    out += "\t</game>\n";
  }
  out += "</datafile>\n";
  return out;
}

void WriteDatOut(const std::string& path) {
  if (g_run_options.DryRun) return;
  // The counts are reported before the target is checked, so they appear even when nothing can be
  // written. Folded copies alone do not fail the run.
  if (g_dat_out.folded > 0) {
    std::printf("%s: %s folded into the game of the first file\n", path.c_str(),
                Counted(g_dat_out.folded, "duplicate image").c_str());
  }
  if (g_dat_out.left_out > 0) {
    std::fprintf(stderr,
                 "%s: %s left out: a DAT cannot name them (a name that is "
                 "not UTF-8, holds / \\ : < > \" | ? * or a control "
                 "character, is a device's such as con.bin, or ends in none "
                 "of .bin, .int and .rom)\n",
                 path.c_str(), Counted(g_dat_out.left_out, "image").c_str());
    NoteRunFailure();
  }
  if (g_dat_out.name_taken > 0) {
    std::fprintf(stderr, "%s: %s left out: another image has its name\n",
                 path.c_str(), Counted(g_dat_out.name_taken, "image").c_str());
    NoteRunFailure();
  }
  if (IsFolder(path)) {
    ReportWriteFailure(path, EISDIR);
    return;
  }
  if (EntryExists(path) && !IsOwnDat(path)) {
    std::fprintf(stderr, "Not replaced: %s holds another file\n", path.c_str());
    NoteRunFailure();
    return;
  }
  Replacement replacement;
  // Cleared so that an older error is not reported as this one; EACCES stands in when the open
  // sets none.
  errno = 0;
  if (!OpenReplacement(path, "w", replacement)) {
    ReportWriteFailure(path, errno != 0 ? errno : EACCES);
    return;
  }
  if (!CommitReplacement(replacement, DatOutText(Today()))) {
    ReportWriteFailure(path, replacement.error);
  }
}
