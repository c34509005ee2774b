/*
 * Turns the XML events of a MAME software list into cartridge items, and derives from an item its
 * joined CRC-32, length, names and jzIntv memory map. StartElement and EndElement track the
 * position with depth_ and a few flags, while current_ and areas_ collect one software element.
 * When that element closes, FinishItem checks the areas, sorts them by address and either hands
 * the item to the sink or has it left out. The free functions take the segments in the order they
 * stand, so they rely on that sort. An unreadable value is different from an unusable item: it
 * sets fault_ and stops the reading.
 */
#include "catalog/software_list.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "catalog/dat_file.h"
#include "catalog/dat_values.h"
#include "rename/name_text.h"

namespace {

// A size as the lists write them: "0x4000" or "16384", below 4 GiB.
bool ParseListSize(std::string_view text, uint32_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHexDigits(text.substr(2), 8, value);
  }
  return ParseDecimal(text, value);
}

// A name that becomes one file or folder name below the MAME rom path, and
// is printed: no separator, no drive, and no control character (C1 too),
// as every other text of a DAT.
bool IsPlainName(std::string_view name) {
  // The two dot names hold no separator but still mean a folder, so they are ruled out by
  // themselves.
  return !name.empty() && name != "." && name != ".." && IsPlainFileName(name);
}

// jzIntv's default map: file words from `first` on go to `address` on.
struct DefaultRange {
  uint32_t first;
  uint32_t words;
  uint32_t address;
};
constexpr DefaultRange kDefaultMap[] = {
    {0x0000, 0x2000, 0x5000},
    {0x2000, 0x1000, 0xD000},
    {0x3000, 0x1000, 0xF000},
};

// Where the default map puts file word `word`; -1 for none.
int64_t DefaultAddress(uint32_t word) {
  for (const DefaultRange& range : kDefaultMap) {
    // The first test keeps the unsigned subtraction from wrapping. File word 0x2800 falls in the
    // second range and gives 0xD000 + 0x800 = 0xD800.
    if (word >= range.first && word - range.first < range.words) {
      return range.address + (word - range.first);
    }
  }
  // The signed 64-bit result lets -1 differ from every 32-bit address it is compared with.
  return -1;
}

void AppendHexWord(std::string& out, uint32_t value) {
  char text[8];
  // Four digits are a minimum width, not a limit. Items that pass FinishItem stay below 0x10000
  // words, so theirs never need a fifth.
  std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(value));
  out += text;
}

}  // namespace

uint32_t JoinedCrc(const SoftwareItem& item) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (const SoftwareSegment& segment : item.Segments) {
    // zlib combines two CRCs from the second block's length alone, so the image's bytes are not
    // needed. The order of the segments changes the result.
    crc = crc32_combine(crc, segment.Crc, static_cast<z_off_t>(segment.Size));
  }
  return static_cast<uint32_t>(crc);
}

uint32_t JoinedSize(const SoftwareItem& item) {
  // Summed in 64 bits and capped: two lengths of 0x80000000 would otherwise wrap to 0.
  uint64_t total = 0;
  for (const SoftwareSegment& segment : item.Segments) total += segment.Size;
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

std::string SoftwareDisplayName(std::string_view description,
                                std::string_view year,
                                std::string_view publisher,
                                std::string_view short_name) {
  std::string name(description.empty() ? short_name : description);
  if (!year.empty()) name.append(" (").append(year).append(")");
  if (!publisher.empty()) name.append(" (").append(publisher).append(")");
  return name;
}

std::string SoftwareFileName(std::string_view display_name) {
  std::string name;
  name.reserve(display_name.size());
  for (size_t i = 0; i < display_name.size(); ++i) {
    const char c = display_name[i];
    // Only the colon is replaced here; the blank after it is copied by the next pass, so "a: b"
    // becomes "a - b". A colon without a blank is left for MakeSafeFileName.
    if (c == ':' && i + 1 < display_name.size() && display_name[i + 1] == ' ') {
      name += " -";
    } else if (c != '<' && c != '>') {
      // "(<homebrew>)" becomes "(homebrew)".
      name += c;
    }
  }
  // Then the rule of every name from a DAT: no separator, no character that
  // a Windows name may not hold.
  MakeSafeFileName(name);
  return name;
}

bool NeedsJzintvCfg(const SoftwareItem& item) {
  if (item.RamSize != 0) return true;
  // Counts file words across the segments, because the default map depends on the position in the
  // file and not on the segment.
  uint32_t word = 0;
  for (const SoftwareSegment& segment : item.Segments) {
    const uint32_t words = segment.Size / 2;
    for (uint32_t i = 0; i < words; ++i) {
      // A segment for $9000 that starts at file word 0x2000 differs at once, since the default map
      // puts that word at $D000. From file word 0x4000 on the map gives -1, so an image above 32
      // KiB needs the .cfg.
      if (DefaultAddress(word + i) != segment.Address + i) return true;
    }
    word += words;
  }
  return false;
}

std::string JzintvCfgText(const SoftwareItem& item) {
  std::string out = "[mapping]\n";
  uint32_t word = 0;
  for (const SoftwareSegment& segment : item.Segments) {
    const uint32_t words = segment.Size / 2;
    // With no words the inclusive end below would lie before the start.
    if (words == 0) continue;
    AppendHexWord(out, word);
    out += " - ";
    AppendHexWord(out, word + words - 1);
    out += " = ";
    AppendHexWord(out, segment.Address);
    out += "\n";
    word += words;
  }
  if (item.RamSize != 0) {
    out += "\n[memattr]\n";
    AppendHexWord(out, 0xD000);
    out += " - ";
    // The end is inclusive: 0x400 bytes of RAM end at $D3FF.
    AppendHexWord(out, 0xD000 + item.RamSize - 1);
    out += " = RAM 8\n";
  }
  return out;
}

bool SoftwareListHandler::StartElement(std::string_view name,
                                       const XmlAttribute* attributes,
                                       size_t count) {
  // Counted before the tests, so the root is 1, a software element 2, its fields and parts 3, an
  // area 4 and a rom 5.
  ++depth_;
  if (depth_ == 1) {
    std::string_view list_name;
    std::string_view description;
    for (size_t i = 0; i < count; ++i) {
      if (attributes[i].name == "name") list_name = attributes[i].value;
      if (attributes[i].name == "description") {
        description = attributes[i].value;
      }
    }
    fault_ = sink_.ListHeader(list_name, description);
    return fault_.empty();
  }
  if (depth_ == 2) {
    // For another element at this level the flag stays false, which makes its whole subtree
    // ignored.
    in_software_ = name == "software";
    if (!in_software_) return true;
    current_ = SoftwareListItem();
    areas_.clear();
    part_taken_ = false;
    for (size_t i = 0; i < count; ++i) {
      if (attributes[i].name == "name") {
        current_.item.Name.assign(attributes[i].value);
      }
    }
    // An element without a name attribute leaves the name empty and is refused here too.
    if (!IsPlainName(current_.item.Name)) {
      fault_ = kSoftwareBadName;
      return false;
    }
    return true;
  }
  if (!in_software_) return true;
  if (depth_ == 3) {
    field_.assign(name);
    text_.clear();
    // The first cartridge part is the item's image; MAME's lists give one.
    if (name == "part" && !part_taken_) {
      for (size_t i = 0; i < count; ++i) {
        if (attributes[i].name == "interface" &&
            attributes[i].value.find("cart") != std::string_view::npos) {
          in_part_ = true;
          part_taken_ = true;
        }
      }
    }
    return true;
  }
  if (!in_part_) return true;
  if (depth_ == 4) {
    // Set anew for each child of the part, so the children of a "feature" are not taken for roms.
    in_area_ = name == "dataarea";
    if (!in_area_) return true;
    Area& area = areas_.emplace_back();
    for (size_t i = 0; i < count; ++i) {
      if (attributes[i].name == "name") area.name.assign(attributes[i].value);
      if (attributes[i].name == "size") {
        if (!ParseListSize(attributes[i].value, area.size)) {
          fault_ = kDatBadSize;
          return false;
        }
        area.has_size = true;
      }
    }
    return true;
  }
  if (depth_ == 5 && in_area_ && name == "rom") {
    return TakeRom(attributes, count);
  }
  return true;
}

bool SoftwareListHandler::TakeRom(const XmlAttribute* attributes,
                                  size_t count) {
  // Needs an open area: in_area_ is set only just before an area is appended, so back() exists.
  Rom& rom = areas_.back().roms.emplace_back();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view key = attributes[i].name;
    const std::string_view value = attributes[i].value;
    if (key == "name") {
      rom.name.assign(value);
    } else if (key == "size") {
      if (!ParseListSize(value, rom.size)) {
        fault_ = kDatBadSize;
        return false;
      }
      rom.has_size = true;
    } else if (key == "crc") {
      if (!ParseHexDigits(value, 8, rom.crc) || value.size() != 8) {
        fault_ = kDatBadCrc;
        return false;
      }
      rom.has_crc = true;
    } else if (key == "sha1") {
      if (!IsHexDigest(value, kSha1Digits)) {
        fault_ = kDatBadSha1;
        return false;
      }
      rom.sha1.assign(value);
      for (char& c : rom.sha1) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      }
    } else if (key == "offset") {
      uint32_t offset = 0;
      // An offset that cannot be read counts as one that is not zero. The item is then left out,
      // but the reading goes on, unlike with a bad size or CRC-32.
      rom.offset = !ParseListSize(value, offset) || offset != 0;
    } else if (key == "status") {
      rom.nodump = value == "nodump";
    }
  }
  if (!IsPlainName(rom.name)) {
    fault_ = kDatBadRomName;
    return false;
  }
  return true;
}

bool SoftwareListHandler::EndElement(std::string_view) {
  if (in_software_) {
    // depth_ still holds the level of the closing element, because it is lowered only at the end.
    if (depth_ == 3) {
      const std::string_view text = TrimBlanks(text_);
      if (field_ == "description") current_.description.assign(text);
      if (field_ == "year") current_.year.assign(text);
      if (field_ == "publisher") current_.publisher.assign(text);
      field_.clear();
      in_part_ = false;
    } else if (depth_ == 4) {
      in_area_ = false;
    } else if (depth_ == 2) {
      in_software_ = false;
      if (!FinishItem()) return false;
    }
  }
  --depth_;
  return true;
}

bool SoftwareListHandler::Text(std::string_view text) {
  // Appends, so that text arriving in several calls is joined. Text of nested elements lies deeper
  // and is not taken.
  if (in_software_ && depth_ == 3 && !in_part_) text_ += text;
  return true;
}

bool SoftwareListHandler::FinishItem() {
  SoftwareItem& item = current_.item;
  bool placed = part_taken_;
  for (const Area& area : areas_) {
    if (!placed) break;
    if (area.name == "ram") {
      // Cartridge RAM holds no rom; 8-bit words from $D000 on.
      placed = area.roms.empty() && area.has_size && area.size > 0 &&
               area.size <= 0x3000 && item.RamSize == 0;
      item.RamSize = area.size;
      continue;
    }
    // One rom an area: several would be pages the image cannot hold in
    // order, none leaves nothing to join.
    uint32_t address = 0;
    // The area's name is its address: "5000" gives 0x5000, while "rom" is no number and rules the
    // item out.
    placed = area.roms.size() == 1 && ParseHexDigits(area.name, 4, address);
    if (!placed) break;
    const Rom& rom = area.roms.front();
    // The rom may be shorter than its area but not longer. Sizes are bytes and addresses words:
    // 0x4000 bytes at 0xF000 would end at 0x11000, past the 16-bit space.
    placed = rom.has_crc && !rom.nodump && rom.has_size && !rom.offset &&
             rom.size > 0 && rom.size % 2 == 0 &&
             (!area.has_size || rom.size <= area.size) &&
             address + rom.size / 2 <= 0x10000;
    if (!placed) break;
    SoftwareSegment& segment = item.Segments.emplace_back();
    segment.Address = address;
    segment.Size = rom.size;
    segment.Crc = rom.crc;
    segment.RomName = rom.name;
    segment.Sha1 = rom.sha1;
  }
  std::sort(item.Segments.begin(), item.Segments.end(),
            [](const SoftwareSegment& a, const SoftwareSegment& b) {
              return a.Address < b.Address;
            });
  // Areas that overlap, or two roms of one name, make no single image and
  // no MAME folder.
  for (size_t i = 1; placed && i < item.Segments.size(); ++i) {
    const SoftwareSegment& before = item.Segments[i - 1];
    // After the sort, comparing neighbours finds an overlap. 0x2000 bytes at 0x5000 end at 0x6000,
    // so a next area may start there but not at 0x5800.
    if (before.Address + before.Size / 2 > item.Segments[i].Address) {
      placed = false;
    }
    for (size_t j = 0; j < i && placed; ++j) {
      if (item.Segments[j].RomName == item.Segments[i].RomName) placed = false;
    }
  }
  // An item with nothing but RAM passes the checks above, yet has no segment to join.
  if (placed && !item.Segments.empty()) {
    fault_ = sink_.AddItem(current_);
    return fault_.empty();
  }
  // Leaving an item out is no fault, so the list is read on.
  sink_.LeaveOutItem();
  return true;
}
