#include "ident/identify.h"

#include <cinttypes>
#include <cstdio>

#include "ident/crc32.h"
#include "ident/image_buffer.h"
#include "ident/scan_listing.h"
#include "platform/file_services.h"
#include "rename/rename_move.h"
#include "run/run_options.h"

CandidateState g_candidate;

void IdentifyImage(const char* path, uint32_t length) {
  int file = -1;
  if (!g_candidate.ImageInBuffer) {
    file = OpenListedFile(path);
    if (file < 0) {
      std::fprintf(stderr, "Cannot open %s\n", path);
      return;
    }
    // The open file's own length: the same as the listing's, and current.
    length = RawFileLength(file);
  }
  // The window comes before the growth rule, so that a huge file costs no
  // huge allocation; inside the window the reserved capacity always fits.
  if (length < kMinImageSize || length > kMaxImageSize ||
      !GrowImageBuffer(g_image_buffer, length)) {
    std::printf("Unrecognized image size in %s\n", path);
    if (file >= 0) CloseRawFile(file);
    return;
  }
  size_t have = length;
  if (file >= 0) {
    // A file that shrank since it was listed is identified by the bytes it
    // still has.
    have = ReadRawFile(file, g_image_buffer.storage.get(), length);
    CloseRawFile(file);
  }
  uint32_t crc = g_candidate.EntryCrc != 0
                     ? g_candidate.EntryCrc
                     : Crc32(g_image_buffer.storage.get(), have);
  char crc_text[16];
  std::snprintf(crc_text, sizeof crc_text, "%08" PRIx32, crc);
  if (g_run_options.RenameMode) RenameOrMoveImage(crc_text, path);
  if (g_run_options.ScanMode) WriteScanLine(crc, crc_text, path);
}
