/*
 * Parses one JSON document by recursive descent straight from the input's pieces, turning it into
 * handler calls as it goes. Every byte is reached through atEnd, which loads the next piece when
 * the current one is used up, so a token may be cut anywhere between pieces. Any error or refusal
 * throws Stop, which unwinds the recursion to readJsonStream and becomes its error and position.
 * Events go out before the rest of the document is checked, so on failure the handler has already
 * seen the part before the error.
 */
#include "zadavu/protocol/JsonStream.h"

#include "platform/base/ObjectRef.h"
#include "platform/text/Json.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace tz {
namespace {

/** Thrown to end the read: error holds why. */
struct Stop {};

// Serves one document: the position, the depth and the ended flag are not reset.
class StreamReader {
public:
    StreamReader(JsonInput& input, IJsonHandler& handler, IJsonTextPieces* pieces)
        : input(input), handler(handler), pieces(pieces) {}

    void document() {
        // A byte order mark may come first, as the parser allows.
        if (peek() == '\xEF') {
            // Taken byte by byte, since the mark may itself be split over two pieces.
            for (const char mark : {'\xEF', '\xBB', '\xBF'})
                if (atEnd() || take() != mark) fail("invalid BOM");
        }
        skipSpace();
        if (atEnd()) fail("unexpected end of input; expected value");
        value("");
        skipSpace();
        if (!atEnd()) fail("unexpected content; expected end of input");
    }

    // before counts the pieces already left behind, at the bytes used of the current one: 3 bytes
    // into the second piece after a first of 10 gives 13.
    std::int64_t consumed() const { return before + static_cast<std::int64_t>(at); }
    std::string message;

private:
    JsonInput& input;
    IJsonHandler& handler;
    IJsonTextPieces* const pieces;
    // A view into the input's own bytes, valid only until atEnd asks for the next piece.
    std::string_view piece;
    std::size_t at = 0;
    std::int64_t before = 0;
    std::int32_t depth = 0;
    bool ended = false;

    [[noreturn]] void fail(const char* reason) {
        // The input's failure goes before the syntax error, because a broken input would otherwise
        // be reported as a document that ends too early.
        if (message.empty()) message = input.failure().empty() ? reason : input.failure();
        throw Stop{};
    }
    void refused() { fail("the receiver refused the document"); }

    // False guarantees that piece[at] can be read. It may replace piece and reset at, so pointers
    // or indexes into the old piece must be used up before the call. Once ended is set, the input
    // is not asked again.
    bool atEnd() {
        while (at >= piece.size()) {
            if (ended) return true;
            before += static_cast<std::int64_t>(piece.size());
            at = 0;
            piece = input.next();
            if (piece.empty()) {
                ended = true;
                if (!input.failure().empty()) fail("");
                return true;
            }
        }
        return false;
    }
    // The end gives a zero byte, which starts no token, so callers may compare without testing for
    // the end first.
    char peek() { return atEnd() ? '\0' : piece[at]; }
    char take() {
        if (atEnd()) fail("unexpected end of input");
        return piece[at++];
    }
    void skipSpace() {
        while (!atEnd()) {
            const char c = piece[at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++at;
        }
    }
    void expect(char wanted, const char* reason) {
        skipSpace();
        if (atEnd() || piece[at] != wanted) fail(reason);
        ++at;
    }

    void enter() {
        // Checked before the handler hears of the new level, so it gets no begin call beyond the
        // limit.
        if (depth >= JsonParseLimits::kMaxDepth) fail("document nested too deeply");
        ++depth;
    }

    // Reads one value of any kind and calls itself for nested ones; key is empty for the
    // document's root and for array elements. The caller skips white space first. A begin call has
    // its end call only if everything between them parsed and was accepted.
    void value(const std::string& key) {
        const char c = peek();
        if (c == '{') {
            ++at;
            enter();
            if (!handler.beginObject(key.c_str())) refused();
            skipSpace();
            if (peek() == '}') {
                ++at;
            } else {
                // One buffer serves all names of this object: the value is finished before the
                // next name overwrites it, and nested objects have their own.
                std::string name;
                for (;;) {
                    skipSpace();
                    if (peek() != '"') fail("expected string literal");
                    ++at;
                    keyText(name);
                    expect(':', "expected ':'");
                    skipSpace();
                    value(name);
                    skipSpace();
                    const char next = atEnd() ? '\0' : take();
                    if (next == '}') break;
                    // After a comma the loop demands another name, so {"a":1,} fails at the
                    // closing brace.
                    if (next != ',') fail("expected ',' or '}'");
                }
            }
            --depth;
            if (!handler.endObject()) refused();
        } else if (c == '[') {
            ++at;
            enter();
            if (!handler.beginArray(key.c_str())) refused();
            skipSpace();
            if (peek() == ']') {
                ++at;
            } else {
                for (;;) {
                    skipSpace();
                    // A closing bracket starts no value, so [1,] fails here.
                    value("");
                    skipSpace();
                    const char next = atEnd() ? '\0' : take();
                    if (next == ']') break;
                    if (next != ',') fail("expected ',' or ']'");
                }
            }
            --depth;
            if (!handler.endArray()) refused();
        } else if (c == '"') {
            ++at;
            textValue(key);
        } else if (c == 't' || c == 'f' || c == 'n') {
            const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            // Only the word's own letters are taken; in "truex" the x is left for the caller to
            // reject.
            for (const char* w = word; *w; ++w)
                if (atEnd() || take() != *w) fail("invalid literal");
            // Left as constructed, data stands for null; true and false are handed on as the
            // integers 1 and 0.
            VariantData data;
            if (c != 'n') {
                data.type = VariantData::kInt;
                data.intValue = c == 't' ? 1 : 0;
            }
            give(key, data);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            number(key);
        } else {
            fail(atEnd() ? "unexpected end of input; expected value" : "invalid value");
        }
    }

    void give(const std::string& key, const VariantData& data) {
        if (!handler.setValue(key.c_str(), data)) refused();
    }

    // ---- numbers: the grammar checked here, the value read as the parser reads it ----

    void digits(std::string& token) {
        if (atEnd() || piece[at] < '0' || piece[at] > '9') fail("invalid number");
        while (!atEnd() && piece[at] >= '0' && piece[at] <= '9')
            token += piece[at++];
    }

    void number(const std::string& key) {
        // Collected in a string because the digits may be spread over pieces, while the
        // conversions need them in one run.
        std::string token;
        bool integral = true;
        if (peek() == '-') token += take();
        // A leading zero stands alone: of 012 only the 0 is taken, and the caller then fails on
        // the 1.
        if (peek() == '0') {
            token += take();
        } else {
            digits(token);
        }
        if (peek() == '.') {
            token += take();
            digits(token);
            integral = false;
        }
        if (peek() == 'e' || peek() == 'E') {
            token += take();
            if (peek() == '+' || peek() == '-') token += take();
            digits(token);
            integral = false;
        }
        VariantData data;
        const char* first = token.data();
        const char* last = first + token.size();
        if (integral) {
            std::int64_t signedValue = 0;
            // Whole numbers stay exact as long as they fit: 9223372036854775807 comes as an
            // integer, 9223372036854775808 goes on to the unsigned attempt and becomes a double,
            // and 18446744073709551616 fits neither and is read as a double below.
            if (std::from_chars(first, last, signedValue).ec == std::errc()) {
                data.type = VariantData::kInt;
                data.intValue = signedValue;
                return give(key, data);
            }
            std::uint64_t unsignedValue = 0;
            if (token[0] != '-' && std::from_chars(first, last, unsignedValue).ec == std::errc()) {
                // Beyond 64-bit signed: kept as the nearest double.
                data.type = VariantData::kFloat;
                data.floatValue = static_cast<double>(unsignedValue);
                return give(key, data);
            }
        }
        data.type = VariantData::kFloat;
        // from_chars leaves the value untouched when out of range and does not tell too large from
        // too small; strtod does. So 1e400 becomes infinity and is refused, while 1e-400 becomes
        // zero and is accepted.
        if (std::from_chars(first, last, data.floatValue).ec != std::errc())
            data.floatValue = std::strtod(token.c_str(), nullptr); // out of range: infinity or zero
        if (!std::isfinite(data.floatValue)) fail("number overflow");
        give(key, data);
    }

    // ---- texts: checked as UTF-8 as they come, handed on in runs ----

    /** Where a text goes: a string built for a key or a text object, pieces, or nowhere. */
    struct Sink {
        std::string* whole = nullptr;
        IJsonTextPieces* pieces = nullptr;
        bool zeroRefused = false; // keys hold no zero byte
    };

    void put(const Sink& sink, const char* bytes, std::size_t size) {
        // Runs between two escapes are often empty; addText is not called for them.
        if (size == 0) return;
        if (sink.whole) sink.whole->append(bytes, size);
        if (sink.pieces && !sink.pieces->addText(bytes, size)) refused();
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    std::uint32_t fourHex() {
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            // Testing for the end first gives a cut escape this message and not the general one of
            // take.
            const int digit = atEnd() ? -1 : hexDigit(take());
            if (digit < 0) fail("'\\u' must be followed by 4 hex digits");
            unit = (unit << 4) | static_cast<std::uint32_t>(digit);
        }
        return unit;
    }

    /** The bytes after an opening quote up to and past the closing one. */
    void text(const Sink& sink) {
        // UTF-8 as RFC 3629 has it: continuation bytes still due, and the range of the next one.
        int due = 0;
        // due, low and high live outside the loop because a character may be split between pieces:
        // after E2 82 at the end of one piece, the next must start with one more continuation
        // byte.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        for (;;) {
            if (atEnd()) fail("unexpected end of input; missing closing quote");
            // The run starts here and is handed on in one call, without copying byte by byte.
            const std::size_t run = at;
            while (at < piece.size()) {
                const auto byte = static_cast<unsigned char>(piece[at]);
                if (due > 0) {
                    // While bytes are due, a quote or backslash falls below low, so a text cannot
                    // close inside a character.
                    if (byte < low || byte > high) fail("invalid string: ill-formed UTF-8 byte");
                    --due;
                    // The narrower range holds for the first continuation byte only: after E0 it
                    // must be A0 to BF, the one after that may be 80 to BF.
                    low = 0x80;
                    high = 0xBF;
                    ++at;
                    continue;
                }
                if (byte == '"' || byte == '\\') break;
                if (byte < 0x20) fail("invalid string: control character must be escaped");
                if (byte >= 0x80) {
                    const textcodec::Utf8Lead rule = textcodec::utf8Lead(byte);
                    if (rule.continuations == 0) fail("invalid string: ill-formed UTF-8 byte");
                    due = rule.continuations;
                    low = rule.low;
                    high = rule.high;
                }
                ++at;
            }
            // Must come before atEnd is called again, since that may invalidate the bytes of this
            // run.
            put(sink, piece.data() + run, at - run);
            if (at >= piece.size()) continue;
            if (piece[at++] == '"') return;
            escape(sink);
        }
    }

    void escape(const Sink& sink) {
        const char c = take();
        // Four bytes hold the longest UTF-8 character.
        char out[4];
        std::size_t size = 1;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out[0] = c;
            break;
        case 'b':
            out[0] = '\b';
            break;
        case 'f':
            out[0] = '\f';
            break;
        case 'n':
            out[0] = '\n';
            break;
        case 'r':
            out[0] = '\r';
            break;
        case 't':
            out[0] = '\t';
            break;
        case 'u': {
            std::uint32_t code = fourHex();
            if (code >= 0xDC00 && code <= 0xDFFF)
                fail("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (atEnd() || take() != '\\' || atEnd() || take() != 'u')
                    fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                const std::uint32_t second = fourHex();
                if (second < 0xDC00 || second > 0xDFFF)
                    fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                // Joins the two halves, ten bits each: D83D and DE00 give 10000 + F400 + 200 =
                // 1F600 in hex.
                code = 0x10000 + ((code - 0xD800) << 10) + (second - 0xDC00);
            }
            // Names reach the handler as C strings, which a zero byte would cut short; in values
            // it is allowed.
            if (code == 0 && sink.zeroRefused) fail("key holds a zero byte");
            size = textcodec::writeUtf8(code, out);
            break;
        }
        default:
            fail("invalid string: forbidden character after backslash");
        }
        put(sink, out, size);
    }

    void keyText(std::string& name) {
        name.clear();
        Sink sink;
        sink.whole = &name;
        sink.zeroRefused = true;
        text(sink);
    }

    void textValue(const std::string& key) {
        Sink sink;
        // Asked before the text is read, since the answer decides where its bytes go.
        if (!handler.wantsText(key.c_str())) {
            text(sink); // checked all the same: whether a document parses does not depend on who reads it
            return give(key, VariantData());
        }
        if (pieces) {
            if (!pieces->beginText(key.c_str())) refused();
            sink.pieces = pieces;
            // Pieces go out before the whole text is checked; if a later byte is bad, the receiver
            // gets no endText for what it already holds.
            text(sink);
            if (!pieces->endText()) refused();
            return;
        }
        std::string whole;
        sink.whole = &whole;
        text(sink);
        // The length is passed on as a 32-bit signed number, so a longer text would be garbled by
        // the cast.
        if (whole.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            fail("string too long");
        ObjectRef<IString> object;
        object.adopt(ZorvCreateStringFromCString(kEncodingUTF8, whole.data(),
                                                 static_cast<std::int32_t>(whole.size())));
        if (!object) fail("string is not valid UTF-8");
        VariantData data;
        data.type = VariantData::kString;
        // data only borrows the string; object keeps it alive until give has returned.
        data.string = object.get();
        give(key, data);
    }
};

} // namespace

// error and position are written on failure only. The position is where reading stopped, which can
// be just past the offending byte when that byte was already taken.
bool readJsonStream(JsonInput& input, IJsonHandler& handler, IJsonTextPieces* pieces, std::string& error,
                    std::int64_t& position) {
    StreamReader reader(input, handler, pieces);
    try {
        reader.document();
        return true;
    } catch (const Stop&) {
        // Stop is not a std::exception, so it needs its own handler; its message was set by fail
        // before the throw.
        error = reader.message;
    } catch (const std::exception& exception) { // memory exhaustion and the like
        error = exception.what();
    }
    position = reader.consumed();
    return false;
}

} // namespace tz
