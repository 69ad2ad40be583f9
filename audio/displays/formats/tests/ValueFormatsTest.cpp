/*
 * Checks the named parameter formats that print a float into a caller's character buffer and scan
 * it back out of one. Both directions go through a FormatRequest holding text, size, value and an
 * optional range, which printed() and the scan body fill from a table row. The tables cover units,
 * thresholds, rounding and held extremes. The single tests after them cover format lookup, short
 * and null buffers, the length limit on typed text, the IFormatter adapter and composite names.
 */
#include "audio/displays/formats/ValueFormats.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace tz {
namespace {

// The formats do not agree on NaN, and the rows record each answer: "-oo dB" for gain.db, "nan ms"
// for ms and the centre mark for pan.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// The pointer is borrowed and not released by callers. For ms and pan it is the very object that
// the family getters return, which a test below relies on.
const CStringFormatter* find(const char* name) { return ParamFormatRegistry::instance().getFormat(name); }

// Prints one value and returns the text. An unknown format and a refused print come back as texts
// in parentheses, so a row fails with a readable difference instead of a crash.
std::string printed(const char* name, float value, std::optional<std::pair<float, float>> range = {}) {
    const CStringFormatter* format = find(name);
    if (!format) return "(no format)";
    // The request only points at this array, so it has to stay in scope until print() has
    // returned.
    float limits[2] = {0, 0};
    if (range) {
        limits[0] = range->first;
        limits[1] = range->second;
    }
    char buffer[128];
    // With '#' everywhere, a zero byte in the buffer can only come from print(), so leftover stack
    // content cannot end the text by chance.
    std::memset(buffer, '#', sizeof(buffer));
    FormatRequest request;
    request.text = buffer;
    request.size = sizeof(buffer);
    request.value = value;
    // A null range is a case of its own, not the same as 0 to 0: db.inf prints -60 as "-oo dB"
    // with the range -60 to 0, but as "-60.0 dB" without one.
    request.range = range ? limits : nullptr;
    if (!format->print(request)) return "(refused)";
    return buffer;
}

struct PrintCase {
    const char* what;
    const char* name;
    float value;
    const char* expected;
    // Rows may leave this out, and print() then gets a null range.
    std::optional<std::pair<float, float>> range = {};
};

// Pan runs from 0 to 1 with the centre at 0.5. The plain format counts 50 steps to each side, so
// 0.75 is "R25"; pan.100 counts 100, so 0.25 is "L50", and it marks the two ends as "<L>" and
// "<R>".
class ValueFormatPrint : public ::testing::TestWithParam<PrintCase> {};

// Rounding depends on the format: ms cuts 0.99 to "0.9 ms" while ms.0 rounds 12.5 up to 13. Count
// cuts 7.9 to 7 and pads to four characters including the sign, so -7 prints "-007".
TEST_P(ValueFormatPrint, PrintsTheRowsText) {
    const PrintCase& c = GetParam();
    EXPECT_EQ(printed(c.name, c.value, c.range), c.expected);
}

using Range = std::pair<float, float>;

// Gain.db prints 20 * log10(value): 2 gives "+6.0 dB", and unity gives "0 dB" with its unit even
// in the value-only format. The print floor lies near 6.3168e-8, about -143.99 dB; anything below
// it, negative or NaN prints as minus infinity. An infinite gain is held at 2147483647 tenths,
// which a float can only show as 214748368.0. Ratio prints "inf:1" at the maximum of a range up to
// 100, yet at a maximum of 20 it prints the number.
INSTANTIATE_TEST_SUITE_P(
    ValueFormats, ValueFormatPrint,
    ::testing::Values(
        PrintCase{"freq kilohertz", "freq", 1500, "1.50 kHz"},
        PrintCase{"freq one decimal from 100", "freq", 440, "440.0 Hz"},
        PrintCase{"freq two decimals below 100", "freq", 50, "50.00 Hz"},
        PrintCase{"freq just below 100", "freq", 99.99f, "99.99 Hz"},
        PrintCase{"freq at 1000", "freq", 1000, "1.00 kHz"}, PrintCase{"freq 0", "freq.0", 440, "440 Hz"},
        PrintCase{"freq 1 keeps one decimal", "freq.1", 440, "440.0 Hz"},
        PrintCase{"freq auto below 10", "freq.auto", 5, "5.00 Hz"},
        PrintCase{"freq auto below 100", "freq.auto", 50, "50.0 Hz"},
        PrintCase{"freq auto below 1000", "freq.auto", 500, "500 Hz"},
        PrintCase{"freq auto kilo", "freq.auto", 1500, "1.50 k"},
        PrintCase{"eqq doubles", "eqq", 0.7f, "1.40"}, PrintCase{"gain 0 rounds", "gain.0", 12.4f, "12 dB"},
        PrintCase{"gain 1 value", "gain.1.value", 12.4f, "12.4"},
        PrintCase{"gain two decimals", "gain", -3.25f, "-3.25 dB"},
        PrintCase{"gain db unity", "gain.db", 1, "0 dB"},
        PrintCase{"gain db double", "gain.db", 2, "+6.0 dB"},
        PrintCase{"gain db half", "gain.db", 0.5f, "-6.0 dB"},
        PrintCase{"gain db zero", "gain.db", 0, "-oo dB"},
        PrintCase{"gain db value double", "gain.db.value", 2, "+6.0"},
        PrintCase{"gain db value unity keeps the unit", "gain.db.value", 1, "0 dB"},
        PrintCase{"gain db value just below the print floor", "gain.db.value", 6.3168e-8f, "-oo"},
        PrintCase{"gain db at the print floor", "gain.db", 6.31684e-8f, "-144.0 dB"},
        PrintCase{"gain db not a number", "gain.db", kNaNf, "-oo dB"},
        PrintCase{"gain db infinite", "gain.db", kInfF, "+214748368.0 dB"},
        PrintCase{"gain db negative", "gain.db", -1, "-oo dB"},
        PrintCase{"db inf at the minimum", "db.inf", -60, "-oo dB", Range{-60, 0}},
        PrintCase{"db inf above the minimum", "db.inf", -59.5f, "-59.5 dB", Range{-60, 0}},
        PrintCase{"db inf value", "db.inf.value", -60, "-oo", Range{-60, 0}},
        PrintCase{"db inf without a range", "db.inf", -60, "-60.0 dB"},
        PrintCase{"time below 10 ms", "time", 0.005f, "5.00 ms"},
        PrintCase{"time below 100 ms", "time", 0.05f, "50.0 ms"},
        PrintCase{"time below 1 s", "time", 0.5f, "500 ms"}, PrintCase{"time seconds", "time", 2, "2.00 s"},
        PrintCase{"time negative by magnitude", "time", -0.05f, "-50.0 ms"},
        PrintCase{"time at 10 ms", "time", 0.01f, "10.0 ms"},
        PrintCase{"time at 100 ms", "time", 0.1f, "100 ms"}, PrintCase{"time at 1 s", "time", 1, "1.00 s"},
        PrintCase{"freq at 100", "freq", 100, "100.0 Hz"},
        PrintCase{"freq auto at 10", "freq.auto", 10, "10.0 Hz"},
        PrintCase{"freq auto at 100", "freq.auto", 100, "100 Hz"},
        PrintCase{"freq auto at 1000", "freq.auto", 1000, "1.00 k"},
        PrintCase{"pan just left of centre", "pan", 0.49f, "L1"},
        PrintCase{"pan just right of centre", "pan", 0.51f, "R1"},
        PrintCase{"pan 100 centre", "pan.100", 0.5f, "<C>"},
        PrintCase{"ms below 1 at 0.99", "ms", 0.99f, "0.9 ms"}, PrintCase{"ms at 1", "ms", 1, "1.0 ms"},
        PrintCase{"ms fine at 10", "ms.fine", 10, "10.00 ms"}, PrintCase{"ms below 1", "ms", 0.5f, "0.5 ms"},
        PrintCase{"ms one decimal", "ms", 12.34f, "12.3 ms"},
        PrintCase{"ms huge negative stays defined", "ms", -1e30f, "0.-2147483648 ms"},
        PrintCase{"ms not a number", "ms", kNaNf, "nan ms"},
        PrintCase{"ms fine below 10", "ms.fine", 5, "5.000 ms"},
        PrintCase{"ms fine from 10", "ms.fine", 12.5f, "12.50 ms"},
        PrintCase{"ms 0 rounds half away", "ms.0", 12.5f, "13 ms"},
        PrintCase{"ms 0 infinite is held", "ms.0", kInfF, "2147483647 ms"},
        PrintCase{"ratio infinite at a large maximum", "ratio", 100, "inf:1", Range{1, 100}},
        PrintCase{"ratio plain", "ratio", 4, "4.0:1", Range{1, 100}},
        PrintCase{"ratio small maximum", "ratio", 20, "20.0:1", Range{1, 20}},
        PrintCase{"pan hard left", "pan", 0, "L50"}, PrintCase{"pan centre", "pan", 0.5f, "<C>"},
        PrintCase{"pan right", "pan", 0.75f, "R25"},
        PrintCase{"pan not a number is centre", "pan", kNaNf, "<C>"},
        PrintCase{"pan 100 left end", "pan.100", 0, "<L>"},
        PrintCase{"pan 100 left", "pan.100", 0.25f, "L50"},
        PrintCase{"pan 100 right end", "pan.100", 1, "<R>"},
        PrintCase{"pan 100 near right", "pan.100", 0.995f, "R99"}, PrintCase{"bpm", "bpm", 120, "120.00 BPM"},
        PrintCase{"bpm 0 value rounds", "bpm.0.value", 120.6f, "121"},
        PrintCase{"bpm 1", "bpm.1", 98.76f, "98.8 BPM"}, PrintCase{"count pads", "count", 7.9f, "0007"},
        PrintCase{"count negative", "count", -7, "-007"},
        PrintCase{"count huge is held", "count", 1e20f, "2147483647"}),
    test::CaseName());

struct ScanCase {
    const char* what;
    const char* name;
    const char* text;
    std::optional<float> expected; // nullopt: refused
    std::optional<std::pair<float, float>> range = {};
};

// A bare number for time depends on the range. With 0 to 10, "250" is taken as milliseconds and
// gives 0.25. With 0.01 to 10, "2" stays 2 seconds, since 0.002 would lie below the minimum.
// Without a range it is seconds, and a typed unit settles the question.
class ValueFormatScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ValueFormatScan, ReadsTheRowsValue) {
    const ScanCase& c = GetParam();
    const CStringFormatter* format = find(c.name);
    ASSERT_NE(format, nullptr);
    // Without a range these zeros are never seen, because the request then gets a null pointer.
    float limits[2] = {c.range ? c.range->first : 0, c.range ? c.range->second : 0};
    // The request wants a writable pointer, which a string literal cannot give, so the text is
    // copied.
    std::string text(c.text);
    FormatRequest request;
    request.text = text.data();
    request.size = -1;
    // No row expects this number, so a scan that reports success without storing a result fails
    // the comparison.
    request.value = 12345;
    request.range = c.range ? limits : nullptr;
    const bool ok = format->scan(request);
    EXPECT_EQ(ok, c.expected.has_value());
    // Keeps the optional from being read when it is empty. A wrong success or refusal has already
    // been reported by the line above.
    if (ok && c.expected) {
        // Overflow has to be refused or clamped, and must not get through as an infinity.
        EXPECT_TRUE(std::isfinite(request.value));
        // The tolerance is relative, 0.044 for 440 for instance, which leaves room for rounded
        // note frequencies such as 277.18. The small constant keeps it above zero when 0 is
        // expected.
        EXPECT_NEAR(request.value, *c.expected, std::fabs(*c.expected) * 1e-4f + 1e-12f);
    }
}

// Gain.db does not read below -144 dB: "-200" and "-144" both give 10^(-144/20) = 6.309573e-8. It
// refuses "-oo" although it prints it, while freq.auto reads the same text as 0. "1000" dB would
// be 1e50, too large for a float. Freq.auto also takes note names, with A4 at 440 Hz. "inf" as a
// ratio means the maximum, but only where that is large enough to print as infinite. Pan ignores
// text after 15 characters, so a "C" behind 15 blanks is not found.
INSTANTIATE_TEST_SUITE_P(
    ValueFormats, ValueFormatScan,
    ::testing::Values(
        ScanCase{"freq kilo", "freq", "2.5k", 2500.0f}, ScanCase{"freq comma", "freq", "1,5", 1.5f},
        ScanCase{"freq comma first", "freq", ",5", 0.5f},
        ScanCase{"freq no number", "freq", "abc", std::nullopt},
        ScanCase{"freq empty", "freq", "", std::nullopt}, ScanCase{"freq blank", "freq", "   ", std::nullopt},
        ScanCase{"freq nan", "freq", "nan", std::nullopt}, ScanCase{"freq inf", "freq", "inf", std::nullopt},
        ScanCase{"freq beyond a float", "freq", "1e999", std::nullopt},
        ScanCase{"freq kilo overflow", "freq", "3e38k", std::nullopt},
        ScanCase{"freq lone minus", "freq", "-", std::nullopt},
        ScanCase{"freq auto A4", "freq.auto", "A4", 440.0f},
        ScanCase{"freq auto a3", "freq.auto", "a3", 220.0f},
        ScanCase{"freq auto C sharp 4", "freq.auto", "C#4", 277.18f},
        ScanCase{"freq auto C4", "freq.auto", "C4", 261.63f},
        ScanCase{"freq auto kilo", "freq.auto", "2k", 2000.0f},
        ScanCase{"freq auto nothing reads 0", "freq.auto", "-oo", 0.0f},
        ScanCase{"freq auto octave of 20 digits", "freq.auto", "A99999999999999999999", 3.4028235e38f},
        ScanCase{"freq auto low octave of 20 digits", "freq.auto", "A-99999999999999999999", 0.0f},
        ScanCase{"eqq halves", "eqq", "1.4", 0.7f}, ScanCase{"gain", "gain", "-3.5 dB", -3.5f},
        ScanCase{"gain db below the floor", "gain.db", "-200", 6.309573e-8f},
        ScanCase{"gain db minus 6", "gain.db", "-6", 0.50119f},
        ScanCase{"gain db minus 144 is not the floor", "gain.db", "-144", 6.309573e-8f},
        ScanCase{"gain db of -oo fails", "gain.db", "-oo", std::nullopt},
        ScanCase{"gain db too loud", "gain.db", "1000", std::nullopt},
        ScanCase{"db inf", "db.inf", "-12.5", -12.5f},
        ScanCase{"time milliseconds by range", "time", "250", 0.25f, Range{0, 10}},
        ScanCase{"time seconds by unit", "time", "2 s", 2.0f, Range{0, 10}},
        ScanCase{"time milliseconds by unit", "time", "20ms", 0.02f, Range{0, 10}},
        ScanCase{"time bare seconds without range", "time", "2", 2.0f},
        ScanCase{"time bare seconds below the range", "time", "2", 2.0f, Range{0.01f, 10}},
        ScanCase{"ms", "ms", "12.5", 12.5f},
        ScanCase{"ratio inf at a large maximum", "ratio", "inf", 100.0f, Range{1, 100}},
        ScanCase{"ratio inf at a small maximum", "ratio", "inf", std::nullopt, Range{1, 20}},
        ScanCase{"ratio number", "ratio", "4:1", 4.0f, Range{1, 100}},
        ScanCase{"pan 100 lower case left", "pan.100", "l50", 0.25f},
        ScanCase{"pan 100 right end", "pan.100", "R100", 1.0f},
        ScanCase{"pan 100 right mark", "pan.100", "<R>", 1.0f},
        ScanCase{"pan 100 left mark", "pan.100", "<L>", 0.0f},
        ScanCase{"pan 100 centre word", "pan.100", "center", 0.5f},
        ScanCase{"pan right mark is no text for pan", "pan", "<R>", std::nullopt},
        ScanCase{"pan left 25", "pan", "L25", 0.25f}, ScanCase{"pan letter only", "pan", "R", 0.5f},
        ScanCase{"pan huge is clamped", "pan", "L1e30", 0.0f},
        ScanCase{"pan beyond 15 characters", "pan", "               C", std::nullopt},
        ScanCase{"bpm", "bpm", "128", 128.0f}, ScanCase{"count", "count", "42", 42.0f},
        ScanCase{"count none", "count", "x", std::nullopt},
        ScanCase{"count huge is held", "count", "99999999999999999999", 9.223372e18f}),
    test::CaseName());

// An index without a format of its own, such as 7 or -1, falls back to the family's plain format.
TEST(ValueFormats, FamiliesComeFromTheirGetters) {
    EXPECT_STREQ(getMillisecondsFormatter(0).getName(), "ms");
    EXPECT_STREQ(getMillisecondsFormatter(1).getName(), "ms.fine");
    EXPECT_STREQ(getMillisecondsFormatter(2).getName(), "ms.0");
    EXPECT_STREQ(getMillisecondsFormatter(7).getName(), "ms");
    EXPECT_STREQ(getPanFormatter(1).getName(), "pan.100");
    EXPECT_STREQ(getPanFormatter(-1).getName(), "pan");
    // Compares addresses, not names: the registry must give out the getter's own object rather
    // than a copy.
    EXPECT_EQ(find("ms.fine"), &getMillisecondsFormatter(1));
    EXPECT_EQ(find("pan"), &getPanFormatter(0));
}

TEST(ValueFormats, ShortAndMissingBuffersAreNeverOverrun) {
    const CStringFormatter* format = find("gain.db");
    ASSERT_NE(format, nullptr);
    // The marks show which bytes print() has touched.
    char buffer[4] = {'#', '#', '#', '#'};
    FormatRequest request;
    request.value = 2; // "+6.0 dB"
    request.text = buffer;
    // Without room for even a terminator the print is refused, and the buffer stays as it was.
    request.size = 0;
    EXPECT_FALSE(format->print(request));
    EXPECT_EQ(buffer[0], '#');
    // One byte is enough for the terminator alone. That counts as success with empty text, and the
    // byte after it must keep its mark.
    request.size = 1;
    EXPECT_TRUE(format->print(request));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], '#');
    // Three bytes hold two characters and the terminator, so "+6.0 dB" is cut to "+6" and still
    // ends properly.
    request.size = 3;
    EXPECT_TRUE(format->print(request));
    EXPECT_STREQ(buffer, "+6");
    // A null buffer is refused whatever size is claimed for it.
    request.text = nullptr;
    request.size = 10;
    EXPECT_FALSE(format->print(request));

    FormatRequest scan;
    scan.text = nullptr;
    EXPECT_FALSE(format->scan(scan));
}

TEST(ValueFormats, LongTypedTextIsReadFromItsFirst127Characters) {
    // The digit comes after 200 blanks, past the part that is read, so the scan sees only blanks
    // and finds no number.
    std::string text(200, ' ');
    text += "5";
    FormatRequest request;
    request.text = text.data();
    EXPECT_FALSE(find("freq")->scan(request));
    // Of these 301 characters the first 127 count: a 5 and 126 zeros.
    std::string number = "5" + std::string(300, '0');
    request.text = number.data();
    EXPECT_FALSE(find("freq")->scan(request)); // 5e126 does not fit a float
}

TEST(ValueFormats, AdapterPrintsAndScansThroughTheRegistry) {
    // Wraps the buffer-based format as an IFormatter object. Creation hands over a reference,
    // which is adopted here so that it is released with the test.
    ObjectRef<IFormatter> formatter =
        adoptRef(FormatterRegistry::instance().createFormatter("gain.db.value"));
    ASSERT_TRUE(formatter);
    EXPECT_STREQ(formatter->getName(), "gain.db.value");
    String text;
    EXPECT_TRUE(formatter->print(text, Variant(2.0)));
    EXPECT_EQ(text.toUTF8(), "+6.0");
    Variant value;
    EXPECT_TRUE(formatter->scan(value, String("-6")));
    // The value passes through a float on its way, so 10^(-6/20) is compared with a tolerance.
    EXPECT_NEAR(value.asDouble(), 0.501187, 1e-5);
    // An unknown name yields null, so there is no reference to release here.
    EXPECT_FALSE(FormatterRegistry::instance().createFormatter("bpm.value"));
}

// In a composite name the text after the first slash stands for the range minimum: 0 in the range
// 0 to 1 prints "Off". A value inside the range, such as 2 in 0 to 3.16, still goes to gain.db and
// prints "+6.0 dB".
TEST(ValueFormats, CompositeOverAUnitOfThisLibrary) {
    const CStringFormatter* format = find("gain.db/Off/~");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(printed("gain.db/Off/~", 0, Range{0, 1}), "Off");
    EXPECT_EQ(printed("gain.db/Off/~", 2, Range{0, 3.16f}), "+6.0 dB");
}

} // namespace
} // namespace tz
