// The text library's XML event parser (on expat) and its streaming XML writer.
#pragma once

#include "platform/base/Stream.h"
#include "platform/text/Dictionaries.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <cstdint>
#include <string_view>

namespace tz {

// ---- characters of XML 1.0 (fifth edition) -----------------------------------------------------------

/** A character that a document can carry: tab, line feed, carriage return and the scalar values from
    U+0020 on, without U+FFFE and U+FFFF. */
constexpr bool isXmlCharacter(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

/** A character that may start a name, in any script. */
constexpr bool isXmlNameStart(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

/** A character that may stand in a name after its first. */
constexpr bool isXmlNameChar(char32_t c) {
    return isXmlNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

/** Receives the events of one parse in document order. Any answer other than kResultOk stops the parse,
    which then fails with that answer. Names and attributes are lent for the length of the call. */
class IXmlContentHandler : public IUnknown {
public:
    static constexpr UID iid{0x9982803E, 0x592B, 0x480B, 0x9A, 0xC4, 0x4F, 0x04, 0xC9, 0x08, 0xF4, 0x6E};

    /** The name as written, a prefix included (names are not resolved against namespaces); the
        attributes in document order. */
    virtual tresult startElement(const IString* name, const IStringDictionary* attributes) = 0;
    virtual tresult endElement(const IString* name) = 0;
    /** One run of text between two pieces of markup (entities and character references resolved), or the
        whole content of one CDATA section (isCData, also when empty). */
    virtual tresult characterData(const char16_t* characters, std::int32_t length, bool isCData) = 0;
    virtual tresult processingInstruction(const IString* target, const IString* data) = 0;
    /** Before the first byte is read, and after the last event of a document that parsed. */
    virtual tresult startDocument() = 0;
    virtual tresult endDocument() = 0;

protected:
    ~IXmlContentHandler() = default;
};

/** A second face of a content handler that takes start and end tags as the parser's UTF-8, without a
    text object for each name and value. A parser whose handler answers it (through queryInterface)
    reports tags here instead of through startElement and endElement; all other events, and the order
    of events, stay the same. */
class IXmlUtf8ContentHandler : public IUnknown {
public:
    static constexpr UID iid{0x3C1F7A52, 0x9E04, 0x4B6D, 0xA1, 0x58, 0x27, 0xD9, 0x6E, 0x0B, 0x84, 0xC3};

    /** attributes: name, value, name, value, ..., then null, in document order; names and values are
        valid UTF-8 (entities and character references resolved), lent for the length of the call. */
    virtual tresult startElementUtf8(const char* name, const char* const* attributes) = 0;
    virtual tresult endElementUtf8(const char* name) = 0;

protected:
    ~IXmlUtf8ContentHandler() = default;
};

/** Reads one document from a stream and reports it to a handler.
    Documents are read with limits: a document type declaration may not declare entities (so nothing is
    ever expanded or loaded from outside), and nesting depth and size are bounded. A document that breaks
    a limit fails like a malformed one. */
class IXmlParser : public IUnknown {
public:
    static constexpr UID iid{0x5E3A9C10, 0x47B2, 0x4E0D, 0x9C, 0x6B, 0x1F, 0x82, 0xA4, 0x3D, 0x70, 0x55};

    enum Options : std::int32_t {
        /** Runs of plain text that hold only white space are reported too; without it they are left out. */
        kKeepWhitespace = 1
    };
    static constexpr std::int32_t kDefaultMaxDepth = 256;
    static constexpr std::int64_t kDefaultMaxBytes = 64 * 1024 * 1024;

    /** The handler is not retained: a handler that goes away first sets a null handler. A handler that
        answers IXmlUtf8ContentHandler gets its tags through that face. */
    virtual void setHandler(IXmlContentHandler* handler) = 0;
    virtual void setOption(std::int32_t option) = 0;
    /** Elements nested deeper than maxDepth or a document longer than maxBytes fail the parse; values
        below 1 keep the current limit. */
    virtual void setLimits(std::int32_t maxDepth, std::int64_t maxBytes) = 0;
    /** Parses from the stream's position to its end: kResultOk, the handler's answer when it stopped the
        parse, or kResultFailed for a malformed, refused or oversized document or a stream that fails.
        A parser can parse one document after another, but not while it is parsing. */
    virtual tresult parse(IStream* stream) = 0;
    /** Why the last parse failed ("mismatched tag (line 3, column 4)"); empty after a parse that
        succeeded. */
    virtual const IString* getErrorMessage() const = 0;

protected:
    ~IXmlParser() = default;
};

/** One attribute for the writer's UTF-8 entry points, lent for the length of the call. */
struct XmlAttribute {
    enum Kind : std::uint8_t { kText, kInteger, kReal };
    std::string_view name;     // UTF-8
    std::u16string_view value; // kText: escaped like the value of a dictionary entry
    Kind kind = kText;
    std::int64_t integer = 0; // kInteger: in decimal, as IString::appendIntValue with no least width
    double real = 0;          // kReal: as IString::appendFloatValue with no fixed decimals
};

/** Writes one document to a stream, in UTF-8, one element per line indented by tabs.
    Texts are escaped (attribute values also keep tabs and line ends); characters that XML 1.0 cannot
    carry (control characters other than tab, line feed and carriage return, U+FFFE, U+FFFF, unpaired
    surrogates) are written as U+FFFD. A name that is not an XML name, an end tag that does not match,
    bytes of a CDATA stream that are not in the given encoding, and a stream that does not take the bytes
    fail the step, and every step after a failure fails too. Every step answers kResultOk on success. */
class IXmlWriter : public IUnknown {
public:
    static constexpr UID iid{0xB84C2E71, 0x6D13, 0x4A0F, 0x8E, 0x27, 0xC5, 0x90, 0x1B, 0x6A, 0x3F, 0xD4};

    /** Writes the XML declaration; only 'UTF8' is supported. The stream is retained until the document
        ends. */
    virtual tresult beginDocument(IStream* stream, TextEncoding encoding) = 0;
    /** Fails while an element is still open. Output is buffered: it reaches the stream here at the
        latest. */
    virtual tresult endDocument() = 0;
    /** attributes may be null; their order is the dictionary's. */
    virtual tresult startElement(const IString* name, const IStringDictionary* attributes) = 0;
    /** name must be that of the innermost open element. */
    virtual tresult endElement(const IString* name) = 0;
    /** A complete element; an empty (or null) text gives an empty-element tag. */
    virtual tresult writeElement(const IString* name, const IStringDictionary* attributes,
                                 const IString* text) = 0;
    virtual bool isElementOpen() const = 0;
    /** Writes the bytes of stream, from its start to its end, as CDATA; encoding 'UTF8' or 0 for 16-bit
        little-endian characters. A "]]>" inside is split over two sections. The stream's position is
        kept when it can seek. */
    virtual tresult writeCData(IStream* stream, TextEncoding encoding) = 0;
    /** "--" inside, and a "-" at the end, get a space put after them, as a comment cannot hold them. */
    virtual tresult writeComment(const IString* text) = 0;

    /** startElement, endElement and writeElement without text, for names in UTF-8 (a name that is not
        valid UTF-8 is not an XML name) and count attributes in order: the same output and the same
        checks, without making a text object for each name and value. */
    virtual tresult startElementUtf8(std::string_view name, const XmlAttribute* attributes,
                                     std::int32_t count) = 0;
    virtual tresult endElementUtf8(std::string_view name) = 0;
    virtual tresult writeEmptyElementUtf8(std::string_view name, const XmlAttribute* attributes,
                                          std::int32_t count) = 0;

protected:
    ~IXmlWriter() = default;
};

/** A new parser (count 1): no handler, option 0, the default limits. */
IXmlParser* ZorvCreateXmlParser();
/** A new writer (count 1). */
IXmlWriter* ZorvCreateXmlWriter();

} // namespace tz
