#include "ident/scan_listing.h"

#include <cinttypes>
#include <string>

#include "catalog/known_table.h"
#include "config/info_config.h"
#include "rename/name_text.h"
#include "run/run_options.h"
#include "run/tool_files.h"

namespace {

std::FILE* g_scan_log = nullptr;
// The listed name of the current line; kept between lines so that a scan
// costs no allocation per image once the longest name has been seen.
std::string g_listed_name;

}  // namespace

void WriteScanLine(uint32_t crc, const char* crc_text, const char* path) {
  int index = FindKnownByText(crc_text, 0);
  if (g_run_options.ScanNewOnly && !g_run_options.Deep && index >= 0) return;
  if (g_scan_log == nullptr) {
    g_scan_log = OpenToolFile(kScanListName, "a");
    if (g_scan_log == nullptr) return;
  }
  g_listed_name.assign(path);
  StripExtension(g_listed_name);
  std::fprintf(g_scan_log, "\"%08" PRIx32 " %s\",\n",
               crc ^ g_info_config.KeyMask, g_listed_name.c_str());
}

void CloseScanLog() {
  if (g_scan_log != nullptr) {
    std::fclose(g_scan_log);
    g_scan_log = nullptr;
  }
}
