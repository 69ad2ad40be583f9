/*
 * Covers four separate parts of the text library: turning text into typed values, interned
 * constant texts, resizable C-string buffers and the memory functions. Much of it is about
 * ownership. A parsed string belongs to the value that received it and must be released once,
 * whereas interned texts are shared pointers that the tests compare and never release. The value
 * cases run through a UTF-16 and a UTF-8 parser, which have to agree.
 */
#include "platform/base/testing/TestNames.h"
#include "platform/text/CStringBuffer.h"
#include "platform/text/Memory.h"
#include "platform/text/ValueParsing.h"
#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tz::texttest {
namespace {

// ---- values ------------------------------------------------------------------------------------------

struct ParseCase {
    // The expected type includes flags, so an entry for a string names the owned form and not just
    // the kind.
    const char* name;
    std::u16string text;
    std::uint16_t type;
    double number; // the int or double value; unused for strings
};

// Lets GoogleTest name the case in its messages instead of dumping the struct.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

class ParseVariant : public ::testing::TestWithParam<ParseCase> {};

// The number must span the whole text, otherwise the text is kept as a string. The type is
// asserted before the switch, so the branch below reads the member that the case expects.
TEST_P(ParseVariant, PicksIntegerThenDoubleThenString) {
    const ParseCase& c = GetParam();
    VariantData value;
    ZorvParseVariantString(value, c.text.c_str(), -1);
    ASSERT_EQ(value.type, c.type);
    switch (value.kind()) {
    case VariantData::kInt:
        EXPECT_EQ(value.intValue, static_cast<std::int64_t>(c.number));
        break;
    case VariantData::kFloat:
        EXPECT_DOUBLE_EQ(value.floatValue, c.number);
        break;
    default: {
        // Takes over the reference that the value holds, without adding one, and so releases the
        // string when the block ends, even if an assertion returns early.
        Ref<IString> owned(value.string);
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(unitsOf(owned.get()), c.text);
        // retain answers the new count, so 2 means that one reference existed before; the release
        // that follows restores it.
        EXPECT_EQ(owned->retain(), 2); // a new text that only the value holds
        owned->release();
    }
    }
}

// UTF-8 input (as XML documents hand it over) reads as its UTF-16 text does.
TEST_P(ParseVariant, Utf8ReadsAsItsUtf16Text) {
    const ParseCase& c = GetParam();
    std::string bytes;
    for (const char16_t unit : c.text) // the cases' non-ASCII characters are all below U+0800
        if (unit < 0x80) {
            bytes += static_cast<char>(unit);
        } else {
            // Two-byte UTF-8 puts the upper bits behind 0xC0 and the lower six behind 0x80: U+00FC
            // gives C3 BC. A unit of U+0800 or above would need three bytes and come out wrong
            // here.
            bytes += static_cast<char>(0xC0 | (unit >> 6));
            bytes += static_cast<char>(0x80 | (unit & 0x3F));
        }
    VariantData value;
    // Unlike the UTF-16 parser this one answers whether it worked, since bytes may fail to be
    // UTF-8 at all.
    ASSERT_TRUE(ZorvParseVariantUtf8(value, bytes.c_str(), -1));
    ASSERT_EQ(value.type, c.type);
    switch (value.kind()) {
    case VariantData::kInt:
        EXPECT_EQ(value.intValue, static_cast<std::int64_t>(c.number));
        break;
    case VariantData::kFloat:
        EXPECT_DOUBLE_EQ(value.floatValue, c.number);
        break;
    default: {
        Ref<IString> owned(value.string);
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(unitsOf(owned.get()), c.text);
        EXPECT_EQ(owned->retain(), 2);
        owned->release();
    }
    }
}

// Numbers are expected with their bare kind; a parsed text also carries the owned flag, which
// tells the holder to release it.
constexpr std::uint16_t kOwnedString = VariantData::kString | VariantData::kOwned;

// Twenty nines exceed the int64 range and fall through to a double, 1e20. Surrounding space,
// "inf", "nan" and hexadecimal do not count as numbers, so those texts stay strings unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseVariant,
    ::testing::Values(ParseCase{"leading_zeros", u"007", VariantData::kInt, 7},
                      ParseCase{"negative", u"-5", VariantData::kInt, -5},
                      ParseCase{"decimal", u"1.5", VariantData::kFloat, 1.5},
                      ParseCase{"exponent", u"1e3", VariantData::kFloat, 1000},
                      ParseCase{"leading_point", u".5", VariantData::kFloat, 0.5},
                      ParseCase{"too_big_for_int", u"99999999999999999999", VariantData::kFloat, 1e20},
                      ParseCase{"word", u"abc", kOwnedString, 0}, ParseCase{"empty", u"", kOwnedString, 0},
                      ParseCase{"leading_space", u" 5", kOwnedString, 0},
                      ParseCase{"trailing_junk", u"5px", kOwnedString, 0},
                      ParseCase{"infinity", u"inf", kOwnedString, 0},
                      ParseCase{"nan", u"nan", kOwnedString, 0},
                      ParseCase{"hexadecimal", u"0x10", kOwnedString, 0},
                      ParseCase{"non_ascii_word", u"gr\u00FCn", kOwnedString, 0},
                      ParseCase{"digit_then_non_ascii", u"5\u00B2", kOwnedString, 0}),
    test::CaseName());

TEST(ParseVariantLength, ReadsOnlyTheGivenCharacters) {
    VariantData value;
    // Digits follow the given length, so reading on to the terminator would give 12345 instead of
    // 12.
    ZorvParseVariantString(value, u"12345", 2);
    ASSERT_EQ(value.type, VariantData::kInt);
    EXPECT_EQ(value.intValue, 12);

    VariantData none;
    // Null input still produces a string object that the caller owns, which is why it is released
    // by hand below.
    ZorvParseVariantString(none, nullptr, -1);
    ASSERT_EQ(none.type, kOwnedString);
    EXPECT_TRUE(none.string->isEmpty());
    none.string->release();

    VariantData bytes;
    ASSERT_TRUE(ZorvParseVariantUtf8(bytes, "12345", 2));
    ASSERT_EQ(bytes.type, VariantData::kInt);
    EXPECT_EQ(bytes.intValue, 12);
}

// A refused text must leave the value empty, so there is no string to release on this path.
TEST(ParseVariantUtf8, RefusesTextThatIsNotUtf8) {
    for (const char* text : {"\xC3", "ab\xFF", "\xED\xA0\x80"}) { // cut short, no UTF-8 byte, surrogate
        SCOPED_TRACE(text);
        VariantData value;
        EXPECT_FALSE(ZorvParseVariantUtf8(value, text, -1));
        EXPECT_EQ(value.type, VariantData::kEmpty);
    }
}

// ---- constant texts ----------------------------------------------------------------------------------

TEST(ConstantText, IsInternedPerText) {
    // The same text answers the same pointer, so callers may compare addresses. Null and "" both
    // lead to the one shared empty string.
    IString* first = ZorvGetConstantString("interned");
    EXPECT_EQ(ZorvGetConstantString("interned"), first);
    EXPECT_NE(ZorvGetConstantString("other"), first);
    EXPECT_EQ(utf8Of(first), "interned");
    EXPECT_EQ(ZorvGetConstantString(""), ZorvGetEmptyString());
    EXPECT_EQ(ZorvGetConstantString(nullptr), ZorvGetEmptyString());
    EXPECT_TRUE(ZorvGetEmptyString()->isEmpty());
    EXPECT_EQ(ZorvGetConstantString("\xFF")->length(), 0); // not UTF-8
}

TEST(ConstantText, CStringsAreInternedCopies) {
    char source[] = "key";
    const char* first = ZorvGetConstantCString(source);
    EXPECT_NE(first, source);
    EXPECT_STREQ(first, "key");
    // Changing the source after the call shows that the interned text does not point into the
    // caller's memory.
    source[0] = 'x';
    EXPECT_STREQ(first, "key");
    EXPECT_EQ(ZorvGetConstantCString("key"), first);
    EXPECT_STREQ(ZorvGetConstantCString(nullptr), "");
}

// Eight threads ask for the same 64 names at once. If looking up and adding were not one step, two
// threads could each create an object for the same name, and the rows would differ.
TEST(ConstantText, ConcurrentCallersGetTheSameObjects) {
    constexpr int kThreads = 8, kTexts = 64;
    std::array<std::array<IString*, kTexts>, kThreads> strings{};
    std::array<std::array<const char*, kTexts>, kThreads> cstrings{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while threads are
        // running. Each thread writes to its own row, so the arrays need no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i) {
                // The name is destroyed after each round, so the interned texts must hold copies
                // of it.
                const std::string name = "concurrent" + std::to_string(i);
                strings[t][i] = ZorvGetConstantString(name.c_str());
                cstrings[t][i] = ZorvGetConstantCString(name.c_str());
            }
        });
    }
    // Rows may be read only after the threads have ended; before that, the comparison would race
    // with their writes.
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t) {
        // Compares the pointers in the rows, not the characters behind them.
        EXPECT_EQ(strings[t], strings[0]);
        EXPECT_EQ(cstrings[t], cstrings[0]);
    }
}

// ---- C-string buffers --------------------------------------------------------------------------------

TEST(CStringBuffer, ResizeKeepsTheCharactersAndTerminates) {
    Ref<ICStringBuffer> buffer(ZorvCreateMutableCString("abc"));
    EXPECT_STREQ(buffer->getCharacters(), "abc");
    // The size counts characters without the terminator, so after resize(6) index 6 is still valid
    // and holds the zero.
    ASSERT_TRUE(buffer->resize(6));
    EXPECT_STREQ(buffer->getCharacters(), "abc"); // new room is zero
    // Copies three letters without a terminator; the string ends correctly only because resize has
    // already placed a zero behind them.
    std::memcpy(buffer->getCharacters() + 3, "def", 3);
    EXPECT_EQ(buffer->getCharacters()[6], '\0');
    EXPECT_STREQ(buffer->getCharacters(), "abcdef");
    ASSERT_TRUE(buffer->resize(2));
    EXPECT_STREQ(buffer->getCharacters(), "ab");
    // A refused size must leave both the length and the characters as they were.
    EXPECT_FALSE(buffer->resize(-1));
    EXPECT_STREQ(buffer->getCharacters(), "ab");
}

TEST(CStringBuffer, CountsAndCloneIndependence) {
    // A null source gives an empty buffer with valid memory, so callers need not test
    // getCharacters for null.
    Ref<ICStringBuffer> buffer(ZorvCreateMutableCString(nullptr));
    ASSERT_NE(buffer->getCharacters(), nullptr);
    EXPECT_STREQ(buffer->getCharacters(), "");
    EXPECT_EQ(buffer->retain(), 2);
    // release answers the references that remain, here the one held by the Ref.
    EXPECT_EQ(buffer->release(), 1);

    buffer->resize(1);
    buffer->getCharacters()[0] = 'a';
    Ref<ICStringBuffer> copy(buffer->clone());
    // The clone starts with a count of its own, and writing to it must not reach the original's
    // characters.
    EXPECT_EQ(copy->retain(), 2);
    copy->release();
    copy->getCharacters()[0] = 'b';
    EXPECT_STREQ(buffer->getCharacters(), "a");
    EXPECT_STREQ(copy->getCharacters(), "b");

    void* face = nullptr;
    ASSERT_EQ(buffer->queryInterface(ICStringBuffer::iid, &face), kResultOk);
    EXPECT_EQ(face, buffer.get());
    // A successful queryInterface adds a reference, which has to be given back in addition to the
    // one in the Ref.
    static_cast<ICStringBuffer*>(face)->release();
    // The pointer still holds the buffer from the call above, so the null checked next proves that
    // a failed query clears it.
    EXPECT_EQ(buffer->queryInterface(IString::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
}

// ---- memory ------------------------------------------------------------------------------------------

TEST(CoreMemory, AllocatesGrowsAndFrees) {
    auto* block = static_cast<char*>(core_malloc(4));
    ASSERT_NE(block, nullptr);
    // Four bytes include the terminator, so the string can be compared after the block has moved.
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(core_realloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    // This call gives up the old block, so from here on just the new pointer may be used or freed.
    void* zero = core_realloc(block, 0); // a zero size still answers a block
    ASSERT_NE(zero, nullptr);
    core_free(zero);
    core_free(nullptr);
    // Runs after the blocks have been freed, so damage done by growing or freeing them can show
    // up; 1 is the good answer.
    EXPECT_EQ(core_check_heap(), 1);
}

} // namespace
} // namespace tz::texttest
