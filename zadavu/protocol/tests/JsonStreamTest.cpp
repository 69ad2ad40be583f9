/*
 * Checks that the streaming JSON reader agrees with the whole-document parser, and that inflating
 * input stops at its bounds and at damage. Trace turns the events of either reader into one line
 * of text, and Pieces cuts a document into small portions; parsedByTheParser and parsedAsStream
 * run the two readers and return Outcomes to compare. The parser's result serves as the
 * expectation, so no test states by itself whether a document is valid. The last test leaves the
 * readers out and pulls the pieces straight from MessageCodecState::InflatingJson.
 */
#include "zadavu/protocol/JsonStream.h"

#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/Json.h"
#include "platform/text/TextString.h"
#include "zadavu/protocol/MessageCodecState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace tz {
namespace {

/** The events of a document as text; texts taken in pieces are shown as texts handed whole are. */
class Trace final : public IJsonHandler, public IJsonTextPieces {
public:
    // Events in order, parted by spaces: {"a":[1]} gives "{ a=[ i1 ] }" when array elements come
    // with a null or empty key.
    std::string trace;
    // The answer wantsText gives for every key; the comparisons run with both answers, as a reader
    // may treat an unwanted text differently.
    bool wanted = true;

    bool beginObject(const char* key) override { return add(keyed(key) + "{"); }
    bool endObject() override { return add("}"); }
    bool beginArray(const char* key) override { return add(keyed(key) + "["); }
    bool endArray() override { return add("]"); }
    bool setValue(const char* key, const VariantData& value) override {
        // Stays "null" for every type other than integer, float and string.
        char number[64] = "null";
        // The prefixes keep the integer 1 and the float 1 apart, and 17 significant digits tell
        // any two different doubles apart, so a rounding difference between the readers shows.
        if (value.type == VariantData::kInt)
            std::snprintf(number, sizeof number, "i%lld", static_cast<long long>(value.intValue));
        else if (value.type == VariantData::kFloat)
            std::snprintf(number, sizeof number, "f%.17g", value.floatValue);
        if (value.type != VariantData::kString) return add(keyed(key) + number);
        // Room for three UTF-8 bytes per UTF-16 unit and the ending zero; a surrogate pair fits
        // too, as its two units need only four bytes.
        std::string text(static_cast<std::size_t>(value.string->length()) * 3 + 1, '\0');
        value.string->toCString(kEncodingUTF8, text.data(), static_cast<std::int32_t>(text.size()));
        // Drops the unused room. A text that holds a zero character is shown only up to it,
        // whichever reader it came from.
        text.resize(std::strlen(text.c_str()));
        return add(keyed(key) + "'" + text + "'");
    }
    bool wantsText(const char*) override { return wanted; }
    bool beginText(const char* key) override {
        // Copied, because the key is needed again in endText and the pointer is only known to be
        // good during this call.
        pieceKey = key ? key : "";
        pieceText.clear();
        return true;
    }
    bool addText(const char* bytes, std::size_t size) override {
        // Only gathers bytes: converting waits for endText, so a UTF-8 sequence split between two
        // calls is whole again by then.
        pieceText.append(bytes, size);
        return true;
    }
    bool endText() override {
        // Shown through a string object made of the bytes, as a receiver of the pieces makes one.
        ObjectRef<IString> object;
        object.adopt(ZorvCreateStringFromCString(kEncodingUTF8, pieceText.data(),
                                                 static_cast<std::int32_t>(pieceText.size())));
        VariantData data;
        data.type = VariantData::kString;
        data.string = object.get();
        // Going through setValue gives a text taken in pieces the same form as one handed whole.
        // If no string could be made, the result is false and no event is added.
        return object && setValue(pieceKey.c_str(), data);
    }

private:
    std::string pieceKey;
    std::string pieceText;

    static std::string keyed(const char* key) { return key && *key ? std::string(key) + "=" : std::string(); }
    bool add(const std::string& event) {
        if (!trace.empty()) trace += ' ';
        trace += event;
        return true;
    }
};

/** A document handed on in pieces of a few bytes. */
class Pieces final : public JsonInput {
public:
    // The bytes are only viewed, so the document must outlive this object. The size must be above
    // 0, or the first piece would be empty and look like the end.
    Pieces(std::string_view bytes, std::size_t size) : bytes(bytes), size(size) {}
    std::string_view next() override {
        // With size 3, "[1,2]" comes as "[1,", then "2]", then an empty piece, which marks the
        // end.
        const std::string_view piece = bytes.substr(0, std::min(size, bytes.size()));
        bytes.remove_prefix(piece.size());
        return piece;
    }
    // Always empty: this input cannot fail, so a refusal in these tests comes from the document
    // itself.
    const std::string& failure() const override { return none; }

private:
    std::string_view bytes;
    std::size_t size;
    std::string none;
};

struct Outcome {
    bool parsed;
    std::string trace;
};

Outcome parsedByTheParser(const std::string& json, bool wanted) {
    MemoryStream text(const_cast<char*>(json.data()), static_cast<std::int32_t>(json.size()));
    Trace trace;
    trace.wanted = wanted;
    const bool parsed = ZorvJsonParse(text, trace) == kResultOk;
    return {parsed, trace.trace};
}

Outcome parsedAsStream(const std::string& json, std::size_t pieceSize, bool wanted, bool inPieces) {
    Pieces input(json, pieceSize);
    Trace trace;
    trace.wanted = wanted;
    std::string error;
    std::int64_t position = 0;
    // One Trace serves as both receivers, so events and texts land in the same line in order. With
    // null for the second, texts can only arrive through setValue.
    const bool parsed = readJsonStream(input, trace, inPieces ? &trace : nullptr, error, position);
    if (!parsed) {
        // A refusal must come with a message.
        EXPECT_FALSE(error.empty());
    }
    return {parsed, trace.trace};
}

// The same documents parse, and give the same events, as through the parser every other message takes:
// whether a client's state is applied must not depend on the path it came by.
TEST(JsonStream, ReadsAsTheParserDoes) {
    // Nested 300 and 255 deep, to lie on either side of the depth limit; the test itself only asks
    // that both readers treat each alike.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const std::string notDeep = std::string(255, '[') + std::string(255, ']');
    const struct {
        const char* name;
        std::string json;
    } cases[] = {
        {"an object of every kind",
         R"({"i":-5,"d":2.5,"s":"abc","n":null,"t":true,"f":false,"a":[1,"x",{}]})"},
        {"white space everywhere", " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } }\n "},
        {"a scalar at the top", " 42 "},
        {"numbers of every form",
         R"([0,-0,1e3,1E-3,-1.5e+2,9223372036854775807,-9223372036854775808,)"
         R"(9223372036854775808,18446744073709551616,-9223372036854775809,1e-400,-1e-400])"},
        {"a number beyond a double", R"([1e400])"},
        {"a negative number beyond a double", R"([-1e400])"},
        {"escapes", R"(["\"\\\/\b\f\n\r\t","\u00e9\u20AC\ud83d\ude00","a\u0000b"])"},
        {"UTF-8 of every length", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
        {"a byte order mark", "\xEF\xBB\xBF{}"},
        {"nested as deep as allowed", notDeep},
        {"nested too deep", deep},
        {"empty", ""},
        {"only white space", "  "},
        {"a trailing comma", R"({"a":1,})"},
        {"a missing colon", R"({"a" 1})"},
        {"a key that is no text", R"({1:1})"},
        {"text after the document", R"({} x)"},
        {"two documents", R"({}{})"},
        {"an unclosed text", R"(["abc)"},
        {"an unclosed object", R"({"a":1)"},
        {"a leading zero", R"([01])"},
        {"a lone minus", R"([-])"},
        {"a point without digits", R"([1.])"},
        {"an exponent without digits", R"([1e+])"},
        {"a plus sign", R"([+1])"},
        {"a misspelt literal", R"([tru])"},
        {"a control character in a text", "[\"a\x01\"]"},
        {"an unknown escape", R"(["\x"])"},
        {"a short \\u escape", R"(["\u12"])"},
        {"a lone low surrogate", R"(["\udc00"])"},
        {"a high surrogate without its low one", R"(["\ud800x"])"},
        {"a high surrogate before another high one", R"(["\ud800\ud800"])"},
        {"an overlong encoding", "[\"\xC0\xAF\"]"},
        {"an encoded surrogate", "[\"\xED\xA0\x80\"]"},
        {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]"},
        {"a continuation byte alone", "[\"\x80\"]"},
        {"a cut sequence", "[\"\xE2\x82\"]"},
        {"a key holding a zero byte", R"({"a\u0000":1})"},
        {"a half byte order mark", "\xEF\xBB{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool wanted : {true, false}) {
            const Outcome expected = parsedByTheParser(c.json, wanted);
            // One byte a piece puts a border inside every escape, number, literal and UTF-8
            // sequence, and three bytes moves the borders. The size plus one hands the document
            // over whole and is still above 0 for the empty one.
            for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, c.json.size() + 1}) {
                for (const bool inPieces : {false, true}) {
                    SCOPED_TRACE(std::to_string(pieceSize) +
                                 (inPieces ? " bytes a piece, texts in pieces" : " bytes a piece"));
                    const Outcome streamed = parsedAsStream(c.json, pieceSize, wanted, inPieces);
                    EXPECT_EQ(streamed.parsed, expected.parsed);
                    // The events of a refused document are not compared: the readers may have
                    // handed on different amounts before they stopped.
                    if (expected.parsed) {
                        EXPECT_EQ(streamed.trace, expected.trace);
                    }
                }
            }
        }
    }
}

// Documents a byte away from valid ones, of every kind of damage, read alike too (a fixed seed).
TEST(JsonStream, ReadsDamagedDocumentsAsTheParserDoes) {
    const std::string samples[] = {
        R"({"id":"Synchronize","values":{"a":-1.5e3,"b":"t\u00e9xt \ud83d\ude00","c":[true,false,null]},)"
        R"("children":{"x":{"values":{"d":18446744073709551615}}}})",
        "{\"k\":[0,-0.0,1E+2,\"\xC3\xA9\xE2\x82\xAC\",{}]}",
    };
    // Marks of structure, parts of numbers and escapes, a control character, and bytes that start
    // or break UTF-8 sequences. This is an array of characters and not a string, so sizeof counts
    // exactly the listed ones, the zero included.
    const char replacements[] = {'"', '\\', '{', '}', '[',    ']',    ',',    ':',    '0',    '-', '.',
                                 'e', 'u',  'x', ' ', '\x01', '\x80', '\xC3', '\xED', '\xF4', '\0'};
    // The standard fixes the numbers mt19937 yields, and the plain remainders below add nothing
    // that differs between libraries, so a failure can be repeated anywhere.
    std::mt19937 random(20261216);
    for (const std::string& sample : samples) {
        for (int round = 0; round < 3000; ++round) {
            std::string json = sample;
            const int edits = 1 + static_cast<int>(random() % 3);
            for (int e = 0; e < edits; ++e) {
                // Never a remainder by 0: three edits at most remove three bytes, and each sample
                // is far longer.
                const std::size_t at = random() % json.size();
                const char c = replacements[random() % sizeof replacements];
                switch (random() % 3) {
                case 0:
                    json[at] = c;
                    break;
                case 1:
                    json.insert(json.begin() + static_cast<std::ptrdiff_t>(at), c);
                    break;
                default:
                    json.erase(at, 1);
                }
            }
            const Outcome expected = parsedByTheParser(json, true);
            const Outcome streamed = parsedAsStream(json, 2, true, true);
            // Stops at the first difference and prints its document, where going on could report
            // thousands.
            ASSERT_EQ(streamed.parsed, expected.parsed) << json;
            if (expected.parsed) {
                ASSERT_EQ(streamed.trace, expected.trace) << json;
            }
        }
    }
}

/** The stream of text deflated. */
std::string deflate(const std::string& text) {
    MemoryStream output;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(MessageCodecState::forThisThread().compress(text.data(),
                                                            static_cast<std::int32_t>(text.size()), output));
    return std::string(static_cast<const char*>(output.getBuffer()),
                       static_cast<std::size_t>(output.getSize()));
}

// Inflated as it is read, a text is checked as inflate checks it, as soon as the part inflated tells.
TEST(JsonStream, InflatingStopsWhereInflateWould) {
    // 200001 zeros in 400003 bytes: under the bounds of 1 << 20 bytes and 300000 elements used
    // below, and well over 1000 elements.
    const std::string numbers = "[0" + [] {
        std::string more;
        for (int i = 0; i < 200000; ++i)
            more += ",0";
        return more;
    }() + "]";
    const std::string zipped = deflate(numbers);
    std::string corrupt = zipped;
    // An exclusive or with a value other than 0 is sure to change the byte; being in the middle,
    // it leaves the start of the stream intact.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    const struct {
        const char* name;
        std::string body;
        std::int64_t maxBytes;
        std::int64_t maxElements;
        const char* failure; // null: read whole
    } cases[] = {
        {"within its bounds", zipped, 1 << 20, 300000, nullptr},
        {"at its byte bound", zipped, static_cast<std::int64_t>(numbers.size()), 300000, nullptr},
        {"a byte past its byte bound", zipped, static_cast<std::int64_t>(numbers.size()) - 1, 300000,
         "does not inflate to at most"},
        {"past its elements", zipped, 1 << 20, 1000, "more than 1000 elements"},
        {"cut short", zipped.substr(0, zipped.size() / 2), 1 << 20, 300000, "does not inflate"},
        {"corrupt", corrupt, 1 << 20, 300000, "does not inflate"},
        {"followed by other bytes", zipped + "x", 1 << 20, 300000, "does not inflate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCodecState::InflatingJson input(c.body.data(), static_cast<std::int32_t>(c.body.size()),
                                               c.maxBytes, c.maxElements);
        // Holds for the damaged bodies too, as their damage lies far behind the head. Asking for
        // the head must not use it up: the pieces below still have to add up to the whole text.
        EXPECT_EQ(input.head(), std::string_view(numbers).substr(0, MessageCodecState::kHeadBytes));
        std::string inflated;
        std::size_t largest = 0;
        // An empty piece ends the loop after success and failure alike; only failure(), asked
        // afterwards, tells which it was.
        for (std::string_view piece = input.next(); !piece.empty(); piece = input.next()) {
            inflated += piece;
            largest = std::max(largest, piece.size());
        }
        // No piece may reach half of the text, which shows that it was not inflated whole and
        // handed on at once.
        EXPECT_LT(largest, numbers.size() / 2) << "handed on in pieces";
        if (!c.failure) {
            EXPECT_EQ(input.failure(), "");
            EXPECT_EQ(inflated, numbers);
            continue;
        }
        EXPECT_NE(input.failure().find(c.failure), std::string::npos) << input.failure();
    }
}

} // namespace
} // namespace tz
