// Text writers: plain text or HTML on a byte stream, in UTF-8 or UTF-16LE, and the markup builder of HTML
// bodies. Every HTML text and attribute value is escaped, so outside names cannot become markup.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Stream.h"
#include "platform/text/TextEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

/** One attribute of an HTML element: the name must be an ASCII letter followed by letters, digits or
    "-"; the value (UTF-8) is escaped. */
struct HtmlAttribute {
    std::string_view name;
    std::string_view value;
};

/** Builds a piece of HTML body in memory (UTF-8), to be written by ITextWriter::writeMarkup.
    Element names are checked as attribute names are (an ASCII letter, then letters, digits or "-"); a
    refused name, or an end with no element open, answers false and adds nothing. Texts and attribute
    values are escaped: "&", "<", ">", '"' and "'" as character references, bytes that are not valid UTF-8
    and control characters other than tab, line feed and carriage return as U+FFFD. The void elements
    ("br", "hr", "img", "meta", "link", "input", "wbr", "col") are never open. */
class IMarkupBuilder : public IUnknown {
public:
    static constexpr UID iid{0x041F191F, 0x6A62, 0x4027, 0xBF, 0x61, 0xA2, 0x9E, 0x29, 0x93, 0xFD, 0xA6};

    virtual bool startElement(const char* name, const HtmlAttribute* attributes = nullptr,
                              std::int32_t count = 0) = 0;
    /** Closes the element opened last. */
    virtual bool endElement() = 0;
    virtual void text(std::string_view utf8) = 0;
    /** "<br>". */
    virtual void lineBreak() = 0;
    /** A heading element of level 1 to 6 (others are brought into that range) holding the text. */
    virtual void heading(std::int32_t level, std::string_view utf8) = 0;
    /** Table, row and cell ("table", "tr", "td"): shorthands of startElement. */
    virtual void beginTable() = 0;
    virtual void beginRow() = 0;
    virtual void beginCell() = 0;

    /** The markup so far, without end tags for the elements still open. */
    virtual const std::string& getMarkup() const = 0;
    virtual std::int32_t countOpenElements() const = 0;
    virtual void clear() = 0;

protected:
    ~IMarkupBuilder() = default;
};

/** Writes one document at a time on a stream (not owned; it must outlive the document). Writes are not
    buffered; the first failure of the stream sticks: every later call and endDocument answer
    kResultFailed. Every call outside a document answers kResultFailed. */
class ITextWriter : public IUnknown {
public:
    static constexpr UID iid{0x42DD4092, 0xAC3B, 0x4FF5, 0x9C, 0x8B, 0x20, 0x5C, 0x6E, 0xBC, 0xF4, 0x18};

    enum Format : std::int32_t { kPlainText = 0, kHtml = 1 };

    virtual std::int32_t getFormat() const = 0;

    /** Starts a document in kEncodingUTF8 or kEncodingUTF16LE (others are refused), without a byte-order
        mark. An HTML document starts with "<!DOCTYPE html>". A document still open is abandoned. */
    virtual tresult beginDocument(IStream* stream, TextEncoding encoding) = 0;
    /** HTML: writes the end tags of the elements still open. kResultOk when every write of the document
        succeeded; either way the document is over. */
    virtual tresult endDocument() = 0;

    /** A text (UTF-8); HTML escapes it as the markup builder does, plain text writes it as it is (bytes
        that are not valid UTF-8 as U+FFFD). */
    virtual tresult writeText(std::string_view utf8) = 0;
    /** A text and a line end ("\n"). */
    virtual tresult writeLine(std::string_view utf8) = 0;

    /** HTML only. The style sheet that writeTitle puts into the head, kept as it is; a sheet holding "<"
        is refused, so it cannot end its element. */
    virtual tresult setStyleSheet(std::string_view css) = 0;
    /** HTML only: the head, with the character set, the escaped title and the style sheet when set. */
    virtual tresult writeTitle(std::string_view utf8) = 0;
    /** HTML only: element names and attributes as for IMarkupBuilder; endElement must name the element
        opened last. */
    virtual tresult startElement(const char* name, const HtmlAttribute* attributes = nullptr,
                                 std::int32_t count = 0) = 0;
    virtual tresult endElement(const char* name) = 0;
    /** HTML only: a new markup builder (the caller owns the reference); null for plain text. */
    virtual IMarkupBuilder* createMarkupBuilder() = 0;
    /** HTML only: the builder's markup, then end tags for the elements it left open. */
    virtual tresult writeMarkup(const IMarkupBuilder* builder) = 0;

protected:
    ~ITextWriter() = default;
};

/** A new writer of the format (ITextWriter::Format); the caller owns the reference. Null for an unknown
    format. */
ITextWriter* ZorvCreateTextWriter(std::int32_t format);

/** The HTML escape of a text, as writers and builders apply it. */
std::string ZorvEscapeHtml(std::string_view utf8);

} // namespace tz
