#include "catalog/dat_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/clrmamepro_reader.h"
#include "catalog/dat_values.h"
#include "catalog/software_list.h"
#include "input/zip_reader.h"
#include "platform/file_services.h"
#include "platform/text_lines.h"
#include "platform/xml_reader.h"
#include "rename/name_text.h"

namespace {

// Deflate never packs more than 1032 bytes into one: a member that claims
// more is broken, and nothing of that size is allocated for it.
constexpr uint64_t kMaxDeflateRatio = 1032;

// What a rom of either form tells; the texts as written.
struct PendingRom {
  std::string name;
  std::string size;
  std::string crc;
  std::string md5;
  std::string sha1;
  std::string sha256;
  std::string status;
  bool has_size = false;
  bool has_crc = false;
  bool has_md5 = false;
  bool has_sha1 = false;
  bool has_sha256 = false;
  int line = 0;

  void Clear() {
    name.clear();
    size.clear();
    crc.clear();
    md5.clear();
    sha1.clear();
    sha256.clear();
    status.clear();
    has_size = false;
    has_crc = false;
    has_md5 = false;
    has_sha1 = false;
    has_sha256 = false;
    line = 0;
  }
  // Takes one attribute or field; others are left out.
  void Take(std::string_view key, std::string_view value) {
    if (key == "name") {
      name.assign(value);
    } else if (key == "size") {
      size.assign(value);
      has_size = true;
    } else if (key == "crc") {
      crc.assign(value);
      has_crc = true;
    } else if (key == "md5") {
      md5.assign(value);
      has_md5 = true;
    } else if (key == "sha1") {
      sha1.assign(value);
      has_sha1 = true;
    } else if (key == "sha256") {
      sha256.assign(value);
      has_sha256 = true;
    } else if (key == "status" || key == "flags") {
      status.assign(value);
    }
  }
};

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// A rom of the DAT that is an image: a name and .bin, .int or .rom.
bool HasImageExtension(std::string_view name) {
  return name.size() > 4 &&
         (EndsWithNoCase(name, ".bin") || EndsWithNoCase(name, ".int") ||
          EndsWithNoCase(name, ".rom"));
}

bool ParseCrc(std::string_view text, uint32_t& value) {
  return text.size() == 8 && ParseHexDigits(text, 8, value);
}

bool ParseSize(std::string_view text, uint32_t& value) {
  return ParseDecimal(text, value);
}

// A text of the DAT that NoltINTV prints or writes, `label` naming it in
// the error: empty when it is UTF-8 text free of control characters, so
// that it can forge no line and move no terminal; else what is wrong.
std::string TextFault(const char* label, std::string_view text) {
  if (FindBadUtf8(text) != std::string_view::npos) {
    return std::string(label) + kDatTextNotUtf8;
  }
  if (HoldsControl(text)) return std::string(label) + kDatTextControl;
  return {};
}

// Display names compared after conversion to lower case, byte by byte.
bool LowerLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The table both forms fill: games and their roms in DAT order, put in
// table order at the end.
// A rom name, ending in its four-character extension, made safe once as it
// enters the table, and the entry's name, the rom name less that extension:
// every output (the change log, a dry run, the lists, the playlist, the
// fixdat, the rename) then gives the name that is written.
void MakeSafeTableName(std::string& rom_name, std::string& name) {
  MakeSafeFileName(rom_name);
  MakeNameSafeOnEverySystem(rom_name);
  name.assign(rom_name, 0, rom_name.size() - 4);
}

class DatBuilder : public SoftwareListSink {
 public:
  explicit DatBuilder(DatLoadReport& report) : report_(report) {}

  // A MAME software list: its description names it, as a header's name
  // does.
  std::string ListHeader(std::string_view name,
                         std::string_view description) override {
    from_software_list_ = true;
    dat_name_.assign(description.empty() ? name : description);
    return TextFault("header name", dat_name_);
  }

  // An item of a software list is one image, its segments joined.
  std::string AddItem(SoftwareListItem& item) override {
    for (const auto& [label, text] :
         {std::pair{"description", &item.description},
          std::pair{"year", &item.year},
          std::pair{"publisher", &item.publisher}}) {
      if (std::string fault = TextFault(label, *text); !fault.empty()) {
        return fault;
      }
    }
    FlushGame();
    KnownImage& entry = entries_.emplace_back();
    entry.Crc = JoinedCrc(item.item);
    entry.Size = JoinedSize(item.item);
    std::string rom_name =
        SoftwareFileName(SoftwareDisplayName(item.description, item.year,
                                             item.publisher, item.item.Name)) +
        ".bin";
    MakeSafeTableName(rom_name, entry.Name);
    items_.push_back(std::move(item.item));
    entry.ItemAt = static_cast<uint32_t>(items_.size());
    KnownImageDetails& details = game_details_.emplace_back();
    details.RomName = std::move(rom_name);
    year_ = item.year;
    manufacturer_ = item.publisher;
    FlushGame();
    return {};
  }

  void LeaveOutItem() override { ++report_.skipped_items; }

  // Each of these takes a text of the DAT and returns empty, or what is
  // wrong with it.
  std::string HeaderField(std::string_view key, std::string_view value) {
    if (key == "name") {
      dat_name_.assign(value);
      return TextFault("header name", value);
    }
    if (key == "version") {
      dat_version_.assign(value);
      return TextFault("header version", value);
    }
    return {};
  }

  void BeginGame() {
    FlushGame();
    year_.clear();
    manufacturer_.clear();
    game_name_.clear();
    description_.clear();
  }

  std::string GameField(std::string_view key, std::string_view value) {
    const struct {
      const char* key;
      const char* label;
      std::string* text;
    } kFields[] = {{"name", "game name", &game_name_},
                   {"description", "description", &description_},
                   {"year", "year", &year_},
                   {"manufacturer", "manufacturer", &manufacturer_}};
    for (const auto& field : kFields) {
      if (key != field.key) continue;
      field.text->assign(value);
      return TextFault(field.label, value);
    }
    return {};
  }

  // Takes a rom of the game begun last. Returns null, or what is wrong.
  const char* AddRom(const PendingRom& rom) {
    if (rom.status == "nodump") {
      ++report_.skipped_roms;
      return nullptr;
    }
    uint32_t crc = 0;
    uint32_t size = 0;
    if (rom.has_crc && !ParseCrc(rom.crc, crc)) return kDatBadCrc;
    if (rom.has_size && !ParseSize(rom.size, size)) return kDatBadSize;
    // A digest given is checked as a CRC-32 is: --verify compares it.
    if (rom.has_md5 && !IsHexDigest(rom.md5, kMd5Digits)) return kDatBadMd5;
    if (rom.has_sha1 && !IsHexDigest(rom.sha1, kSha1Digits)) {
      return kDatBadSha1;
    }
    if (rom.has_sha256 && !IsHexDigest(rom.sha256, kSha256Digits)) {
      return kDatBadSha256;
    }
    const bool image = HasImageExtension(rom.name);
    if (!image || !rom.has_crc || !rom.has_size) {
      ++report_.skipped_roms;
      return nullptr;
    }
    if (!IsPlainFileName(rom.name)) return kDatBadRomName;
    if (FindBadUtf8(rom.name) != std::string_view::npos) {
      return kDatRomNameNotUtf8;
    }
    KnownImage& entry = entries_.emplace_back();
    entry.Crc = crc;
    entry.Size = size;
    std::string rom_name = rom.name;
    MakeSafeTableName(rom_name, entry.Name);
    KnownImageDetails& details = game_details_.emplace_back();
    details.RomName = std::move(rom_name);
    details.Md5 = rom.md5;
    details.Sha1 = rom.sha1;
    details.Sha256 = rom.sha256;
    return nullptr;
  }

  void EndGame() { FlushGame(); }

  // Drops later same-named images, sorts, and hands the table over.
  // Returns false when the DAT gave no image.
  bool Finish(KnownTable& table) {
    FlushGame();
    if (entries_.empty()) return false;
    DropDuplicateNames();
    SortByName();
    table.entries = std::move(entries_);
    table.details = std::move(packed_.details);
    table.FromDat = true;
    table.DatName = std::move(dat_name_);
    table.DatVersion = std::move(dat_version_);
    table.FromSoftwareList = from_software_list_;
    table.items = std::move(items_);
    return true;
  }

 private:
  // The details of the game's images are packed once its year and maker
  // are known: they may come after its roms.
  void FlushGame() {
    for (size_t i = 0; i < game_details_.size(); ++i) {
      KnownImageDetails& details = game_details_[i];
      details.Year = year_;
      details.Manufacturer = manufacturer_;
      details.GameName = game_name_;
      details.Description = description_;
      packed_.SetDetails(entries_[game_first_ + i], details);
    }
    game_details_.clear();
    game_first_ = entries_.size();
  }

  void DropDuplicateNames() {
    // Views of the names stay valid: nothing moves until every name is
    // checked.
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries_.size());
    std::vector<bool> drop(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      drop[i] = !seen.insert(entries_[i].Name).second;
    }
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (drop[i]) continue;
      if (kept != i) entries_[kept] = std::move(entries_[i]);
      ++kept;
    }
    report_.dropped_duplicates += static_cast<int>(entries_.size() - kept);
    entries_.resize(kept);
  }

  // A stable sort of the positions, then the entries moved along its
  // cycles, so that no second copy of the table is ever made.
  void SortByName() {
    std::vector<uint32_t> order(entries_.size());
    for (size_t i = 0; i < order.size(); ++i) {
      order[i] = static_cast<uint32_t>(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return LowerLess(entries_[a].Name, entries_[b].Name);
    });
    std::vector<bool> placed(order.size());
    for (size_t start = 0; start < order.size(); ++start) {
      if (placed[start] || order[start] == start) continue;
      KnownImage held = std::move(entries_[start]);
      size_t at = start;
      while (true) {
        placed[at] = true;
        const size_t from = order[at];
        if (from == start) {
          entries_[at] = std::move(held);
          break;
        }
        entries_[at] = std::move(entries_[from]);
        at = from;
      }
    }
  }

  DatLoadReport& report_;
  std::vector<KnownImage> entries_;
  // Holds the packed details until the entries are handed over.
  KnownTable packed_;
  std::vector<KnownImageDetails> game_details_;
  std::string dat_name_;
  std::string dat_version_;
  size_t game_first_ = 0;
  std::string year_;
  std::string manufacturer_;
  bool from_software_list_ = false;
  std::vector<SoftwareItem> items_;
  std::string game_name_;
  std::string description_;
};

// Where a reader stopped on a fault of the DAT.
struct DatFault {
  int line = 0;
  std::string what;
};

// A Logiqx XML DAT: <datafile> holding <header> and <game> elements.
class LogiqxHandler : public XmlHandler {
 public:
  LogiqxHandler(DatBuilder& builder, DatFault& fault)
      : builder_(builder), fault_(fault) {}

  bool StartElement(std::string_view name, const XmlAttribute* attributes,
                    size_t count) override {
    ++depth_;
    if (depth_ == 1) {
      if (name == "datafile") return true;
      fault_.what = "the root element is <" + std::string(name.substr(0, 40)) +
                    ">, not <datafile>";
      return false;
    }
    if (depth_ == 2) {
      section_ = name == "header" ? kHeader : name == "game" ? kGame : kOther;
      if (section_ != kGame) return true;
      builder_.BeginGame();
      for (size_t i = 0; i < count; ++i) {
        if (attributes[i].name != "name") continue;
        fault_.what = builder_.GameField("name", attributes[i].value);
        if (!fault_.what.empty()) return false;
      }
      return true;
    }
    if (depth_ != 3 || section_ == kOther) return true;
    field_.assign(name);
    text_.clear();
    if (section_ == kGame && name == "rom") {
      rom_.Clear();
      for (size_t i = 0; i < count; ++i) {
        rom_.Take(attributes[i].name, attributes[i].value);
      }
      if (const char* what = builder_.AddRom(rom_)) {
        fault_.what = what;
        return false;
      }
    }
    return true;
  }

  bool EndElement(std::string_view) override {
    if (depth_ == 3) {
      // A game's name comes from its attribute, not from a field.
      if (section_ == kHeader) {
        fault_.what = builder_.HeaderField(field_, Trimmed());
      }
      if (section_ == kGame && field_ != "name") {
        fault_.what = builder_.GameField(field_, Trimmed());
      }
      field_.clear();
      if (!fault_.what.empty()) return false;
    } else if (depth_ == 2 && section_ == kGame) {
      builder_.EndGame();
    }
    --depth_;
    return true;
  }

  bool Text(std::string_view text) override {
    // Only the text of a header's or a game's own fields is kept.
    if (depth_ == 3 && section_ != kOther) text_ += text;
    return true;
  }

 private:
  enum Section { kOther, kHeader, kGame };

  std::string_view Trimmed() const { return TrimBlanks(text_); }

  DatBuilder& builder_;
  DatFault& fault_;
  int depth_ = 0;
  Section section_ = kOther;
  std::string field_;
  std::string text_;
  PendingRom rom_;
};

// An XML DAT of either root: a MAME software list (<softwarelist>) or, for
// every other root, a Logiqx DAT, whose handler names a wrong one.
class DatXmlHandler : public XmlHandler {
 public:
  DatXmlHandler(DatBuilder& builder, DatFault& fault)
      : logiqx_(builder, fault), software_list_(builder, fault.what) {}

  bool StartElement(std::string_view name, const XmlAttribute* attributes,
                    size_t count) override {
    if (chosen_ == nullptr) {
      chosen_ = name == "softwarelist"
                    ? static_cast<XmlHandler*>(&software_list_)
                    : &logiqx_;
    }
    return chosen_->StartElement(name, attributes, count);
  }
  bool EndElement(std::string_view name) override {
    return chosen_ == nullptr || chosen_->EndElement(name);
  }
  bool Text(std::string_view text) override {
    return chosen_ == nullptr || chosen_->Text(text);
  }

 private:
  LogiqxHandler logiqx_;
  SoftwareListHandler software_list_;
  XmlHandler* chosen_ = nullptr;
};

// A clrmamepro DAT: a `clrmamepro ( ... )` header and `game ( ... )` blocks
// with `rom ( ... )` inside.
class ClrmameproDatHandler : public ClrmameproHandler {
 public:
  ClrmameproDatHandler(DatBuilder& builder, DatFault& fault)
      : builder_(builder), fault_(fault) {}

  bool StartBlock(std::string_view name, int depth, int line) override {
    if (depth == 0) {
      section_ = name == "clrmamepro" ? kHeader
                 : name == "game"     ? kGame
                                      : kOther;
      if (section_ == kGame) builder_.BeginGame();
    } else if (depth == 1 && section_ == kGame && name == "rom") {
      in_rom_ = true;
      rom_.Clear();
      rom_.line = line;
    }
    return true;
  }

  bool Field(std::string_view key, std::string_view value, int depth,
             int line) override {
    if (depth == 0 && section_ == kHeader) {
      fault_.what = builder_.HeaderField(key, value);
    }
    if (depth == 0 && section_ == kGame) {
      fault_.what = builder_.GameField(key, value);
    }
    if (depth == 1 && in_rom_) rom_.Take(key, value);
    fault_.line = line;
    return fault_.what.empty();
  }

  bool EndBlock(int depth, int) override {
    if (depth == 1 && in_rom_) {
      in_rom_ = false;
      if (const char* what = builder_.AddRom(rom_)) {
        fault_.line = rom_.line;
        fault_.what = what;
        return false;
      }
    } else if (depth == 0) {
      if (section_ == kGame) builder_.EndGame();
      section_ = kOther;
    }
    return true;
  }

 private:
  enum Section { kOther, kHeader, kGame };

  DatBuilder& builder_;
  DatFault& fault_;
  Section section_ = kOther;
  bool in_rom_ = false;
  PendingRom rom_;
};

std::string FaultLine(const std::string& name, int line,
                      std::string_view what) {
  std::string text = name + ": ";
  if (line > 0) text += "line " + std::to_string(line) + ": ";
  text += what;
  return text;
}

bool IsXml(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  for (char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '<';
  }
  return false;
}

// Puts what `builder` gathered into `table`, or says why it cannot.
bool FinishLoad(DatBuilder& builder, const DatLoadReport& counts,
                const std::string& name, KnownTable& table,
                DatLoadReport& report, std::string& error) {
  KnownTable loaded;
  if (!builder.Finish(loaded)) {
    error = FaultLine(name, 0, kDatNoImages);
    return false;
  }
  table = std::move(loaded);
  report = counts;
  return true;
}

// Reads a Logiqx DAT, from memory (`bytes`) or, with a `source`, as it is
// read from its file.
bool LoadDatXml(std::string_view bytes, XmlSource* source,
                const std::string& name, KnownTable& table,
                DatLoadReport& report, std::string& error) {
  DatLoadReport counts;
  DatBuilder builder(counts);
  DatFault fault;
  DatXmlHandler handler(builder, fault);
  XmlFault xml;
  const int result = source != nullptr ? ReadXmlFrom(*source, handler, xml)
                                       : ReadXml(bytes, handler, xml);
  if (result == kXmlMalformed) {
    error = FaultLine(name, xml.line, kDatNotWellFormed + xml.detail);
    return false;
  }
  if (result == kXmlUnavailable) {
    error = FaultLine(name, 0, xml.detail);
    return false;
  }
  if (result == kXmlReadFailed) {
    error = FaultLine(name, 0, kDatCannotRead);
    return false;
  }
  if (result == kXmlStopped) {
    // The parser knows the line of the element the handler stopped at.
    error = FaultLine(name, xml.line, fault.what);
    return false;
  }
  return FinishLoad(builder, counts, name, table, report, error);
}

// Reads a DAT's text (not a ZIP archive) into `table`.
bool LoadDatText(std::string_view bytes, const std::string& name,
                 KnownTable& table, DatLoadReport& report, std::string& error) {
  if (IsXml(bytes)) {
    return LoadDatXml(bytes, nullptr, name, table, report, error);
  }
  DatLoadReport counts;
  DatBuilder builder(counts);
  DatFault fault;
  // The clrmamepro text form has no byte order mark of its own, but an
  // editor may have written one.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  ClrmameproDatHandler handler(builder, fault);
  int line = 0;
  const char* detail = nullptr;
  const int result = ReadClrmamepro(bytes, handler, line, detail);
  if (result == kClrmameproMalformed) {
    error = FaultLine(name, line, detail);
    return false;
  }
  if (result == kClrmameproStopped) {
    error = FaultLine(name, fault.line, fault.what);
    return false;
  }
  return FinishLoad(builder, counts, name, table, report, error);
}

struct RawFileCloser {
  int handle;
  ~RawFileCloser() { CloseRawFile(handle); }
};

// A DAT file's bytes from the start: those already read, then the rest of
// the file up to the length it had when it was opened.
class FileSource : public XmlSource {
 public:
  FileSource(int handle, std::string_view head, uint64_t length)
      : handle_(handle), head_(head), at_(head.size()), length_(length) {}
  int64_t Read(char* into, size_t capacity) override {
    if (!head_.empty()) {
      const size_t count = std::min(capacity, head_.size());
      std::memcpy(into, head_.data(), count);
      head_.remove_prefix(count);
      return static_cast<int64_t>(count);
    }
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(capacity, length_ - at_));
    if (want == 0) return 0;
    const size_t got = ReadRawFileAt(handle_, at_, into, want);
    if (got != want) return -1;
    at_ += got;
    return static_cast<int64_t>(got);
  }
  uint64_t Left() const override { return head_.size() + (length_ - at_); }

 private:
  int handle_;
  std::string_view head_;
  uint64_t at_;
  uint64_t length_;
};

bool IsDatMemberName(const std::string& name) {
  return EndsWithNoCase(name, ".dat") || EndsWithNoCase(name, ".xml");
}

// The ZIP reader's reports of one archive, gathered rather than shown: a
// DAT archive's trouble is told in the DAT's own one line.
class CollectedZipReports {
 public:
  CollectedZipReports() { ZipCollectReports(&text_); }
  ~CollectedZipReports() { ZipCollectReports(nullptr); }
  // The first report, the one that says what went wrong.
  std::string First() const { return text_.substr(0, text_.find('\n')); }

 private:
  std::string text_;
};

bool LoadDatZip(std::string_view bytes, const std::string& name,
                KnownTable& table, DatLoadReport& report, std::string& error) {
  // An archive whose first record ends its directory holds no member at
  // all, which the ZIP reader takes for an archive it cannot read.
  if (bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4)) {
    error = FaultLine(name, 0, kDatNoMember);
    return false;
  }
  CollectedZipReports reports;
  ZipArchive* zip = ZipOpenBytes(
      name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (zip == nullptr) {
    error = FaultLine(name, 0, kDatBadZip + reports.First());
    return false;
  }
  std::unique_ptr<ZipArchive, void (*)(ZipArchive*)> closer(zip, ZipClose);
  ZipEntry member;
  int found = 0;
  while (const ZipEntry* entry = ZipReadNextEntry(zip)) {
    if (!IsDatMemberName(entry->name)) continue;
    if (++found == 1) member = *entry;
  }
  if (found == 0) {
    error = FaultLine(name, 0, kDatNoMember);
    return false;
  }
  if (found > 1) {
    error = FaultLine(name, 0, kDatSeveralMembers);
    return false;
  }
  // The member's name as the archive writes it, with any control character
  // shown as '?', so that the error stays one line.
  std::string shown = member.name;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  const std::string member_name = name + " (" + shown + ")";
  const uint64_t size = member.uncompressed_size;
  if (size > kMaxDatBytes) {
    error = FaultLine(member_name, 0, kDatTooLarge);
    return false;
  }
  if (member.method == 8 &&
      size > static_cast<uint64_t>(member.compressed_size) * kMaxDeflateRatio) {
    error = FaultLine(member_name, 0,
                      std::string(kDatBadMember) +
                          "its size is more than its packed data can hold");
    return false;
  }
  std::unique_ptr<uint8_t[]> text;
  if (size > 0) {
    text.reset(new (std::nothrow) uint8_t[size]);
    if (text == nullptr) {
      error = FaultLine(member_name, 0, kDatNoMemory);
      return false;
    }
    if (ZipReadMember(zip, member, text.get()) != kZipOk) {
      error = FaultLine(member_name, 0, kDatBadMember + reports.First());
      return false;
    }
  }
  return LoadDatText(
      std::string_view(reinterpret_cast<const char*>(text.get()), size),
      member_name, table, report, error);
}

}  // namespace

bool IsDatImageRomName(std::string_view name) {
  if (!HasImageExtension(name) || !IsPlainFileName(name) ||
      FindBadUtf8(name) != std::string_view::npos) {
    return false;
  }
  std::string safe(name);
  std::string entry;
  MakeSafeTableName(safe, entry);
  return safe == name;
}

bool LoadDatBytes(std::string_view bytes, const std::string& name,
                  KnownTable& table, DatLoadReport& report,
                  std::string& error) {
  // An archive starts with its first member or, when it holds none, with
  // the end of its directory.
  if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
      bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4)) {
    return LoadDatZip(bytes, name, table, report, error);
  }
  return LoadDatText(bytes, name, table, report, error);
}

bool LoadDatFile(const std::string& path, KnownTable& table,
                 DatLoadReport& report, std::string& error) {
  const int handle = OpenRawFile(path.c_str());
  if (handle < 0) {
    error = FaultLine(path, 0, kDatCannotOpen);
    return false;
  }
  const RawFileCloser closer{handle};
  const int64_t length = SeekRawFile(handle, 0, true);
  if (length < 0) {
    error = FaultLine(path, 0, kDatCannotRead);
    return false;
  }
  if (static_cast<uint64_t>(length) > kMaxDatBytes) {
    error = FaultLine(path, 0, kDatTooLarge);
    return false;
  }
  const size_t size = static_cast<size_t>(length);
  // The start tells the form. A Logiqx DAT, the large kind, is handed to
  // the parser as it is read; the others are read whole.
  char head[4096];
  const size_t head_size = std::min(size, sizeof head);
  if (ReadRawFileAt(handle, 0, head, head_size) != head_size) {
    error = FaultLine(path, 0, kDatCannotRead);
    return false;
  }
  const std::string_view start(head, head_size);
  if (start.substr(0, 4) != std::string_view("PK\x03\x04", 4) && IsXml(start)) {
    FileSource source(handle, start, length);
    return LoadDatXml({}, &source, path, table, report, error);
  }
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size + 1]);
  if (bytes == nullptr) {
    error = FaultLine(path, 0, kDatNoMemory);
    return false;
  }
  if (ReadRawFileAt(handle, 0, bytes.get(), size) != size) {
    error = FaultLine(path, 0, kDatCannotRead);
    return false;
  }
  return LoadDatBytes(std::string_view(bytes.get(), size), path, table, report,
                      error);
}
