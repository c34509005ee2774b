// ReadXml with XmlLite, which every Windows since Vista ships. MinGW-w64 has
// its header but no import library, so xmllite.dll is loaded when the first
// document is read. XmlLite refuses a DOCTYPE unless told to parse it; told
// so, it would also expand entities the document declares, which this
// reader refuses beforehand. External entities need a resolver, and none is
// given, so nothing is ever fetched.

#include <windows.h>
// Defines the interface identifiers that xmllite.h declares.
#include <initguid.h>
#include <xmllite.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text_lines.h"
#include "platform/wide_text_windows.h"
#include "platform/xml_reader.h"

namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// The one function taken from xmllite.dll, looked up once; the library
// stays loaded for the run.
CreateXmlReaderFunction XmlReaderFactory() {
  static const CreateXmlReaderFunction factory = [] {
    HMODULE library = LoadLibraryW(L"xmllite.dll");
    if (library == nullptr) return CreateXmlReaderFunction{nullptr};
    return reinterpret_cast<CreateXmlReaderFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "CreateXmlReader")));
  }();
  return factory;
}

// The document handed to XmlLite as a stream over the caller's memory,
// without a copy.
class MemoryStream : public ISequentialStream {
 public:
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
  virtual ~MemoryStream() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream)) {
      *object = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack, which outlasts the reader.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE Read(void* into, ULONG wanted,
                                 ULONG* got) override {
    const size_t left = bytes_.size() - at_;
    const ULONG count = static_cast<ULONG>(left < wanted ? left : wanted);
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
    if (got != nullptr) *got = count;
    return count < wanted ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  ULONG references_ = 1;
};

// The line (from 1) of byte `at`.
int LineAt(std::string_view text, size_t at) {
  int line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
  }
  return line;
}

// Finds an entity declaration in the document's internal DTD subset, the
// only place one can be. Returns its offset, or npos when there is none.
size_t FindEntityDeclaration(std::string_view text) {
  size_t at = 0;
  while (true) {
    at = text.find('<', at);
    if (at == std::string_view::npos) return at;
    const std::string_view rest = text.substr(at);
    if (rest.substr(0, 2) == "<?") {
      at = text.find("?>", at + 2);
    } else if (rest.substr(0, 4) == "<!--") {
      at = text.find("-->", at + 4);
    } else if (rest.substr(0, 9) == "<!DOCTYPE") {
      break;
    } else {
      // The root element: no DOCTYPE before it.
      return std::string_view::npos;
    }
    if (at == std::string_view::npos) return at;
  }
  // Outside quotes: the declaration's end or its subset's '[', then in the
  // subset a declaration, a comment, or the subset's ']'.
  char quote = 0;
  bool in_subset = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (!in_subset) {
      if (c == '>') return std::string_view::npos;
      in_subset = c == '[';
    } else if (text.substr(at, 4) == "<!--") {
      at = text.find("-->", at + 4);
      if (at == std::string_view::npos) return at;
    } else if (text.substr(at, 8) == "<!ENTITY") {
      return at;
    } else if (c == ']') {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The document's encoding as expat takes it: UTF-16 with its byte order
// mark; else the one its declaration names, of those expat knows, UTF-8
// without one.
enum class Encoding { kUtf8, kAscii, kLatin1, kUtf16, kIncorrect, kUnknown };

// Where the declaration names the encoding: the offset and length of the
// name, or npos when it names none.
size_t DeclaredEncoding(std::string_view text, size_t& length) {
  const size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (text.substr(start, 5) != "<?xml") return std::string_view::npos;
  const std::string_view declaration = text.substr(0, text.find("?>"));
  size_t at = declaration.find("encoding", start);
  if (at == std::string_view::npos) return at;
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return at;
  const size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos) return close;
  length = close - at - 1;
  return at + 1;
}

Encoding DocumentEncoding(std::string_view text) {
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    return Encoding::kUtf16;
  }
  size_t length = 0;
  const size_t at = DeclaredEncoding(text, length);
  if (at == std::string_view::npos) return Encoding::kUtf8;
  std::string name(text.substr(at, length));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name == "utf-8") return Encoding::kUtf8;
  if (name == "us-ascii") return Encoding::kAscii;
  if (name == "iso-8859-1") return Encoding::kLatin1;
  if (name == "utf-16") return Encoding::kIncorrect;
  return Encoding::kUnknown;
}

// An ISO-8859-1 document in UTF-8, its declaration saying so, for XmlLite,
// which Wine's does not read otherwise. No line moves.
std::string Utf8FromLatin1(std::string_view text) {
  size_t length = 0;
  const size_t at = DeclaredEncoding(text, length);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == at) {
      out += "UTF-8";
      i += length - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The first byte that is no character of the document: a control
// character other than a tab or a line end, written as it is, or in a
// UTF-8 document a byte that is not well-formed UTF-8 or U+FFFE or U+FFFF,
// or in a US-ASCII one a byte of 0x80 and above. XmlLite takes some of
// these for U+FFFD; expat refuses them all. Returns its offset, or npos.
size_t FindBadByte(std::string_view text, Encoding encoding) {
  const bool utf8 = encoding == Encoding::kUtf8;
  const bool ascii = encoding == Encoding::kAscii;
  size_t bad = utf8 ? FindBadUtf8(text) : std::string_view::npos;
  for (size_t i = 0; i < text.size() && i < bad; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
        (ascii && c >= 0x80) ||
        (utf8 && c == 0xEF && text.substr(i + 1, 1) == "\xBF" &&
         (text.substr(i + 2, 1) == "\xBE" ||
          text.substr(i + 2, 1) == "\xBF"))) {
      return i;
    }
  }
  return bad;
}

// Whether XML allows the code point `value` as a character.
bool IsXmlCharacter(uint32_t value) {
  return value == 0x9 || value == 0xA || value == 0xD ||
         (value >= 0x20 && value <= 0xD7FF) ||
         (value >= 0xE000 && value <= 0xFFFD) ||
         (value >= 0x10000 && value <= 0x10FFFF);
}

// Whether `c` may stand in an XML name, as its first byte or a later one
// (every byte of a UTF-8 character beyond ASCII is taken).
bool IsNameByte(char c, bool first) {
  const auto b = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == ':' || b >= 0x80 ||
         (!first && ((c >= '0' && c <= '9') || c == '.' || c == '-'));
}

// What is wrong with the reference at `at` (its '&'), or null: one that is
// not written as a reference (a lone '&', "&lt" with no ';'), which Wine's
// XmlLite takes as text; a character reference to a code point XML does not
// allow (&#27;); one to a control character inside an attribute value
// (&#9;, from which Wine's XmlLite never returns); or a reference to an
// entity other than the five predefined ones (as no other may be declared,
// nothing declares it). `value` gets the code point of a character
// reference, else 0.
const char* ReferenceFault(std::string_view text, size_t at, bool in_attribute,
                           uint32_t& value) {
  value = 0;
  size_t i = at + 1;
  if (i < text.size() && text[i] != '#') {
    while (i < text.size() && IsNameByte(text[i], i == at + 1)) ++i;
    if (i == at + 1 || i >= text.size() || text[i] != ';') {
      return kXmlInvalidTokenDetail;
    }
    const std::string_view entity = text.substr(at + 1, i - at - 1);
    if (entity == "amp" || entity == "lt" || entity == "gt" ||
        entity == "quot" || entity == "apos") {
      return nullptr;
    }
    return kXmlUndefinedEntityDetail;
  }
  const bool hex = i + 1 < text.size() && text[i + 1] == 'x';
  i += hex ? 2 : 1;
  const size_t digits = i;
  for (; i < text.size(); ++i) {
    const char d = text[i];
    const int v = d >= '0' && d <= '9'          ? d - '0'
                  : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                  : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                : -1;
    if (v < 0) break;
    if (value <= 0x10FFFF) {
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(v);
    }
  }
  if (i == digits || i >= text.size() || text[i] != ';') {
    value = 0;
    return kXmlInvalidTokenDetail;
  }
  if (!IsXmlCharacter(value)) return kXmlBadCharacterReferenceDetail;
  if (in_attribute && value < 0x20) return kXmlControlInAttributeDetail;
  return nullptr;
}

// The first fault of a reference (see ReferenceFault) in the document's
// text and attribute values; comments, CDATA sections, processing
// instructions and the DOCTYPE hold none. Returns its offset, with
// `detail` set, or npos. Puts the offset of every character reference to
// a tab or a line end in the text into `text_controls`.
size_t FindBadReference(std::string_view text, const char*& detail,
                        std::vector<size_t>& text_controls) {
  size_t at = 0;
  uint32_t value = 0;
  while ((at = text.find_first_of("<&", at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest[0] == '&') {
      detail = ReferenceFault(text, at, false, value);
      if (detail != nullptr) return at;
      if (value != 0 && value < 0x20) text_controls.push_back(at);
      ++at;
      continue;
    }
    const char* end_mark = nullptr;
    if (rest.substr(0, 4) == "<!--") {
      end_mark = "-->";
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      end_mark = "]]>";
    } else if (rest.substr(0, 2) == "<?") {
      end_mark = "?>";
    }
    if (end_mark != nullptr) {
      at = text.find(end_mark, at + 2);
      if (at == std::string_view::npos) return at;
      continue;
    }
    // A tag, or the DOCTYPE: up to its '>' outside quotes and, for the
    // DOCTYPE, outside its subset. Only a tag's quotes are attribute values.
    const bool declaration = rest.substr(0, 2) == "<!";
    // A tag's name must start as a name does ("<1game>" is none), which
    // Wine's XmlLite does not check.
    const size_t name = at + (rest.substr(1, 1) == "/" ? 2 : 1);
    if (!declaration &&
        (name >= text.size() || !IsNameByte(text[name], true))) {
      detail = kXmlInvalidTokenDetail;
      return name;
    }
    char quote = 0;
    int subset = 0;
    for (++at; at < text.size(); ++at) {
      const char c = text[at];
      if (quote != 0) {
        if (c == quote) {
          quote = 0;
        } else if (c == '&' && !declaration) {
          detail = ReferenceFault(text, at, true, value);
          if (detail != nullptr) return at;
        } else if (c == '<' && !declaration) {
          // No attribute value holds a '<': where its quote is not
          // closed, the next tag is the first fault.
          detail = kXmlInvalidTokenDetail;
          return at;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (declaration && c == '[') {
        ++subset;
      } else if (declaration && c == ']') {
        --subset;
      } else if (c == '>' && subset <= 0) {
        break;
      }
    }
  }
  return std::string_view::npos;
}

// Whether the document ends with its root element's end: the end tag of
// the first element, or that element itself when it closes at once, with
// only blanks, comments and processing instructions behind. Wine's XmlLite
// never returns from a document that ends inside an element, so such a
// document is not handed to it.
bool EndsWithRootEnd(std::string_view text) {
  // The root element's start tag: the first '<' that opens no declaration,
  // comment or processing instruction.
  size_t at = 0;
  while (true) {
    at = text.find('<', at);
    if (at == std::string_view::npos || at + 1 >= text.size()) return false;
    const char next = text[at + 1];
    if (next != '?' && next != '!') break;
    at += 2;
  }
  size_t name_end = at + 1;
  while (name_end < text.size() &&
         std::strchr(" \t\r\n/>", text[name_end]) == nullptr) {
    ++name_end;
  }
  const std::string_view root = text.substr(at + 1, name_end - at - 1);
  // Behind the end: blanks, comments, processing instructions.
  std::string_view rest = text;
  while (true) {
    while (!rest.empty() && std::strchr(" \t\r\n", rest.back()) != nullptr) {
      rest.remove_suffix(1);
    }
    size_t open = std::string_view::npos;
    if (rest.size() >= 3 && rest.substr(rest.size() - 3) == "-->") {
      open = rest.rfind("<!--");
    } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "?>") {
      open = rest.rfind("<?");
    } else {
      break;
    }
    if (open == std::string_view::npos || open <= at) return false;
    rest = rest.substr(0, open);
  }
  if (rest.empty() || rest.back() != '>') return false;
  rest.remove_suffix(1);
  while (!rest.empty() && std::strchr(" \t\r\n", rest.back()) != nullptr) {
    rest.remove_suffix(1);
  }
  const std::string end_tag = "</" + std::string(root);
  if (rest.size() >= end_tag.size() &&
      rest.substr(rest.size() - end_tag.size()) == end_tag) {
    return true;
  }
  // A root that closes at once: its start tag ends the document.
  if (rest.empty() || rest.back() != '/') return false;
  return rest.find('>', at) == std::string_view::npos;
}

// For a document that does not end with its root element's end: where and
// why expat stops on it. Something after the root's end tag is "junk after
// document element", at its start; a document that ends inside a tag or a
// comment has an "unclosed token", at its '<'; else "no element found", at
// the end.
size_t UnendedFault(std::string_view text, const char*& detail) {
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos &&
         at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) {
    at += 2;
  }
  if (at != std::string_view::npos) {
    size_t end = at + 1;
    while (end < text.size() &&
           std::strchr(" \t\r\n/>", text[end]) == nullptr) {
      ++end;
    }
    const std::string end_tag =
        "</" + std::string(text.substr(at + 1, end - at - 1));
    const size_t close = text.rfind(end_tag);
    const size_t close_end =
        close == std::string_view::npos ? close : text.find('>', close);
    if (close_end != std::string_view::npos) {
      const size_t junk = text.find_first_not_of(" \t\r\n", close_end + 1);
      if (junk != std::string_view::npos) {
        detail = "junk after document element";
        return junk;
      }
    }
  }
  const size_t last_open = text.rfind('<');
  if (last_open != std::string_view::npos &&
      text.find('>', last_open) == std::string_view::npos) {
    detail = "unclosed token";
    return last_open;
  }
  detail = "no element found";
  return text.size();
}

// A few words for XmlLite's error codes, as a reader of the DAT needs them.
std::string ErrorDetail(HRESULT result) {
  switch (static_cast<unsigned long>(result)) {
    case MX_E_INPUTEND:
      return "unexpected end of the document";
    case MX_E_ENCODING:
    case MX_E_ENCODINGSWITCH:
    case MX_E_ENCODINGSIGNATURE:
    case WC_E_XMLCHARACTER:
      return kXmlInvalidTokenDetail;
    case WC_E_ELEMENTMATCH:
      return "mismatched tag";
    case WC_E_UNDECLAREDENTITY:
      return kXmlUndefinedEntityDetail;
    case WC_E_UNIQUEATTRIBUTE:
      return kXmlDuplicateAttributeDetail;
    case WC_E_MOREDATA:
      return "junk after document element";
    case SC_E_MAXELEMENTDEPTH:
      return kXmlTooDeepDetail;
    case SC_E_MAXENTITYEXPANSION:
      return "entities expand too far";
    default:
      break;
  }
  // The other faults of well-formedness (a quote, a '<' or an '=' where
  // none may be, a name that is none...), for which expat has one word.
  const auto code = static_cast<unsigned long>(result);
  if ((code >= WC_E_WHITESPACE && code <= WC_E_PI) ||
      code == WC_E_QUESTIONMARK || code == WC_E_CDSECTEND ||
      code == NC_E_QNAMECHARACTER || code == NC_E_QNAMECOLON ||
      code == NC_E_NAMECOLON) {
    return kXmlInvalidTokenDetail;
  }
  char text[32];
  std::snprintf(text, sizeof text, "error 0x%08lX",
                static_cast<unsigned long>(result));
  return text;
}

std::string Utf8Of(const WCHAR* text, UINT length) {
  return Utf8FromWide(std::wstring_view(text, length));
}

// Wine's XmlLite reads a character reference to a tab or a line end in the
// text as a blank, where expat gives the character itself. Such references
// are written in a copy of the document as private-use characters, which
// XmlLite passes on unchanged, and turned back in the text it hands over:
// the handler then sees what expat gives. False, and nothing done, when
// the document already holds one of those private-use characters.
constexpr wchar_t kKeptControlBase = 0xF000;

bool KeepTextControls(std::string_view document,
                      const std::vector<size_t>& references,
                      std::string& copy) {
  for (const char* mark : {"\xEF\x80\x89", "\xEF\x80\x8A", "\xEF\x80\x8D"}) {
    if (document.find(mark) != std::string_view::npos) return false;
  }
  copy.clear();
  copy.reserve(document.size());
  size_t from = 0;
  uint32_t value = 0;
  for (const size_t at : references) {
    ReferenceFault(document, at, false, value);
    copy.append(document.substr(from, at - from));
    copy += '\xEF';
    copy += '\x80';
    copy += static_cast<char>(0x80 | value);
    from = document.find(';', at) + 1;
  }
  copy.append(document.substr(from));
  return true;
}

}  // namespace

int ReadXml(std::string_view document, XmlHandler& handler, XmlFault& error) {
  // The faults that expat tells and XmlLite tells otherwise or not at all,
  // found beforehand; the first in the document is the one expat meets.
  size_t fault = std::string_view::npos;
  const char* fault_detail = nullptr;
  const auto keep = [&](size_t at, const char* detail) {
    if (at < fault) {
      fault = at;
      fault_detail = detail;
    }
  };
  const Encoding encoding = DocumentEncoding(document);
  if (encoding == Encoding::kIncorrect || encoding == Encoding::kUnknown) {
    error.line = 1;
    error.detail = encoding == Encoding::kUnknown
                       ? "unknown encoding"
                       : "encoding specified in XML declaration is incorrect";
    return kXmlMalformed;
  }
  std::string latin1_copy;
  if (encoding == Encoding::kLatin1) {
    latin1_copy = Utf8FromLatin1(document);
    document = latin1_copy;
  }
  keep(FindBadByte(document, encoding), kXmlInvalidTokenDetail);
  const char* reference_detail = nullptr;
  std::vector<size_t> text_controls;
  const size_t reference =
      FindBadReference(document, reference_detail, text_controls);
  keep(reference, reference_detail);
  keep(FindEntityDeclaration(document), kXmlEntityDeclarationDetail);
  if (fault != std::string_view::npos) {
    error.line = LineAt(document, fault);
    error.detail = fault_detail;
    return kXmlMalformed;
  }
  std::string kept_copy;
  const bool kept_controls =
      !text_controls.empty() &&
      KeepTextControls(document, text_controls, kept_copy);
  if (kept_controls) document = kept_copy;
  // Blanks before the root element, which XML allows where no declaration
  // comes first, are not handed over: XmlLite may take them for text
  // outside the root and find no element. The lines it counts are then
  // short by the lines skipped.
  size_t start = document.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  int skipped_lines = 0;
  while (start < document.size() &&
         (document[start] == ' ' || document[start] == '\t' ||
          document[start] == '\r' || document[start] == '\n')) {
    if (document[start] == '\n') ++skipped_lines;
    ++start;
  }
  if (start > 0 && start < document.size()) document.remove_prefix(start);
  if (!EndsWithRootEnd(document)) {
    const char* detail = nullptr;
    error.line =
        LineAt(document, UnendedFault(document, detail)) + skipped_lines;
    error.detail = detail;
    return kXmlMalformed;
  }
  CreateXmlReaderFunction create = XmlReaderFactory();
  IXmlReader* reader = nullptr;
  if (create == nullptr ||
      FAILED(
          create(IID_IXmlReader, reinterpret_cast<void**>(&reader), nullptr))) {
    error.line = 0;
    error.detail = "the XML parser cannot be started";
    return kXmlUnavailable;
  }
  MemoryStream stream(document);
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse);
  int result = kXmlOk;
  if (FAILED(reader->SetInput(&stream))) {
    error.detail = "the XML parser cannot be started";
    result = kXmlUnavailable;
  }
  std::vector<std::string> attribute_text;
  std::vector<XmlAttribute> attributes;
  std::string name;
  std::string text;
  XmlNodeType type;
  HRESULT read = S_OK;
  bool seen_element = false;
  int depth = 0;
  // A fault found at the node the reader is on.
  const auto fail_at_node = [&](const char* detail) {
    UINT line_number = 0;
    reader->GetLineNumber(&line_number);
    error.line = static_cast<int>(line_number) + skipped_lines;
    error.detail = detail;
    result = kXmlMalformed;
  };
  while (result == kXmlOk && (read = reader->Read(&type)) == S_OK) {
    const WCHAR* wide = nullptr;
    UINT length = 0;
    bool go_on = true;
    switch (type) {
      case XmlNodeType_Element: {
        seen_element = true;
        const bool empty = reader->IsEmptyElement();
        if (++depth > kXmlMaxDepth) {
          fail_at_node(kXmlTooDeepDetail);
          break;
        }
        if (empty) --depth;
        reader->GetQualifiedName(&wide, &length);
        name = Utf8Of(wide, length);
        attribute_text.clear();
        for (HRESULT at = reader->MoveToFirstAttribute(); at == S_OK;
             at = reader->MoveToNextAttribute()) {
          reader->GetQualifiedName(&wide, &length);
          attribute_text.push_back(Utf8Of(wide, length));
          reader->GetValue(&wide, &length);
          attribute_text.push_back(Utf8Of(wide, length));
        }
        reader->MoveToElement();
        // Wine's XmlLite takes an attribute twice; expat refuses it.
        bool twice = false;
        for (size_t i = 0; i + 1 < attribute_text.size() && !twice; i += 2) {
          for (size_t j = i + 2; j + 1 < attribute_text.size(); j += 2) {
            twice = twice || attribute_text[i] == attribute_text[j];
          }
        }
        if (twice) {
          fail_at_node(kXmlDuplicateAttributeDetail);
          break;
        }
        attributes.clear();
        for (size_t i = 0; i + 1 < attribute_text.size(); i += 2) {
          attributes.push_back({attribute_text[i], attribute_text[i + 1]});
        }
        go_on =
            handler.StartElement(name, attributes.data(), attributes.size());
        if (go_on && empty) go_on = handler.EndElement(name);
        break;
      }
      case XmlNodeType_EndElement:
        --depth;
        reader->GetQualifiedName(&wide, &length);
        go_on = handler.EndElement(Utf8Of(wide, length));
        break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
      case XmlNodeType_Whitespace:
        reader->GetValue(&wide, &length);
        if (kept_controls) {
          std::wstring value(wide, length);
          for (wchar_t& c : value) {
            if (c == kKeptControlBase + 0x9 || c == kKeptControlBase + 0xA ||
                c == kKeptControlBase + 0xD) {
              c = static_cast<wchar_t>(c - kKeptControlBase);
            }
          }
          text = Utf8FromWide(value);
        } else {
          text = Utf8Of(wide, length);
        }
        go_on = handler.Text(text);
        break;
      default:
        break;
    }
    if (!go_on) {
      UINT line_number = 0;
      reader->GetLineNumber(&line_number);
      error.line = static_cast<int>(line_number) + skipped_lines;
      result = kXmlStopped;
    }
  }
  if (result == kXmlOk && (FAILED(read) || !seen_element)) {
    UINT line_number = 0;
    reader->GetLineNumber(&line_number);
    error.line =
        line_number > 0 ? static_cast<int>(line_number) + skipped_lines : 0;
    error.detail = FAILED(read) ? ErrorDetail(read) : "no element found";
    result = kXmlMalformed;
  }
  reader->Release();
  return result;
}

int ReadXmlFrom(XmlSource& source, XmlHandler& handler, XmlFault& error) {
  // The checks before XmlLite look at the whole document: it is read into
  // memory first.
  std::string document;
  document.reserve(static_cast<size_t>(source.Left()));
  constexpr uint64_t kPiece = uint64_t{1} << 20;
  while (true) {
    const size_t had = document.size();
    const size_t piece =
        static_cast<size_t>(std::clamp<uint64_t>(source.Left(), 1, kPiece));
    document.resize(had + piece);
    const int64_t got = source.Read(document.data() + had, piece);
    if (got < 0) {
      error.line = 0;
      return kXmlReadFailed;
    }
    document.resize(had + static_cast<size_t>(got));
    if (got == 0) break;
  }
  return ReadXml(document, handler, error);
}
