// The XML event parser on expat, and the streaming XML writer.

#include "platform/text/Xml.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Utf.h"

#include <expat.h>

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
    textcodec::decodeUtf8(length < 0 ? std::string_view(text) : std::string_view(text, length), out);
}

bool isXmlChar(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c < 0xD800) return true;
    if (c < 0xE000) return false;
    if (c < 0x10000) return c != 0xFFFE && c != 0xFFFF;
    return c <= 0x10FFFF;
}

std::u16string_view viewOf(const IString* text) {
    if (!text) return {};
    return {text->getCharacters(), static_cast<std::size_t>(text->length())};
}

// ---- parser ------------------------------------------------------------------------------------------

class XmlParser final : public Counted<IXmlParser> {
public:
    XmlParser() {
        error_.adopt(ZorvCreateString());
        attributes_.adopt(ZorvCreateStringDictionary());
        for (ObjectRef<IString>& scratch : scratch_)
            scratch.adopt(ZorvCreateString());
    }

    void setHandler(IXmlContentHandler* handler) override { handler_ = handler; }
    void setOption(std::int32_t option) override { option_ = option; }
    void setLimits(std::int32_t maxDepth, std::int64_t maxBytes) override {
        if (maxDepth > 0) maxDepth_ = maxDepth;
        if (maxBytes > 0) maxBytes_ = maxBytes;
    }
    tresult parse(IStream* stream) override;
    const IString* getErrorMessage() const override { return error_.get(); }

private:
    static constexpr int kChunk = 64 * 1024;
    enum Scratch { kName, kKey, kValue, kData, kScratchCount };

    IXmlContentHandler* handler_ = nullptr;
    std::int32_t option_ = 0;
    std::int32_t maxDepth_ = kDefaultMaxDepth;
    std::int64_t maxBytes_ = kDefaultMaxBytes;
    ObjectRef<IString> error_;
    ObjectRef<IStringDictionary> attributes_;
    ObjectRef<IString> scratch_[kScratchCount];
    bool parsing_ = false;

    // State of the parse under way.
    XML_Parser expat_ = nullptr;
    std::int32_t depth_ = 0;
    bool stopped_ = false;
    tresult stopResult_ = kResultOk;
    std::string stopMessage_;
    std::u16string text_;
    std::u16string units_;
    bool inCData_ = false;

    ~XmlParser() override = default;

    void setError(const std::string& message) {
        error_->truncate(0);
        error_->appendCString(kEncodingUTF8, message.data(), static_cast<std::int32_t>(message.size()));
    }

    /** Ends the parse with result; the first reason given is the one reported. */
    void stop(tresult result, std::string message) {
        if (stopped_) return;
        stopped_ = true;
        stopResult_ = result;
        stopMessage_ = std::move(message);
        XML_StopParser(expat_, XML_FALSE);
    }

    bool check(tresult answer) {
        if (answer != kResultOk) stop(answer, "stopped by the content handler");
        return answer == kResultOk;
    }

    /** A scratch text filled with the UTF-8 text; made anew when a handler kept the old one. */
    IString* text(Scratch which, const XML_Char* utf8) {
        ObjectRef<IString>& scratch = scratch_[which];
        // A count above ours (and the probe's) means a handler holds the text.
        const bool kept = scratch->retain() > 2;
        scratch->release();
        if (kept) scratch.adopt(ZorvCreateString());
        units_.clear();
        expatText(utf8, -1, units_);
        scratch->truncate(0);
        scratch->appendCharacters(units_.data(), static_cast<std::int32_t>(units_.size()));
        return scratch.get();
    }

    void flushText() {
        if (text_.empty() && !inCData_) return;
        bool deliver = inCData_ || (option_ & kKeepWhitespace) != 0;
        for (std::size_t i = 0; !deliver && i < text_.size(); ++i) {
            const char16_t c = text_[i];
            deliver = !(c == u' ' || c == u'\t' || c == u'\n' || c == u'\r');
        }
        if (deliver && handler_)
            check(handler_->characterData(text_.data(), static_cast<std::int32_t>(text_.size()), inCData_));
        text_.clear();
    }

    static XmlParser& self(void* user) { return *static_cast<XmlParser*>(user); }

    static void onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
        XmlParser& p = self(user);
        if (p.stopped_) return;
        p.flushText();
        if (p.stopped_) return;
        if (++p.depth_ > p.maxDepth_) {
            p.stop(kResultFailed,
                   "elements are nested deeper than " + std::to_string(p.maxDepth_) + " levels");
            return;
        }
        if (!p.handler_) return;
        p.attributes_->removeAll();
        for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
            p.attributes_->setEntry(p.text(kKey, a[0]), p.text(kValue, a[1]));
        p.check(p.handler_->startElement(p.text(kName, name), p.attributes_));
    }

    static void onEnd(void* user, const XML_Char* name) {
        XmlParser& p = self(user);
        if (p.stopped_) return;
        p.flushText();
        if (p.stopped_) return;
        --p.depth_;
        if (p.handler_) p.check(p.handler_->endElement(p.text(kName, name)));
    }

    static void onText(void* user, const XML_Char* text, int length) {
        XmlParser& p = self(user);
        if (!p.stopped_) expatText(text, length, p.text_);
    }

    static void onCDataStart(void* user) {
        XmlParser& p = self(user);
        if (p.stopped_) return;
        p.flushText();
        p.inCData_ = true;
    }

    static void onCDataEnd(void* user) {
        XmlParser& p = self(user);
        if (p.stopped_) return;
        p.flushText();
        p.inCData_ = false;
    }

    static void onInstruction(void* user, const XML_Char* target, const XML_Char* data) {
        XmlParser& p = self(user);
        if (p.stopped_) return;
        p.flushText();
        if (p.stopped_ || !p.handler_) return;
        p.check(p.handler_->processingInstruction(p.text(kName, target), p.text(kData, data)));
    }

    // Entities are refused outright: no expansion can blow up and nothing is fetched from outside.
    static void onEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*) {
        self(user).stop(kResultFailed, "entity declarations are not allowed");
    }

    std::string expatError() const {
        char position[64];
        std::snprintf(position, sizeof(position), " (line %lu, column %lu)",
                      static_cast<unsigned long>(XML_GetCurrentLineNumber(expat_)),
                      static_cast<unsigned long>(XML_GetCurrentColumnNumber(expat_) + 1));
        const XML_LChar* message = XML_ErrorString(XML_GetErrorCode(expat_));
        return std::string(message ? message : "malformed document") + position;
    }

    tresult run(IStream* stream);
};

tresult XmlParser::parse(IStream* stream) {
    if (parsing_) {
        setError("the parser is already parsing");
        return kResultFailed;
    }
    if (!stream) {
        setError("no stream");
        return kResultFailed;
    }
    expat_ = XML_ParserCreate(nullptr);
    if (!expat_) {
        setError("out of memory");
        return kResultFailed;
    }
    parsing_ = true;
    depth_ = 0;
    stopped_ = false;
    stopResult_ = kResultOk;
    stopMessage_.clear();
    text_.clear();
    inCData_ = false;

    XML_SetUserData(expat_, this);
    XML_SetElementHandler(expat_, &onStart, &onEnd);
    XML_SetCharacterDataHandler(expat_, &onText);
    XML_SetCdataSectionHandler(expat_, &onCDataStart, &onCDataEnd);
    XML_SetProcessingInstructionHandler(expat_, &onInstruction);
    XML_SetEntityDeclHandler(expat_, &onEntityDeclaration);
    XML_SetParamEntityParsing(expat_, XML_PARAM_ENTITY_PARSING_NEVER);

    const tresult result = run(stream);
    XML_ParserFree(expat_);
    expat_ = nullptr;
    text_.clear();
    text_.shrink_to_fit();
    parsing_ = false;
    return result;
}

tresult XmlParser::run(IStream* stream) {
    error_->truncate(0);
    if (handler_ && !check(handler_->startDocument())) {
        setError(stopMessage_);
        return stopResult_;
    }
    std::int64_t total = 0;
    for (;;) {
        void* buffer = XML_GetBuffer(expat_, kChunk);
        if (!buffer) {
            setError("out of memory");
            return kResultFailed;
        }
        // One byte beyond the limit tells a document that is too long from one that just fits.
        const std::int64_t room = maxBytes_ - total + 1;
        const std::int32_t count =
            stream->read(buffer, room < kChunk ? static_cast<std::int32_t>(room) : kChunk);
        if (count < 0) {
            setError("the stream could not be read");
            return kResultFailed;
        }
        const bool tooLong = total + count > maxBytes_;
        const std::int32_t taken = tooLong ? static_cast<std::int32_t>(maxBytes_ - total) : count;
        total += taken;
        // What fits is still read, so that a caller who keeps a part-read document gets all of it.
        if (XML_ParseBuffer(expat_, taken, count == 0) != XML_STATUS_OK) {
            setError(stopped_ ? stopMessage_ : expatError());
            return stopped_ ? stopResult_ : kResultFailed;
        }
        if (tooLong) {
            setError("the document is longer than " + std::to_string(maxBytes_) + " bytes");
            return kResultFailed;
        }
        if (count == 0) break;
    }
    if (handler_ && !check(handler_->endDocument())) {
        setError(stopMessage_);
        return stopResult_;
    }
    return kResultOk;
}

// ---- writer ------------------------------------------------------------------------------------------

// Name characters of XML 1.0 (fifth edition), so that names in any script can be written.
bool isNameStart(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

class XmlWriter final : public Counted<IXmlWriter> {
public:
    tresult beginDocument(IStream* stream, TextEncoding encoding) override;
    tresult endDocument() override;
    tresult startElement(const IString* name, const IStringDictionary* attributes) override;
    tresult endElement(const IString* name) override;
    tresult writeElement(const IString* name, const IStringDictionary* attributes,
                         const IString* text) override;
    bool isElementOpen() const override { return !open_.empty(); }
    tresult writeCData(IStream* stream, TextEncoding encoding) override;
    tresult writeComment(const IString* text) override;

private:
    static constexpr std::size_t kFlushSize = 64 * 1024;

    ObjectRef<IStream> stream_;
    std::string out_;
    std::vector<std::string> open_;
    bool failed_ = false;

    ~XmlWriter() override = default;

    tresult fail() {
        failed_ = true;
        return kResultFailed;
    }
    bool ready() const { return stream_ && !failed_; }

    bool flush() {
        if (out_.empty()) return true;
        const auto size = static_cast<std::int32_t>(out_.size());
        const bool written = stream_->write(out_.data(), size) == size;
        out_.clear();
        return written;
    }
    tresult flushIfFull() {
        if (out_.size() >= kFlushSize && !flush()) return fail();
        return kResultOk;
    }

    void indent() { out_.append(open_.size(), '\t'); }

    /** The name in UTF-8, or false when it is not an XML name. */
    static bool nameOf(const IString* name, std::string& out);
    /** Escapes text for an attribute value (inAttribute) or element content. */
    void appendEscaped(std::u16string_view text, bool inAttribute);
    bool appendStartTag(const IString* name, const IStringDictionary* attributes, std::string& utf8Name);
};

bool XmlWriter::nameOf(const IString* name, std::string& out) {
    const std::u16string_view text = viewOf(name);
    out.clear();
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        const bool first = i == 0;
        const char32_t c = nextCodePoint(text, i);
        if (first ? !isNameStart(c) : !isNameChar(c)) return false;
        appendUtf8(out, c);
    }
    return true;
}

void XmlWriter::appendEscaped(std::u16string_view text, bool inAttribute) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = nextCodePoint(text, i);
        switch (c) {
        case '&':
            out_ += "&amp;";
            continue;
        case '<':
            out_ += "&lt;";
            continue;
        case '>':
            out_ += "&gt;";
            continue;
        case '"':
            out_ += inAttribute ? "&quot;" : "\"";
            continue;
        case '\r':
            out_ += "&#13;";
            continue;
        case '\t':
            out_ += inAttribute ? "&#9;" : "\t";
            continue;
        case '\n':
            out_ += inAttribute ? "&#10;" : "\n";
            continue;
        default:
            break;
        }
        if (!isXmlChar(c)) c = textcodec::kReplacementCharacter;
        appendUtf8(out_, c);
    }
}

bool XmlWriter::appendStartTag(const IString* name, const IStringDictionary* attributes,
                               std::string& utf8Name) {
    if (!nameOf(name, utf8Name)) return false;
    indent();
    out_ += '<';
    out_ += utf8Name;
    std::string key;
    const std::int32_t count = attributes ? attributes->countEntries() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!nameOf(attributes->getKeyAt(i), key)) return false;
        out_ += ' ';
        out_ += key;
        out_ += "=\"";
        appendEscaped(viewOf(attributes->getValueAt(i)), true);
        out_ += '"';
    }
    return true;
}

tresult XmlWriter::beginDocument(IStream* stream, TextEncoding encoding) {
    if (stream_ || !stream || encoding != kEncodingUTF8) return kResultFailed;
    stream_ = stream;
    failed_ = false;
    open_.clear();
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    return kResultOk;
}

tresult XmlWriter::endDocument() {
    if (!stream_) return kResultFailed;
    const bool ok = !failed_ && open_.empty() && flush();
    stream_.reset();
    out_.clear();
    open_.clear();
    return ok ? kResultOk : kResultFailed;
}

tresult XmlWriter::startElement(const IString* name, const IStringDictionary* attributes) {
    if (!ready()) return kResultFailed;
    std::string utf8Name;
    if (!appendStartTag(name, attributes, utf8Name)) return fail();
    out_ += ">\n";
    open_.push_back(std::move(utf8Name));
    return flushIfFull();
}

tresult XmlWriter::endElement(const IString* name) {
    if (!ready()) return kResultFailed;
    std::string utf8Name;
    if (open_.empty() || !nameOf(name, utf8Name) || utf8Name != open_.back()) return fail();
    open_.pop_back();
    indent();
    out_ += "</";
    out_ += utf8Name;
    out_ += ">\n";
    return flushIfFull();
}

tresult XmlWriter::writeElement(const IString* name, const IStringDictionary* attributes,
                                const IString* text) {
    if (!ready()) return kResultFailed;
    std::string utf8Name;
    if (!appendStartTag(name, attributes, utf8Name)) return fail();
    if (!text || text->isEmpty()) {
        out_ += "/>\n";
    } else {
        out_ += '>';
        appendEscaped(viewOf(text), false);
        out_ += "</";
        out_ += utf8Name;
        out_ += ">\n";
    }
    return flushIfFull();
}

tresult XmlWriter::writeCData(IStream* stream, TextEncoding encoding) {
    if (!ready()) return kResultFailed;
    if (!stream || (encoding != kEncodingUTF8 && encoding != 0)) return fail();

    std::string bytes;
    const bool seekable = stream->isSeekable();
    const std::int64_t position = seekable ? stream->tell() : 0;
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
    if (!textcodec::decode(encoding == kEncodingUTF8 ? kEncodingUTF8 : kEncodingUTF16LE, bytes.data(),
                           static_cast<std::int32_t>(bytes.size()), units))
        return fail();

    indent();
    out_ += "<![CDATA[";
    const std::u16string_view view(units);
    for (std::size_t i = 0; i < view.size();) {
        char32_t c = nextCodePoint(view, i);
        if (!isXmlChar(c)) c = textcodec::kReplacementCharacter;
        appendUtf8(out_, c);
        // "]]>" would end the section: close it after "]]" and go on in a new one.
        const std::size_t n = out_.size();
        if (c == '>' && n >= 3 && out_.compare(n - 3, 3, "]]>") == 0) out_.replace(n - 1, 1, "]]><![CDATA[>");
    }
    out_ += "]]>\n";
    return flushIfFull();
}

tresult XmlWriter::writeComment(const IString* text) {
    if (!ready()) return kResultFailed;
    indent();
    out_ += "<!--";
    const std::u16string_view view = viewOf(text);
    char32_t previous = 0;
    for (std::size_t i = 0; i < view.size();) {
        char32_t c = nextCodePoint(view, i);
        if (!isXmlChar(c)) c = textcodec::kReplacementCharacter;
        if (c == '-' && previous == '-') out_ += ' ';
        previous = c;
        appendUtf8(out_, c);
    }
    if (previous == '-') out_ += ' ';
    out_ += "-->\n";
    return flushIfFull();
}

} // namespace

IXmlParser* ZorvCreateXmlParser() { return new (std::nothrow) XmlParser; }

IXmlWriter* ZorvCreateXmlWriter() { return new (std::nothrow) XmlWriter; }

} // namespace tz
