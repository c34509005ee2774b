#include "input/folder_walk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "ident/identify.h"
#include "ident/image_buffer.h"
#include "input/zip_reader.h"
#include "platform/interrupts.h"
#include "run/run_options.h"

WalkState g_walk_state;

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const char* name, size_t name_length, const char* ext,
                    size_t ext_length) {
  if (name_length < ext_length) return false;
  const char* tail = name + name_length - ext_length;
  for (size_t i = 0; i < ext_length; ++i) {
    if (LowerAscii(tail[i]) != LowerAscii(ext[i])) return false;
  }
  return true;
}

// Closes an archive when the examination that opened it ends.
struct ZipCloser {
  ZipArchive* zip;
  ~ZipCloser() { ZipClose(zip); }
};

struct ArchiveScan {
  int image_members = 0;
  bool distribution = false;
};

// The resource-fork companions that a Mac's own compressor stores beside
// each file ("__MACOSX/._game.bin"): never an image, nor anything else the
// walk looks for.
bool IsMacMetadata(const std::string& member) {
  constexpr std::string_view kMacFolder = "__MACOSX/";
  if (member.starts_with(kMacFolder) ||
      member.find("/__MACOSX/") != std::string::npos) {
    return true;
  }
  const size_t slash = member.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return member.compare(base, 2, "._") == 0;
}

// List mode counts an image member of an archive it does not examine
// further as present, on record in the journal like every image it
// identifies.
void MarkListed(uint32_t crc, uint32_t size) {
  int index = FindKnownByCrc(crc, size);
  if (index < 0) return;
  JournalIdentified(g_collection_journal, index);
  g_have_counts.count[index] = 1;
}

// First pass: counts the image members and sees whether the archive is an
// emulator distribution. In list mode every image member but the last is
// marked present as the pass goes; the caller decides about the last.
void ScanArchive(ZipArchive* zip, ArchiveScan& scan, uint32_t& last_crc,
                 uint32_t& last_size) {
  const bool list_mode = g_run_options.ListMode;
  bool remembered = false;
  while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
    const char* member = entry->name.c_str();
    if (member[0] == '\0' || IsMacMetadata(entry->name)) continue;
    if (HasExtension(member, kDistributionExtensions)) scan.distribution = true;
    if (!HasExtension(member, kImageExtensions)) continue;
    ++scan.image_members;
    if (list_mode) {
      if (remembered) MarkListed(last_crc, last_size);
      last_crc = entry->crc32;
      last_size = entry->uncompressed_size;
      remembered = true;
    }
  }
}

// Second pass, over the directory again: takes the member to identify, by
// its directory CRC-32 when the table knows it (unpacking it only in the
// scan modes), else the image member, unpacked into the image buffer.
// Returns its uncompressed size in `length` with ImageInBuffer set, or
// leaves ImageInBuffer clear.
void TakeArchiveMember(ZipArchive* zip, const char* name, uint32_t& length) {
  g_candidate.EntryCrc = 0;
  bool taken = false;
  ZipRewind(zip);
  while (!taken) {
    const ZipEntry* entry = ZipReadNextEntry(zip);
    if (entry == nullptr) break;
    if (IsMacMetadata(entry->name)) continue;
    bool by_crc = FindKnownByCrc(entry->crc32, entry->uncompressed_size) >= 0;
    if (by_crc) {
      taken = true;
      g_candidate.EntryCrc = entry->crc32;
      g_candidate.ImageInBuffer = true;
      length = entry->uncompressed_size;
      if (!g_run_options.ScanMode) break;
    }
    if (HasExtension(entry->name.c_str(), kImageExtensions)) {
      taken = true;
      g_candidate.ImageInBuffer = true;
      length = entry->uncompressed_size;
      // A member larger than any image is not unpacked: identification
      // reports its size as for a plain file.
      if (length > AcceptedMaxImageSize()) break;
      if (!GrowImageBuffer(g_image_buffer, length)) break;
      if (ZipReadMember(zip, *entry, g_image_buffer.storage.get()) != kZipOk) {
        std::printf("Error reading %s ... skipping\n", name);
        g_candidate.ImageInBuffer = false;
      }
      break;
    }
    if (by_crc) break;
  }
  if (!taken && !g_run_options.Quiet) {
    std::printf("NO %s ROMS found in %s\n", kSystemName, name);
  }
}

// One opening serves both passes. The scan modes unpack the member, so a
// small archive is then read whole at once; the other modes as a rule need
// only its directory.
void ExamineArchive(const char* name, uint32_t& length) {
  ZipCloser archive{ZipOpen(name, g_run_options.ScanMode
                                      ? ZipReading::kWholeIfSmall
                                      : ZipReading::kParts)};
  if (archive.zip == nullptr) return;
  ArchiveScan scan;
  uint32_t last_crc = 0;
  uint32_t last_size = 0;
  ScanArchive(archive.zip, scan, last_crc, last_size);
  if (scan.image_members > 1 || scan.distribution) {
    if (g_run_options.ListMode) {
      if (scan.image_members > 0) MarkListed(last_crc, last_size);
      return;
    }
    if (scan.distribution && scan.image_members >= 1) {
      std::printf("I don't rename ROMS inside EMU distros ... skipping %s\n",
                  name);
    }
    if (scan.image_members >= 1) {
      std::printf("Multiple ROMS found in %s ... skipping\n", name);
    }
    return;
  }
  TakeArchiveMember(archive.zip, name, length);
}

// Files that ExamineEntry would pass over are not even listed.
bool WorthListing(const char* name, bool is_folder) {
  return is_folder || HasExtension(name, kArchiveExtensions) ||
         HasExtension(name, kImageExtensions);
}

}  // namespace

bool HasExtension(const char* name, const char* list) {
  const size_t name_length = std::strlen(name);
  const char* ext = list;
  while (*ext == '.') {
    const char* next = std::strchr(ext + 1, '.');
    size_t ext_length =
        next != nullptr ? static_cast<size_t>(next - ext) : std::strlen(ext);
    if (EndsWithNoCase(name, name_length, ext, ext_length)) return true;
    if (next == nullptr) break;
    ext = next;
  }
  return false;
}

void ExamineEntry(const char* name, uint32_t length) {
  g_candidate.ImageInBuffer = false;
  g_candidate.EntryCrc = 0;
  if (HasExtension(name, kArchiveExtensions)) ExamineArchive(name, length);
  if (g_candidate.ImageInBuffer || HasExtension(name, kImageExtensions)) {
    IdentifyImage(name, length);
  }
}

void PassOverFile(const std::string& path) {
  g_walk_state.pass_over = GetFileId(path, g_walk_state.passed_over,
                                     g_walk_state.passed_over_length);
}

namespace {

// Whether the listed file `name` is the one the walk passes over. Only an
// archive can be (the walk lists no other DAT), and a listing that knows
// the byte count spares the look at the file when they differ.
bool IsPassedOver(const char* name, const FolderEntry& entry) {
  if (!g_walk_state.pass_over || !HasExtension(name, kArchiveExtensions)) {
    return false;
  }
  if (entry.length != 0 && entry.length != 0xFFFFFFFF &&
      entry.length != g_walk_state.passed_over_length) {
    return false;
  }
  FolderId id;
  uint64_t length = 0;
  return GetFileId(name, id, length) && id == g_walk_state.passed_over;
}

}  // namespace

void WalkFolder(const std::string& folder) {
  FolderId id;
  if (GetFolderId(folder, id) && !g_walk_state.walked.insert(id).second) {
    return;
  }
  FolderListing listing;
  if (!ListFolder(folder, listing, WorthListing)) return;
  const bool subfolders =
      g_run_options.ListSubfolders || g_run_options.ScanSubfolders;
  for (const FolderEntry& entry : listing.entries) {
    // A request to stop is taken between two files: an image and its
    // companions move together.
    if (InterruptionSignal() != 0) return;
    const char* name = listing.Name(entry);
    if (!entry.is_folder) {
      if (!IsPassedOver(name, entry)) ExamineEntry(name, entry.length);
      continue;
    }
    if (!subfolders || entry.is_hidden) continue;
    std::string sub_path = folder + kPathSeparator + name;
    FolderId sub_id;
    if (GetFolderId(sub_path, sub_id) && g_walk_state.walked.count(sub_id)) {
      continue;
    }
    std::printf("Scanning %s%c*%s\n", sub_path.c_str(), kPathSeparator,
                kImageExtensions);
    // Without the way back the walk would go on in the wrong folder, so a
    // folder is entered only when the current one is known.
    std::string saved;
    if (!GetCurrentFolder(saved)) continue;
    if (SetCurrentFolder(sub_path)) WalkFolder(".");
    SetCurrentFolder(saved);
  }
}
