#ifndef PLATFORM_XML_READER_H_
#define PLATFORM_XML_READER_H_

// Reads an XML document held in memory and hands its elements and text to a
// handler as they come, the way the DAT reader takes a Logiqx DAT in. The
// parser underneath is the system's own (libexpat on POSIX, XmlLite on
// Windows); callers see only this interface.
//
// Entities are decoded (the five predefined ones and character references);
// a DOCTYPE line is accepted and nothing it names is ever fetched. A
// document that declares entities of its own is refused, so that no
// declaration can make the document grow while it is read. Both readers
// give the same result and the same words for the same document: the
// faults that their parsers would tell otherwise are found by this code
// before the parser sees them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One attribute of an element, decoded. Valid during the call that gets it.
struct XmlAttribute {
  std::string_view name;
  std::string_view value;
};

// What the reader hands over. A handler returns true to go on, false to
// stop the reading (ReadXml then returns kXmlStopped, with the line of the
// event it stopped at).
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // An element's start, its attributes in document order.
  virtual bool StartElement(std::string_view name,
                            const XmlAttribute* attributes, size_t count) = 0;
  virtual bool EndElement(std::string_view name) = 0;
  // Text between tags, decoded. One run of text may come in several pieces.
  virtual bool Text(std::string_view text) = 0;
};

// Results of ReadXml.
inline constexpr int kXmlOk = 0;
// The document is not well-formed XML (or declares entities).
inline constexpr int kXmlMalformed = -1;
// The handler asked to stop.
inline constexpr int kXmlStopped = -2;
// The parser could not be started (XmlLite missing, no memory).
inline constexpr int kXmlUnavailable = -3;
// An XmlSource could not be read.
inline constexpr int kXmlReadFailed = -4;

// Where and why the reading stopped.
struct XmlFault {
  // The line of the fault, or of the event a handler stopped at, from 1; 0
  // when not known. Lines are only counted when one is asked for: counting
  // them for every event would cost a second pass over the document.
  int line = 0;
  // For kXmlMalformed and kXmlUnavailable: what is wrong, in a few words
  // ("mismatched tag", "entity declarations are not accepted").
  std::string detail;
};

// Reads `document` (UTF-8, a byte order mark allowed) to its end. Returns
// kXmlOk, or kXmlMalformed, kXmlStopped or kXmlUnavailable with `error`
// filled.
int ReadXml(std::string_view document, XmlHandler& handler, XmlFault& error);

// A document handed over piece by piece, as it is read from a file, so that
// a large one needs no copy of its own in memory.
class XmlSource {
 public:
  virtual ~XmlSource() = default;
  // Copies up to `capacity` more bytes of the document into `into`.
  // Returns the count, 0 at the end, or -1 when reading fails.
  virtual int64_t Read(char* into, size_t capacity) = 0;
  // How many bytes are still to come, so that a small document costs no
  // large buffer.
  virtual uint64_t Left() const = 0;
};

// ReadXml for the document `source` gives. Returns what ReadXml returns, or
// kXmlReadFailed when the source fails.
int ReadXmlFrom(XmlSource& source, XmlHandler& handler, XmlFault& error);

// The message for a document that declares entities of its own.
inline constexpr char kXmlEntityDeclarationDetail[] =
    "entity declarations are not accepted";

// The message for an attribute value holding a control character (only a
// character reference such as &#9; can put one there; the parser turns a
// tab or a line end as written into a blank). No DAT needs one, and some
// parsers never return from it, so both readers refuse it.
inline constexpr char kXmlControlInAttributeDetail[] =
    "an attribute holds a control character";

// Elements are nested at most this deep (the root element is 1 deep): a
// DAT nests four deep, and a document nested deeper is refused, by both
// readers at the same element, with kXmlTooDeepDetail.
inline constexpr int kXmlMaxDepth = 200;
inline constexpr char kXmlTooDeepDetail[] =
    "elements are nested more than 200 deep";

// The words both readers give for the faults that they must tell alike: a
// byte that is no character of the document (not UTF-8, or a control
// character written as it is), a character reference to a code point that
// XML does not allow (&#27;), and an entity that nothing declares (any but
// the five predefined ones, as no other may be declared).
inline constexpr char kXmlInvalidTokenDetail[] =
    "not well-formed (invalid token)";
inline constexpr char kXmlBadCharacterReferenceDetail[] =
    "reference to invalid character number";
inline constexpr char kXmlUndefinedEntityDetail[] = "undefined entity";
inline constexpr char kXmlDuplicateAttributeDetail[] = "duplicate attribute";

#endif  // PLATFORM_XML_READER_H_
