/*
 * Produces HTML or plain text and sends it to a stream in UTF-8 or UTF-16LE. TextWriter works
 * between beginDocument and endDocument: its output goes through put, which converts the encoding,
 * and putBytes, which hands the bytes over and records a failure for the rest of the document.
 * MarkupBuilder collects a fragment in memory instead, and writeMarkup later passes it to the
 * writer. Both share the tag and escaping helpers and keep a stack of open elements, so that end
 * tags come out innermost first.
 */
#include "platform/text/TextWriter.h"

#include "platform/base/Counted.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace tz {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Names are checked, never escaped: an element or attribute name from outside cannot carry markup.
bool isHtmlName(std::string_view name) {
    // The first character must be a letter, then digits and hyphens are allowed too: "h1" and
    // "data-x" pass, while "1h", "a b" and the empty name are refused.
    if (name.empty() || !isAsciiLetter(name[0])) return false;
    for (const char c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-') return false;
    return true;
}

bool isVoidElement(std::string_view name) {
    // These elements have no end tag, so callers must not put them on their open stack; otherwise
    // a closing "</br>" would be written later.
    static constexpr std::array<std::string_view, 8> kVoid{"br",   "hr",    "img", "meta",
                                                           "link", "input", "wbr", "col"};
    for (const std::string_view candidate : kVoid) {
        if (candidate.size() != name.size()) continue;
        bool same = true;
        // Only the caller's name is folded to lower case, as the table already is: 'B' (66)
        // becomes 66 - 65 + 97 = 98, 'b', so "BR" matches "br".
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = candidate[i] == (name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]);
        if (same) return true;
    }
    return false;
}

// Block elements end with a line end, so the file reads line by line.
bool endsLine(std::string_view name) {
    // "td" is not in the list, so the cells of a row stay together on one line.
    static constexpr std::array<std::string_view, 13> kBlocks{
        "html", "head", "body", "table", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "p", "div"};
    for (const std::string_view candidate : kBlocks)
        if (candidate == name) return true;
    return false;
}

// Containers of other blocks also break the line after their start tag.
bool startsLine(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kContainers{"html", "head", "body", "table", "tr"};
    for (const std::string_view candidate : kContainers)
        if (candidate == name) return true;
    return false;
}

// Escapes text for element content and for quoted attribute values alike, which is why both kinds
// of quote are replaced. Malformed input never makes it fail; the result is valid UTF-8 that
// cannot open a tag or end an attribute.
void appendEscaped(std::string& out, std::string_view utf8) {
    std::size_t index = 0;
    while (index < utf8.size()) {
        const char c = utf8[index];
        switch (c) {
        case '&':
            out += "&amp;";
            ++index;
            continue;
        case '<':
            out += "&lt;";
            ++index;
            continue;
        case '>':
            out += "&gt;";
            ++index;
            continue;
        case '"':
            out += "&quot;";
            ++index;
            continue;
        case '\'':
            out += "&#39;";
            ++index;
            continue;
        default:
            break;
        }
        // Decodes one code point and moves index past it. For an invalid sequence a single byte is
        // skipped and replaced, so the loop always advances and decoding resumes at the next byte.
        char32_t code = textcodec::nextUtf8(utf8, index);
        if (code == textcodec::kInvalidCodePoint) {
            ++index;
            code = textcodec::kReplacementCharacter;
        }
        // Control characters other than tab, line feed and carriage return become the replacement
        // character, including 0x7F and the range 0x80 to 0x9F.
        const bool control = (code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0x7F ||
                             (code >= 0x80 && code <= 0x9F);
        textcodec::appendUtf8(out, control ? textcodec::kReplacementCharacter : code);
    }
}

// Appends a start tag; false (nothing appended) for a refused name.
bool appendStartTag(std::string& out, const char* name, const HtmlAttribute* attributes, std::int32_t count) {
    if (!name || !isHtmlName(name) || count < 0 || (count > 0 && !attributes)) return false;
    // All attribute names are checked before the first character is appended, so a refusal leaves
    // out unchanged.
    for (std::int32_t i = 0; i < count; ++i)
        if (!isHtmlName(attributes[i].name)) return false;
    out += '<';
    out += name;
    for (std::int32_t i = 0; i < count; ++i) {
        out += ' ';
        out += attributes[i].name;
        out += "=\"";
        appendEscaped(out, attributes[i].value);
        out += '"';
    }
    out += '>';
    return true;
}

void appendEndTag(std::string& out, std::string_view name) {
    out += "</";
    out += name;
    out += '>';
    if (endsLine(name)) out += '\n';
}

class MarkupBuilder final : public Counted<IMarkupBuilder> {
public:
    bool startElement(const char* name, const HtmlAttribute* attributes, std::int32_t count) override {
        if (!appendStartTag(markup, name, attributes, count)) return false;
        // The name may be read as a view only from here on, because appendStartTag has already
        // refused null.
        if (startsLine(name)) markup += '\n';
        if (!isVoidElement(name)) open.emplace_back(name);
        return true;
    }
    bool endElement() override {
        if (open.empty()) return false;
        // The tag is written before the pop, since the name passed on is a view into the string
        // that the pop destroys.
        appendEndTag(markup, open.back());
        open.pop_back();
        return true;
    }
    void text(std::string_view utf8) override { appendEscaped(markup, utf8); }
    void lineBreak() override { markup += "<br>"; }
    void heading(std::int32_t level, std::string_view utf8) override {
        // The level is clamped to 1 to 6 and becomes one digit, so 0 gives "h1" and 9 gives "h6".
        const char name[3] = {'h', static_cast<char>('0' + (level < 1 ? 1 : level > 6 ? 6 : level)), 0};
        startElement(name, nullptr, 0);
        text(utf8);
        endElement();
    }
    // Table, row and cell each stay open until a matching endElement; after beginTable, beginRow
    // and beginCell, three calls are needed to close them.
    void beginTable() override { startElement("table", nullptr, 0); }
    void beginRow() override { startElement("tr", nullptr, 0); }
    void beginCell() override { startElement("td", nullptr, 0); }
    const std::string& getMarkup() const override { return markup; }
    std::int32_t countOpenElements() const override { return static_cast<std::int32_t>(open.size()); }
    void clear() override {
        markup.clear();
        open.clear();
    }

    /** The markup and the end tags of the elements left open. */
    std::string closedMarkup() const {
        // Works on a copy, so the builder keeps its open elements and can be continued. With
        // table, tr and td open, "</td></tr>" and "</table>" are added, each of the last two
        // followed by a line end.
        std::string out = markup;
        for (auto name = open.rbegin(); name != open.rend(); ++name)
            appendEndTag(out, *name);
        return out;
    }

private:
    std::string markup;
    std::vector<std::string> open;
};

class TextWriter final : public Counted<ITextWriter> {
public:
    explicit TextWriter(std::int32_t format) : format(format) {}

    std::int32_t getFormat() const override { return format; }

    tresult beginDocument(IStream* target, TextEncoding textEncoding) override {
        // The old state is dropped before the arguments are checked, so a refused call leaves no
        // document active and later writes fail.
        stream = nullptr;
        open.clear();
        styleSheet.clear();
        if (!target || (textEncoding != kEncodingUTF8 && textEncoding != kEncodingUTF16LE))
            return kResultFailed;
        stream = target;
        encoding = textEncoding;
        // Must be reset before the first put, which refuses to write while the flag is set.
        failed = false;
        if (format == kHtml) return put("<!DOCTYPE html>\n");
        return kResultOk;
    }

    tresult endDocument() override {
        if (!stream) return kResultFailed;
        while (!open.empty()) {
            std::string tag;
            appendEndTag(tag, open.back());
            open.pop_back();
            // The result can be ignored because a failed write is remembered in failed, which is
            // read after the loop.
            put(tag);
        }
        const bool good = !failed;
        stream = nullptr;
        return good ? kResultOk : kResultFailed;
    }

    tresult writeText(std::string_view utf8) override {
        if (!stream) return kResultFailed;
        if (format == kHtml) {
            std::string escaped;
            // Escaping already replaces invalid bytes, so only the plain text path below needs
            // toValidUtf8.
            appendEscaped(escaped, utf8);
            return put(escaped);
        }
        return put(textcodec::toValidUtf8(utf8));
    }

    tresult writeLine(std::string_view utf8) override {
        const tresult result = writeText(utf8);
        return result == kResultOk ? put("\n") : result;
    }

    tresult setStyleSheet(std::string_view css) override {
        // The style sheet goes into the head unescaped, so any '<' is refused; otherwise
        // "</style>" in it could end the element early. It is only stored here and has to be set
        // before writeTitle to appear.
        if (!stream || format != kHtml || css.find('<') != std::string_view::npos) return kResultFailed;
        styleSheet = textcodec::toValidUtf8(css);
        return kResultOk;
    }

    tresult writeTitle(std::string_view utf8) override {
        if (!stream || format != kHtml) return kResultFailed;
        std::string head = "<head>\n<meta charset=\"utf-8\">\n<title>";
        appendEscaped(head, utf8);
        head += "</title>\n";
        if (!styleSheet.empty()) head += "<style>" + styleSheet + "</style>\n";
        head += "</head>\n";
        return put(head);
    }

    tresult startElement(const char* name, const HtmlAttribute* attributes, std::int32_t count) override {
        if (!stream || format != kHtml) return kResultFailed;
        std::string tag;
        if (!appendStartTag(tag, name, attributes, count)) return kResultFailed;
        if (startsLine(name)) tag += '\n';
        if (!isVoidElement(name)) open.emplace_back(name);
        return put(tag);
    }

    tresult endElement(const char* name) override {
        // Only the innermost element can be ended, and the name must match its start exactly,
        // including case. A refusal writes nothing and does not mark the document as failed.
        if (!stream || format != kHtml || open.empty() || !name || open.back() != name) return kResultFailed;
        std::string tag;
        appendEndTag(tag, open.back());
        open.pop_back();
        return put(tag);
    }

    IMarkupBuilder* createMarkupBuilder() override { return format == kHtml ? new MarkupBuilder : nullptr; }

    tresult writeMarkup(const IMarkupBuilder* builder) override {
        if (!stream || format != kHtml || !builder) return kResultFailed;
        // Only our own builders: their markup was escaped as it was built.
        const auto* ours = dynamic_cast<const MarkupBuilder*>(builder);
        if (!ours) return kResultFailed;
        // The fragment arrives with its own elements closed, so the writer's open stack needs no
        // change.
        return put(ours->closedMarkup());
    }

private:
    tresult put(std::string_view utf8) {
        if (!stream) return kResultFailed;
        // After one failed write nothing more is sent, so the stream never receives later text
        // behind a gap.
        if (failed) return kResultFailed;
        if (encoding == kEncodingUTF16LE) {
            std::u16string units;
            textcodec::decodeUtf8(textcodec::toValidUtf8(utf8), units);
            std::string bytes;
            bytes.reserve(units.size() * 2);
            for (const char16_t unit : units) {
                // The low byte goes first whatever the byte order of the machine: U+20AC becomes
                // AC 20.
                bytes += static_cast<char>(unit & 0xFF);
                bytes += static_cast<char>(unit >> 8);
            }
            return putBytes(bytes);
        }
        return putBytes(utf8);
    }

    tresult putBytes(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // The stream takes a 32-bit count, so larger data is split: 3221225472 bytes go out as
            // 2147483647 and then 1073741825.
            const std::size_t chunk = std::min<std::size_t>(
                bytes.size() - done, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
            const std::int32_t written = stream->write(bytes.data() + done, static_cast<std::int32_t>(chunk));
            // A short write counts as a failure and is not retried. Empty data never reaches this
            // point and succeeds.
            if (written != static_cast<std::int32_t>(chunk)) {
                failed = true;
                return kResultFailed;
            }
            done += chunk;
        }
        return kResultOk;
    }

    const std::int32_t format;
    // A plain pointer that is not retained here, so the stream must stay alive until endDocument.
    // Null means that no document is active.
    IStream* stream = nullptr;
    TextEncoding encoding = kEncodingUTF8;
    bool failed = false;
    std::string styleSheet;
    std::vector<std::string> open;
};

} // namespace

ITextWriter* ZorvCreateTextWriter(std::int32_t format) {
    // Checked here because the methods only compare with kHtml, and any other value would behave
    // as plain text.
    if (format != ITextWriter::kPlainText && format != ITextWriter::kHtml) return nullptr;
    return new TextWriter(format);
}

// Existing entities are not recognised, so text must be escaped only once: "&amp;" would become
// "&amp;amp;".
std::string ZorvEscapeHtml(std::string_view utf8) {
    std::string out;
    appendEscaped(out, utf8);
    return out;
}

} // namespace tz
