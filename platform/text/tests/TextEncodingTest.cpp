/*
 * Checks conversion between UTF-16 text objects and byte encodings in both directions, then the
 * UTF-8 helpers that work on plain byte strings. One table of valid cases serves reading and
 * writing, so each entry must convert to the same bytes it came from. Refused input has to leave
 * the text as it was, and refused output has to leave an empty string when there is room for one.
 * The helpers are stricter or looser by purpose: repair replaces bad bytes, while cutting leaves
 * them alone and only avoids splitting valid sequences.
 */
#include "platform/text/TextEncoding.h"
#include "platform/base/testing/TestNames.h"
#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz::texttest {
namespace {

// An entry has to hold in both directions, so bytes must be exactly what writing the text
// produces, not just one accepted spelling of it.
struct EncodedCase {
    const char* name;
    TextEncoding encoding;
    std::string bytes; // without terminator
    std::u16string text;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const EncodedCase& c) { return out << c.name; }

// Needed for literals with zero bytes inside: building a std::string from the bare pointer would
// stop at the first zero, leaving "c" of the eight UTF-16LE bytes.
std::string bytes(const char* data, std::size_t size) { return std::string(data, size); }

// U+1F600 is the surrogate pair D83D DE00, hence 3D D8 00 DE in little-endian and D8 3D DE 00 in
// big-endian order. The mixed Shift-JIS case puts one-byte and two-byte characters side by side:
// 82 A0 is one character, the B1 after it another.
const EncodedCase kEncodedCases[] = {
    {"ascii", kEncodingASCII, "Hello, world", u"Hello, world"},
    {"utf8_accent", kEncodingUTF8, "caf\xC3\xA9", u"caf\u00E9"},
    {"utf8_surrogate_pair", kEncodingUTF8, "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
    {"utf8_three_bytes", kEncodingUTF8, "\xE2\x82\xAC", u"\u20AC"},
    {"utf16le", kEncodingUTF16LE, bytes("c\0\xE9\0\x3D\xD8\x00\xDE", 8), u"c\u00E9\U0001F600"},
    {"utf16be", kEncodingUTF16BE, bytes("\0c\0\xE9\xD8\x3D\xDE\x00", 8), u"c\u00E9\U0001F600"},
    {"shift_jis_kanji", kEncodingShiftJIS, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},
    {"shift_jis_mixed", kEncodingShiftJIS, "ab\x82\xA0\xB1", u"ab\u3042\uFF71"},
    {"empty", kEncodingUTF8, "", u""},
};

class EncodedText : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedText, ReadsWithLengthAndToTerminator) {
    const EncodedCase& c = GetParam();
    Ref<IString> counted(ZorvCreateString());
    // The length counts bytes, not characters, and no terminator is passed.
    ASSERT_TRUE(
        counted->appendCString(c.encoding, c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())));
    EXPECT_EQ(unitsOf(counted.get()), c.text);

    // Two zero bytes end every encoding's text, the 16-bit ones included.
    const std::string terminated = c.bytes + std::string(2, '\0');
    Ref<IString> toTerminator(ZorvCreateString());
    // A length of -1 makes the call find the end itself. For UTF-16 it has to look for a zero
    // pair, since "c" in little-endian order already contains one zero byte.
    ASSERT_TRUE(toTerminator->appendCString(c.encoding, terminated.data(), -1));
    EXPECT_EQ(unitsOf(toTerminator.get()), c.text);
}

TEST_P(EncodedText, WritesTheSameBytesWhenTheyFit) {
    const EncodedCase& c = GetParam();
    Ref<IString> text(ZorvCreateString());
    text->appendCharacters(c.text.data(), static_cast<std::int32_t>(c.text.size()));
    const bool wide = c.encoding == kEncodingUTF16LE || c.encoding == kEncodingUTF16BE;
    // The terminator is one zero unit of the encoding, so UTF-16 output needs two extra bytes: 8
    // bytes of text take a buffer of 10.
    const std::size_t terminator = wide ? 2 : 1;

    // Filling with 'x' proves that the zeros checked below were written by the call and were not
    // there before.
    std::vector<char> exact(c.bytes.size() + terminator, 'x');
    ASSERT_TRUE(text->toCString(c.encoding, exact.data(), static_cast<std::int32_t>(exact.size())));
    EXPECT_EQ(std::string(exact.data(), c.bytes.size()), c.bytes);
    EXPECT_EQ(exact.back(), '\0');
    if (wide) {
        EXPECT_EQ(exact[exact.size() - 2], '\0');
    }

    // One byte less than needed must be refused rather than cut short. The empty UTF-8 case needs
    // just its terminator, so here the buffer would have size 0 and the check is skipped.
    std::vector<char> tooSmall(exact.size() - 1, 'x');
    if (!tooSmall.empty()) {
        EXPECT_FALSE(
            text->toCString(c.encoding, tooSmall.data(), static_cast<std::int32_t>(tooSmall.size())));
        // Even a refused call leaves a readable, empty C string; the last byte of the buffer is
        // not checked, as nothing is promised about it here.
        EXPECT_EQ(tooSmall[0], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, EncodedText, ::testing::ValuesIn(kEncodedCases), test::CaseName());

struct InvalidCase {
    const char* name;
    TextEncoding encoding;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const InvalidCase& c) { return out << c.name; }

// Several entries start with valid characters, so a reader that appends while it decodes would
// leave "ab" behind. C0 AF spells "/" in two bytes where one is enough, ED A0 80 spells the
// surrogate D800, and F4 90 80 80 gives 0x110000, one past the last code point.
const InvalidCase kInvalidCases[] = {
    {"ascii_high_byte", kEncodingASCII, "ab\x80"},
    {"utf8_truncated", kEncodingUTF8, "ab\xC3"},
    {"utf8_lone_trail", kEncodingUTF8, "\x80"},
    {"utf8_overlong", kEncodingUTF8, "\xC0\xAF"},
    {"utf8_encoded_surrogate", kEncodingUTF8, "\xED\xA0\x80"},
    {"utf8_beyond_unicode", kEncodingUTF8, "\xF4\x90\x80\x80"},
    {"utf8_bad_trail", kEncodingUTF8, "\xE2\x28\xA1"},
    {"utf16_odd_length", kEncodingUTF16LE, "a"},
    {"utf16le_lone_lead", kEncodingUTF16LE, bytes("a\0\x3D\xD8", 4)},
    {"utf16be_lone_trail", kEncodingUTF16BE, bytes("\xDE\x00\0a", 4)},
    {"shift_jis_truncated", kEncodingShiftJIS, "ab\x93"},
    {"shift_jis_bad_trail", kEncodingShiftJIS, "\x81\x20"},
    {"unknown_encoding", fourCC("KOI8"), "abc"},
};

class InvalidText : public ::testing::TestWithParam<InvalidCase> {};

// Decoding has to succeed as a whole before anything is appended: for "ab" followed by a cut-off
// sequence the text must stay "keep", not become "keepab".
TEST_P(InvalidText, IsRefusedAndLeavesTheTextUnchanged) {
    const InvalidCase& c = GetParam();
    Ref<IString> text = makeText("keep");
    EXPECT_FALSE(text->appendCString(c.encoding, c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())));
    EXPECT_EQ(unitsOf(text.get()), u"keep");
}

INSTANTIATE_TEST_SUITE_P(Encodings, InvalidText, ::testing::ValuesIn(kInvalidCases), test::CaseName());

TEST(TextEncoding, NullTextAppendsNothing) {
    Ref<IString> text = makeText("keep");
    // A null pointer counts as success with nothing to append, unlike the invalid texts above.
    EXPECT_TRUE(text->appendCString(kEncodingUTF8, nullptr, -1));
    EXPECT_EQ(unitsOf(text.get()), u"keep");
}

TEST(TextEncoding, AsciiOutputReplacesEachNonAsciiCharacter) {
    Ref<IString> text(ZorvCreateString());
    // Five UTF-16 units but four characters: the surrogate pair yields a single "?", which makes
    // the output four characters long. ASCII replaces what it cannot hold, whereas the encodings
    // in the next table refuse.
    const std::u16string units = u"a\u00E9\U0001F600z";
    text->appendCharacters(units.data(), static_cast<std::int32_t>(units.size()));
    char buffer[16];
    ASSERT_TRUE(text->toCString(kEncodingASCII, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "a??z");
}

struct UnencodableCase {
    const char* name;
    TextEncoding encoding;
    std::u16string text;
};

std::ostream& operator<<(std::ostream& out, const UnencodableCase& c) { return out << c.name; }

class UnencodableText : public ::testing::TestWithParam<UnencodableCase> {};

TEST_P(UnencodableText, IsRefusedWithAnEmptyBuffer) {
    const UnencodableCase& c = GetParam();
    Ref<IString> text(ZorvCreateString());
    text->appendCharacters(c.text.data(), static_cast<std::int32_t>(c.text.size()));
    char buffer[32];
    // Marks the buffer, whose content is otherwise undefined, so that the zero found afterwards
    // must come from the refused call.
    buffer[0] = buffer[1] = 'x';
    EXPECT_FALSE(text->toCString(c.encoding, buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], '\0');
}

// An unpaired surrogate could be written as two UTF-16 bytes without loss, but it is refused there
// as well, which keeps the output valid. The emoji is valid Unicode and fails just because
// Shift-JIS has no code for it.
INSTANTIATE_TEST_SUITE_P(
    Encodings, UnencodableText,
    ::testing::Values(UnencodableCase{"utf8_unpaired_surrogate", kEncodingUTF8, u"a\xD800"},
                      UnencodableCase{"utf16_unpaired_surrogate", kEncodingUTF16BE, u"\xDC00"},
                      UnencodableCase{"shift_jis_emoji", kEncodingShiftJIS, u"a\U0001F600"},
                      UnencodableCase{"unknown_encoding", fourCC("KOI8"), u"abc"}),
    test::CaseName());

// With a size of 0 there is no room even for a terminator, so the buffer must stay untouched; this
// is the exception to the empty string left by other refusals.
TEST(TextEncoding, NoBufferIsRefused) {
    Ref<IString> text = makeText("a");
    char buffer[1] = {'x'};
    EXPECT_FALSE(text->toCString(kEncodingUTF8, nullptr, 8));
    EXPECT_FALSE(text->toCString(kEncodingUTF8, buffer, 0));
    EXPECT_EQ(buffer[0], 'x');
}

TEST(TextEncoding, AppendsEachCodePointAsUtf8) {
    struct Case {
        char32_t codePoint;
        std::string bytes;
    };
    // The values sit on both sides of each change in length: 0x7F takes one byte and 0x80 two,
    // 0x7FF two and 0x800 three, 0x10000 four.
    const Case cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"}, // a lone surrogate goes out as itself; callers wanting valid UTF-8 check
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // Starting with "x" shows that the bytes are added behind existing text and do not replace
        // it.
        std::string out = "x";
        textcodec::appendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.codePoint);
    }
}

} // namespace
} // namespace tz::texttest

namespace tz::texttest {
namespace {

struct RepairCase {
    const char* name;
    std::string bytes;
    std::string valid; // toValidUtf8
};

std::ostream& operator<<(std::ostream& out, const RepairCase& c) { return out << c.name; }

// A macro rather than a constant, because adjacent string literals join at compile time. The
// literal's end also closes its hex escapes, so a letter may follow without being read as another
// hex digit.
#define TZ_FFFD "\xEF\xBF\xBD"

// Each bad byte gets a replacement of its own, so the cut-off E2 82 gives two. In E2 28 A1 the
// middle byte is a valid "(", and it survives between two replacements. A repair that skipped the
// length promised by the lead byte would swallow it.
const RepairCase kRepairCases[] = {
    {"empty", "", ""},
    {"ascii_longer_than_a_word", "The quick brown fox", "The quick brown fox"},
    {"two_bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"three_bytes_after_ascii_words", "0123456789abcdef\xE2\x82\xAC!", "0123456789abcdef\xE2\x82\xAC!"},
    {"four_bytes", "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"},
    {"edges_of_unicode", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
    {"latin1_byte", "cannot open caf\xE9.preset", "cannot open caf" TZ_FFFD ".preset"},
    {"lone_continuation", "a\x80z", "a" TZ_FFFD "z"},
    {"overlong_two_bytes", "\xC0\xAF", TZ_FFFD TZ_FFFD},
    {"overlong_three_bytes", "\xE0\x80\xAF", TZ_FFFD TZ_FFFD TZ_FFFD},
    {"overlong_four_bytes", "\xF0\x80\x80\xAF", TZ_FFFD TZ_FFFD TZ_FFFD TZ_FFFD},
    {"encoded_surrogate", "\xED\xA0\x80", TZ_FFFD TZ_FFFD TZ_FFFD},
    {"beyond_unicode", "\xF4\x90\x80\x80", TZ_FFFD TZ_FFFD TZ_FFFD TZ_FFFD},
    {"lead_past_f4", "\xF5\x80\x80\x80", TZ_FFFD TZ_FFFD TZ_FFFD TZ_FFFD},
    {"truncated_at_end", "ab\xE2\x82", "ab" TZ_FFFD TZ_FFFD},
    {"truncated_before_ascii", "\xF0\x9F\x98z", TZ_FFFD TZ_FFFD TZ_FFFD "z"},
    {"bad_trail_keeps_following_text", "\xE2\x28\xA1", TZ_FFFD "(" TZ_FFFD},
    {"nul_byte_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
};

#undef TZ_FFFD

class Utf8Repair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(Utf8Repair, ReplacesEachBadByteAndKeepsTheRest) {
    const RepairCase& c = GetParam();
    const std::string repaired = textcodec::toValidUtf8(c.bytes);
    EXPECT_EQ(repaired, c.valid);
    // The strict decoder serves as an independent check that the repaired bytes are valid UTF-8.
    std::u16string decoded;
    EXPECT_TRUE(textcodec::decode(kEncodingUTF8, repaired.data(), static_cast<std::int32_t>(repaired.size()),
                                  decoded));
}

INSTANTIATE_TEST_SUITE_P(TextEncoding, Utf8Repair, ::testing::ValuesIn(kRepairCases), test::CaseName());

// The cut moves back only when the limit falls inside a valid sequence: "a" plus three bytes,
// limited to 3, is cut to 1. Bytes that form no valid sequence have no boundary to protect, so "a"
// followed by C0 AF, limited to 2, stays at 2.
TEST(TextEncoding, CutLengthNeverSplitsAValidSequence) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t limit;
        std::size_t cut;
    };
    const Case cases[] = {
        {"limit past the end", "abc", 10, 3},
        {"limit at the end", "ab\xC3\xA9", 4, 4},
        {"ascii", "abcdef", 4, 4},
        {"at a boundary", "\xC3\xA9\xC3\xA9", 2, 2},
        {"inside two bytes", "\xC3\xA9\xC3\xA9", 3, 2},
        {"after first of three", "a\xE2\x82\xAC", 2, 1},
        {"after second of three", "a\xE2\x82\xAC", 3, 1},
        {"inside four bytes", "a\xF0\x9F\x98\x80", 4, 1},
        {"zero limit", "\xC3\xA9", 0, 0},
        {"after a latin1 byte", "caf\xE9x", 4, 4},
        {"before a latin1 byte", "caf\xE9x", 3, 3},
        {"between lone continuations", "\x80\x80\x80\x80", 2, 2},
        {"inside an overlong", "a\xC0\xAF", 2, 2},
        {"inside an encoded surrogate", "a\xED\xA0\x80", 3, 3},
        {"inside a truncated sequence", "a\xE2\x82z", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textcodec::utf8CutLength(c.bytes, c.limit), c.cut) << c.what;
    }
}

TEST(TextEncoding, CutLengthOfLongMultiByteTextKeepsItValid) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "\xC3\xA9";
    // The text is 6000 bytes of two-byte characters, so even limits are boundaries and odd ones
    // fall inside a character: 4091 has to become 4090.
    for (std::size_t limit = 4090; limit < 4100; ++limit) {
        const std::size_t cut = textcodec::utf8CutLength(text, limit);
        EXPECT_LE(cut, limit);
        // At most one byte may be given up, which rules out a cut that is valid but needlessly
        // short.
        EXPECT_GE(cut + 1, limit);
        // Repair changes nothing in valid UTF-8, so equality proves that the cut left no half
        // character.
        EXPECT_EQ(textcodec::toValidUtf8(std::string_view(text).substr(0, cut)), text.substr(0, cut));
    }
}

} // namespace
} // namespace tz::texttest
