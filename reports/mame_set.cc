#include "reports/mame_set.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "catalog/known_table.h"
#include "ident/crc32.h"
#include "ident/identify.h"
#include "ident/image_buffer.h"
#include "ident/intellicart_rom.h"
#include "input/torrent_zip.h"
#include "input/zip_reader.h"
#include "platform/file_services.h"
#include "reports/emulator_files.h"
#include "run/run_options.h"
#include "run/run_status.h"

MameSetImages g_mame_set_images;

namespace {

// The member of the archive `path` that the walk identified by its
// directory entry (CRC-32 and size), or else the member named `name`,
// unpacked.
bool ReadArchiveImage(const char* path, uint32_t crc, uint32_t size,
                      std::string& image, const std::string* name = nullptr) {
  ZipArchive* zip = ZipOpen(path, ZipReading::kWholeIfSmall);
  if (zip == nullptr) return false;
  std::unique_ptr<ZipArchive, void (*)(ZipArchive*)> closer(zip, ZipClose);
  while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
    if (name != nullptr
            ? entry->name != *name
            : entry->crc32 != crc || entry->uncompressed_size != size) {
      continue;
    }
    size = entry->uncompressed_size;
    const ZipEntry member = *entry;
    image.resize(size);
    if (ZipReadMember(zip, member, reinterpret_cast<uint8_t*>(image.data())) ==
        kZipOk) {
      return true;
    }
    break;
  }
  image.clear();
  return false;
}

// The slot of table entry `index` for its kept image, or nullptr when the
// entry has no item or an image is kept already.
std::string* FreeMameSlot(int index) {
  std::vector<std::string>& images = g_mame_set_images.image;
  if (images.size() != g_known_table.entries.size()) {
    images.assign(g_known_table.entries.size(), std::string());
  }
  const KnownImage& entry = g_known_table.entries[index];
  if (g_known_table.Item(entry) == nullptr || !images[index].empty()) {
    return nullptr;
  }
  return &images[index];
}

// With --zip: the item's roms cut from `image` as one archive in
// TorrentZip form at `path`, placed (or in a dry run checked) as any other
// emulator file.
PlacedFile PlaceItemArchive(const std::string& path, const SoftwareItem& item,
                            const std::string& image,
                            TorrentZipWriter& writer) {
  std::vector<TorrentZipMember> members;
  size_t at = 0;
  for (const SoftwareSegment& segment : item.Segments) {
    members.push_back({segment.RomName, AsBytes(std::string_view(
                                            image.data() + at, segment.Size))});
    at += segment.Size;
  }
  std::string archive;
  if (!BuildTorrentZip(std::move(members), archive, writer)) {
    std::fprintf(stderr, "Cannot write %s: zlib could not deflate it\n",
                 path.c_str());
    NoteRunFailure();
    return PlacedFile::kFailed;
  }
  return g_run_options.DryRun ? CheckEmulatorFile(path, AsBytes(archive))
                              : PlaceEmulatorFile(path, AsBytes(archive));
}

// Keeps `image` in `slot` for entry `index`, but under --verify only when
// each of its segments gives the list's SHA-1: a bad copy at `path` (from
// the current folder) is said once, however often it is met, and never
// written.
void KeepVerified(std::string* slot, int index, std::string image,
                  const char* path) {
  if (!ImageDigestsAgree(index, AsBytes(image), path)) return;
  *slot = std::move(image);
}

}  // namespace

void KeepMameImage(int index, const char* path, uint32_t size) {
  std::string* slot = FreeMameSlot(index);
  if (slot == nullptr) return;
  std::string image;
  if (g_candidate.FromIntellicart) {
    image = g_candidate.IntellicartImage;
  } else if (g_candidate.ImageInBuffer && g_candidate.EntryCrc != 0) {
    if (!ReadArchiveImage(path, g_candidate.EntryCrc, size, image)) return;
  } else if (g_image_buffer.storage != nullptr) {
    image.assign(reinterpret_cast<const char*>(g_image_buffer.storage.get()),
                 size);
  }
  KeepVerified(slot, index, std::move(image), path);
}

void KeepStandingMameImage(const StandingImage& standing) {
  std::string* slot = FreeMameSlot(standing.index);
  if (slot == nullptr) return;
  std::string image;
  if (standing.archive) {
    // An Intellicart member is found by its name: the CRC-32 is its image's.
    std::string member;
    if (!ReadArchiveImage(standing.path.c_str(), standing.crc, standing.size,
                          member,
                          standing.intellicart ? &standing.member : nullptr)) {
      return;
    }
    if (!standing.intellicart) {
      image = std::move(member);
    } else if (!ReadIntellicartRom(AsBytes(member), image)) {
      return;
    }
  } else if (!standing.intellicart) {
    image = standing.bytes;
  } else if (!ReadIntellicartRom(AsBytes(standing.bytes), image)) {
    return;
  }
  KeepVerified(slot, standing.index, std::move(image), standing.path.c_str());
}

void WriteMameSet(const std::string& folder) {
  const KnownTable& table = g_known_table;
  const std::vector<std::string>& images = g_mame_set_images.image;
  const std::string list_folder = PathInFolder(folder, kMameListFolder);
  int written = 0;
  int already = 0;
  int missing = 0;
  int not_written = 0;
  TorrentZipWriter writer;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const SoftwareItem* item = table.Item(table.entries[i]);
    if (item == nullptr) continue;
    if (i >= images.size() || images[i].empty()) {
      ++missing;
      continue;
    }
    const std::string& image = images[i];
    const std::string item_folder = PathInFolder(list_folder, item->Name);
    // Each rom file must be the list's before anything of the item is
    // written: an image whose whole CRC-32 matches by chance is no set.
    bool cut = image.size() == JoinedSize(*item);
    size_t at = 0;
    for (const SoftwareSegment& segment : item->Segments) {
      if (!cut) break;
      const uint32_t crc = Crc32(image.data() + at, segment.Size);
      if (crc != segment.Crc) {
        std::fprintf(stderr,
                     "Not written: %s would have the CRC-32 %08" PRIx32
                     ", not the list's %08" PRIx32 "\n",
                     PathInFolder(item_folder, segment.RomName).c_str(), crc,
                     segment.Crc);
        NoteRunFailure();
        cut = false;
      }
      at += segment.Size;
    }
    if (!cut) {
      ++not_written;
      continue;
    }
    if (g_run_options.ZipImages) {
      // MAME reads the item's folder as it reads its archive: one that is
      // there already holds the item.
      if (IsFolder(item_folder)) {
        ++already;
        continue;
      }
      switch (PlaceItemArchive(item_folder + ".zip", *item, image, writer)) {
        case PlacedFile::kWritten:
          ++written;
          break;
        case PlacedFile::kAlreadyThere:
          ++already;
          break;
        default:
          ++not_written;
      }
      continue;
    }
    int files_written = 0;
    bool complete = true;
    at = 0;
    for (const SoftwareSegment& segment : item->Segments) {
      const std::string path = PathInFolder(item_folder, segment.RomName);
      const auto bytes =
          AsBytes(std::string_view(image.data() + at, segment.Size));
      at += segment.Size;
      const PlacedFile placed = g_run_options.DryRun
                                    ? CheckEmulatorFile(path, bytes)
                                    : PlaceEmulatorFile(path, bytes);
      if (placed == PlacedFile::kWritten) ++files_written;
      if (placed == PlacedFile::kOtherFileKept ||
          placed == PlacedFile::kFailed) {
        complete = false;
      }
    }
    if (!complete) {
      ++not_written;
    } else if (files_written > 0) {
      ++written;
    } else {
      ++already;
    }
  }
  std::printf("MAME set %s: %d items written, %d already there, %d missing",
              folder.c_str(), written, already, missing);
  if (not_written > 0) std::printf(", %d not written", not_written);
  std::printf("\n");
}
