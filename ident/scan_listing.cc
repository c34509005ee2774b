#include "ident/scan_listing.h"

#include <string>

#include "catalog/known_table.h"
#include "config/info_config.h"
#include "ident/crc32.h"
#include "ident/identify.h"
#include "rename/name_text.h"
#include "reports/dat_out.h"
#include "run/run_options.h"
#include "run/tool_files.h"

namespace {

// Lines go to the file in pieces of whole lines: one write per line would
// cost a scan of thousands of images a noticeable share of its time.
constexpr size_t kScanLogPiece = 4096;
ToolLog g_scan_log;
bool g_scan_log_open = false;
// The listed name and the line of the current image; kept between lines so
// that a scan costs no allocation per image once the longest name has been
// seen.
std::string g_listed_name;
std::string g_line;

}  // namespace

void WriteScanLine(uint32_t crc, const char* crc_text, const char* path,
                   uint32_t size, std::span<const uint8_t> file) {
  // Only scannew without deep leaves out the images the table knows.
  if (g_run_options.ScanNewOnly && !g_run_options.Deep &&
      FindKnownByText(crc_text, 0, size) >= 0) {
    return;
  }
  if (!g_run_options.DatOutPath.empty()) {
    NoteDatOutImage(path, file);
  }
  if (!g_scan_log_open) {
    g_scan_log_open = OpenToolLog(kScanListName, kScanLogPiece, g_scan_log);
    if (!g_scan_log_open) return;
  }
  g_listed_name.assign(path);
  StripExtension(g_listed_name);
  // "\"%08x %s\",\n" with the masked CRC-32, made in one buffer and
  // written at once.
  char masked[9];
  FormatCrc(crc ^ g_info_config.KeyMask, masked);
  g_line.assign(1, '"');
  g_line.append(masked, 8);
  g_line.push_back(' ');
  g_line.append(g_listed_name);
  g_line.append("\",");
  if (g_candidate.FromIntellicart) {
    g_line.append(" // the CRC-32 of the image inside this Intellicart file");
  }
  g_line.push_back('\n');
  AppendToolLogLine(g_scan_log, g_line);
}

void CloseScanLog() {
  if (g_scan_log_open) {
    CloseToolLog(g_scan_log);
    g_scan_log_open = false;
  }
}
