#ifndef CATALOG_DAT_FILE_H_
#define CATALOG_DAT_FILE_H_

// A DAT file as the run's table of known images: a Logiqx XML DAT, a
// clrmamepro text DAT, a MAME software list (the <softwarelist> root; see
// catalog/software_list.h: each item one entry, its segments kept in
// KnownTable::items), or a ZIP archive whose one .dat or .xml member is
// one of those. The format is told from the content, not the name.

#include <cstddef>
#include <string>
#include <string_view>

#include "catalog/known_table.h"

// What loading a DAT left out, for the one-line notes of a run.
struct DatLoadReport {
  // Roms that are no .bin, .int or .rom image, or have no CRC-32 or size.
  int skipped_roms = 0;
  // Images whose display name an earlier image of the DAT already has.
  int dropped_duplicates = 0;
  // Items of a MAME software list that make no image (see
  // catalog/software_list.h).
  int skipped_items = 0;
};

// Reads the DAT at `path` into `table`: one entry per .bin or .int rom with
// a CRC-32 and a size, its display name the rom name less that extension,
// in the compiled-in table's order (display names compared after
// conversion to lower case), FromDat set and the header's name and version
// kept. Returns true, or false with `error` holding the one line to print
// (the file, the line where it can, and what is wrong) and `table` as it
// was. An Intellicart .rom rom is an entry as a .bin or .int one is.
bool LoadDatFile(const std::string& path, KnownTable& table,
                 DatLoadReport& report, std::string& error);

// LoadDatFile for a DAT already in memory; `name` stands for the file in
// `error`.
bool LoadDatBytes(std::string_view bytes, const std::string& name,
                  KnownTable& table, DatLoadReport& report,
                  std::string& error);

// Whether `name` can stand as a rom's name in a DAT that LoadDatFile takes
// as an image under that very name: UTF-8 text without / \ : or a control
// character, ending in .bin, .int or .rom (any letter case) after at least
// one character, that the loader keeps as it is (no < > " | ? *, no
// device's name such as con.bin). Its entry is then named `name` less the
// extension.
bool IsDatImageRomName(std::string_view name);

// The most a DAT file, or the DAT member of a ZIP archive, may hold. Real
// ones are a few MiB; a MAME-sized one of 60,000 games under 20 MiB.
inline constexpr size_t kMaxDatBytes = size_t{256} << 20;

// The errors. Each is one line, "FILE: WHAT" or "FILE: line N: WHAT", where
// FILE is the path as given (for a ZIP archive's member "ARCHIVE (MEMBER)")
// and WHAT is one of these texts, the XML parser's own words following
// kDatNotWellFormed and the ZIP reader's following kDatBadZip:
//   "cannot be opened"
//   "cannot be read"
//   "is larger than 256 MiB, the most a DAT may hold"
//   "not enough memory to read it"
//   "not well-formed XML: mismatched tag" (and the parser's other words:
//    "no element found", "unclosed token", "junk after document
//    element", "not well-formed (invalid token)", "reference to invalid
//    character number", "elements are nested more than 200 deep"...)
//   "not well-formed XML: entity declarations are not accepted"
//   "not well-formed XML: undefined entity"
//   "the root element is <x>, not <datafile>"
//   "the XML parser cannot be started"
//   "quoted value not closed on its line" (clrmamepro, and the other texts
//    of catalog/clrmamepro_reader.h)
//   "crc is not eight hex digits"
//   "size is not a number"
//   "md5 is not 32 hex digits" (and "sha1 is not 40 hex digits", "sha256
//    is not 64 hex digits")
//   "rom name is no plain file name (it holds / \ : or a control
//    character)"
//   "rom name is not UTF-8 text"
//   "year holds a control character" (and "header name", "header
//    version", "game name", "description", "manufacturer"; a control
//    character is any of U+0000 to U+001F, tabs and line ends too, U+007F
//    and U+0080 to U+009F)
//   "game name is not UTF-8 text" (and the other texts above)
//   "no game with a .bin or .int image"
//   "not a readable ZIP archive: Reading ECD (end of central directory)"
//    (and the ZIP reader's other details)
//   "the ZIP archive holds no DAT (no .dat or .xml member)"
//   "the ZIP archive holds more than one .dat or .xml member"
//   "the member cannot be unpacked: inflate error: -3" (and the ZIP
//    reader's other details)
//   "the member cannot be unpacked: its size is more than its packed data
//    can hold"
inline constexpr char kDatCannotOpen[] = "cannot be opened";
inline constexpr char kDatCannotRead[] = "cannot be read";
inline constexpr char kDatTooLarge[] =
    "is larger than 256 MiB, the most a DAT may hold";
inline constexpr char kDatNoMemory[] = "not enough memory to read it";
inline constexpr char kDatNotWellFormed[] = "not well-formed XML: ";
inline constexpr char kDatBadCrc[] = "crc is not eight hex digits";
inline constexpr char kDatBadSize[] = "size is not a number";
inline constexpr char kDatBadMd5[] = "md5 is not 32 hex digits";
inline constexpr char kDatBadSha1[] = "sha1 is not 40 hex digits";
inline constexpr char kDatBadSha256[] = "sha256 is not 64 hex digits";
inline constexpr char kDatBadRomName[] =
    "rom name is no plain file name (it holds / \\ : or a control "
    "character)";
inline constexpr char kDatRomNameNotUtf8[] = "rom name is not UTF-8 text";
// Follow the name of a text of the DAT.
inline constexpr char kDatTextNotUtf8[] = " is not UTF-8 text";
inline constexpr char kDatTextControl[] = " holds a control character";
inline constexpr char kDatNoImages[] = "no game with a .bin or .int image";
inline constexpr char kDatBadZip[] = "not a readable ZIP archive: ";
inline constexpr char kDatNoMember[] =
    "the ZIP archive holds no DAT (no .dat or .xml member)";
inline constexpr char kDatSeveralMembers[] =
    "the ZIP archive holds more than one .dat or .xml member";
inline constexpr char kDatBadMember[] = "the member cannot be unpacked: ";

#endif  // CATALOG_DAT_FILE_H_
