/*
 * Checks a reader that walks a text along a pattern, puts the numbers it meets into numbered slots
 * and answers how many it read. A table of cases runs through both the narrow and the UTF-16 form
 * of scan, and both must agree. The two leading-number readers are tested apart from patterns:
 * they answer the characters used, with 0 for failure. Their output variables start with a marker
 * value, so a failed reading that writes to them shows up.
 */
#include "platform/text/TemplateScan.h"

#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tz::templatescan {
namespace {

// The count and the slots are checked separately, because a scan that stops early keeps what it
// has already read: "1.02" against three placeholders gives 2 and leaves the third slot empty.
struct ScanCase {
    const char* what;
    const char* text;
    const char* pattern;
    std::int32_t expectedCount;
    // What the three slots hold afterwards, as "i:<n>", "d:<x>" or "-" for nothing.
    const char* expected[3];
};

// Puts kind and number into one string, so that an integer 5 ("i:5") and a double 5 ("d:5")
// compare as different. "%g" keeps six significant digits, which is enough for the table:
// 99999999999999999999 read as a double prints as "d:1e+20".
std::string describe(const Value& value) {
    switch (value.kind) {
    case Value::kInteger:
        return "i:" + std::to_string(value.integer);
    case Value::kDouble: {
        char text[64];
        std::snprintf(text, sizeof(text), "d:%g", value.real);
        return text;
    }
    default:
        return "-";
    }
}

class TemplateScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TemplateScanCases, ReadsValuesAndCountsThem) {
    const ScanCase& c = GetParam();
    // Slots that the scan does not reach must still describe as "-", so this relies on a new Value
    // being neither integer nor double.
    Value values[3];
    EXPECT_EQ(scan(std::string_view(c.text), std::string_view(c.pattern), values, 3), c.expectedCount);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(describe(values[i]), c.expected[i]) << "slot " << i + 1;

    // The UTF-16 reading answers the same.
    const std::string text(c.text), pattern(c.pattern);
    // Each byte becomes one UTF-16 unit, which is a true conversion for ASCII alone; new table
    // entries have to stay within ASCII.
    const std::u16string text16(text.begin(), text.end()), pattern16(pattern.begin(), pattern.end());
    Value values16[3];
    EXPECT_EQ(scan(std::u16string_view(text16), std::u16string_view(pattern16), values16, 3),
              c.expectedCount);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(describe(values16[i]), c.expected[i]) << "UTF-16 slot " << i + 1;
}

// The "%i" form stops at a point, so "1.02.50" splits into 1, 2 and 50, where the plain form would
// take "1.02" as one double. The number in the brackets picks the slot, not the reading order: "7
// 8" with "%(2) %(1)" puts 7 into the second slot and 8 into the first.
INSTANTIATE_TEST_SUITE_P(
    TemplateScan, TemplateScanCases,
    ::testing::Values(
        ScanCase{"integer", "5", "%(1)", 1, {"i:5", "-", "-"}},
        ScanCase{"double", "5.75", "%(1)", 1, {"d:5.75", "-", "-"}},
        ScanCase{"leading white space skipped", "  \t16", "%(1)", 1, {"i:16", "-", "-"}},
        ScanCase{"trailing text ignored", "16 CH", "%(1)", 1, {"i:16", "-", "-"}},
        ScanCase{"negative", "-3", "%(1)", 1, {"i:-3", "-", "-"}},
        ScanCase{"no number", "CH 16", "%(1)", 0, {"-", "-", "-"}},
        ScanCase{"empty text", "", "%(1)", 0, {"-", "-", "-"}},
        ScanCase{"inf is no number", "inf", "%(1)", 0, {"-", "-", "-"}},
        ScanCase{"nan is no number", "nan", "%(1)", 0, {"-", "-", "-"}},
        ScanCase{"too large for a double", "1e999", "%(1)", 0, {"-", "-", "-"}},
        ScanCase{
            "integer too large becomes a double", "99999999999999999999", "%(1)", 1, {"d:1e+20", "-", "-"}},
        ScanCase{"three integers", "1.02.50", "%i(1).%i(2).%i(3)", 3, {"i:1", "i:2", "i:50"}},
        ScanCase{"two of three", "1.02", "%i(1).%i(2).%i(3)", 2, {"i:1", "i:2", "-"}},
        ScanCase{"separator missing", "1 02 50", "%i(1).%i(2).%i(3)", 1, {"i:1", "-", "-"}},
        ScanCase{"integer placeholder stops at a fraction", "1.5", "%i(1)", 1, {"i:1", "-", "-"}},
        ScanCase{"integer too large refused", "99999999999999999999", "%i(1)", 0, {"-", "-", "-"}},
        ScanCase{"placeholders out of order", "7 8", "%(2) %(1)", 2, {"i:8", "i:7", "-"}},
        ScanCase{"white space in the pattern matches none", "7,8", "%(1) ,%(2)", 2, {"i:7", "i:8", "-"}},
        ScanCase{"literal percent", "50%3", "%(1)%%%(2)", 2, {"i:50", "i:3", "-"}},
        ScanCase{"literal text must match", "x=4", "y=%(1)", 0, {"-", "-", "-"}}),
    test::CaseName());

TEST(TemplateScan, IndexBeyondTheSlotsIsCountedButNotStored) {
    Value values[1];
    // The answer 2 exceeds the single slot, so a caller must not use the count as a bound for
    // reading the array.
    EXPECT_EQ(scan(std::string_view("1 2"), std::string_view("%(1) %(2)"), values, 1), 2);
    EXPECT_EQ(values[0].integer, 1);
    EXPECT_EQ(scan(std::string_view("1"), std::string_view("%(1)"), nullptr, 0), 1);
}

// The used length includes white space and sign, so " -2x" uses 3. Twenty nines use all 20
// characters and give the largest value, whereas scan refuses the same digits for "%i(1)".
TEST(TemplateScan, LeadingInt64ReadingHoldsHugeValuesToTheLimits) {
    struct Case {
        const char* text;
        std::size_t used;
        std::int64_t value;
    };
    const Case cases[] = {
        {"4", 1, 4},
        {" -2x", 3, -2},
        {"+12", 3, 12},
        {"", 0, 99},
        {"-", 0, 99},
        {"x4", 0, 99},
        {"99999999999999999999", 20, std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", 21, std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t value = 99;
        EXPECT_EQ(readInt64(c.text, value), c.used);
        EXPECT_EQ(value, c.value);
    }
}

// The longest valid beginning counts: "1e" lacks exponent digits and reads as 1 with one character
// used, and "0x10" reads as the 0 before the x. "1e999" has no finite value, so it fails as a
// whole instead of being shortened.
TEST(TemplateScan, LeadingDoubleReadingAcceptsFiniteDecimalsOnly) {
    struct Case {
        const char* text;
        std::size_t used;
        double value;
    };
    const Case cases[] = {
        {"2.5k", 3, 2.5}, {" .5", 3, 0.5},   {"5.", 2, 5.0},   {"-1e3x", 4, -1000.0}, {"1e", 1, 1.0},
        {"+4", 2, 4.0},   {"", 0, 7.0},      {"-", 0, 7.0},    {".", 0, 7.0},         {"inf", 0, 7.0},
        {"nan", 0, 7.0},  {"1e999", 0, 7.0}, {"0x10", 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 7.0;
        EXPECT_EQ(readDouble(c.text, value), c.used);
        EXPECT_EQ(value, c.value);
    }
}

TEST(TemplateScan, ValueConversions) {
    Value value;
    EXPECT_EQ(value.asInteger(), 0);
    value.kind = Value::kDouble;
    // Truncation goes toward zero; rounding down would give -6.
    value.real = -5.9;
    EXPECT_EQ(value.asInteger(), -5);
    // Casting a double beyond the int64 range, or a NaN, is undefined in C++, so these conversions
    // need defined answers of their own: the limit and 0.
    value.real = 1e300;
    EXPECT_EQ(value.asInteger(), std::numeric_limits<std::int64_t>::max());
    value.real = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(value.asInteger(), 0);
}

} // namespace
} // namespace tz::templatescan
