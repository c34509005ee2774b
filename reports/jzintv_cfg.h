#ifndef REPORTS_JZINTV_CFG_H_
#define REPORTS_JZINTV_CFG_H_

// --jzintv-cfg: the memory map jzIntv needs beside an image whose item of a
// MAME software list fills other areas than jzIntv's default map, or has
// cartridge RAM (see JzintvCfgText in catalog/software_list.h). The list is
// the run's --dat=, or with --jzintv-cfg=LIST any list, whatever names the
// run gives the images: an image's map is that of the item whose joined
// segments have the image's CRC-32 and size.

#include <cstdint>
#include <string>

// Reads the software list `list` that the maps come from; empty: the run's
// own table. False, after one line on standard error, when it cannot be
// read or is no software list.
bool LoadJzintvMaps(const std::string& list);

// Writes the map of the image of this CRC-32 and size, which stands at
// `image_path`, as the image's base name with ".cfg", when its item needs
// one. A .cfg already there (one that moved with the image, say) is never
// replaced: one that holds the same map is left silently; any other is
// kept, and one line on standard error says that it differs from the map of
// the item, named, and the run fails. Each path is looked at once a run.
// Each map written goes to the change log (see LogCreatedFile). A dry run
// writes none and shows the log's line.
void WriteJzintvCfg(uint32_t crc, uint32_t size, const std::string& image_path);

#endif  // REPORTS_JZINTV_CFG_H_
