/*
 * Checks the UTF-8 and UTF-16 conversion functions against each other, with tables of edge cases
 * and with runs over whole ranges of values. Each table case is set between ASCII runs of several
 * lengths and handed to the readers, which have to agree on whether it is valid and, where they
 * return text, on the text. Valid text is also written back and has to give the same bytes. The
 * exhaustive tests take their expected values from the append functions, so those are the
 * reference for the validity checks and decoders. The tests also pin down what a function leaves
 * in its output and index when it fails.
 */
#include "platform/text/Utf.h"
#include "platform/base/testing/TestNames.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace tz::texttest {
namespace {

using namespace textcodec;

/** Calls check(padding) with each case text alone and between ASCII runs of padding letters (made by
    padded), so that the eight-byte (and four-unit) ASCII paths meet the case at every offset of a word. */
template <class Check>
void withAsciiAround(Check check) {
    // The lengths lie on and just beside multiples of four and eight: 7, 8 and 9 put the case just
    // before, at and just after a word boundary. Zero gives the case alone.
    for (const std::size_t padding : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17}) {
        // Adds the padding to every failure message inside the loop, since the case name alone
        // would not tell which round failed.
        SCOPED_TRACE("ASCII around: " + std::to_string(padding));
        check(padding);
    }
}

template <class Text>
Text padded(const Text& text, std::size_t padding) {
    // Round brackets pick the constructor that repeats a letter; braces would be read as a list of
    // characters. The letter converts to char or char16_t as Text needs.
    const Text run(padding, 'a');
    return run + text + run;
}

std::u16string units(std::initializer_list<char16_t> list) { return std::u16string(list); }

// ---- UTF-8 -------------------------------------------------------------------------------------------

struct Utf8Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::u16string text; // the decoded text of a valid case
};

// Lets the test framework print a failing case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Utf8Case& c) { return out << c.what; }

// The cases sit on both sides of each limit of the encoding. E0 A0 80 is U+0800, the first
// character that needs three bytes, while E0 9F BF would work out to U+07FF, which fits in two and
// is therefore overlong. In the same way ED 9F BF is the last character before the surrogates and
// F4 8F BF BF the last of all.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", true, u""},
    {"ascii", "plain text", true, u"plain text"},
    {"zero byte", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
    {"delete", "\x7F", true, u"\x7F"},
    {"two bytes lowest", "\xC2\x80", true, u"\u0080"},
    {"two bytes highest", "\xDF\xBF", true, u"\u07FF"},
    {"three bytes lowest", "\xE0\xA0\x80", true, u"\u0800"},
    {"last before the surrogates", "\xED\x9F\xBF", true, u"\uD7FF"},
    {"first after the surrogates", "\xEE\x80\x80", true, u"\uE000"},
    {"replacement character", "\xEF\xBF\xBD", true, u"\uFFFD"},
    {"four bytes lowest", "\xF0\x90\x80\x80", true, u"\U00010000"},
    {"highest code point", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
    {"mixed lengths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", true, u"a\u00E9\u20AC\U0001F600z"},
    // Non-characters are scalar values: valid.
    {"noncharacter FFFE", "\xEF\xBF\xBE", true, u"\uFFFE"},
    {"noncharacter FFFF", "\xEF\xBF\xBF", true, u"\uFFFF"},
    {"noncharacter FDD0", "\xEF\xB7\x90", true, u"\uFDD0"},
    {"noncharacter FDEF", "\xEF\xB7\xAF", true, u"\uFDEF"},
    {"noncharacter 1FFFE", "\xF0\x9F\xBF\xBE", true, u"\U0001FFFE"},
    {"noncharacter 10FFFE", "\xF4\x8F\xBF\xBE", true, u"\U0010FFFE"},
    // Overlong forms.
    {"overlong zero", "\xC0\x80", false, u""},
    {"overlong slash", "\xC0\xAF", false, u""},
    {"overlong two bytes highest", "\xC1\xBF", false, u""},
    {"overlong three bytes lowest", "\xE0\x80\x80", false, u""},
    {"overlong three bytes highest", "\xE0\x9F\xBF", false, u""},
    {"overlong four bytes lowest", "\xF0\x80\x80\x80", false, u""},
    {"overlong four bytes highest", "\xF0\x8F\xBF\xBF", false, u""},
    // Surrogates encoded in UTF-8.
    {"encoded lead surrogate", "\xED\xA0\x80", false, u""},
    {"encoded last lead surrogate", "\xED\xAF\xBF", false, u""},
    {"encoded trail surrogate", "\xED\xB0\x80", false, u""},
    {"encoded last trail surrogate", "\xED\xBF\xBF", false, u""},
    {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", false, u""},
    // Past U+10FFFF.
    {"just past unicode", "\xF4\x90\x80\x80", false, u""},
    {"lead F5", "\xF5\x80\x80\x80", false, u""},
    {"lead F7 highest four byte form", "\xF7\xBF\xBF\xBF", false, u""},
    {"five byte form", "\xF8\x88\x80\x80\x80", false, u""},
    {"six byte form", "\xFC\x84\x80\x80\x80\x80", false, u""},
    {"byte FE", "\xFE", false, u""},
    {"byte FF", "\xFF", false, u""},
    // Cut sequences.
    {"two bytes cut", "\xC3", false, u""},
    {"three bytes cut after one", "\xE2", false, u""},
    {"three bytes cut after two", "\xE2\x82", false, u""},
    {"four bytes cut after one", "\xF0", false, u""},
    {"four bytes cut after three", "\xF0\x9F\x98", false, u""},
    {"cut sequence before ascii", "\xE2\x82z", false, u""},
    {"cut sequence before another", "\xE2\x82\xC3\xA9", false, u""},
    // Lone and misplaced continuation bytes.
    {"lone continuation 80", "\x80", false, u""},
    {"lone continuation BF", "\xBF", false, u""},
    {"continuation after a sequence", "\xC3\xA9\xA9", false, u""},
    {"bad second byte", "\xE2\x28\xA1", false, u""},
    {"bad third byte", "\xE2\x82\x28", false, u""},
    {"bad fourth byte", "\xF0\x9F\x98\x28", false, u""},
    {"latin1 text", "caf\xE9", false, u""},
};

class Utf8Reading : public ::testing::TestWithParam<Utf8Case> {};

// Gives the same bytes to the validity check, the appending decoder, the step-by-step reader, the
// general decode and the repairing function, and expects one verdict from them.
TEST_P(Utf8Reading, EveryReaderAgrees) {
    const Utf8Case& c = GetParam();
    withAsciiAround([&c](std::size_t padding) {
        const std::string bytes = padded(c.bytes, padding);
        const std::u16string text = padded(c.text, padding);

        EXPECT_EQ(isValidUtf8(bytes), c.valid);

        // Text already in the output shows that decoding appends and does not replace.
        std::u16string decoded = u"keep";
        EXPECT_EQ(decodeUtf8(bytes, decoded), c.valid);
        if (c.valid) {
            EXPECT_EQ(decoded, u"keep" + text);
        } else {
            // After a failure the output may hold what was decoded before the bad bytes. Only that
            // part is checked: the 4 letters of "keep" and the leading padding. What follows it is
            // left open.
            EXPECT_EQ(decoded.substr(0, 4 + padding), u"keep" + std::u16string(padding, u'a'))
                << "the text before it";
        }

        std::u16string stepped;
        bool invalid = false;
        // The loop has no step of its own, because nextUtf8 moves i past the character it read. On
        // bad input i stays put, so without the break below the loop would not end.
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t before = i;
            const char32_t next = nextUtf8(bytes, i);
            if (next == kInvalidCodePoint) {
                EXPECT_EQ(i, before) << "stays where no character starts";
                invalid = true;
                break;
            }
            EXPECT_GT(i, before);
            appendUtf16(stepped, next);
        }
        EXPECT_EQ(invalid, !c.valid);
        if (c.valid) {
            EXPECT_EQ(stepped, text);
        }

        std::u16string throughEncoding;
        EXPECT_EQ(
            decode(kEncodingUTF8, bytes.data(), static_cast<std::int32_t>(bytes.size()), throughEncoding),
            c.valid);

        // The repaired text equals the input exactly when there was nothing to repair.
        EXPECT_EQ(toValidUtf8(bytes) == bytes, c.valid);

        if (c.valid) {
            std::string encoded;
            // Each character has a single valid UTF-8 form, so encoding the decoded text has to
            // give the very bytes it came from.
            EXPECT_TRUE(encodeUtf8(text, encoded));
            EXPECT_EQ(encoded, bytes) << "writes back the same bytes";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Utf, Utf8Reading, ::testing::ValuesIn(kUtf8Cases), test::CaseName());

/** Marks the encodings of the scalar values from first to last (two or three bytes each), indexed by their
    bytes read as one big-endian number. */
std::vector<bool> encodingsOf(char32_t first, char32_t last) {
    // An index made of three bytes is at most 0xFFFFFF, so 2^24 flags are enough. Two-byte
    // encodings use only the first 65536.
    std::vector<bool> marked(std::size_t{1} << 24);
    for (char32_t c = first; c <= last; ++c) {
        // Surrogates are not characters, so their would-be encodings stay unmarked and are
        // expected to be invalid.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string bytes;
        appendUtf8(bytes, c);
        std::size_t index = 0;
        // U+20AC, with the bytes E2 82 AC, gets the index 0xE282AC. The cast matters where char is
        // signed: a byte from 80 up would be negative and set all the higher bits of the index.
        for (const char byte : bytes)
            index = (index << 8) | static_cast<unsigned char>(byte);
        marked[index] = true;
    }
    return marked;
}

TEST(Utf8, EveryTwoAndThreeByteStringIsValidExactlyWhenItEncodesCharacters) {
    const std::vector<bool> twoBytes = encodingsOf(0x80, 0x7FF);
    for (unsigned first = 0; first < 0x100; ++first) {
        for (unsigned second = 0; second < 0x100; ++second) {
            const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
            // Two bytes are valid either as two ASCII characters or as one two-byte character. The
            // marks cover only the second kind, so the first is added here: 41 41 is valid though
            // unmarked, C2 80 is marked as U+0080.
            const bool expected = (first < 0x80 && second < 0x80) || twoBytes[first << 8 | second];
            ASSERT_EQ(isValidUtf8(bytes), expected) << std::hex << first << ' ' << second;
        }
    }
    const std::vector<bool> threeBytes = encodingsOf(0x800, 0xFFFF);
    // Three-byte characters start with E0 to EF, and after such a lead both other bytes have to
    // belong to the same character. The marks alone therefore decide, with no shorter mixtures to
    // allow for.
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
        for (unsigned second = 0; second < 0x100; ++second) {
            for (unsigned third = 0; third < 0x100; ++third) {
                const std::string bytes{static_cast<char>(lead), static_cast<char>(second),
                                        static_cast<char>(third)};
                // Stops at the first mismatch, since a broken check could otherwise report up to a
                // million of them.
                ASSERT_EQ(isValidUtf8(bytes), threeBytes[lead << 16 | second << 8 | third])
                    << std::hex << lead << ' ' << second << ' ' << third;
            }
        }
    }
}

// Puts all 1,112,064 scalar values into one long text in each form, so every character is also
// read directly after its neighbour, not just by itself.
TEST(Utf, EveryScalarValueGoesThroughBothFormsUnchanged) {
    std::string utf8;
    std::u16string utf16;
    std::vector<char32_t> values;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        values.push_back(c);
        appendUtf8(utf8, c);
        appendUtf16(utf16, c);
    }
    EXPECT_TRUE(isValidUtf8(utf8));
    EXPECT_TRUE(isValidUtf16(utf16));

    std::u16string decoded;
    ASSERT_TRUE(decodeUtf8(utf8, decoded));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a failure, and the
    // UTF-8 one alone is over four million bytes.
    EXPECT_TRUE(decoded == utf16);

    std::string encoded;
    ASSERT_TRUE(encodeUtf8(utf16, encoded));
    EXPECT_TRUE(encoded == utf8);
    EXPECT_TRUE(toValidUtf8(utf16) == utf8);
    std::size_t length = 0;
    EXPECT_TRUE(utf8Length(utf16, length));
    EXPECT_EQ(length, utf8.size());

    // Walks both forms in step, each with its own index. A wrong step would shift every later
    // read, so the first mismatch ends the test.
    std::size_t at8 = 0, at16 = 0;
    for (const char32_t c : values) {
        ASSERT_EQ(nextUtf8(utf8, at8), c);
        ASSERT_EQ(nextUtf16(utf16, at16), c);
    }
    // Both indexes have to stop exactly at the end, with no unit left over.
    EXPECT_EQ(at8, utf8.size());
    EXPECT_EQ(at16, utf16.size());
}

// ---- UTF-16 ------------------------------------------------------------------------------------------

#define TZ_FFFD "\xEF\xBF\xBD"

struct Utf16Case {
    const char* what;
    std::u16string text;
    bool valid;
    std::string utf8; // the text in UTF-8, each unpaired surrogate as U+FFFD
};

std::ostream& operator<<(std::ostream& out, const Utf16Case& c) { return out << c.what; }

// A lead surrogate counts as paired only when a trail comes right after it. In D800 D800 DC00 the
// first unit is alone and becomes U+FFFD, while the other two form U+10000. A reversed pair gives
// two replacements, one for each unit. Keeping the replacement in a literal of its own also stops
// its last \x escape from taking in a following letter a.
const Utf16Case kUtf16Cases[] = {
    {"empty", u"", true, ""},
    {"ascii", u"plain text", true, "plain text"},
    {"zero unit", std::u16string(u"a\0b", 3), true, std::string("a\0b", 3)},
    {"two and three bytes", u"\u0080\u07FF\u0800\uD7FF\uE000", true,
     "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"},
    {"noncharacters", u"\uFFFE\uFFFF\uFDD0", true, "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90"},
    {"lowest pair", u"\U00010000", true, "\xF0\x90\x80\x80"},
    {"highest pair", u"\U0010FFFF", true, "\xF4\x8F\xBF\xBF"},
    {"pairs in a row", u"\U0001F600\U0001F3B5", true, "\xF0\x9F\x98\x80\xF0\x9F\x8E\xB5"},
    {"lone lead at the end", units({u'a', 0xD800}), false, "a" TZ_FFFD},
    {"lone lead before ascii", units({0xD83D, u'x'}), false, TZ_FFFD "x"},
    {"lone lead before a pair", units({0xD800, 0xD800, 0xDC00}), false, TZ_FFFD "\xF0\x90\x80\x80"},
    {"last lead alone", units({0xDBFF}), false, TZ_FFFD},
    {"lone trail", units({0xDC00, u'a'}), false, TZ_FFFD "a"},
    {"last trail alone", units({0xDFFF}), false, TZ_FFFD},
    {"pair after a lone trail", units({0xDC00, 0xD83D, 0xDE00}), false, TZ_FFFD "\xF0\x9F\x98\x80"},
    {"reversed pair", units({0xDE00, 0xD83D}), false, TZ_FFFD TZ_FFFD},
};

#undef TZ_FFFD

class Utf16Reading : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Reading, EveryReaderAndWriterAgrees) {
    const Utf16Case& c = GetParam();
    withAsciiAround([&c](std::size_t padding) {
        const std::u16string text = padded(c.text, padding);
        const std::string utf8 = padded(c.utf8, padding);

        EXPECT_EQ(isValidUtf16(text), c.valid);
        EXPECT_EQ(toValidUtf8(text), utf8);

        // The 7 is a marker: when the text is invalid, utf8Length has to leave the variable as it
        // was.
        std::size_t length = 7;
        EXPECT_EQ(utf8Length(text, length), c.valid);
        EXPECT_EQ(length, c.valid ? utf8.size() : 7);

        std::string encoded = "keep";
        EXPECT_EQ(encodeUtf8(text, encoded), c.valid);
        // Encoding is all or nothing: with an unpaired surrogate even the good text before it is
        // not appended. The decoding test above allows such a partial result.
        EXPECT_EQ(encoded, c.valid ? "keep" + utf8 : "keep");

        // Filled with x so that any byte written can be seen; the extra place is for the
        // terminator.
        std::vector<char> buffer(utf8.size() + 1, 'x');
        EXPECT_EQ(encodeUtf8(text, buffer.data(), buffer.size()), c.valid);
        if (c.valid) {
            EXPECT_EQ(std::string(buffer.data(), utf8.size()), utf8);
            EXPECT_EQ(buffer.back(), '\0');
            // Exactly the length of the text, so only the terminator lacks room. The call has to
            // refuse and leave every x in place instead of writing a cut text.
            std::vector<char> tooSmall(utf8.size(), 'x');
            EXPECT_FALSE(encodeUtf8(text, tooSmall.data(), tooSmall.size())) << "no room for the terminator";
            EXPECT_EQ(std::string(tooSmall.begin(), tooSmall.end()), std::string(utf8.size(), 'x'));
        } else {
            // Holds also when valid padding comes before the bad unit, so the text has to be found
            // invalid before anything is stored.
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), 'x'));
        }

        bool invalid = false;
        std::string stepped;
        // Unlike nextUtf8, nextUtf16 moves past a unit it rejects. The loop can therefore go on
        // after an error and put one U+FFFD for each unpaired surrogate, which is what toValidUtf8
        // has to produce as well.
        for (std::size_t i = 0; i < text.size();) {
            const char32_t next = nextUtf16(text, i);
            if (next == kInvalidCodePoint) {
                invalid = true;
                stepped += "\xEF\xBF\xBD";
            } else {
                appendUtf8(stepped, next);
            }
        }
        EXPECT_EQ(invalid, !c.valid);
        EXPECT_EQ(stepped, utf8) << "every unit read once";

        std::string littleEndian;
        // Splits each unit by hand with the low byte first, so D83D becomes 3D D8 whatever the
        // byte order of the machine.
        for (const char16_t unit : text) {
            littleEndian += static_cast<char>(unit & 0xFF);
            littleEndian += static_cast<char>(unit >> 8);
        }
        std::u16string decoded;
        EXPECT_EQ(decode(kEncodingUTF16LE, littleEndian.data(),
                         static_cast<std::int32_t>(littleEndian.size()), decoded),
                  c.valid);
    });
}

INSTANTIATE_TEST_SUITE_P(Utf, Utf16Reading, ::testing::ValuesIn(kUtf16Cases), test::CaseName());

// nextCodePoint differs from nextUtf16 in that it hands back an unpaired surrogate as a value and
// not as an error. The five units give four values, because D83D DE00 joins into U+1F600.
TEST(Utf16, NextCodePointReadsAnUnpairedSurrogateAsItself) {
    const std::u16string text = units({0xD800, u'a', 0xDC00, 0xD83D, 0xDE00});
    std::vector<char32_t> read;
    for (std::size_t i = 0; i < text.size();)
        read.push_back(nextCodePoint(text, i));
    EXPECT_EQ(read, (std::vector<char32_t>{0xD800, U'a', 0xDC00, 0x1F600}));
}

// A null buffer is refused even when the stated size of 8 would be enough. A size of 0 is refused
// even for an empty text, which still needs one byte for its terminator.
TEST(Utf16, NullBufferIsRefused) {
    EXPECT_FALSE(encodeUtf8(u"a", nullptr, 8));
    char buffer[1] = {'x'};
    EXPECT_FALSE(encodeUtf8(u"", buffer, 0));
    EXPECT_EQ(buffer[0], 'x');
}

} // namespace
} // namespace tz::texttest
