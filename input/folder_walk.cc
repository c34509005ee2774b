#include "input/folder_walk.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "ident/crc32.h"
#include "ident/identify.h"
#include "ident/image_buffer.h"
#include "input/torrent_zip.h"
#include "input/zip_reader.h"
#include "platform/interrupts.h"
#include "reports/system_roms.h"
#include "run/run_options.h"
#include "run/run_status.h"

WalkState g_walk_state;

namespace {

// Closes an archive when the examination that opened it ends.
struct ZipCloser {
  ZipArchive* zip;
  ~ZipCloser() { ZipClose(zip); }
};

struct ArchiveScan {
  int image_members = 0;
  bool distribution = false;
};

// List mode counts an image member of an archive it does not examine
// further as present, on record in the journal like every image it
// identifies.
void MarkListed(uint32_t crc, uint32_t size) {
  int index = FindKnownByCrc(crc, size);
  if (index < 0) return;
  JournalIdentified(g_collection_journal, index);
  g_have_counts.count[index] = 1;
}

// Unpacks `entry` of the archive `name` into the image buffer, which holds
// its size. With --verify its bytes must also give the directory's CRC-32
// and, for the table's entry `index` (-1 for none), the DAT's digests; an
// archive whose member fails is counted among the failed ones (a member
// whose digest fails among the failed images) and fails the run. On a
// failure of the data prints "Error reading NAME ... skipping" after the
// ZIP reader's own lines.
bool UnpackMember(ZipArchive* zip, const ZipEntry& entry, const char* name,
                  int index = -1) {
  uint8_t* bytes = g_image_buffer.storage.get();
  ++g_walk_state.members_unpacked;
  int result = ZipReadMember(zip, entry, bytes);
  const char* differing = nullptr;
  DigestCheck digests = DigestCheck::kNone;
  if (result == kZipOk && g_run_options.VerifyArchives) {
    const std::span<const uint8_t> image(bytes, entry.uncompressed_size);
    digests = CompareDigests(index, image, differing);
    // Bytes that give the DAT's digests give its CRC-32 too: when that is
    // the directory's, the CRC-32 pass is spared.
    const bool vouched = digests == DigestCheck::kAgree &&
                         g_known_table.entries[index].Crc == entry.crc32;
    if (!vouched && Crc32(bytes, entry.uncompressed_size) != entry.crc32) {
      ZipReportError("CRC-32 of the unpacked data differs from the directory's",
                     kZipCorruptMessage, zip->path);
      result = kZipCorrupt;
    }
  }
  if (result == kZipOk && digests == DigestCheck::kDiffer) {
    ReportDigestMismatch(index, differing, name);
    return false;
  }
  if (result == kZipOk) return true;
  std::printf("Error reading %s ... skipping\n", name);
  if (g_run_options.VerifyArchives) {
    ++g_walk_state.failed_archives;
    NoteRunFailure();
  }
  return false;
}

// With --verify, a member that the table knows by its directory entry is
// unpacked and checked (CRC-32, and the DAT's digests) before it counts.
// Returns false when it fails (said and counted); a member too large for an
// image is left to identification, which says so.
bool MemberVerified(ZipArchive* zip, const ZipEntry& entry, const char* name) {
  if (!g_run_options.VerifyArchives) return true;
  if (entry.uncompressed_size > AcceptedMaxImageSize() ||
      !GrowImageBuffer(g_image_buffer, entry.uncompressed_size)) {
    return true;
  }
  return UnpackMember(zip, entry, name,
                      FindKnownByCrc(entry.crc32, entry.uncompressed_size));
}

// List mode with --verify in an archive of several images: every image
// member that the table knows is checked first, and only when all of them
// pass are they marked present.
void MarkVerifiedMembers(ZipArchive* zip, const char* name) {
  for (const bool marking : {false, true}) {
    ZipRewind(zip);
    while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
      if (entry->name.empty() || IsMacMetadata(entry->name) ||
          !IsImageName(entry->name.c_str()) ||
          FindKnownByCrc(entry->crc32, entry->uncompressed_size) < 0) {
        continue;
      }
      if (marking) {
        MarkListed(entry->crc32, entry->uncompressed_size);
      } else if (!MemberVerified(zip, *entry, name)) {
        return;
      }
    }
  }
}

// With --bios=, every member that is a system ROM not found yet is kept,
// whatever the archive holds besides (MAME's own archives hold several).
void KeepSystemRomMembers(ZipArchive* zip,
                          const std::vector<ZipEntry>& members) {
  std::vector<uint8_t> bytes;
  for (const ZipEntry& entry : members) {
    if (!WantsSystemRom(entry.crc32, entry.uncompressed_size)) continue;
    bytes.resize(entry.uncompressed_size);
    if (ZipReadMember(zip, entry, bytes.data()) == kZipOk) {
      NoteSystemRom(bytes.data(), bytes.size());
    }
  }
}

// First pass: counts the image members and sees whether the archive is an
// emulator distribution. In list mode every image member but the last is
// marked present as the pass goes; the caller decides about the last. With
// --verify nothing is marked here. With --bios= the members that are system
// ROMs go into `system_roms`.
void ScanArchive(ZipArchive* zip, ArchiveScan& scan, uint32_t& last_crc,
                 uint32_t& last_size, std::vector<ZipEntry>& system_roms) {
  const bool list_mode =
      g_run_options.ListMode && !g_run_options.VerifyArchives;
  const bool bios = !g_run_options.BiosDir.empty();
  bool remembered = false;
  while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
    const char* member = entry->name.c_str();
    if (member[0] == '\0' || IsMacMetadata(entry->name)) continue;
    if (bios && WantsSystemRom(entry->crc32, entry->uncompressed_size)) {
      system_roms.push_back(*entry);
    }
    if (HasExtension(member, kDistributionExtensions)) scan.distribution = true;
    if (!IsImageName(member)) continue;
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
    if (by_crc || IsImageName(entry->name.c_str())) {
      g_candidate.MemberName = entry->name;
    }
    if (by_crc) {
      taken = true;
      g_candidate.EntryCrc = entry->crc32;
      g_candidate.ImageInBuffer = true;
      length = entry->uncompressed_size;
      if (!MemberVerified(zip, *entry, name)) {
        g_candidate.ImageInBuffer = false;
        break;
      }
      if (!g_run_options.ScanMode) break;
    }
    // --dat-out= hashes the bytes of every image the scan lists.
    if (IsImageName(entry->name.c_str()) ||
        (by_crc && !g_run_options.DatOutPath.empty())) {
      taken = true;
      g_candidate.RomMember = HasExtension(entry->name.c_str(), ".rom");
      g_candidate.ImageInBuffer = true;
      length = entry->uncompressed_size;
      // A member larger than any image is not unpacked: identification
      // reports its size as for a plain file.
      if (length > AcceptedMaxFileSize(g_candidate.RomMember)) break;
      if (!GrowImageBuffer(g_image_buffer, length)) break;
      if (!UnpackMember(zip, *entry, name)) g_candidate.ImageInBuffer = false;
      break;
    }
    if (by_crc) break;
  }
  if (!taken && !g_run_options.Quiet) {
    std::printf("NO %s ROMS found in %s\n", kSystemName, name);
  }
}

// An archive of several images, or an emulator distribution: in list mode
// its images are marked present, else it is passed over, which is said.
void ExamineArchiveOfSeveral(ZipArchive* zip, const ArchiveScan& scan,
                             uint32_t last_crc, uint32_t last_size,
                             const char* name) {
  if (g_run_options.ListMode) {
    if (g_run_options.VerifyArchives) {
      MarkVerifiedMembers(zip, name);
    } else if (scan.image_members > 0) {
      MarkListed(last_crc, last_size);
    }
    return;
  }
  if (scan.distribution && scan.image_members >= 1) {
    std::printf("I don't rename ROMS inside EMU distros ... skipping %s\n",
                name);
  }
  if (scan.image_members >= 1) {
    std::printf("Multiple ROMS found in %s ... skipping\n", name);
  }
  if (scan.image_members >= 1 &&
      (g_run_options.ZipImages || g_run_options.UnzipImages)) {
    std::printf("%s left %s whole: it holds %s\n",
                g_run_options.ZipImages ? "--zip" : "--unzip", name,
                scan.image_members > 1 ? "several images"
                                       : "members that are no images");
    // Not in the form asked for: the run says so in its status too.
    NoteRunFailure();
  }
}

// With --verify, says whether the archive that the walk has unpacked a
// member of is in TorrentZip form, and counts it.
void SayTorrentZipForm(const ZipArchive& zip, const char* name) {
  if (static_cast<uint64_t>(zip.length) > kMaxTorrentZipBytes) {
    std::printf("%s is not checked for TorrentZip: it is over 64 MiB\n", name);
    return;
  }
  std::string read;
  std::span<const uint8_t> bytes;
  if (zip.bytes != nullptr) {
    bytes = {zip.bytes, static_cast<size_t>(zip.length)};
  } else {
    const int file = OpenRawFile(name);
    if (file >= 0) {
      read.resize(static_cast<size_t>(zip.length));
      read.resize(ReadRawFile(file, read.data(), read.size()));
      CloseRawFile(file);
    }
    bytes = {reinterpret_cast<const uint8_t*>(read.data()), read.size()};
  }
  const bool torrent_zip = IsTorrentZip(bytes);
  ++g_walk_state.unpacked_archives;
  if (torrent_zip) ++g_walk_state.torrent_zip_archives;
  std::printf("%s %s TorrentZip\n", name, torrent_zip ? "is" : "is not");
}

// One opening serves both passes. The scan modes unpack the member, so a
// small archive is then read whole at once; the other modes as a rule need
// only its directory.
void ExamineArchive(const char* name, uint32_t& length) {
  const bool unpacks = g_run_options.ScanMode || g_run_options.VerifyArchives;
  ZipCloser archive{
      ZipOpen(name, unpacks ? ZipReading::kWholeIfSmall : ZipReading::kParts)};
  if (archive.zip == nullptr) return;
  ArchiveScan scan;
  uint32_t last_crc = 0;
  uint32_t last_size = 0;
  std::vector<ZipEntry> system_roms;
  ScanArchive(archive.zip, scan, last_crc, last_size, system_roms);
  const int failed_before =
      g_walk_state.failed_archives + g_identify_tally.failed_digests;
  const int unpacked_before = g_walk_state.members_unpacked;
  if (scan.image_members > 1 || scan.distribution) {
    ExamineArchiveOfSeveral(archive.zip, scan, last_crc, last_size, name);
  } else {
    TakeArchiveMember(archive.zip, name, length);
  }
  if (g_run_options.VerifyArchives &&
      g_walk_state.members_unpacked != unpacked_before) {
    SayTorrentZipForm(*archive.zip, name);
  }
  // An archive that failed --verify gives no system ROM either, and the
  // ZIP reader's lines about its member are not said twice.
  if (g_walk_state.failed_archives + g_identify_tally.failed_digests ==
      failed_before) {
    KeepSystemRomMembers(archive.zip, system_roms);
  }
}

// Files that ExamineEntry would pass over are not even listed.
bool WorthListing(const char* name, bool is_folder) {
  return is_folder || HasExtension(name, kArchiveExtensions) ||
         IsImageName(name) ||
         (!g_run_options.BiosDir.empty() && IsSystemRomFileName(name));
}

// A file under one of MAME's names for a system ROM, read for --bios= only.
void ExamineSystemRomFile(const char* name) {
  const int file = OpenListedFile(name);
  if (file < 0) return;
  uint8_t bytes[kMaxSystemRomSize + 1];
  const size_t count = ReadRawFile(file, bytes, sizeof bytes);
  CloseRawFile(file);
  NoteSystemRom(bytes, count);
}

}  // namespace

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

bool IsImageName(const char* name) {
  return HasExtension(name, kImageExtensions) ||
         (!g_run_options.DatPath.empty() &&
          HasExtension(name, kDatImageExtensions));
}

void ExamineEntry(const char* name, uint32_t length) {
  g_candidate.ImageInBuffer = false;
  g_candidate.EntryCrc = 0;
  g_candidate.RomMember = false;
  g_candidate.MemberName.clear();
  g_candidate.FromIntellicart = false;
  g_candidate.IntellicartImage.clear();
  if (HasExtension(name, kArchiveExtensions)) ExamineArchive(name, length);
  if (g_candidate.ImageInBuffer || IsImageName(name)) {
    IdentifyImage(name, length);
  } else if (!g_run_options.BiosDir.empty() && IsSystemRomFileName(name)) {
    ExamineSystemRomFile(name);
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
