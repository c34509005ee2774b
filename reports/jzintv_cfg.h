#ifndef REPORTS_JZINTV_CFG_H_
#define REPORTS_JZINTV_CFG_H_

// --jzintv-cfg: the memory map jzIntv needs beside an image whose item of
// the run's software list fills other areas than jzIntv's default map, or
// has cartridge RAM (see JzintvCfgText in catalog/software_list.h).

#include <string>

// After the image of table entry `index` has moved to `image_path`, writes
// the map as the image's base name with ".cfg" when its item needs one.
// A .cfg already there (one that moved with the image, say) is never
// replaced: unless it holds the same map, one line on standard output says
// it is kept (not with quiet). Each map written goes to the change log (see
// LogCreatedFile). A dry run writes none and shows the log's line.
void WriteJzintvCfg(int index, const std::string& image_path);

#endif  // REPORTS_JZINTV_CFG_H_
