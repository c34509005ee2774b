/*
 * Builds XML text by appending to a string the caller owns. Element text and attribute values go
 * through AppendEscaped, while tag and attribute names are written as given. AppendGameStart
 * leaves its game element open, so the caller adds the roms and then the closing tag.
 */
#include "reports/dat_xml.h"

#include <cinttypes>
#include <cstdio>

void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // XML 1.0 does not allow these control characters even when escaped, so each becomes '_'.
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
        // replaced too.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
            c != '\r') {
          c = '_';
        }
        out.push_back(c);
    }
  }
}

void AppendElement(std::string& out, const char* indent, const char* tag,
                   const std::string& text) {
  out.append(indent).append("<").append(tag).append(">");
  AppendEscaped(out, text);
  out.append("</").append(tag).append(">\n");
}

void AppendAttribute(std::string& out, const char* name,
                     const std::string& value) {
  // An empty value drops the whole attribute, which is how AppendRom skips a hash it was not
  // given.
  if (value.empty()) return;
  out.append(" ").append(name).append("=\"");
  AppendEscaped(out, value);
  out.append("\"");
}

std::string HexCrc(uint32_t value) {
  char crc[16];
  // Pads to eight digits: 0x1a2b gives "00001a2b".
  std::snprintf(crc, sizeof crc, "%08" PRIx32, value);
  return crc;
}

void AppendGameStart(std::string& out, const std::string& name,
                     const std::string& description) {
  out += "\t<game name=\"";
  AppendEscaped(out, name);
  out += "\">\n";
  AppendElement(out, "\t\t", "description", description);
}

void AppendRom(std::string& out, const std::string& name, uint32_t size,
               uint32_t crc, const std::string& md5, const std::string& sha1,
               const std::string& sha256) {
  out += "\t\t<rom";
  AppendAttribute(out, "name", name);
  AppendAttribute(out, "size", std::to_string(size));
  AppendAttribute(out, "crc", HexCrc(crc));
  AppendAttribute(out, "md5", md5);
  AppendAttribute(out, "sha1", sha1);
  AppendAttribute(out, "sha256", sha256);
  out += "/>\n";
}
