/*
 * Loads DATs in each accepted form and compares the whole outcome as text. Sample DATs, plain,
 * re-ended with CR LF or packed by Zip, go through Load, which calls LoadDatBytes on a table
 * holding one placeholder entry and returns either the table as Describe prints it or "error: "
 * and the message. The case tables then need only a string of input and a string of expected
 * result. Load also checks what holds for every case: a failure leaves the table's entry count as
 * it was and gives a one-line error, a success leaves the error empty. The last test goes through
 * LoadDatFile and real files in a scratch folder instead, for what depends on reading from disk.
 */
#include "catalog/dat_file.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scratch.h"
#include "tests/support/zip_builder.h"

namespace {

using nolt_test::BuildZip;
using nolt_test::ZipLayout;
using nolt_test::ZipMember;

// One entry as a line: every field the DAT fills.
std::string EntryLine(const KnownTable& table, const KnownImage& e) {
  // Eight digits and the terminator need nine bytes. The format prints lower case with leading
  // zeros, so a DAT's D8F99AA2 is expected back as d8f99aa2 and 1 as 00000001.
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08" PRIx32, e.Crc);
  // The rom name, the digests, the year and the manufacturer are not in the entry itself; the
  // table looks them up for it, so an entry can be printed only together with its own table.
  const KnownImageDetails d = table.Details(e);
  // A field the DAT does not give leaves nothing between its bars, so the number of bars stays the
  // same: an entry with no digest, year or manufacturer ends in "|||||" after its CRC-32.
  return e.Name + "|" + d.RomName + "|" + std::to_string(e.Size) + "|" + crc +
         "|" + d.Md5 + "|" + d.Sha1 + "|" + d.Sha256 + "|" + d.Year + "|" +
         d.Manufacturer;
}

// The whole result of a load as text, so that one comparison shows every
// difference.
std::string Describe(const KnownTable& table, const DatLoadReport& report) {
  // The mark for a table without FromDat stands in no expected text, so a load that forgets the
  // flag fails every comparison of a loaded table. Changing this heading means changing each
  // expected string that begins with "dat=".
  std::string text = "dat=" + table.DatName + " version=" + table.DatVersion +
                     " skipped=" + std::to_string(report.skipped_roms) +
                     " dropped=" + std::to_string(report.dropped_duplicates) +
                     (table.FromDat ? "" : " NOT-FROM-DAT") + "\n";
  // Entries are printed in table order, without sorting, so the comparisons check the order as
  // well as the contents.
  for (const KnownImage& e : table.entries) text += EntryLine(table, e) + "\n";
  return text;
}

// The name only shows up in error texts, which is why the cases for plain DATs can all share the
// default. A caller tells a failure from a table by the "error: " at the front.
std::string Load(const std::string& bytes, const std::string& name = "t.dat") {
  KnownTable table;
  // With one entry already there, a success that appends instead of replacing shows an extra
  // "||0|" kind of line in the text, and a failure that clears or fills the table changes the
  // count checked below.
  table.entries.push_back({});  // Must be replaced, or kept on failure.
  DatLoadReport report;
  std::string error;
  if (!LoadDatBytes(bytes, name, table, report, error)) {
    // Only the count of entries is compared here; the test on files compares a full table after
    // failed loads. These must be EXPECT checks, since an ASSERT returns without a value and
    // cannot stand in a function that returns a string.
    EXPECT_EQ(1u, table.entries.size()) << "table changed on a failure";
    // Errors are printed as one line each, so a line break taken over from a member's name or a
    // parser's message is caught here for every faulty input.
    EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    return "error: " + error;
  }
  EXPECT_TRUE(error.empty());
  return Describe(table, report);
}

// Everything in the layout but the members keeps its default. An empty list is allowed and gives
// the archive without members that one case needs.
std::string Zip(const std::vector<ZipMember>& members) {
  ZipLayout layout;
  layout.members = members;
  return BuildZip(layout);
}

constexpr char kDoctype[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\""
    " \"http://www.logiqx.com/Dats/datafile.dtd\">\n";

// A small DAT with every kind of rom, written in both forms.
const std::string kLogiqx =
    std::string(kDoctype) +
    "<datafile>\n"
    "\t<header>\n"
    "\t\t<name>Mattel - Intellivision</name>\n"
    "\t\t<description>Mattel - Intellivision</description>\n"
    "\t\t<version>20260801-000000</version>\n"
    "\t\t<author>someone</author>\n"
    "\t\t<homepage>example</homepage>\n"
    "\t</header>\n"
    "\t<game name=\"Zaxxon (USA)\" cloneof=\"x\">\n"
    "\t\t<description>Zaxxon (USA)</description>\n"
    "\t\t<year>1982</year>\n"
    "\t\t<manufacturer>Coleco</manufacturer>\n"
    "\t\t<rom name=\"Zaxxon (USA).int\" size=\"8192\" crc=\"D8F99AA2\""
    " md5=\"00112233445566778899aabbccddeeff\""
    " sha1=\"0123456789abcdef0123456789abcdef01234567\" status=\"verified\"/>\n"
    "\t\t<rom name=\"Zaxxon (USA).cfg\" size=\"20\" crc=\"01020304\"/>\n"
    "\t</game>\n"
    "\t<game name=\"astrosmash\">\n"
    "\t\t<unknown><rom name=\"hidden.bin\" size=\"1\" crc=\"00000001\"/>"
    "</unknown>\n"
    "\t\t<rom name=\"astrosmash.BIN\" size=\"8192\" crc=\"00ff00ff\""
    " sha256=\"ABCDEF0123456789ABCDEF0123456789"
    "ABCDEF0123456789ABCDEF0123456789\" extra=\"ignored\"/>\n"
    "\t\t<rom name=\"missing.bin\" size=\"8192\" status=\"nodump\"/>\n"
    "\t\t<rom name=\"nocrc.int\" size=\"8192\"/>\n"
    "\t\t<rom name=\"Segment.ROM\" size=\"8192\" crc=\"11111111\"/>\n"
    "\t</game>\n"
    "</datafile>\n";

const std::string kClrmamepro =
    "clrmamepro (\n"
    "\tname \"Mattel - Intellivision\"\n"
    "\tdescription \"Mattel - Intellivision\"\n"
    "\tversion 20260801-000000\n"
    ")\n"
    "\n"
    "game (\n"
    "\tname \"Zaxxon (USA)\"\n"
    "\tdescription \"Zaxxon (USA)\"\n"
    "\tyear 1982\n"
    "\tmanufacturer Coleco\n"
    "\trom ( name \"Zaxxon (USA).int\" size 8192 crc D8F99AA2 md5 "
    "00112233445566778899aabbccddeeff sha1 "
    "0123456789abcdef0123456789abcdef01234567 )\n"
    "\trom ( name \"Zaxxon (USA).cfg\" size 20 crc 01020304 )\n"
    ")\n"
    "resource ( name bios rom ( name hidden.bin size 1 crc 00000001 ) )\n"
    "game ( name astrosmash\n"
    "\tmachine ( rom ( name hidden.bin size 1 crc 00000001 ) )\n"
    "\trom ( name astrosmash.BIN size 8192 crc 00ff00ff sha256 "
    "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789 extra "
    "( a b ) )\n"
    "\trom ( name missing.bin size 8192 flags nodump )\n"
    "\trom ( name nocrc.int size 8192 )\n"
    "\trom ( name Segment.ROM size 8192 crc 11111111 )\n"
    ")\n";

// The three skipped roms are the .cfg and the two without a crc; hidden.bin is neither an entry
// nor counted. Names are ordered as in lower case, a before s before z, where plain byte order
// would put Segment and Zaxxon ahead of astrosmash. Digests come out in lower case whatever the
// DAT has.
const std::string kExpected =
    "dat=Mattel - Intellivision version=20260801-000000 skipped=3 "
    "dropped=0\n"
    "astrosmash|astrosmash.BIN|8192|00ff00ff|||"
    "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789||\n"
    // An Intellicart .rom enters the table as the images do.
    "Segment|Segment.ROM|8192|11111111|||||\n"
    "Zaxxon (USA)|Zaxxon (USA).int|8192|d8f99aa2|"
    "00112233445566778899aabbccddeeff|"
    "0123456789abcdef0123456789abcdef01234567||1982|Coleco\n";

// Puts a CR before every LF without looking at what precedes it, so the text passed in must have
// bare LF line ends or they would become CR CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The parentheses matter: with braces the string would be built from a list of two characters, the
// one with code 120 and 'L', instead of 120 times 'L'.
const std::string kLongName(120, 'L');

// One expected text for all five inputs means that neither the form, the line ends, a UTF-8 byte
// order mark nor a missing prolog may leave a trace in the table. In the last case blanks stand
// before the root, which XML allows only because the declaration is cut off too.
TEST(DatFileTest, BothFormsGiveTheSameTable) {
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"xml", kLogiqx},
      {"clrmamepro", kClrmamepro},
      {"xml crlf bom", "\xEF\xBB\xBF" + WithCrLf(kLogiqx)},
      {"clrmamepro crlf bom", "\xEF\xBB\xBF" + WithCrLf(kClrmamepro)},
      {"xml no prolog", "  \n" + kLogiqx.substr(kLogiqx.find("<datafile"))},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(kExpected, Load(c.bytes)) << c.what;
  }
}

TEST(DatFileTest, ZippedDatsAreReadByContent) {
  // The suffix picks the member, in any letter case, but the content picks the reader: clrmamepro
  // text is read from x.Xml, while a good DAT in a.txt is not considered. The two size cases split
  // the limits: a claim of 200 MiB is under the 256 MiB a DAT may hold and so gets as far as the
  // check against the packed data, while one byte over 256 MiB is refused for its size. A line
  // break in a member's name is shown as '?'.
  const struct {
    const char* what;
    std::string bytes;
    std::string expected;
  } kCases[] = {
      {"deflated xml",
       Zip({{.name = "readme.txt", .data = "hello"},
            {.name = "Mattel - Intellivision (20260801).DAT",
             .data = kLogiqx,
             .method = 8}}),
       kExpected},
      {"stored clrmamepro named .xml",
       Zip({{.name = "dir/", .data = ""},
            {.name = "x.Xml", .data = kClrmamepro}}),
       kExpected},
      {"no dat member", Zip({{.name = "a.txt", .data = kLogiqx}}),
       "error: t.zip: the ZIP archive holds no DAT (no .dat or .xml member)"},
      {"empty archive", Zip({}),
       "error: t.zip: the ZIP archive holds no DAT (no .dat or .xml member)"},
      {"two dat members",
       Zip({{.name = "a.dat", .data = kLogiqx},
            {.name = "b.xml", .data = kLogiqx}}),
       "error: t.zip: the ZIP archive holds more than one .dat or .xml "
       "member"},
      {"member named with a line break",
       Zip({{.name = "a\nb.dat", .data = "game ( name x )"}}),
       "error: t.zip (a?b.dat): no game with a .bin or .int image"},
      {"member with a fault",
       Zip({{.name = "a.dat", .data = "game ( name x\n rom ( crc 1 ) )"}}),
       "error: t.zip (a.dat): line 2: crc is not eight hex digits"},
      {"member that cannot be unpacked",
       Zip({{.name = "a.dat",
             .data = kLogiqx,
             .method = 8,
             .raw_payload = std::string(64, '\xff')}}),
       "error: t.zip (a.dat): the member cannot be unpacked: "},
      {"member claiming more than deflate can hold",
       Zip({{.name = "a.dat",
             .data = "x",
             .method = 8,
             .uncompressed_size = 200u << 20}}),
       "error: t.zip (a.dat): the member cannot be unpacked: its size is "
       "more than its packed data can hold"},
      {"member larger than a DAT may be",
       Zip({{.name = "a.dat",
             .data = "x",
             .method = 8,
             .uncompressed_size = (256u << 20) + 1}}),
       "error: t.zip (a.dat): is larger than 256 MiB, the most a DAT may "
       "hold"},
      {"broken archive", std::string("PK\x03\x04", 4) + "garbage",
       "error: t.zip: not a readable ZIP archive: Reading ECD (end of "
       "central directory)"},
  };
  for (const auto& c : kCases) {
    const std::string got = Load(c.bytes, "t.zip");
    // A reader detail may follow the words this test knows.
    EXPECT_EQ(c.expected, got.substr(0, c.expected.size())) << c.what;
    // An expected text that ends in a space is a prefix whose rest comes from the ZIP reader, as
    // in "cannot be unpacked: ". All others must match to the last character, so an unexpected
    // tail is not let through by the prefix check above.
    if (c.expected.back() != ' ') {
      EXPECT_EQ(c.expected, got) << c.what;
    }
  }
}

// Runs the same awkward names through both forms. The XML spells them with named, decimal and
// hexadecimal references, so &#xe9; has to arrive as the two UTF-8 bytes C3 A9, and the year
// 19&#56;2 has to be joined again to 1982 from the text on both sides of the reference.
TEST(DatFileTest, NamesOrderAndDuplicates) {
  const std::string xml =
      std::string(kDoctype) +
      "<datafile><header><name>N &amp; M</name><version>1</version>"
      "</header>\n"
      "<game name=\"a\"><rom name=\"Tom &amp; Jerry&apos;s Fun! &#x41;, "
      "&#66;&#xe9;.int\" size=\"1\" crc=\"00000001\"/></game>\n"
      "<game name=\"b\"><year>19&#56;2</year><rom name=\"b.bin\" size=\"2\""
      " crc=\"00000002\"/>"
      "<rom name=\"B.int\" size=\"3\" crc=\"00000002\"/>"
      "<rom name=\"b.int\" size=\"4\" crc=\"00000004\"/></game>\n"
      "<game name=\"c\"><rom name=\"" +
      kLongName +
      ".bin\" size=\"5\" crc=\"00000002\"/>"
      "<rom name=\"A.bin\" size=\"6\" crc=\"00000006\"/>"
      "<rom name=\"a.bin\" size=\"7\" crc=\"00000007\"/>"
      "<rom name=\".bin\" size=\"7\" crc=\"00000007\"/></game>\n"
      "</datafile>";
  // The same roms in the same order as the XML, since the order decides ties: A.bin comes before
  // a.bin in the DAT, the two names are equal in lower case, and so A stays ahead of a. The rom
  // named just .bin has nothing left for a display name and is the one skipped.
  const std::string cmp =
      "clrmamepro ( name \"N & M\" version 1 )\n"
      "game ( name a rom ( name \"Tom & Jerry's Fun! A, B\xC3\xA9.int\" size "
      "1 crc 00000001 ) )\n"
      "game ( name b year 1982 rom ( name b.bin size 2 crc 00000002 )"
      " rom ( name B.int size 3 crc 00000002 )"
      " rom ( name b.int size 4 crc 00000004 ) )\n"
      "game ( name c rom ( name " +
      kLongName +
      ".bin size 5 crc 00000002 )"
      " rom ( name A.bin size 6 crc 00000006 )"
      " rom ( name a.bin size 7 crc 00000007 )"
      " rom ( name .bin size 7 crc 00000007 ) )\n";
  // "b.int" has the name of "b.bin" and is dropped; "B.int" differs in case
  // and stays, after it in DAT order. The same CRC-32 under three names
  // gives three entries.
  const std::string expected =
      "dat=N & M version=1 skipped=1 dropped=1\n"
      "A|A.bin|6|00000006|||||\n"
      "a|a.bin|7|00000007|||||\n"
      "b|b.bin|2|00000002||||1982|\n"
      "B|B.int|3|00000002||||1982|\n" +
      kLongName + "|" + kLongName + ".bin|5|00000002|||||\n" +
      "Tom & Jerry's Fun! A, B\xC3\xA9|Tom & Jerry's Fun! A, "
      "B\xC3\xA9.int|1|00000001|||||\n";
  EXPECT_EQ(expected, Load(xml)) << "xml";
  EXPECT_EQ(expected, Load(cmp)) << "clrmamepro";
  // Goes through the unpacked member, so names with bytes beyond ASCII are also checked after
  // deflating.
  EXPECT_EQ(expected, Load(Zip({{.name = "n.dat", .data = xml, .method = 8}})))
      << "zipped xml";
}

// IsDatImageRomName says yes exactly for the names that a DAT gives back
// unchanged as the rom's name: --dat-out= leaves the others out.
TEST(DatFileTest, ImageRomNamesAreThoseTheLoaderKeeps) {
  // No verdict is written down for these names: the loader's own result is the measure, so
  // changing which names it rewrites without changing IsDatImageRomName fails here. The list mixes
  // ordinary names, device names with near misses such as com0 and console, and characters a file
  // name may not hold on Windows.
  for (const char* name :
       {"a.bin", "Tom & Jerry's.INT", "x.rom", "com0.bin", "console.bin",
        "con.bin", "CON.x.int", "nul .rom", "lpt1.bin", "what?.bin", "a<b>.int",
        "a|b.bin", "star*.bin", "say \"hi\".int"}) {
    SCOPED_TRACE(name);
    // The name goes into a double-quoted attribute, so it must be escaped or the XML parser would
    // refuse it or end the value early. An apostrophe may stay as it is there.
    std::string escaped;
    for (const char c : std::string_view(name)) {
      escaped += c == '&'   ? "&amp;"
                 : c == '<' ? "&lt;"
                 : c == '>' ? "&gt;"
                 : c == '"' ? "&quot;"
                            : std::string(1, c);
    }
    // Made anew for each name, so the single entry read below belongs to this name and not to an
    // earlier one.
    KnownTable table;
    DatLoadReport report;
    std::string error;
    ASSERT_TRUE(LoadDatBytes(std::string(kDoctype) +
                                 "<datafile><game name=\"g\"><rom name=\"" +
                                 escaped +
                                 "\" size=\"1\" crc=\"00000001\"/></game>"
                                 "</datafile>",
                             "t.dat", table, report, error))
        << error;
    // Has to stop the test on a mismatch, as the lines below index the first entry.
    ASSERT_EQ(1u, table.entries.size());
    const bool kept = table.Details(table.entries[0]).RomName == name;
    EXPECT_EQ(kept, IsDatImageRomName(name));
    if (kept) {
      // Each accepted extension is four characters long with its dot, so "x.rom" has to give the
      // entry "x". A name that was rewritten is not checked here, as its entry is named after the
      // changed text.
      EXPECT_EQ(std::string(name).substr(0, std::strlen(name) - 4),
                table.entries[0].Name);
    }
  }
  // These cannot go through the loop above, because a DAT with such a rom alone does not load: the
  // name is refused, or the rom is no image and the DAT has none left.
  for (const char* refused :
       {"a:b.bin", "a/b.bin", "a.itv", ".bin", "a\tb.bin"}) {
    EXPECT_FALSE(IsDatImageRomName(refused)) << refused;
  }
}

// The header keeps its quotes and backslash; the rom name's quotes, read as
// quotes, become '_' as every name of the table is made a safe file name.
TEST(DatFileTest, EscapesInClrmameproQuotes) {
  EXPECT_EQ(
      "dat=a \"b\" \\ version= skipped=0 dropped=0\n"
      "say _hi_|say _hi_.bin|1|00000001||||(c) x|\n",
      Load("clrmamepro ( name \"a \\\"b\\\" \\\\\" )\n"
           "game ( year \"(c) x\" rom ( name \"say \\\"hi\\\".bin\" size 1 crc "
           "00000001 ) )"));
}

TEST(DatFileTest, FaultsNameTheLine) {
  const std::string game_head = "<datafile>\n<game name=\"g\">\n";
  const std::string game_tail = "</game>\n</datafile>\n";
  const struct {
    const char* what;
    std::string bytes;
    // Up to here the text is the same with every XML parser; the parser's
    // own words may follow an ending ": ".
    std::string expected;
  } kCases[] = {
      {"empty file", "", "error: t.dat: no game with a .bin or .int image"},
      {"blanks only", " \r\n\t",
       "error: t.dat: no game with a .bin or .int image"},
      {"xml without images",
       game_head + "<rom name=\"a.cfg\" size=\"1\" crc=\"00000001\"/>\n"
                   "</game>\n</datafile>\n",
       "error: t.dat: no game with a .bin or .int image"},
      {"xml bad crc",
       game_head + "<rom name=\"a.bin\" size=\"1\" crc=\"1234567\"/>\n" +
           game_tail,
       "error: t.dat: line 3: crc is not eight hex digits"},
      {"xml bad crc digit",
       game_head + "<rom name=\"a.cfg\" size=\"1\" crc=\"1234567g\"/>\n" +
           game_tail,
       "error: t.dat: line 3: crc is not eight hex digits"},
      {"xml bad size",
       game_head + "<rom name=\"a.bin\" size=\"12a\" crc=\"12345678\"/>\n" +
           game_tail,
       "error: t.dat: line 3: size is not a number"},
      {"xml size beyond 32 bits",
       game_head +
           "<rom name=\"a.bin\" size=\"4294967296\" crc=\"12345678\"/>\n" +
           game_tail,
       "error: t.dat: line 3: size is not a number"},
      // A digest given must be hex of its own length, on every rom.
      {"xml md5 one digit short",
       game_head + "<rom name=\"a.bin\" size=\"1\" crc=\"12345678\" md5=\"" +
           std::string(31, 'a') + "\"/>\n" + game_tail,
       "error: t.dat: line 3: md5 is not 32 hex digits"},
      {"xml sha1 not hex, on a rom that is no image",
       game_head + "<rom name=\"a.cfg\" size=\"1\" crc=\"12345678\" sha1=\"" +
           std::string(39, '0') + "g\"/>\n" + game_tail,
       "error: t.dat: line 3: sha1 is not 40 hex digits"},
      {"xml empty sha1",
       game_head +
           "<rom name=\"a.bin\" size=\"1\" crc=\"12345678\" sha1=\"\"/>\n" +
           game_tail,
       "error: t.dat: line 3: sha1 is not 40 hex digits"},
      {"xml sha256 too long",
       game_head + "<rom name=\"a.bin\" size=\"1\" crc=\"12345678\" sha256=\"" +
           std::string(65, 'F') + "\"/>\n" + game_tail,
       "error: t.dat: line 3: sha256 is not 64 hex digits"},
      {"xml rom name with a folder",
       game_head + "<rom name=\"../a.bin\" size=\"1\" crc=\"12345678\"/>\n" +
           game_tail,
       "error: t.dat: line 3: rom name is no plain file name"},
      {"xml rom name with a backslash",
       game_head + "<rom name=\"a\\b.int\" size=\"1\" crc=\"12345678\"/>\n" +
           game_tail,
       "error: t.dat: line 3: rom name is no plain file name"},
      // In XML only a character reference (&#9;) puts a control character
      // into an attribute; both XML readers refuse it there, in any
      // attribute, and leave it alone in text.
      {"xml rom name with a control character",
       game_head + "<rom name=\"a&#9;b.int\" size=\"1\" crc=\"12345678\"/>\n" +
           game_tail,
       "error: t.dat: line 3: not well-formed XML: an attribute holds a "
       "control character"},
      {"xml game name with a control character",
       "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"g&#x0A;\">"
       "<rom name=\"a.bin\" size=\"1\" crc=\"12345678\"/></game>\n"
       "</datafile>\n",
       "error: t.dat: line 3: not well-formed XML: an attribute holds a "
       "control character"},
      {"clrmamepro rom name with a control character",
       "game (\n name g\n rom ( name \"a\tb.int\" size 1 crc 12345678 ) )",
       "error: t.dat: line 3: rom name is no plain file name"},
      {"clrmamepro rom name with a folder",
       "game (\n name g\n rom ( name sub/b.int size 1 crc 12345678 ) )",
       "error: t.dat: line 3: rom name is no plain file name"},
      {"xml mismatched tag", game_head + "</datafile>\n",
       "error: t.dat: line 3: not well-formed XML: mismatched tag"},
      {"xml cut short", game_head,
       "error: t.dat: line 3: not well-formed XML: no element found"},
      {"xml cut inside a tag", "<datafile>\n<game name=\"g\"",
       "error: t.dat: line 2: not well-formed XML: unclosed token"},
      {"xml cut inside a comment", "<datafile>\n<!-- a\nb",
       "error: t.dat: line 2: not well-formed XML: unclosed token"},
      {"xml with only a declaration", "<?xml version=\"1.0\"?>\n",
       "error: t.dat: line 2: not well-formed XML: no element found"},
      {"xml junk after the root", "<datafile>\n</datafile>\njunk\n",
       "error: t.dat: line 3: not well-formed XML: junk after document "
       "element"},
      {"xml wrong root", "<?xml version=\"1.0\"?>\n\n<mame/>",
       "error: t.dat: line 3: the root element is <mame>, not "
       "<datafile>"},
      {"xml entity declaration",
       "<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaa\">\n]>\n<datafile/>",
       "error: t.dat: line 2: not well-formed XML: entity declarations are "
       "not accepted"},
      {"xml external entity",
       "<!DOCTYPE datafile [\n<!ENTITY x SYSTEM \"file:///etc/passwd\">\n]>"
       "\n<datafile><game><rom name=\"&x;.bin\"/></game></datafile>",
       "error: t.dat: line 2: not well-formed XML: entity declarations are "
       "not accepted"},
      {"xml undefined entity",
       game_head + "<rom name=\"&nothing;.bin\" size=\"1\" crc=\"12345678\"/>" +
           game_tail,
       "error: t.dat: line 3: not well-formed XML: undefined entity"},
      {"xml undefined entity in text",
       game_head + "<year>&nothing;</year>" + game_tail,
       "error: t.dat: line 3: not well-formed XML: undefined entity"},
      {"clrmamepro bad crc",
       "game (\n name g\n rom ( name a.int size 1 crc 0x123456 )\n)",
       "error: t.dat: line 3: crc is not eight hex digits"},
      {"clrmamepro bad sha1",
       "game (\n name g\n rom ( name a.int size 1 crc 01234567\n sha1 " +
           std::string(41, '1') + " )\n)",
       "error: t.dat: line 3: sha1 is not 40 hex digits"},
      {"clrmamepro bad md5",
       "game (\n name g\n rom ( name a.int size 1 crc 01234567 md5 "
       "0x112233445566778899aabbccddeeff )\n)",
       "error: t.dat: line 3: md5 is not 32 hex digits"},
      {"clrmamepro bad size",
       "game (\n name g\n rom ( name a.int size -1 crc 01234567 )\n)",
       "error: t.dat: line 3: size is not a number"},
      {"clrmamepro without images",
       "clrmamepro ( name x )\ngame ( name g rom ( name a.cfg size 1 crc "
       "01234567 ) )",
       "error: t.dat: no game with a .bin or .int image"},
      {"clrmamepro open quote", "game (\n name \"g\n)\n",
       "error: t.dat: line 2: quoted value not closed on its line"},
      {"clrmamepro open quote at the end", "game (\n name \"g",
       "error: t.dat: line 2: quoted value not closed on its line"},
      {"clrmamepro stray close", "game ( name g )\n)\n",
       "error: t.dat: line 2: ')' with no '(' open"},
      {"clrmamepro unclosed block", "\ngame ( name g\nrom ( name a.bin )\n",
       "error: t.dat: line 2: block not closed at the end of the file"},
      {"clrmamepro key without value", "game ( name g\n rom )",
       "error: t.dat: line 2: a key with no value"},
      {"clrmamepro nameless block", "game ( name g\n ( ) )",
       "error: t.dat: line 2: '(' with no name before it"},
      {"clrmamepro top-level field", "name g\n",
       "error: t.dat: line 1: a block name and '(' expected at the top level"},
      {"neither form", "\x89PNG\r\n\x1a\n",
       "error: t.dat: line 1: a block name and '(' expected at the top level"},
  };
  for (const auto& c : kCases) {
    const std::string got = Load(c.bytes);
    EXPECT_EQ(c.expected, got.substr(0, c.expected.size())) << c.what;
    // The cases about a plain file name give only the start of the message, which goes on with the
    // characters it may not hold, so they are exempt from the full comparison. The search is by
    // text: a new case that contains "plain file" is compared by its prefix alone.
    if (c.expected.back() != ' ' &&
        c.expected.find("plain file") == std::string::npos) {
      EXPECT_EQ(c.expected, got) << c.what;
    }
  }
}

TEST(DatFileTest, FilesAreReadWholeWithinTheLimit) {
  const std::filesystem::path folder = nolt_test::MakeScratchFolder("dat");
  // An empty path means that no folder could be made; without this stop the files would land in
  // the current folder.
  ASSERT_FALSE(folder.empty());
  const std::string good = (folder / "good.dat").string();
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is loaded. Binary mode keeps the line ends as they are in the string on every platform.
  std::ofstream(good, std::ios::binary) << kLogiqx;
  KnownTable table;
  DatLoadReport report;
  std::string error;
  ASSERT_TRUE(LoadDatFile(good, table, report, error)) << error;
  EXPECT_EQ(kExpected, Describe(table, report));

  // A DAT larger than the pieces the parser takes is read on from its file
  // as it is parsed, and gives what its bytes in memory give.
  std::string large = std::string(kDoctype) + "<datafile>\n";
  // The rom numbers run down while the games run up, so the DAT is in exactly the reverse of table
  // order and the sort has all 20000 entries to move. Each line is about 82 bytes, some 1.6
  // million in all.
  for (int i = 0; i < 20000; ++i) {
    char game[160];
    // The product is unsigned and wraps at 32 bits without undefined behaviour; as the factor is
    // odd, no two games get the same CRC-32. The first game gets 00000000, which has to count as a
    // CRC-32 given and not as a missing one.
    std::snprintf(game, sizeof game,
                  "<game name=\"g%05d\"><rom name=\"G %05d.bin\" "
                  "size=\"%d\" crc=\"%08x\"/></game>\r\n",
                  i, 19999 - i, 4096 + i, i * 2654435761u);
    large += game;
  }
  large += "</datafile>\n";
  // Guards the point of the case: with fewer or shorter games the DAT could fit in one piece and
  // the test would pass without reading on.
  ASSERT_GT(large.size(), size_t{1} << 20);
  const std::string large_path = (folder / "large.xml").string();
  std::ofstream(large_path, std::ios::binary) << large;
  // The same table and report are used again on purpose; they still hold the small DAT, whose
  // entries must be gone afterwards.
  ASSERT_TRUE(LoadDatFile(large_path, table, report, error)) << error;
  const std::string from_file = Describe(table, report);
  EXPECT_EQ(Load(large), from_file);
  // One heading line and 20000 entries. Leftovers of the earlier load or an entry lost where two
  // pieces meet would change the count.
  EXPECT_EQ(20001u, std::count(from_file.begin(), from_file.end(), '\n'));
  // The first entry comes from the last game, i = 19999: its name is 19999 - 19999 = 0 and its
  // size 4096 + 19999 = 24095. The text compared is 26 characters long, taken just after the
  // heading line.
  EXPECT_EQ("G 00000|G 00000.bin|24095|",
            from_file.substr(from_file.find('\n') + 1, 26));

  const std::string missing = (folder / "missing.dat").string();
  EXPECT_FALSE(LoadDatFile(missing, table, report, error));
  EXPECT_EQ(missing + ": cannot be opened", error);
  // A folder has to be refused with the same words as a missing file, even on platforms where
  // opening one for reading succeeds.
  EXPECT_FALSE(LoadDatFile(folder.string(), table, report, error));
  EXPECT_EQ(folder.string() + ": cannot be opened", error);

  // A sparse file: nothing of it is read.
  const std::string huge = (folder / "huge.dat").string();
  std::ofstream(huge, std::ios::binary) << "clrmamepro";
  std::error_code code;
  // One byte over the limit, the smallest size that must be refused. The overload with an error
  // code does not throw, so a file system that cannot hold such a file fails the check below with
  // its own message.
  std::filesystem::resize_file(huge, kMaxDatBytes + 1, code);
  ASSERT_FALSE(code) << code.message();
  EXPECT_FALSE(LoadDatFile(huge, table, report, error));
  EXPECT_EQ(huge + ": is larger than 256 MiB, the most a DAT may hold", error);
  // Covers all three failed loads above at once: the table and the report must still describe the
  // large DAT in full, not just have the same number of entries.
  EXPECT_EQ(from_file, Describe(table, report)) << "table kept";
  // Reuses the error code so that a failed clean-up neither throws nor fails the test. An ASSERT
  // that stops the test earlier leaves the folder behind.
  std::filesystem::remove_all(folder, code);
}

}  // namespace
