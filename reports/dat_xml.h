#ifndef REPORTS_DAT_XML_H_
#define REPORTS_DAT_XML_H_

// The pieces of the Logiqx XML DATs that NoltINTV writes (the fixdat and
// --dat-out=): escaped texts, elements and attributes.

#include <cstdint>
#include <string>

// Appends `text` with the five XML specials as entities. Control characters
// other than tab, line feed and carriage return cannot stand in XML 1.0 at
// all, not even as references; each becomes '_'.
void AppendEscaped(std::string& out, const std::string& text);

// `indent<tag>text</tag>` and a line end, the text escaped.
void AppendElement(std::string& out, const char* indent, const char* tag,
                   const std::string& text);

// ` name="value"`, the value escaped; nothing for an empty value.
void AppendAttribute(std::string& out, const char* name,
                     const std::string& value);

// `\t<game name="NAME">` and its description, each on its own line.
void AppendGameStart(std::string& out, const std::string& name,
                     const std::string& description);

// One rom of a game on its own line, `\t\t<rom name=... size=... crc=...
// md5=... sha1=... sha256=.../>`, leaving out the digests that are empty.
void AppendRom(std::string& out, const std::string& name, uint32_t size,
               uint32_t crc, const std::string& md5, const std::string& sha1,
               const std::string& sha256);

// The CRC-32 as eight lower-case hexadecimal digits.
std::string HexCrc(uint32_t value);

#endif  // REPORTS_DAT_XML_H_
