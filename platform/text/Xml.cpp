// The XML event parser on expat, and the streaming XML writer.

#include "platform/text/Xml.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/NumberText.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Utf.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

// ---- characters --------------------------------------------------------------------------------------

using textcodec::appendUtf8;
using textcodec::nextCodePoint;

/** Expat hands out well-formed UTF-8 only. */
void expatText(const XML_Char* text, int length, std::u16string& out) {
    // Appends to out, so callers either clear it first or gather several pieces in it. A negative
    // length means terminated text. The answer of decodeUtf8 can be dropped because expat has
    // already checked the bytes.
    textcodec::decodeUtf8(length < 0 ? std::string_view(text) : std::string_view(text, length), out);
}

// ---- parser ------------------------------------------------------------------------------------------

class XmlParser final : public Counted<IXmlParser> {
public:
    XmlParser() {
        errorText.adopt(ZorvCreateString());
        attributeList.adopt(ZorvCreateStringDictionary());
        for (ObjectRef<IString>& scratch : scratchTexts)
            scratch.adopt(ZorvCreateString());
    }

    // A handler that also offers IXmlUtf8ContentHandler gets its element events through that
    // interface, without conversion to string objects. Text, processing instructions and the start
    // and end of the document still go through contentHandler.
    void setHandler(IXmlContentHandler* handler) override {
        contentHandler = handler;
        // Lives as long as the handler, which the parser does not retain either.
        utf8Handler = tz::queryInterface<IXmlUtf8ContentHandler>(handler);
        if (utf8Handler) utf8Handler->release();
    }
    void setOption(std::int32_t option) override { options = option; }
    void setLimits(std::int32_t maxDepth, std::int64_t maxBytes) override {
        // Zero or a negative value keeps the limit set before.
        if (maxDepth > 0) depthLimit = maxDepth;
        if (maxBytes > 0) byteLimit = maxBytes;
    }
    tresult parse(IStream* stream) override;
    const IString* getErrorMessage() const override { return errorText.get(); }

private:
    static constexpr int kChunk = 64 * 1024;
    /** The first read's size, doubled by each read up to kChunk: most documents are small, and a buffer of
        kChunk costs a large block from the heap (and its release merges the heap's small free blocks). */
    static constexpr int kFirstChunk = 4 * 1024;
    // One text for each role, so that the key and value of an attribute, or the target and data of
    // an instruction, do not overwrite each other within one call.
    enum Scratch { kName, kKey, kValue, kData, kScratchCount };

    IXmlContentHandler* contentHandler = nullptr;
    IXmlUtf8ContentHandler* utf8Handler = nullptr;
    std::int32_t options = 0;
    std::int32_t depthLimit = kDefaultMaxDepth;
    std::int64_t byteLimit = kDefaultMaxBytes;
    ObjectRef<IString> errorText;
    ObjectRef<IStringDictionary> attributeList;
    ObjectRef<IString> scratchTexts[kScratchCount];
    // Set while parse runs, to turn away a handler that calls parse from inside an event.
    bool parsing = false;

    // State of the parse under way.
    XML_Parser expat = nullptr;
    // Elements open now: raised in onStart, lowered in onEnd, compared with depthLimit.
    std::int32_t depth = 0;
    // Once set, the callbacks return at once, since expat may still deliver some events after
    // XML_StopParser.
    bool stopped = false;
    tresult stopResult = kResultOk;
    std::string stopMessage;
    // Gathers the pieces in which expat hands out one run of text, until flushText delivers them
    // together.
    std::u16string pendingText;
    // White space between elements, kept as the parser's bytes: it is dropped unless other text joins it.
    std::string pendingSpace;
    std::u16string units;
    bool inCData = false;

    ~XmlParser() override = default;

    void setError(const std::string& message) {
        errorText->truncate(0);
        errorText->appendCString(kEncodingUTF8, message.data(), static_cast<std::int32_t>(message.size()));
    }

    /** Ends the parse with result; the first reason given is the one reported. */
    void stop(tresult result, std::string message) {
        if (stopped) return;
        stopped = true;
        stopResult = result;
        stopMessage = std::move(message);
        // XML_FALSE makes the stop final, with no resuming. XML_ParseBuffer then fails, and run
        // reports stopMessage instead of expat's own error.
        XML_StopParser(expat, XML_FALSE);
    }

    // Turns an answer other than kResultOk into the result of the whole parse. The callbacks
    // ignore what check returns and rely on stopped; run, which calls it outside XML_ParseBuffer,
    // has to look at it.
    bool check(tresult answer) {
        if (answer != kResultOk) stop(answer, "stopped by the content handler");
        return answer == kResultOk;
    }

    /** A scratch text filled with the UTF-8 text; made anew when a handler kept the old one. */
    IString* text(Scratch which, const XML_Char* utf8) {
        ObjectRef<IString>& scratch = scratchTexts[which];
        // A count above ours (and the probe's) means a handler holds the text.
        const bool kept = scratch->retain() > 2;
        scratch->release();
        // The handler keeps the old object with its content, and the parser goes on with a new
        // one.
        if (kept) scratch.adopt(ZorvCreateString());
        units.clear();
        expatText(utf8, -1, units);
        scratch->truncate(0);
        scratch->appendCharacters(units.data(), static_cast<std::int32_t>(units.size()));
        return scratch.get();
    }

    // Delivers the text gathered so far. It runs before each element, instruction and CDATA
    // boundary, so that the handler sees events in document order and adjoining pieces of text as
    // one call.
    void flushText() {
        if (!pendingSpace.empty()) {
            // White space inside a CDATA section is content and goes through, as it does when
            // kKeepWhitespace is set.
            if (pendingText.empty() && !inCData && (options & kKeepWhitespace) == 0) {
                pendingSpace.clear(); // white space alone is not delivered
                return;
            }
            takePendingSpace();
        }
        // An empty CDATA section passes this test and is delivered as a text of length 0.
        if (pendingText.empty() && !inCData) return;
        bool deliver = inCData || (options & kKeepWhitespace) != 0;
        for (std::size_t i = 0; !deliver && i < pendingText.size(); ++i) {
            const char16_t c = pendingText[i];
            deliver = !(c == u' ' || c == u'\t' || c == u'\n' || c == u'\r');
        }
        if (deliver && contentHandler)
            check(contentHandler->characterData(pendingText.data(),
                                                static_cast<std::int32_t>(pendingText.size()), inCData));
        pendingText.clear();
    }

    static XmlParser& self(void* user) { return *static_cast<XmlParser*>(user); }

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
        XmlParser& p = self(user);
        if (p.stopped) return;
        p.flushText();
        // The flush calls the handler, which may have stopped the parse.
        if (p.stopped) return;
        // Counted before the comparison: with a limit of 3, the fourth nested element ends the
        // parse.
        if (++p.depth > p.depthLimit) {
            p.stop(kResultFailed,
                   "elements are nested deeper than " + std::to_string(p.depthLimit) + " levels");
            return;
        }
        if (!p.contentHandler) return;
        if (p.utf8Handler) {
            p.check(p.utf8Handler->startElementUtf8(name, attributes));
            return;
        }
        // The same dictionary is refilled for each element, so a handler that needs the attributes
        // after the call must copy them.
        p.attributeList->removeAll();
        // Names and values alternate, and a null name ends the list. If the dictionary holds on to
        // a text, its raised count makes text() create a new one for the next attribute instead of
        // overwriting it.
        for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
            p.attributeList->setEntry(p.text(kKey, a[0]), p.text(kValue, a[1]));
        p.check(p.contentHandler->startElement(p.text(kName, name), p.attributeList));
    }

    static void onEnd(void* user, const XML_Char* name) {
        XmlParser& p = self(user);
        if (p.stopped) return;
        p.flushText();
        if (p.stopped) return;
        // Lowered after the flush, so the text before an end tag is still delivered at the depth
        // of its element.
        --p.depth;
        if (p.utf8Handler)
            p.check(p.utf8Handler->endElementUtf8(name));
        else if (p.contentHandler)
            p.check(p.contentHandler->endElement(p.text(kName, name)));
    }

    void takePendingSpace() {
        // These bytes are ASCII white space only, so each one widens to exactly one UTF-16 unit
        // without decoding.
        pendingText.append(pendingSpace.begin(), pendingSpace.end());
        pendingSpace.clear();
    }

    static void onText(void* user, const XML_Char* text, int length) {
        XmlParser& p = self(user);
        if (p.stopped) return;
        const std::string_view bytes(text, static_cast<std::size_t>(std::max(length, 0)));
        const bool space = std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        });
        // Space goes to pendingSpace only while no other text is waiting, so the two buffers are
        // not filled at the same time. The pieces "\n " and "abc" end up as one text "\n abc"; a
        // space piece after "abc" joins pendingText directly.
        if (space && p.pendingText.empty()) {
            p.pendingSpace.append(bytes); // converted only if other text follows
            return;
        }
        if (!p.pendingSpace.empty()) p.takePendingSpace();
        expatText(text, length, p.pendingText);
    }

    static void onCDataStart(void* user) {
        XmlParser& p = self(user);
        if (p.stopped) return;
        // Must come before the flag changes, so that text in front of the section is not reported
        // as CDATA.
        p.flushText();
        p.inCData = true;
    }

    static void onCDataEnd(void* user) {
        XmlParser& p = self(user);
        if (p.stopped) return;
        // The other way round from onCDataStart: the section's text goes out while inCData still
        // marks it.
        p.flushText();
        p.inCData = false;
    }

    static void onInstruction(void* user, const XML_Char* target, const XML_Char* data) {
        XmlParser& p = self(user);
        if (p.stopped) return;
        p.flushText();
        if (p.stopped || !p.contentHandler) return;
        p.check(p.contentHandler->processingInstruction(p.text(kName, target), p.text(kData, data)));
    }

    // Entities are refused outright: no expansion can blow up and nothing is fetched from outside.
    static void onEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*) {
        self(user).stop(kResultFailed, "entity declarations are not allowed");
    }

    std::string expatError() const {
        char position[64];
        // Expat counts lines from one but columns from zero, hence the + 1 for the column.
        std::snprintf(position, sizeof(position), " (line %lu, column %lu)",
                      static_cast<unsigned long>(XML_GetCurrentLineNumber(expat)),
                      static_cast<unsigned long>(XML_GetCurrentColumnNumber(expat) + 1));
        const XML_LChar* message = XML_ErrorString(XML_GetErrorCode(expat));
        return std::string(message ? message : "malformed document") + position;
    }

    tresult run(IStream* stream);
};

tresult XmlParser::parse(IStream* stream) {
    // Tested before anything is reset: a nested call would otherwise replace the expat parser and
    // state of the parse under way.
    if (parsing) {
        setError("the parser is already parsing");
        return kResultFailed;
    }
    if (!stream) {
        setError("no stream");
        return kResultFailed;
    }
    // With no encoding named, expat goes by the byte-order mark or the XML declaration, else takes
    // UTF-8. A new parser is made for each document.
    expat = XML_ParserCreate(nullptr);
    if (!expat) {
        setError("out of memory");
        return kResultFailed;
    }
    parsing = true;
    depth = 0;
    stopped = false;
    stopResult = kResultOk;
    stopMessage.clear();
    pendingText.clear();
    pendingSpace.clear();
    inCData = false;

    // The callbacks are static; self() turns this pointer back into the object.
    XML_SetUserData(expat, this);
    XML_SetElementHandler(expat, &onStart, &onEnd);
    XML_SetCharacterDataHandler(expat, &onText);
    XML_SetCdataSectionHandler(expat, &onCDataStart, &onCDataEnd);
    XML_SetProcessingInstructionHandler(expat, &onInstruction);
    XML_SetEntityDeclHandler(expat, &onEntityDeclaration);
    XML_SetParamEntityParsing(expat, XML_PARAM_ENTITY_PARSING_NEVER);

    // run has several ways out. Keeping it separate lets the clean-up below happen once for all of
    // them.
    const tresult result = run(stream);
    XML_ParserFree(expat);
    expat = nullptr;
    pendingText.clear();
    // clear alone would keep the memory of a long text for as long as the parser object lives.
    pendingText.shrink_to_fit();
    pendingSpace.clear();
    pendingSpace.shrink_to_fit();
    parsing = false;
    return result;
}

tresult XmlParser::run(IStream* stream) {
    errorText->truncate(0);
    // A handler that refuses the document here ends the parse before anything is read from the
    // stream.
    if (contentHandler && !check(contentHandler->startDocument())) {
        setError(stopMessage);
        return stopResult;
    }
    std::int64_t total = 0;
    // Reads ask for 4, 8, 16, 32 and then 64 KiB, and stay at that size.
    for (std::int32_t chunk = kFirstChunk;; chunk = std::min(chunk * 2, kChunk)) {
        void* buffer = XML_GetBuffer(expat, chunk);
        if (!buffer) {
            setError("out of memory");
            return kResultFailed;
        }
        // One byte beyond the limit tells a document that is too long from one that just fits.
        const std::int64_t room = byteLimit - total + 1;
        // With a limit of 100 and nothing read yet, at most 101 bytes are asked for; if the last
        // of them arrives, the document is too long. As total never passes the limit, at least one
        // byte is wanted each time.
        const std::int32_t wanted = room < chunk ? static_cast<std::int32_t>(room) : chunk;
        // The block is filled as far as the stream goes, so that a document ending in it is parsed as the
        // last piece: expat counts lines and columns over every byte of a piece that is not the last.
        std::int32_t count = 0;
        bool ended = false;
        bool unreadable = false;
        while (count < wanted) {
            // A stream may answer fewer bytes than asked for, so reading goes on until the block
            // is full, the stream ends (0) or it fails (negative).
            const std::int32_t got = stream->read(static_cast<char*>(buffer) + count, wanted - count);
            if (got <= 0) {
                (got == 0 ? ended : unreadable) = true;
                break;
            }
            count += got;
        }
        const bool tooLong = total + count > byteLimit;
        // Leaves out the byte past the limit. Such a piece is not marked as the last, so expat
        // does not report a cut document and the length error below can be given.
        const std::int32_t taken = tooLong ? static_cast<std::int32_t>(byteLimit - total) : count;
        total += taken;
        // What fits is still read, so that a caller who keeps a part-read document gets all of it.
        if ((taken > 0 || !unreadable) && XML_ParseBuffer(expat, taken, ended) != XML_STATUS_OK) {
            // XML_ParseBuffer fails both when stop was called and when the document is malformed;
            // stopped tells the two apart. An empty last piece is also parsed, which lets expat
            // report a document that ends too early.
            setError(stopped ? stopMessage : expatError());
            return stopped ? stopResult : kResultFailed;
        }
        // Comes after parsing, so a malformed part read before the failure is the error reported.
        if (unreadable) {
            setError("the stream could not be read");
            return kResultFailed;
        }
        if (tooLong) {
            setError("the document is longer than " + std::to_string(byteLimit) + " bytes");
            return kResultFailed;
        }
        if (ended) break;
    }
    // Reached only when expat has accepted the complete document.
    if (contentHandler && !check(contentHandler->endDocument())) {
        setError(stopMessage);
        return stopResult;
    }
    return kResultOk;
}

// ---- writer ------------------------------------------------------------------------------------------

class XmlWriter final : public Counted<IXmlWriter> {
public:
    tresult beginDocument(IStream* stream, TextEncoding encoding) override;
    tresult endDocument() override;
    tresult startElement(const IString* name, const IStringDictionary* attributes) override;
    tresult endElement(const IString* name) override;
    tresult writeElement(const IString* name, const IStringDictionary* attributes,
                         const IString* text) override;
    bool isElementOpen() const override { return !openNames.empty(); }
    tresult writeCData(IStream* stream, TextEncoding encoding) override;
    tresult writeComment(const IString* text) override;
    tresult startElementUtf8(std::string_view name, const XmlAttribute* attributes,
                             std::int32_t count) override;
    tresult endElementUtf8(std::string_view name) override;
    tresult writeEmptyElementUtf8(std::string_view name, const XmlAttribute* attributes,
                                  std::int32_t count) override;

private:
    static constexpr std::size_t kFlushSize = 64 * 1024;

    // Set while a document is under way, including one that has failed; endDocument lets go of it.
    ObjectRef<IStream> target;
    std::string output;
    // Names of the open elements, the innermost last. The count also gives the depth of
    // indentation.
    std::vector<std::string> openNames;
    std::u16string number; // a real number being written
    // Stays set until the next beginDocument, and makes the calls in between answer kResultFailed.
    bool failed = false;

    ~XmlWriter() override = default;

    // A refused tag may already have left its first part in output, so the document cannot go on.
    // endDocument drops the buffer after a failure instead of writing it.
    tresult fail() {
        failed = true;
        return kResultFailed;
    }
    bool ready() const { return target && !failed; }

    bool flush() {
        if (output.empty()) return true;
        const auto size = static_cast<std::int32_t>(output.size());
        // A short write counts as a failure. The buffer is emptied either way, so nothing is sent
        // twice.
        const bool written = target->write(output.data(), size) == size;
        output.clear();
        return written;
    }
    tresult flushIfFull() {
        // Checked after a whole piece has been appended, so output can grow past kFlushSize by the
        // length of that piece.
        if (output.size() >= kFlushSize && !flush()) return fail();
        return kResultOk;
    }

    // One tab for each open element. Start tags are written before their name is pushed and end
    // tags after it is popped, so both stand at the same depth.
    void indent() { output.append(openNames.size(), '\t'); }

    /** The name in UTF-8, or false when it is not an XML name. */
    static bool nameOf(const IString* name, std::string& out);
    /** Escapes text for an attribute value (inAttribute) or element content. */
    void appendEscaped(std::u16string_view text, bool inAttribute);
    bool appendStartTag(const IString* name, const IStringDictionary* attributes, std::string& utf8Name);
    bool appendStartTag(std::string_view name, const XmlAttribute* attributes, std::int32_t count);
};

/** Whether UTF-8 bytes are an XML name. */
bool isXmlName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        // Noted before i moves on: the first character has a narrower set than the rest.
        const bool first = i == 0;
        const auto byte = static_cast<unsigned char>(name[i]);
        char32_t c = byte;
        if (byte < 0x80) {
            ++i;
        } else {
            c = textcodec::nextUtf8(name, i);
            if (c == textcodec::kInvalidCodePoint) return false;
        }
        if (first ? !isXmlNameStart(c) : !isXmlNameChar(c)) return false;
    }
    return true;
}

/** ASCII that element content and attribute values carry as it is. */
constexpr bool isPlainAscii(char16_t c) {
    // The double quote is left out although only attribute values escape it; in element content
    // appendEscaped writes it back as it is. The apostrophe may stay, because values are written
    // between double quotes.
    return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"';
}

bool XmlWriter::nameOf(const IString* name, std::string& out) {
    const std::u16string_view text = textView(name);
    out.clear();
    // An empty name is refused here, as the loop would accept it. On a later refusal out may hold
    // the characters before the bad one.
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        const bool first = i == 0;
        const char32_t c = nextCodePoint(text, i);
        if (first ? !isXmlNameStart(c) : !isXmlNameChar(c)) return false;
        appendUtf8(out, c);
    }
    return true;
}

void XmlWriter::appendEscaped(std::u16string_view text, bool inAttribute) {
    for (std::size_t i = 0; i < text.size();) {
        // A run of plain ASCII goes out in one step.
        std::size_t end = i;
        while (end < text.size() && isPlainAscii(text[end]))
            ++end;
        if (end > i) {
            const std::size_t at = output.size();
            output.resize(at + (end - i));
            for (std::size_t k = i; k < end; ++k)
                output[at + (k - i)] = static_cast<char>(text[k]);
            i = end;
            if (i == text.size()) break;
        }
        char32_t c = nextCodePoint(text, i);
        // For "x<y" the run above writes x, this switch writes the reference for "<", and the next
        // pass writes y. Escaping ">" everywhere also keeps "]]>" out of element content.
        switch (c) {
        case '&':
            output += "&amp;";
            continue;
        case '<':
            output += "&lt;";
            continue;
        case '>':
            output += "&gt;";
            continue;
        case '"':
            output += inAttribute ? "&quot;" : "\"";
            continue;
        case '\r':
            // A reader turns a bare carriage return into a line feed; the reference keeps it.
            output += "&#13;";
            continue;
        case '\t':
            // Readers turn bare tabs and line feeds in attribute values into spaces, so these are
            // written as references there. Element content keeps them as they are.
            output += inAttribute ? "&#9;" : "\t";
            continue;
        case '\n':
            output += inAttribute ? "&#10;" : "\n";
            continue;
        default:
            break;
        }
        // Characters that XML cannot carry, even as references, are replaced rather than failing
        // the document.
        if (!isXmlCharacter(c)) c = textcodec::kReplacementCharacter;
        appendUtf8(output, c);
    }
}

bool XmlWriter::appendStartTag(const IString* name, const IStringDictionary* attributes,
                               std::string& utf8Name) {
    // Writes the tag without its end, so the caller can choose between ">" and "/>". A bad element
    // name is found before anything is appended, but a bad attribute name leaves a partial tag, so
    // callers must answer false with fail().
    if (!nameOf(name, utf8Name)) return false;
    indent();
    output += '<';
    output += utf8Name;
    std::string key;
    const std::int32_t count = attributes ? attributes->countEntries() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!nameOf(attributes->getKeyAt(i), key)) return false;
        output += ' ';
        output += key;
        output += "=\"";
        appendEscaped(textView(attributes->getValueAt(i)), true);
        output += '"';
    }
    return true;
}

bool XmlWriter::appendStartTag(std::string_view name, const XmlAttribute* attributes, std::int32_t count) {
    if (!isXmlName(name)) return false;
    indent();
    output += '<';
    output += name;
    for (std::int32_t i = 0; i < count; ++i) {
        const XmlAttribute& attribute = attributes[i];
        if (!isXmlName(attribute.name)) return false;
        output += ' ';
        output += attribute.name;
        output += "=\"";
        // Numbers are formatted here, without a string object for the value; other kinds are
        // written as escaped text.
        switch (attribute.kind) {
        case XmlAttribute::kInteger: {
            char digits[24];
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, attribute.integer);
            (void)error; // 24 bytes hold every int64
            output.append(digits, end);
            break;
        }
        case XmlAttribute::kReal:
            // Cleared first, so the digits of an earlier attribute are not written again.
            number.clear();
            numbertext::appendDouble(number, attribute.real, -1);
            appendEscaped(number, true);
            break;
        default:
            appendEscaped(attribute.value, true);
            break;
        }
        output += '"';
    }
    return true;
}

tresult XmlWriter::startElementUtf8(std::string_view name, const XmlAttribute* attributes,
                                    std::int32_t count) {
    if (!ready()) return kResultFailed;
    if (!appendStartTag(name, attributes, count)) return fail();
    output += ">\n";
    // Stores a copy, since name is only a view of the caller's characters.
    openNames.emplace_back(name);
    return flushIfFull();
}

tresult XmlWriter::endElementUtf8(std::string_view name) {
    if (!ready()) return kResultFailed;
    // Open names are XML names, so matching one checks the name too.
    if (openNames.empty() || name != openNames.back()) return fail();
    openNames.pop_back();
    indent();
    output += "</";
    output += name;
    output += ">\n";
    return flushIfFull();
}

tresult XmlWriter::writeEmptyElementUtf8(std::string_view name, const XmlAttribute* attributes,
                                         std::int32_t count) {
    if (!ready()) return kResultFailed;
    if (!appendStartTag(name, attributes, count)) return fail();
    // The element is complete at once, so nothing is pushed to openNames and no end call belongs
    // to it.
    output += "/>\n";
    return flushIfFull();
}

tresult XmlWriter::beginDocument(IStream* stream, TextEncoding encoding) {
    // A document already open is not abandoned: endDocument must come first, even after a failure.
    if (target || !stream || encoding != kEncodingUTF8) return kResultFailed;
    target.assign(stream);
    failed = false;
    openNames.clear();
    output = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    return kResultOk;
}

tresult XmlWriter::endDocument() {
    if (!target) return kResultFailed;
    // Evaluated from left to right: the rest of the buffer is written only if nothing failed and
    // no element is still open. The state is reset in any case, so the writer can begin another
    // document.
    const bool ok = !failed && openNames.empty() && flush();
    target.reset();
    output.clear();
    openNames.clear();
    return ok ? kResultOk : kResultFailed;
}

tresult XmlWriter::startElement(const IString* name, const IStringDictionary* attributes) {
    if (!ready()) return kResultFailed;
    std::string utf8Name;
    if (!appendStartTag(name, attributes, utf8Name)) return fail();
    output += ">\n";
    openNames.push_back(std::move(utf8Name));
    return flushIfFull();
}

tresult XmlWriter::endElement(const IString* name) {
    if (!ready()) return kResultFailed;
    std::string utf8Name;
    // The emptiness test must come before back(), and nameOf fills utf8Name for the comparison
    // after it.
    if (openNames.empty() || !nameOf(name, utf8Name) || utf8Name != openNames.back()) return fail();
    openNames.pop_back();
    indent();
    output += "</";
    output += utf8Name;
    output += ">\n";
    return flushIfFull();
}

tresult XmlWriter::writeElement(const IString* name, const IStringDictionary* attributes,
                                const IString* text) {
    if (!ready()) return kResultFailed;
    std::string utf8Name;
    if (!appendStartTag(name, attributes, utf8Name)) return fail();
    if (!text || text->isEmpty()) {
        output += "/>\n";
    } else {
        output += '>';
        // Text and both tags stay on one line, because a line end or tab added here would become
        // part of the content.
        appendEscaped(textView(text), false);
        output += "</";
        output += utf8Name;
        output += ">\n";
    }
    return flushIfFull();
}

tresult XmlWriter::writeCData(IStream* stream, TextEncoding encoding) {
    if (!ready()) return kResultFailed;
    // Encoding 0 is accepted as well and is read below as little-endian UTF-16.
    if (!stream || (encoding != kEncodingUTF8 && encoding != 0)) return fail();

    std::string bytes;
    const bool seekable = stream->isSeekable();
    const std::int64_t position = seekable ? stream->tell() : 0;
    // A seekable stream is read from its start, wherever it stood, and put back after the last
    // read. Another stream is read from where it stands.
    if (seekable) stream->seek(0, IStream::kSeekSet);
    char chunk[16 * 1024];
    for (;;) {
        const std::int32_t count = stream->read(chunk, sizeof(chunk));
        if (count < 0) return fail();
        if (count == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    if (seekable) stream->seek(position, IStream::kSeekSet);

    // Valid UTF-8, or little-endian 16-bit text with every surrogate paired.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return fail();
    std::u16string units;
    // Decoding comes before the section is opened, so bad input adds nothing to output.
    if (!textcodec::decode(encoding == kEncodingUTF8 ? kEncodingUTF8 : kEncodingUTF16LE, bytes.data(),
                           static_cast<std::int32_t>(bytes.size()), units))
        return fail();

    indent();
    output += "<![CDATA[";
    const std::u16string_view view(units);
    for (std::size_t i = 0; i < view.size();) {
        char32_t c = nextCodePoint(view, i);
        if (!isXmlCharacter(c)) c = textcodec::kReplacementCharacter;
        appendUtf8(output, c);
        // "]]>" would end the section: close it after "]]" and go on in a new one.
        const std::size_t n = output.size();
        // For the text a]]>b the first section ends up holding a]] and the second >b, which a
        // reader joins again. The test looks at the last three bytes of output after each ">".
        if (c == '>' && n >= 3 && output.compare(n - 3, 3, "]]>") == 0)
            output.replace(n - 1, 1, "]]><![CDATA[>");
    }
    output += "]]>\n";
    return flushIfFull();
}

tresult XmlWriter::writeComment(const IString* text) {
    if (!ready()) return kResultFailed;
    indent();
    output += "<!--";
    const std::u16string_view view = textView(text);
    char32_t previous = 0;
    for (std::size_t i = 0; i < view.size();) {
        char32_t c = nextCodePoint(view, i);
        if (!isXmlCharacter(c)) c = textcodec::kReplacementCharacter;
        // XML forbids two hyphens in a row inside a comment, so "a--b" is written as "a- -b".
        if (c == '-' && previous == '-') output += ' ';
        previous = c;
        appendUtf8(output, c);
    }
    // A hyphen at the end would run into the closing mark, so a space goes between them.
    if (previous == '-') output += ' ';
    output += "-->\n";
    return flushIfFull();
}

} // namespace

// Answers null instead of throwing when there is no memory for the object, so the caller has to
// test the result; the same holds for the writer below.
IXmlParser* ZorvCreateXmlParser() { return new (std::nothrow) XmlParser; }

IXmlWriter* ZorvCreateXmlWriter() { return new (std::nothrow) XmlWriter; }

} // namespace tz
