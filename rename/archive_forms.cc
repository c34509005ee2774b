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

// An image is at most 16 MiB; its archive is not much more.
constexpr size_t kMaxArchiveBytes = size_t{64} << 20;

std::span<const uint8_t> AsSpan(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

using ZipHolder = std::unique_ptr<ZipArchive, void (*)(ZipArchive*)>;

// Unpacks `entry` into `out` and checks its CRC-32 against the directory.
bool UnpackChecked(ZipArchive* zip, const ZipEntry& entry, std::string& out) {
  out.assign(entry.uncompressed_size, '\0');
  if (ZipReadMember(zip, entry, reinterpret_cast<uint8_t*>(out.data())) !=
      kZipOk) {
    return false;
  }
  if (Crc32(out.data(), out.size()) != entry.crc32) {
    ZipReportError("CRC-32 of the unpacked data differs from the directory's",
                   kZipCorruptMessage, zip->path);
    return false;
  }
  return true;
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

bool LookAtArchive(const std::string& path, bool unpack, ArchiveLook& look) {
  look = ArchiveLook();
  std::string bytes;
  if (!ReadWholeFile(path, kMaxArchiveBytes, bytes)) return false;
  look.torrent_zip = IsTorrentZip(AsSpan(bytes));
  ZipHolder zip(ZipOpenBytes(path, AsSpan(bytes).data(), bytes.size()),
                ZipClose);
  if (zip == nullptr) return false;
  ZipEntry image;
  while (const ZipEntry* entry = ZipReadNextEntry(zip.get())) {
    if (!entry->name.empty() && !IsMacMetadata(entry->name) &&
        IsImageName(entry->name.c_str())) {
      if (++look.image_members == 1) image = *entry;
    } else {
      ++look.other_members;
    }
  }
  if (look.image_members != 1) return true;
  look.member_name = image.name;
  look.crc = image.crc32;
  look.size = image.uncompressed_size;
  return !unpack || UnpackChecked(zip.get(), image, look.member);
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
    ZipHolder zip(ZipOpenBytes(target, AsSpan(back).data(), back.size()),
                  ZipClose);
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
