#include "rename/archive_forms.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>

#include "ident/crc32.h"
#include "input/folder_walk.h"
#include "input/torrent_zip.h"
#include "input/zip_reader.h"
#include "platform/file_services.h"
#include "run/run_status.h"
#include "run/tool_files.h"

namespace {

std::span<const uint8_t> AsSpan(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

using ZipHolder = std::unique_ptr<ZipArchive, ZipCloser>;

// Whether the archive `zip` of the one member `entry` is in TorrentZip
// form. Only an archive of exactly the form's length is read: its local
// header and data, its one directory entry and its end record with the
// form's comment.
bool OneMemberIsTorrentZip(const ZipArchive& zip, const ZipEntry& entry) {
  const uint64_t length =
      OneMemberTorrentZipLength(entry.name_length, entry.compressed_size);
  if (length != static_cast<uint32_t>(zip.length) ||
      length > kMaxTorrentZipBytes) {
    return false;
  }
  if (zip.bytes != nullptr) return IsTorrentZip({zip.bytes, length});
  std::string bytes;
  return ReadWholeFile(zip.path, length, bytes) && IsTorrentZip(AsSpan(bytes));
}

void Fail(const std::string& target, int error) {
  ReportWriteFailure(target, error);
}

}  // namespace

bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes) {
  const int handle = OpenRawFile(path.c_str());
  if (handle < 0) return false;
  bytes.resize(limit + 1);
  const size_t count = ReadRawFile(handle, bytes.data(), bytes.size());
  CloseRawFile(handle);
  bytes.resize(count);
  return count <= limit;
}

bool LookAtArchive(const std::string& path, ArchiveLook& look) {
  look = ArchiveLook();
  // An archive of one image is small: the first read takes it whole.
  look.zip.reset(ZipOpen(path, ZipReading::kWholeIfSmall));
  if (look.zip == nullptr) return false;
  while (const ZipEntry* entry = ZipReadNextEntry(look.zip.get())) {
    if (!entry->name.empty() && !IsMacMetadata(entry->name) &&
        IsImageName(entry->name.c_str())) {
      if (++look.image_members == 1) look.image = *entry;
    } else {
      ++look.other_members;
    }
  }
  look.torrent_zip = look.image_members == 1 && look.other_members == 0 &&
                     OneMemberIsTorrentZip(*look.zip, look.image);
  return true;
}

bool UnpackImageMember(const ArchiveLook& look, uint32_t limit,
                       std::string& bytes) {
  const ZipEntry& image = look.image;
  if (image.uncompressed_size > limit) {
    ZipReportError("Member larger than any image", kZipUnsupportedMessage,
                   look.zip->path);
    return false;
  }
  bytes.assign(image.uncompressed_size, '\0');
  if (ZipReadMember(look.zip.get(), image,
                    reinterpret_cast<uint8_t*>(bytes.data())) != kZipOk) {
    return false;
  }
  if (Crc32(bytes.data(), bytes.size()) != image.crc32) {
    ZipReportError("CRC-32 of the unpacked data differs from the directory's",
                   kZipCorruptMessage, look.zip->path);
    return false;
  }
  return true;
}

bool StageCheckedFile(const std::string& target, std::string_view bytes,
                      const std::string& member_name, uint32_t crc,
                      uint32_t size, std::string& staged) {
  OwnTemporary file;
  int error = 0;
  if (!WriteOwnTemporary(target, bytes, file, error)) {
    Fail(target, error);
    return false;
  }
  // What the file holds must be what was written. For an archive, built
  // in memory from the image whose CRC-32 and size the caller has, the ZIP
  // reader must find one member of that name that records them; its deflate
  // stream is zlib's own output, so it is not inflated again.
  std::string back;
  bool good = ReadOwnTemporary(file, bytes.size(), back) && back == bytes;
  if (good && !member_name.empty()) {
    ZipHolder zip(ZipOpenBytes(target, AsSpan(back).data(), back.size()));
    const ZipEntry* entry = zip ? ZipReadNextEntry(zip.get()) : nullptr;
    good = entry != nullptr && entry->name == member_name &&
           entry->crc32 == crc && entry->uncompressed_size == size &&
           ZipReadNextEntry(zip.get()) == nullptr;
  } else if (good) {
    good = back.size() == size && Crc32(back.data(), back.size()) == crc;
  }
  staged = file.path;
  CloseOwnTemporary(file, !good);
  if (!good) {
    std::fprintf(stderr, "Cannot write %s: it did not read back as written\n",
                 target.c_str());
    NoteRunFailure();
  }
  return good;
}
