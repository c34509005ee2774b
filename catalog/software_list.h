#ifndef CATALOG_SOFTWARE_LIST_H_
#define CATALOG_SOFTWARE_LIST_H_

// A MAME software list (hash/intv.xml, the <softwarelist> root) read as a
// DAT. MAME describes a cartridge as the segments it loads, one rom per
// memory area; a collector's .bin is those segments back to back in
// increasing address order, so each item is one image whose CRC-32 follows
// from its segments' CRC-32s and lengths. The segments are kept with the
// item: they lay out a MAME rom folder and give jzIntv's memory map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_reader.h"

// One rom of an item: the bytes of one memory area.
struct SoftwareSegment {
  // The 16-bit word address where the area starts.
  uint32_t Address = 0;
  // The rom's length in bytes (two to a word, the high byte first).
  uint32_t Size = 0;
  uint32_t Crc = 0;
  // The rom's file name as the list writes it.
  std::string RomName;
  // Lower-case hexadecimal; empty where the list gives none.
  std::string Sha1;
};

// What a software list tells of one cartridge beside its image's CRC-32.
struct SoftwareItem {
  // MAME's short name, "bnj": the folder of its roms.
  std::string Name;
  // In increasing address order.
  std::vector<SoftwareSegment> Segments;
  // Bytes of cartridge RAM, 8 bits wide, at $D000; 0 for none.
  uint32_t RamSize = 0;
};

// The CRC-32 of the item's segments joined in address order.
uint32_t JoinedCrc(const SoftwareItem& item);
// The sum of the segments' lengths.
uint32_t JoinedSize(const SoftwareItem& item);

// The display name in the form of the built-in names: "Bump 'n' Jump (1983)
// (Mattel Electronics)"; the year and publisher are left out where the list
// gives none, and the short name stands in for a missing description.
std::string SoftwareDisplayName(std::string_view description,
                                std::string_view year,
                                std::string_view publisher,
                                std::string_view short_name);

// The item's name in the table, and the file name a rename gives its image
// less ".bin": the display name with ": " written " - " (as the built-in
// names write it), '<' and '>' left out, and the separators and the other
// characters that no Windows file name may hold (/ \ : * ? " |) turned into
// '_', so that no name reaches another folder and a collection reads the
// same on every system.
std::string SoftwareFileName(std::string_view display_name);

// True when jzIntv's default map (file words $0000-$1FFF at $5000,
// $2000-$2FFF at $D000, $3000-$3FFF at $F000) would load the image
// otherwise than the item's areas, or the item has cartridge RAM: the image
// then runs only with a .cfg beside it.
bool NeedsJzintvCfg(const SoftwareItem& item);

// jzIntv's memory map for the item: a [mapping] line "$S - $E = $A" per
// segment, the file's words in order, and for cartridge RAM a [memattr]
// line "$D000 - $D3FF = RAM 8".
std::string JzintvCfgText(const SoftwareItem& item);

// One item as the list gives it, with the texts it is shown by.
struct SoftwareListItem {
  SoftwareItem item;
  std::string description;
  std::string year;
  std::string publisher;
};

// Where the items of a list go.
class SoftwareListSink {
 public:
  virtual ~SoftwareListSink() = default;
  // The <softwarelist> element's name and description. Returns empty, or
  // what is wrong with them (a text that cannot be printed).
  virtual std::string ListHeader(std::string_view name,
                                 std::string_view description) = 0;
  // An item whose segments make one image. Returns empty, or what is wrong
  // with its texts.
  virtual std::string AddItem(SoftwareListItem& item) = 0;
  // An item left out: a rom without a CRC-32, an area that cannot be placed
  // in the image (a rom with an offset, an area of several roms or none, an
  // address that is no number...), or no cartridge part.
  virtual void LeaveOutItem() = 0;
};

// Reads a document whose root is <softwarelist> into `sink`. A value that
// cannot be read stops the reading with `fault` holding what is wrong (the
// DAT's texts: "crc is not eight hex digits", "size is not a number", the
// rom name and the text below).
class SoftwareListHandler : public XmlHandler {
 public:
  SoftwareListHandler(SoftwareListSink& sink, std::string& fault)
      : sink_(sink), fault_(fault) {}

  bool StartElement(std::string_view name, const XmlAttribute* attributes,
                    size_t count) override;
  bool EndElement(std::string_view name) override;
  bool Text(std::string_view text) override;

 private:
  struct Rom {
    std::string name;
    uint32_t size = 0;
    uint32_t crc = 0;
    std::string sha1;
    bool has_crc = false;
    bool has_size = false;
    bool offset = false;
    bool nodump = false;
  };
  struct Area {
    std::string name;
    uint32_t size = 0;
    bool has_size = false;
    std::vector<Rom> roms;
  };

  bool TakeRom(const XmlAttribute* attributes, size_t count);
  // False, with `fault_` set, when the sink refuses the item's texts.
  bool FinishItem();

  SoftwareListSink& sink_;
  std::string& fault_;
  int depth_ = 0;
  bool in_software_ = false;
  bool in_part_ = false;
  bool part_taken_ = false;
  bool in_area_ = false;
  std::string field_;
  std::string text_;
  SoftwareListItem current_;
  std::vector<Area> areas_;
};

// The text for an item whose short name cannot be a folder name.
inline constexpr char kSoftwareBadName[] =
    "software name is no plain folder name (it is empty, . or .., or holds / "
    "\\ : or a control character)";

#endif  // CATALOG_SOFTWARE_LIST_H_
