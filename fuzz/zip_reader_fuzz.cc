// Feeds arbitrary bytes to the ZIP reader as an archive file, the way the
// walk uses it: open, list every entry, unpack every member small enough to
// be an image into a buffer of exactly its recorded size, close. The console
// lines go to /dev/null; Nolt_ZIP.txt goes to a scratch folder and is
// removed after every input, so that nothing grows from run to run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "ident/identify.h"
#include "input/zip_reader.h"
#include "run/tool_files.h"

namespace {

namespace fs = std::filesystem;

struct FuzzFiles {
  fs::path scratch;
  std::string archive;
  std::string log;
};

FuzzFiles& Files() {
  static FuzzFiles files;
  return files;
}

void RemoveScratch() {
  CloseZipErrorLog();
  std::error_code ignored;
  fs::remove_all(Files().scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  FuzzFiles& files = Files();
  std::random_device random;
  std::error_code error;
  do {
    files.scratch = fs::temp_directory_path() /
                    ("nolt_zip_fuzz_" + std::to_string(random()));
  } while (!fs::create_directory(files.scratch, error) && !error);
  if (error) std::abort();
  files.archive = (files.scratch / "input.zip").string();
  files.log = (files.scratch / kZipErrorLogName).string();
  g_tool_dirs.StartDirectory = files.scratch.string();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzFiles& files = Files();
  std::FILE* out = std::fopen(files.archive.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  if (ZipArchive* zip = ZipOpen(files.archive)) {
    while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
      if (entry->uncompressed_size > kMaxImageSize) continue;
      // Exactly the recorded size, so that any write past it is caught.
      std::unique_ptr<uint8_t[]> member(new uint8_t[entry->uncompressed_size]);
      ZipReadMember(zip, *entry, member.get());
    }
    ZipClose(zip);
  }
  CloseZipErrorLog();
  std::remove(files.log.c_str());
  return 0;
}
