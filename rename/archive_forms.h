#ifndef RENAME_ARCHIVE_FORMS_H_
#define RENAME_ARCHIVE_FORMS_H_

// The two forms an image can take in the collection, a plain file or a
// one-image ZIP archive in TorrentZip form, and the steps that --zip and
// --unzip take to turn one into the other safely: the new file is written
// beside its target under a name of its own, read back and checked, and
// only then put in place; the old one goes last.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/zip_reader.h"

// Closes the archive that an ArchiveLook keeps open.
struct ZipCloser {
  void operator()(ZipArchive* zip) const { ZipClose(zip); }
};

// What an archive holds, as far as --zip and --unzip must know.
struct ArchiveLook {
  int image_members = 0;
  // Members that are no images (a text, a Mac's resource forks).
  int other_members = 0;
  bool torrent_zip = false;
  // The one image member, as the directory records it.
  ZipEntry image;
  // The archive, open until the look goes.
  std::unique_ptr<ZipArchive, ZipCloser> zip;
};

// Reads the directory of the archive `path` and fills `look`. Only an
// archive of one image and nothing else, whose length is that of the
// TorrentZip form, is read whole, to tell whether it is in that form; no
// other is read beyond its directory. Returns false when
// the archive cannot be opened (the ZIP reader has said why).
bool LookAtArchive(const std::string& path, ArchiveLook& look);

// Unpacks the one image member of the archive that `look` holds open into
// `bytes`, if it is no larger than `limit`, and checks its CRC-32 against
// the directory. Returns false when it fails (the ZIP reader has said why)
// or is larger.
bool UnpackImageMember(const ArchiveLook& look, uint32_t limit,
                       std::string& bytes);

// Reads the file `path` whole, up to `limit` bytes. Returns false when it
// cannot be opened or is longer.
bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes);

// Writes `bytes` into a new temporary of the run's own beside `target` (see
// WriteOwnTemporary), reads it back while it is still locked and checks it:
// the same bytes, and for an archive (`member_name` not empty) one member of
// that name whose CRC-32 and size the ZIP reader finds to be `crc` and
// `size`. Returns true with the checked file's path in `staged`, for the
// caller to move into place. Returns false after one line on standard error
// ("Cannot write TARGET: reason"), with the run's failure noted and nothing
// left behind.
bool StageCheckedFile(const std::string& target, std::string_view bytes,
                      const std::string& member_name, uint32_t crc,
                      uint32_t size, std::string& staged);

#endif  // RENAME_ARCHIVE_FORMS_H_
