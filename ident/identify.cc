#include "ident/identify.h"

#include <cstdio>
#include <span>
#include <string>

#include "catalog/known_table.h"
#include "ident/crc32.h"
#include "ident/file_names.h"
#include "ident/image_buffer.h"
#include "ident/image_hashes.h"
#include "ident/intellicart_rom.h"
#include "ident/scan_listing.h"
#include "platform/file_services.h"
#include "rename/rename_move.h"
#include "reports/system_roms.h"
#include "run/run_options.h"
#include "run/run_status.h"

CandidateState g_candidate;
IdentifyTally g_identify_tally;

namespace {

// In a run with a DAT, a .rom that no entry knows by its own CRC-32 is read
// as an Intellicart file; when the image inside it is known, its CRC-32 and
// size stand for the file's.
void LookThroughIntellicart(const char* path, std::span<const uint8_t> bytes,
                            uint32_t& crc, uint32_t& size) {
  // Without a DAT (the usual scan of thousands of images) this costs one
  // test.
  if (!g_known_table.FromDat) return;
  const bool rom_name = g_candidate.ImageInBuffer ? g_candidate.RomMember
                                                  : HasExtension(path, ".rom");
  if (!rom_name || FindKnownByCrc(crc, size) >= 0) return;
  if (FindKnownIntellicartImage(bytes, crc, size) >= 0) {
    g_candidate.FromIntellicart = true;
    if (!g_run_options.MamePath.empty() || g_run_options.VerifyArchives) {
      ReadIntellicartRom(bytes, g_candidate.IntellicartImage);
    }
  }
}

}  // namespace

std::span<const uint8_t> CandidateImage(size_t length) {
  if (g_candidate.FromIntellicart) {
    const std::string& image = g_candidate.IntellicartImage;
    return {reinterpret_cast<const uint8_t*>(image.data()), image.size()};
  }
  return {g_image_buffer.storage.get(), length};
}

DigestCheck CompareDigests(int index, std::span<const uint8_t> bytes,
                           const char*& differing) {
  differing = nullptr;
  if (!g_run_options.VerifyArchives || !g_known_table.FromDat || index < 0) {
    return DigestCheck::kNone;
  }
  const KnownImage& entry = g_known_table.entries[index];
  if (const SoftwareItem* item = g_known_table.Item(entry)) {
    // The joined image has no digest of its own; its segments have.
    bool every_segment = true;
    size_t at = 0;
    for (const SoftwareSegment& segment : item->Segments) {
      if (at + segment.Size > bytes.size()) return DigestCheck::kNone;
      if (segment.Sha1.empty()) {
        every_segment = false;
      } else if (HashImage(bytes.subspan(at, segment.Size), kHashSha1).Sha1 !=
                 segment.Sha1) {
        differing = "SHA-1";
        return DigestCheck::kDiffer;
      }
      at += segment.Size;
    }
    return every_segment ? DigestCheck::kAgree : DigestCheck::kNone;
  }
  const KnownImageDetails details = g_known_table.Details(entry);
  unsigned which = details.Sha256.empty() ? 0 : kHashSha256;
  if (!details.Sha1.empty()) {
    which |= kHashSha1;
  } else if (!details.Md5.empty()) {
    which |= kHashMd5;
  }
  if (which == 0) return DigestCheck::kNone;
  const ImageHashes hashes = HashImage(bytes, which);
  if ((which & kHashSha1) && hashes.Sha1 != details.Sha1) {
    differing = "SHA-1";
  } else if ((which & kHashMd5) && hashes.Md5 != details.Md5) {
    differing = "MD5";
  } else if ((which & kHashSha256) && hashes.Sha256 != details.Sha256) {
    differing = "SHA-256";
  }
  return differing == nullptr ? DigestCheck::kAgree : DigestCheck::kDiffer;
}

void ReportDigestMismatch(int index, const char* differing, const char* path) {
  NoteRunFailure();
  std::string key;
  if (!GetCurrentFolder(key)) key.clear();
  key += kPathSeparator;
  key += path;
  key += '\n' + std::to_string(index);
  if (!g_identify_tally.failed_files.insert(key).second) return;
  std::fprintf(stderr,
               "%s: CRC-32 and size of %s, but not its %s (a bad copy or "
               "another image)\n",
               path, g_known_table.entries[index].Name.c_str(), differing);
  ++g_identify_tally.failed_digests;
}

bool ImageDigestsAgree(int index, std::span<const uint8_t> bytes,
                       const char* path) {
  const char* differing = nullptr;
  if (CompareDigests(index, bytes, differing) != DigestCheck::kDiffer) {
    return true;
  }
  ReportDigestMismatch(index, differing, path);
  return false;
}

int FindKnownIntellicartImage(std::span<const uint8_t> rom, uint32_t& crc,
                              uint32_t& size) {
  std::string image;
  if (!g_known_table.FromDat || !ReadIntellicartRom(rom, image)) return -1;
  const uint32_t image_crc = Crc32(image.data(), image.size());
  const auto image_size = static_cast<uint32_t>(image.size());
  const int index = FindKnownByCrc(image_crc, image_size);
  if (index >= 0) {
    crc = image_crc;
    size = image_size;
  }
  return index;
}

uint32_t AcceptedMaxImageSize() {
  const uint32_t largest = g_known_crc_values.largest_size;
  if (largest <= kMaxImageSize) return kMaxImageSize;
  return largest < kMaxDatImageSize ? largest : kMaxDatImageSize;
}

uint32_t AcceptedMaxFileSize(bool rom_name) {
  const uint32_t window = AcceptedMaxImageSize();
  return rom_name && g_known_table.FromDat ? window + kMaxIntellicartExtra
                                           : window;
}

void IdentifyImage(const char* path, uint32_t length) {
  int file = -1;
  // Bytes of the plain file already in the buffer, or -1 when it is still
  // to be read.
  int64_t have = -1;
  const bool rom_name =
      g_known_table.FromDat &&
      (g_candidate.ImageInBuffer ? g_candidate.RomMember
                                 : HasExtension(path, ".rom"));
  const uint32_t max_size = AcceptedMaxFileSize(rom_name);
  if (!g_candidate.ImageInBuffer) {
    file = OpenListedFile(path);
    if (file < 0) {
      std::fprintf(stderr, "Cannot open %s\n", path);
      return;
    }
    // One read of up to a byte more than the window tells the length of an
    // image and of a file above it alike, with no length query; a file too
    // large costs one bounded read. The buffer, as reserved for the run, is
    // larger than the window.
    if (g_image_buffer.storage != nullptr &&
        g_image_buffer.capacity > max_size) {
      have = ReadRawFileHead(file, g_image_buffer.storage.get(), max_size + 1);
    }
    // The open file's own length: the same as the listing's, and current.
    length = have >= 0 ? static_cast<uint32_t>(have) : RawFileLength(file);
  }
  // The window comes before the growth rule, so that a huge file costs no
  // huge allocation; inside the window the reserved capacity always fits.
  if (length < kMinImageSize || length > max_size ||
      !GrowImageBuffer(g_image_buffer, length)) {
    std::printf("Unrecognized image size in %s\n", path);
    if (file >= 0) CloseRawFile(file);
    return;
  }
  if (file >= 0) {
    // A file that shrank since it was listed is identified by the bytes it
    // still has.
    if (have < 0) {
      have = static_cast<int64_t>(
          ReadRawFile(file, g_image_buffer.storage.get(), length));
    }
    CloseRawFile(file);
  } else {
    have = length;
  }
  uint32_t crc = g_candidate.EntryCrc != 0 ? g_candidate.EntryCrc
                                           : Crc32(g_image_buffer.storage.get(),
                                                   static_cast<size_t>(have));
  // A DAT's entries match only an image of their own size.
  auto size = static_cast<uint32_t>(have);
  if (g_candidate.EntryCrc == 0) {
    const std::span<const uint8_t> bytes(g_image_buffer.storage.get(),
                                         static_cast<size_t>(have));
    if (!g_run_options.BiosDir.empty() && WantsSystemRom(crc, size)) {
      NoteSystemRom(bytes.data(), bytes.size());
    }
    LookThroughIntellicart(path, bytes, crc, size);
  }
  // An archive member known by its directory entry was checked as it was
  // unpacked.
  if (g_run_options.RenameMode && g_candidate.EntryCrc == 0) {
    if (!ImageDigestsAgree(FindKnownByCrc(crc, size),
                           CandidateImage(static_cast<size_t>(have)), path)) {
      return;
    }
  }
  char crc_text[9];
  FormatCrc(crc, crc_text);
  if (g_run_options.RenameMode) RenameOrMoveImage(crc_text, path, size);
  if (g_run_options.ScanMode) {
    WriteScanLine(crc, crc_text, path, size,
                  {g_image_buffer.storage.get(), static_cast<size_t>(have)});
  }
}
