/*
 * Lists the images and archives below a folder, identifies each against the known table and hands
 * it to a callback. ForEachStandingImage starts the recursion of WalkStanding, which fills a fresh
 * StandingImage per entry through IdentifyArchive or IdentifyFile. TakeStandingCollection is one
 * such caller: its callback feeds the system ROMs, the MAME set and the jzIntv maps, as
 * g_run_options asks. The table and the options must therefore be settled before the walk starts.
 */
#include "reports/standing_images.h"

#include <memory>
#include <span>
#include <vector>

#include "catalog/known_table.h"
#include "ident/crc32.h"
#include "ident/identify.h"
#include "ident/intellicart_rom.h"
#include "input/folder_walk.h"
#include "input/zip_reader.h"
#include "platform/file_services.h"
#include "rename/rename_move.h"
#include "reports/jzintv_cfg.h"
#include "reports/mame_set.h"
#include "reports/system_roms.h"
#include "run/run_options.h"
#include "run/tool_files.h"

namespace {

using ZipHolder = std::unique_ptr<ZipArchive, void (*)(ZipArchive*)>;

// The image file at `image.path`, identified as the walk identifies it: by
// its CRC-32 and size, or a .rom by the image inside it.
void IdentifyFile(StandingImage& image) {
  const int handle = OpenRawFile(image.path.c_str());
  if (handle < 0) return;
  const uint32_t length = RawFileLength(handle);
  const bool rom_name = HasExtension(image.path.c_str(), ".rom");
  // A file outside these sizes is not read: its bytes stay empty and its index -1, yet
  // WalkStanding still reports it.
  if (length >= kMinImageSize && length <= AcceptedMaxFileSize(rom_name)) {
    image.bytes.resize(length);
    // Cut to the count read, so that after a short read the CRC-32 and size describe the bytes
    // held.
    image.bytes.resize(ReadRawFile(handle, image.bytes.data(), length));
    const std::span<const uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(image.bytes.data()),
        image.bytes.size());
    image.crc = Crc32(bytes.data(), bytes.size());
    image.size = static_cast<uint32_t>(bytes.size());
    image.index = FindKnownByCrc(image.crc, image.size);
    if (image.index < 0 && rom_name) {
      image.index = FindKnownIntellicartImage(bytes, image.crc, image.size);
      image.intellicart = image.index >= 0;
    }
  }
  CloseRawFile(handle);
}

// The member of the archive at `image.path` that the table knows, by the
// CRC-32 and size of its directory, as a rename took it.
void IdentifyArchive(StandingImage& image) {
  image.archive = true;
  ZipHolder zip(ZipOpen(image.path), ZipClose);
  if (zip == nullptr) return;
  // An Intellicart member, known only by the image inside it.
  std::vector<ZipEntry> intellicart;
  // A direct match on a member ends the search, so it wins even over a .rom listed before it; that
  // one is tried only after the loop.
  while (const ZipEntry* entry = ZipReadNextEntry(zip.get())) {
    if (IsMacMetadata(entry->name)) continue;
    image.index = FindKnownByCrc(entry->crc32, entry->uncompressed_size);
    if (image.index >= 0) {
      image.member = entry->name;
      image.crc = entry->crc32;
      image.size = entry->uncompressed_size;
      return;
    }
    // The size test also bounds the buffer that the member is unpacked into below.
    if (intellicart.empty() && HasExtension(entry->name.c_str(), ".rom") &&
        entry->uncompressed_size >= kMinImageSize &&
        entry->uncompressed_size <= AcceptedMaxFileSize(true)) {
      intellicart.push_back(*entry);
    }
  }
  if (intellicart.empty()) return;
  std::vector<uint8_t> bytes(intellicart[0].uncompressed_size);
  if (ZipReadMember(zip.get(), intellicart[0], bytes.data()) == kZipOk) {
    image.index = FindKnownIntellicartImage(bytes, image.crc, image.size);
    // Set whether or not the table knows the image inside, so only `index` tells whether the
    // archive was identified.
    image.member = intellicart[0].name;
    image.intellicart = image.index >= 0;
  }
}

// Both paths grow in step at each level: with "/" as separator, "INTVRen" and "/c/INTVRen" become
// "INTVRen/A.bin" and "/c/INTVRen/A.bin".
void WalkStanding(const std::string& folder, const std::string& absolute,
                  const std::function<void(StandingImage&)>& take) {
  FolderListing listing;
  if (!ListFolder(folder, listing)) return;
  for (const FolderEntry& entry : listing.entries) {
    const char* name = listing.Name(entry);
    StandingImage image;
    image.path = folder + kPathSeparator + name;
    image.full = absolute + kPathSeparator + name;
    if (entry.is_folder) {
      if (!entry.is_hidden) WalkStanding(image.path, image.full, take);
      continue;
    }
    if (HasExtension(name, kArchiveExtensions)) {
      IdentifyArchive(image);
    } else if (IsImageName(name)) {
      IdentifyFile(image);
    } else {
      continue;
    }
    // An image that no table entry knows is passed on too, with index -1; the callback must test
    // for it.
    take(image);
  }
}

// The system ROMs an archive holds that --bios= still wants.
void TakeSystemRomMembers(const std::string& path) {
  ZipHolder zip(ZipOpen(path), ZipClose);
  if (zip == nullptr) return;
  std::vector<ZipEntry> wanted;
  while (const ZipEntry* entry = ZipReadNextEntry(zip.get())) {
    // Matching the exact size of a system ROM keeps each buffer below within kMaxSystemRomSize.
    // NoteSystemRom computes the CRC-32 again from the unpacked bytes and ignores a second copy of
    // a ROM.
    if (WantsSystemRom(entry->crc32, entry->uncompressed_size)) {
      wanted.push_back(*entry);
    }
  }
  std::vector<uint8_t> bytes;
  for (const ZipEntry& entry : wanted) {
    bytes.resize(entry.uncompressed_size);
    if (ZipReadMember(zip.get(), entry, bytes.data()) == kZipOk) {
      NoteSystemRom(bytes.data(), bytes.size());
    }
  }
}

}  // namespace

void ForEachStandingImage(const std::string& folder, const std::string& start,
                          const std::function<void(StandingImage&)>& take) {
  if (IsFolder(folder)) {
    WalkStanding(folder, start + kPathSeparator + folder, take);
  }
}

void TakeStandingCollection() {
  const RunOptions& o = g_run_options;
  const bool bios = !o.BiosDir.empty();
  const bool mame = !o.MamePath.empty();
  // Without any of the three options the folder is not walked at all.
  if (!bios && !mame && !o.WriteJzintvCfg) return;
  ForEachStandingImage(
      kRenameFolder, g_tool_dirs.StartDirectory, [&](StandingImage& image) {
        if (bios && image.archive) {
          TakeSystemRomMembers(image.path);
        } else if (bios) {
          // A file that was not read has no bytes here, and size 0 matches no system ROM.
          NoteSystemRom(reinterpret_cast<const uint8_t*>(image.bytes.data()),
                        image.bytes.size());
        }
        // Tested only after the system ROMs are taken, since those may be unknown to the table.
        if (image.index < 0) return;
        if (mame) KeepStandingMameImage(image);
        // jzIntv reads no archive, and an Intellicart .rom carries its own
        // map.
        if (o.WriteJzintvCfg && !image.archive && !image.intellicart) {
          WriteJzintvCfg(image.crc, image.size, image.path);
        }
      });
}
