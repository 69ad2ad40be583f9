/*
 * Checks the number side of text objects: strict parsing into integers and doubles, appending
 * formatted numbers, and filling numbered placeholders from a list of arguments. Parsing accepts a
 * number with white space around it and refuses the whole text if anything else is left over.
 * Formatting appends, so those tests start from a short prefix that must survive. Each table entry
 * gets a fresh text object, which keeps cases independent of each other.
 */
#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace tz::texttest {
namespace {

// An empty optional marks a text that must be refused. The int64 limits are accepted, while the
// numbers one step beyond them fail instead of wrapping or being held to the limit.
TEST(TextNumbers, IntegerParsingTable) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"007", 7},
        {" \t12\n", 12},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt}, // overflow
        {"-9223372036854775809", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt}, // full-width digits
    };
    for (const auto& c : cases) {
        Ref<IString> text = makeText(c.text);
        // A marker that no table entry parses to, so a refused text that still writes a result is
        // noticed.
        std::int64_t value = -99;
        const tresult result = numbersOf(text.get())->getIntValue(value);
        if (c.expected) {
            EXPECT_EQ(result, kResultOk) << "'" << c.text << "'";
            EXPECT_EQ(value, *c.expected) << "'" << c.text << "'";
        } else {
            EXPECT_EQ(result, kResultFailed) << "'" << c.text << "'";
            EXPECT_EQ(value, -99) << "'" << c.text << "'";
        }
    }
}

// The number has to fill the text, so "1e" is refused although its beginning is a number. "1,5"
// fails as well: the decimal separator is a point.
TEST(TextNumbers, FloatParsingTable) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"-2e3", -2000.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {" 3 ", 3.0},
        {"1E-2", 0.01},
        {"42", 42.0},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e999", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        Ref<IString> text = makeText(c.text);
        double value = -99;
        const tresult result = numbersOf(text.get())->getFloatValue(value);
        if (c.expected) {
            EXPECT_EQ(result, kResultOk) << "'" << c.text << "'";
            // Allows for the last bits of rounding, as 0.01 has no exact binary form.
            EXPECT_DOUBLE_EQ(value, *c.expected) << "'" << c.text << "'";
        } else {
            EXPECT_EQ(result, kResultFailed) << "'" << c.text << "'";
        }
    }
}

// Each number is appended behind "=", which must stay.
TEST(NumberFormatting, IntegerTable) {
    // The width counts digits without the sign, so -3 with 2 gives "-03". It is a minimum and
    // never shortens: 123 with 2 stays "123". The largest int64 has 19 digits, so a width of 20
    // adds one zero.
    struct Case {
        std::int64_t value;
        std::int32_t minDigits;
        const char* expected;
    };
    const Case cases[] = {
        {0, -1, "=0"},
        {-3, 2, "=-03"},
        {42, 5, "=00042"},
        {123, 2, "=123"},
        {7, 0, "=7"},
        {std::numeric_limits<std::int64_t>::min(), -1, "=-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), 20, "=09223372036854775807"},
    };
    for (const auto& c : cases) {
        Ref<IString> text = makeText("=");
        numbersOf(text.get())->appendIntValue(c.value, c.minDigits);
        EXPECT_EQ(utf8Of(text.get()), c.expected);
    }
}

// Here the width is exact and keeps the lowest digits: 0x1234 with 2 gives "34". Zero or less
// writes as many digits as the value needs. Negative values show their 64-bit two's complement, so
// -1 gives sixteen F, or four when the width is 4.
TEST(NumberFormatting, HexTable) {
    struct Case {
        std::int64_t value;
        std::int32_t digits;
        const char* expected;
    };
    const Case cases[] = {
        {255, 2, "=FF"},    {255, 4, "=00FF"},
        {0x1234, 2, "=34"}, {0xABC, 0, "=ABC"},
        {0, 0, "=0"},       {0xFF0000FF, 8, "=FF0000FF"},
        {-1, 4, "=FFFF"},   {-1, -1, "=FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        Ref<IString> text = makeText("=");
        numbersOf(text.get())->appendHexValue(c.value, c.digits);
        EXPECT_EQ(utf8Of(text.get()), c.expected);
    }
}

TEST(NumberFormatting, FloatTable) {
    struct Case {
        double value;
        std::int32_t decimals;
        const char* expected;
    };
    const Case cases[] = {
        {0.1, -1, "=0.1"},   {1.0 / 3, -1, "=0.3333333333333333"},
        {100.0, -1, "=100"}, {1e20, -1, "=1e+20"},
        {-0.5, -1, "=-0.5"}, {3.14159, 2, "=3.14"},
        {2.0, 2, "=2.00"},   {-1.25, 1, "=-1.2"}, // exact half rounds to even
        {0.999, 2, "=1.00"}, {7.6, 0, "=8"},
    };
    for (const auto& c : cases) {
        Ref<IString> text = makeText("=");
        numbersOf(text.get())->appendFloatValue(c.decimals, c.value);
        EXPECT_EQ(utf8Of(text.get()), c.expected) << c.value << " with " << c.decimals;
    }
}

TEST(NumberFormatting, HugeWidthsAreCapped) {
    Ref<IString> text(ZorvCreateString());
    // A width of over two billion would otherwise ask for that many zeros; the result is held to
    // 256 characters.
    numbersOf(text.get())->appendIntValue(1, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(text->length(), 256);
    text->truncate(0);
    numbersOf(text.get())->appendFloatValue(std::numeric_limits<std::int32_t>::max(), 1e308);
    // 1e308 has 309 digits before the point, then comes the point itself and the decimals, held to
    // 100.
    EXPECT_EQ(text->length(), 309 + 1 + 100);
}

// Supplies one argument of each kind the tests need: integer, double, string, object and empty.
// The string argument is not marked as owned and just borrows the pointer, so the text must live
// as long as the fixture.
class Format : public ::testing::Test {
protected:
    Format() {
        arguments[0].type = VariantData::kInt;
        arguments[0].intValue = 42;
        arguments[1].type = VariantData::kFloat;
        arguments[1].floatValue = 1.5;
        arguments[2].type = VariantData::kString;
        // The member initializer of word has already run when this body starts, so the pointer is
        // valid here.
        arguments[2].string = word.get();
        arguments[3].type = VariantData::kObject;
        arguments[3].object = nullptr; // only its kind matters
        // arguments[4] stays empty
    }

    // Appends the filled pattern behind ">" and returns both. A count below five hides the later
    // arguments, although they are set.
    std::string format(const char* pattern, std::int32_t count = 5) {
        Ref<IString> text = makeText(">");
        Ref<IString> format = makeText(pattern);
        numbersOf(text.get())->appendFormat(format.get(), arguments, count);
        return utf8Of(text.get());
    }

    Ref<IString> word = makeText("abc");
    VariantData arguments[5];
};

TEST_F(Format, PlaceholderTable) {
    // Placeholders count from 1, so "%(0)" has no argument and stays as written, like an unclosed
    // one. In "%(%(1))" the outer opening is kept as text and scanning goes on inside it, which
    // gives "%(42)". An empty argument is still a known one and writes nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"%(1)", ">42"},
        {"a%(2)b", ">a1.5b"},
        {"%(3)%(3)", ">abcabc"},
        {"%(4)", ">[OBJECT]"},
        {"[%(5)]", ">[]"},
        {"%(6) %(9)", ">%(6) %(9)"}, // no such argument
        {"%(0)", ">%(0)"},
        {"%(1", ">%(1"},
        {"100%", ">100%"},
        {"%(%(1))", ">%(42)"},
        {"", ">"},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(format(pattern), expected) << "'" << pattern << "'";
}

// The second argument exists in the array, but the count puts it out of reach, so its placeholder
// stays.
TEST_F(Format, CountLimitsTheArguments) { EXPECT_EQ(format("%(1) %(2)", 1), ">42 %(2)"); }

// The text is both pattern and target, so it grows while it serves as input. The pattern must be
// read as it was at the start: "x%(1)" followed by one filled copy, "x42", and no reading of the
// appended part.
TEST_F(Format, FormatMayBeTheTextItself) {
    Ref<IString> text = makeText("x%(1)");
    numbersOf(text.get())->appendFormat(text.get(), arguments, 1);
    EXPECT_EQ(utf8Of(text.get()), "x%(1)x42");
}

} // namespace
} // namespace tz::texttest
