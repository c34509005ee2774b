// ReadXml with libexpat. Expat never reads an external DTD or entity unless
// it is given a handler for them, and none is set here.

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/xml_reader.h"

namespace {

// Fed to expat in pieces: XML_Parse takes an int length.
constexpr size_t kFeedChunk = size_t{1} << 20;

struct ExpatRun {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  std::vector<XmlAttribute> attributes;
  // Why the parser was stopped from a callback: 0 not stopped, else the
  // result ReadXml gives.
  int stopped = 0;
  const char* stop_detail = nullptr;
  int stop_line = 0;
  // Elements open now.
  int depth = 0;

  int Line() const {
    return static_cast<int>(
        std::min<XML_Size>(XML_GetCurrentLineNumber(parser), 0x7FFFFFFF));
  }
  void Stop(int result, const char* detail) {
    if (stopped != 0) return;
    stopped = result;
    stop_detail = detail;
    stop_line = Line();
    XML_StopParser(parser, XML_FALSE);
  }
};

// Whether the start tag being read holds, as written, a reference to an
// entity other than the five predefined ones. Where the document names an
// external DTD, which might declare it, expat leaves such a reference out
// of an attribute value without a word; but a document may declare no
// entity of its own and nothing fetches the DTD, so the reference is to
// nothing, as it is for the other reader.
bool TagHasUndefinedEntity(XML_Parser parser) {
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(parser, &offset, &size);
  const int count = XML_GetCurrentByteCount(parser);
  if (context == nullptr || count <= 0 || offset < 0 || offset > size ||
      count > size - offset) {
    return false;
  }
  const std::string_view tag(context + offset, static_cast<size_t>(count));
  for (size_t at = tag.find('&'); at != std::string_view::npos;
       at = tag.find('&', at + 1)) {
    const size_t end = tag.find(';', at);
    if (end == std::string_view::npos) return false;
    const std::string_view entity = tag.substr(at + 1, end - at - 1);
    // A character reference, or bytes of a wider encoding than UTF-8.
    if (entity.empty() || entity[0] == '#' || entity[0] == '\0') continue;
    if (entity != "amp" && entity != "lt" && entity != "gt" &&
        entity != "quot" && entity != "apos") {
      return true;
    }
  }
  return false;
}

void XMLCALL OnStart(void* data, const XML_Char* name,
                     const XML_Char** attributes) {
  auto* run = static_cast<ExpatRun*>(data);
  if (run->stopped != 0) return;
  if (++run->depth > kXmlMaxDepth) {
    run->Stop(kXmlMalformed, kXmlTooDeepDetail);
    return;
  }
  if (TagHasUndefinedEntity(run->parser)) {
    run->Stop(kXmlMalformed, kXmlUndefinedEntityDetail);
    return;
  }
  run->attributes.clear();
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    for (const XML_Char* c = a[1]; *c != '\0'; ++c) {
      if (static_cast<unsigned char>(*c) < 0x20) {
        run->Stop(kXmlMalformed, kXmlControlInAttributeDetail);
        return;
      }
    }
    run->attributes.push_back({a[0], a[1]});
  }
  if (!run->handler->StartElement(name, run->attributes.data(),
                                  run->attributes.size())) {
    run->Stop(kXmlStopped, nullptr);
  }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto* run = static_cast<ExpatRun*>(data);
  if (run->stopped != 0) return;
  --run->depth;
  if (!run->handler->EndElement(name)) {
    run->Stop(kXmlStopped, nullptr);
  }
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto* run = static_cast<ExpatRun*>(data);
  if (run->stopped != 0) return;
  if (!run->handler->Text(
          std::string_view(text, static_cast<size_t>(length)))) {
    run->Stop(kXmlStopped, nullptr);
  }
}

// Any entity the document declares for itself is refused before it can be
// used: the predefined ones and character references are all a DAT needs.
void XMLCALL OnEntityDeclaration(void* data, const XML_Char*, int,
                                 const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
  static_cast<ExpatRun*>(data)->Stop(kXmlMalformed,
                                     kXmlEntityDeclarationDetail);
}

// A reference to an entity that an unread external DTD might declare: an
// error, as for a parser that knows no such entity.
void XMLCALL OnSkippedEntity(void* data, const XML_Char*, int) {
  static_cast<ExpatRun*>(data)->Stop(kXmlMalformed, kXmlUndefinedEntityDetail);
}

// The bytes in memory as a source; expat takes a copy of each piece in any
// case.
class MemorySource : public XmlSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  int64_t Read(char* into, size_t capacity) override {
    const size_t count = std::min(capacity, bytes_.size());
    std::memcpy(into, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return static_cast<int64_t>(count);
  }
  uint64_t Left() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

}  // namespace

int ReadXmlFrom(XmlSource& source, XmlHandler& handler, XmlFault& error) {
  ExpatRun run;
  run.handler = &handler;
  run.parser = XML_ParserCreate(nullptr);
  if (run.parser == nullptr) {
    error.line = 0;
    error.detail = "the XML parser cannot be started";
    return kXmlUnavailable;
  }
  XML_SetUserData(run.parser, &run);
  XML_SetElementHandler(run.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(run.parser, OnText);
  XML_SetEntityDeclHandler(run.parser, OnEntityDeclaration);
  XML_SetSkippedEntityHandler(run.parser, OnSkippedEntity);
  XML_SetParamEntityParsing(run.parser, XML_PARAM_ENTITY_PARSING_NEVER);

  int result = kXmlOk;
  while (true) {
    // Read straight into the parser's own buffer: no copy in between.
    const size_t piece =
        static_cast<size_t>(std::clamp<uint64_t>(source.Left(), 1, kFeedChunk));
    void* buffer = XML_GetBuffer(run.parser, static_cast<int>(piece));
    if (buffer == nullptr) {
      error.line = 0;
      error.detail = "not enough memory to read it";
      result = kXmlUnavailable;
      break;
    }
    const int64_t got = source.Read(static_cast<char*>(buffer), piece);
    if (got < 0) {
      error.line = 0;
      result = kXmlReadFailed;
      break;
    }
    if (XML_ParseBuffer(run.parser, static_cast<int>(got),
                        got == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      if (run.stopped != 0) {
        result = run.stopped;
        error.line = run.stop_line;
        if (run.stop_detail != nullptr) error.detail = run.stop_detail;
      } else {
        result = kXmlMalformed;
        error.line = run.Line();
        error.detail = XML_ErrorString(XML_GetErrorCode(run.parser));
      }
      break;
    }
    if (got == 0) break;
  }
  XML_ParserFree(run.parser);
  return result;
}

int ReadXml(std::string_view document, XmlHandler& handler, XmlFault& error) {
  MemorySource source(document);
  return ReadXmlFrom(source, handler, error);
}
