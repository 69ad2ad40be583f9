/*
 * Checks small text helpers and the reading of a property through a reference. The conversion and
 * filter tests compare whole results, going through UTF-8 where the text type is String. The
 * TextScanner tests set or read its public position directly, because the rule they check is that
 * a match moves it past the matched text and a mismatch leaves it alone. The last test uses a
 * small object with one known property to tell an answered read from an empty one.
 */
#include "foundation/storage/values/TextUtilities.h"

#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tz {
namespace {

TEST(FourCharCode, BytesFromHighestToLowestWithoutZeros) {
    // The highest byte comes first, and zero bytes are dropped wherever they stand, so 0x00414200
    // and 0x41000042 both give "AB".
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {fourCC("UTF8"), "UTF8"}, {fourCC("Apps"), "Apps"}, {0, ""},
        {0x00414200, "AB"},       {0x41000042, "AB"},       {0x00000041, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(fourCharCodeToString(c.code).str(), c.text);
    }
}

TEST(UniqueIdString, FreshUpperCaseIdentifierText) {
    const std::string first = makeUniqueIdString().toUTF8();
    const std::string second = makeUniqueIdString().toUTF8();
    // regex_match has to cover the whole text, so the braces are required and lower case digits
    // fail.
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(first, second);
}

TEST(FilterString, KeepsWhatThePredicateAccepts) {
    const auto digits = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto never = [](char16_t) { return false; };
    std::string longDigits;
    std::string longMixed;
    // Every digit in the mixed text is followed by an "x", so 150 kept characters have to be
    // gathered from 300, never two in a row.
    for (int i = 0; i < 150; i++) { // kept characters span several chunks
        longDigits += static_cast<char>('0' + i % 10);
        longMixed += static_cast<char>('0' + i % 10);
        longMixed += 'x';
    }
    const struct {
        const char* label;
        std::string text;
        std::function<bool(char16_t)> predicate;
        std::string expected;
    } cases[] = {
        {"empty text", "", digits, ""},       {"always false", "a1b2", never, ""},
        {"digits", "a1b2c3", digits, "123"},  {"across chunks", longMixed, digits, longDigits},
        {"no predicate", "123", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(filterString(String::fromUTF8(c.text), c.predicate).toUTF8(), c.expected);
    }
}

TEST(FilterString, WorksOnUtf16Units) {
    // Each accented letter is two bytes in UTF-8 but a single UTF-16 unit, so the predicate sees
    // it whole and the result keeps both.
    const String text = String::fromUTF8("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(filterString(text, [](char16_t c) { return c == u'\u00E9'; }).toUTF8(), "\xC3\xA9\xC3\xA9");
}

TEST(TextScanner, SkipCharAndSkipString) {
    const struct {
        const char* label;
        const char* text;
        std::int32_t start;
        bool isWord;
        const char* expected; // the character (first byte) or the word
        bool matches;
        std::int32_t end;
    } cases[] = {
        {"char matches", "ab", 0, false, "a", true, 1},
        {"char differs", "ab", 0, false, "b", false, 0},
        {"zero at the end", "ab", 2, false, "", true, 2},
        {"zero before the end", "ab", 1, false, "", false, 1},
        {"char past the end", "ab", 2, false, "b", false, 2},
        {"char before the start", "ab", -1, false, "a", false, -1},
        {"word matches", "key=value", 0, true, "key", true, 3},
        {"word in the middle", "key=value", 4, true, "val", true, 7},
        {"word differs", "key=value", 0, true, "kez", false, 0},
        {"word longer than the rest", "key", 1, true, "eyes", false, 1},
        {"empty word", "key", 1, true, "", true, 1},
        {"empty word at the end", "key", 3, true, "", true, 3},
        {"word past the end", "key", 5, true, "k", false, 5},
        {"word before the start", "key", -1, true, "k", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextScanner scanner(String(c.text));
        scanner.position = c.start;
        // An empty expected text has the zero character as its first byte, which is how the table
        // asks for the end of the text.
        const bool matched = c.isWord ? scanner.skipString(String(c.expected))
                                      : scanner.skipChar(static_cast<char16_t>(c.expected[0]));
        EXPECT_EQ(matched, c.matches);
        EXPECT_EQ(scanner.position, c.end);
    }
}

TEST(TextScanner, ReadsAHandWrittenForm) {
    TextScanner scanner(String("size=12;"));
    EXPECT_TRUE(scanner.skipString(String("size")));
    EXPECT_TRUE(scanner.skipChar(u'='));
    EXPECT_FALSE(scanner.skipChar(u';'));
    // The failed skip left the position at 5, on the "1", so adding 2 steps over the digits to the
    // semicolon.
    scanner.position += 2;
    EXPECT_TRUE(scanner.skipChar(u';'));
    EXPECT_TRUE(scanner.skipChar(0));
}

/** Answers "level" = 4 and refuses everything else. */
class Level : public Object {
public:
    bool getProperty(Variant& value, const char* name) const override {
        if (std::string(name) != "level") return false;
        value.setInt(4);
        return true;
    }
};

TEST(ReadPropertyValue, AsksTheObjectOfTheReference) {
    ObjectRef<Level> level;
    level = makeRef<Level>();
    PropertyTarget reference;
    reference.name = "level";
    EXPECT_TRUE(readPropertyValue(reference).isEmpty()); // no object

    // The reference takes the scriptable interface, so the pointer is converted to that base
    // first; level keeps the object alive meanwhile.
    reference.object.assign(static_cast<IScriptable*>(level.get()));
    EXPECT_EQ(readPropertyValue(reference).asInt(), 4);
    // A property the object refuses reads as empty, just like a reference without an object.
    reference.name = "width";
    EXPECT_TRUE(readPropertyValue(reference).isEmpty());
}

} // namespace
} // namespace tz
