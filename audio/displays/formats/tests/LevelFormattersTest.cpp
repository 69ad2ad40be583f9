/*
 * Checks the texts and numbers of the formatters for levels, ratios, pan, angles, plain numbers,
 * channel counts and bit depth. Two tables drive most of it: each row names a formatter, and the
 * shared checks make it through the registry, run one print or scan and compare the outcome, so
 * the formatters must be registered before the tests run. Printing and scanning are not mirror
 * images: a zero gain prints as -oo, but a typed -oo is refused by the same formatter. The last
 * two tests go round the registry and use the text functions and the formatter classes directly.
 */
#include "audio/displays/formats/MediaFormatters.h"
#include "audio/displays/formats/testing/MediaFormatterCases.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace tz {
namespace {

using test::MediaPrintCase;
using test::MediaScanCase;
using V = test::PrintValue;
using R = test::ScanResult;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Goes into the ratio row that prints inf : 1. The scan rows spell inf and nan as typed text
// instead.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Has no state of its own. It gives the print rows their own suite, so each row runs and fails as
// a separate test.
class LevelPrint : public ::testing::TestWithParam<MediaPrintCase> {};
TEST_P(LevelPrint, PrintsTheRowsText) { test::checkPrint(GetParam()); }

// Gain rows hold a linear factor: 2 is 20 * log10(2) = 6.02, printed as +6.0. The floor rows lie
// on either side of -143.99 dB, where the text changes from -144.0 to -oo. A factor of 1.0058 is
// 0.0502 dB and shows +0.1, while 1.0001 is 0.0009 dB and shows 0dB. Media.DB rows are already in
// decibels. Pan runs from 1 at the left to 0 at the right: 0.75 is (0.75 - 0.5) * 200 = L50. Huge
// values are held at the integer limit instead of overflowing, and hex truncates 255.9 to FF.
INSTANTIATE_TEST_SUITE_P(
    LevelFormatters, LevelPrint,
    ::testing::Values(
        MediaPrintCase{"gain unity", "Media.Gain", V::number(1), "0dB"},
        MediaPrintCase{"gain double", "Media.Gain", V::number(2), "+6.0"},
        MediaPrintCase{"gain half", "Media.Gain", V::number(0.5), "-6.0"},
        MediaPrintCase{"gain zero", "Media.Gain", V::number(0), "-oo"},
        MediaPrintCase{"gain integer", "Media.Gain", V::integer(2), "+6.0"},
        MediaPrintCase{"gain no number", "Media.Gain", V::none(), "-oo"},
        MediaPrintCase{"gain not a number", "Media.Gain", V::number(kNaN), "-oo"},
        MediaPrintCase{"gain just above the print floor", "Media.Gain", V::number(6.31685e-8), "-144.0"},
        MediaPrintCase{"gain just below the print floor", "Media.Gain", V::number(6.3168e-8), "-oo"},
        MediaPrintCase{"gain tenth rounds away from zero", "Media.Gain", V::number(1.0058), "+0.1"},
        MediaPrintCase{"gain rounding to zero", "Media.Gain", V::number(1.0001), "0dB"},
        MediaPrintCase{"gain db double", "Media.GainDB", V::number(2), "+6.0 dB"},
        MediaPrintCase{"gain db unity", "Media.GainDB", V::number(1), "0dB"},
        MediaPrintCase{"gain db zero", "Media.GainDB", V::number(0), "-oo dB"},
        MediaPrintCase{"db zero", "Media.DB", V::number(0), "0.0 dB"},
        MediaPrintCase{"db positive", "Media.DB", V::number(3), "+3.0 dB"},
        MediaPrintCase{"db at the floor", "Media.DB", V::number(-144), "-144.0 dB"},
        MediaPrintCase{"db below the floor", "Media.DB", V::number(-144.5), "-oo dB"},
        MediaPrintCase{"db not a number", "Media.DB", V::number(kNaN), "-oo dB"},
        MediaPrintCase{"db no number is 0", "Media.DB", V::none(), "0.0 dB"},
        MediaPrintCase{"lufs", "Media.LUFS", V::number(-23), "-23.0 LUFS"},
        MediaPrintCase{"lufs below the floor", "Media.LUFS", V::number(-200), "-oo LUFS"},
        MediaPrintCase{"lufs positive", "Media.LUFS", V::number(1.5), "+1.5 LUFS"},
        MediaPrintCase{"tolerance", "Media.DBTolerance", V::number(0.5), "\xC2\xB1 0.5 dB"},
        MediaPrintCase{"ratio above 1", "Media.Ratio", V::number(4), "4.0 : 1"},
        MediaPrintCase{"ratio 1", "Media.Ratio", V::number(1), "1 : 1"},
        MediaPrintCase{"ratio below 1", "Media.Ratio", V::number(0.5), "1 : 2.0"},
        MediaPrintCase{"ratio 0", "Media.Ratio", V::number(0), "1 : inf"},
        MediaPrintCase{"ratio not a number", "Media.Ratio", V::number(kNaN), "1 : inf"},
        MediaPrintCase{"ratio no number", "Media.Ratio", V::none(), "1 : inf"},
        MediaPrintCase{"ratio infinite", "Media.Ratio", V::number(kInf), "inf : 1"},
        MediaPrintCase{"ratio tiny", "Media.Ratio", V::number(1e-300), "1 : 922337203685477632.0"},
        MediaPrintCase{"stereo pan centre", "Media.StereoPan", V::number(0.5), "<C>"},
        MediaPrintCase{"stereo pan left", "Media.StereoPan", V::number(0.75), "L50"},
        MediaPrintCase{"stereo pan right", "Media.StereoPan", V::number(0.25), "R50"},
        MediaPrintCase{"stereo pan left end", "Media.StereoPan", V::number(0.999), "<L>"},
        MediaPrintCase{"stereo pan right end", "Media.StereoPan", V::number(0), "<R>"},
        MediaPrintCase{"stereo pan near centre", "Media.StereoPan", V::number(0.500001), "<C>"},
        MediaPrintCase{"stereo pan not a number", "Media.StereoPan", V::number(kNaN), "<R>"},
        MediaPrintCase{"stereo pan far beyond", "Media.StereoPan", V::number(-1e300), "<R>"},
        MediaPrintCase{"angle", "Media.Angle", V::number(1.5707963), "90.0\xC2\xB0"},
        MediaPrintCase{"degree", "Media.Degree", V::number(45), "45.0\xC2\xB0"},
        MediaPrintCase{"degree small", "Media.Degree", V::number(5), "5.0\xC2\xB0"},
        MediaPrintCase{"number zero", "Media.Number", V::number(0), ""},
        MediaPrintCase{"number negative", "Media.Number", V::integer(-3), ""},
        MediaPrintCase{"number", "Media.Number", V::integer(12), "12"},
        MediaPrintCase{"hex", "Media.HexValue", V::integer(31), "#1F"},
        MediaPrintCase{"hex of a double", "Media.HexValue", V::number(255.9), "#FF"},
        MediaPrintCase{"channels mono", "Media.Channels", V::integer(1), "Mono"},
        MediaPrintCase{"channels stereo", "Media.Channels", V::integer(2), "Stereo"},
        MediaPrintCase{"channels six", "Media.Channels", V::integer(6), "6ch"},
        MediaPrintCase{"channels no number", "Media.Channels", V::none(), "0ch"},
        MediaPrintCase{"channels not a number", "Media.Channels", V::number(kNaN), "0ch"},
        MediaPrintCase{"channels huge is held", "Media.Channels", V::number(1e300), "9223372036854775807ch"},
        MediaPrintCase{"number huge is held", "Media.Number", V::number(1e300), "9223372036854775807"},
        MediaPrintCase{"hex negative shows its bits", "Media.HexValue", V::integer(-1), "#FFFFFFFFFFFFFFFF"},
        MediaPrintCase{"bit depth", "Media.BitDepth", V::integer(24), "24 bit"},
        MediaPrintCase{"bit depth huge is held", "Media.BitDepth", V::number(1e300), "2147483647 bit"}),
    test::CaseName());

// A separate suite from LevelPrint because its rows have another type: typed text in, and a
// refusal, a double or an integer out.
class LevelScan : public ::testing::TestWithParam<MediaScanCase> {};
// For a refused row the check also demands that the target value was left alone, not just that
// scan returned false.
TEST_P(LevelScan, ReadsTheRowsValue) { test::checkScan(GetParam()); }

// A typed -6 gives 10^(-6/20) = 0.501187. Below the floor the factor is 0, but 7000 dB would be
// 10^350, more than a double holds, and is refused. An empty side of a ratio counts as 1, so a
// lone colon gives 1, while a zero divisor is refused. R50 gives 0.5 - 50/200 = 0.25, and L150 is
// held at 1. Without the # mark, hex text is read as decimal. The Unicode minus literal is split
// before the 6, since the hex escape would otherwise take that digit in as well.
INSTANTIATE_TEST_SUITE_P(
    LevelFormatters, LevelScan,
    ::testing::Values(
        MediaScanCase{"gain minus 6", "Media.Gain", "-6", R::number(0.501187, 1e-5)},
        MediaScanCase{"gain below the floor is silence", "Media.Gain", "-150", R::number(0)},
        MediaScanCase{"gain no number", "Media.Gain", "abc", R::refused()},
        MediaScanCase{"gain of -oo", "Media.Gain", "-oo", R::refused()},
        MediaScanCase{"gain empty", "Media.Gain", "", R::refused()},
        MediaScanCase{"gain nan", "Media.Gain", "nan", R::refused()},
        MediaScanCase{"gain inf", "Media.Gain", "inf", R::refused()},
        MediaScanCase{"gain beyond a double", "Media.Gain", "1e999", R::refused()},
        MediaScanCase{"gain factor beyond a double", "Media.Gain", "7000", R::refused()},
        MediaScanCase{"gain db minus 6", "Media.GainDB", "-6 dB", R::number(0.501187, 1e-5)},
        MediaScanCase{"gain db non ASCII", "Media.GainDB",
                      "\xE2\x88\x92"
                      "6",
                      R::refused()},
        MediaScanCase{"db no number is 0", "Media.DB", "-oo", R::number(0)},
        MediaScanCase{"db", "Media.DB", "-3.5 dB", R::number(-3.5)},
        MediaScanCase{"lufs", "Media.LUFS", "-23 LUFS", R::number(-23)},
        MediaScanCase{"tolerance with sign", "Media.DBTolerance", "\xC2\xB1 0.5 dB", R::number(0.5)},
        MediaScanCase{"tolerance drops the minus", "Media.DBTolerance", "-3", R::number(3)},
        MediaScanCase{"tolerance none", "Media.DBTolerance", "dB", R::refused()},
        MediaScanCase{"ratio", "Media.Ratio", "4:1", R::number(4)},
        MediaScanCase{"ratio below 1", "Media.Ratio", "1:2", R::number(0.5)},
        MediaScanCase{"ratio colon only", "Media.Ratio", ":", R::number(1)},
        MediaScanCase{"ratio no colon", "Media.Ratio", "3", R::number(3)},
        MediaScanCase{"ratio over zero", "Media.Ratio", "4:0", R::refused()},
        MediaScanCase{"ratio zero over zero", "Media.Ratio", "0:0", R::refused()},
        MediaScanCase{"stereo pan centre", "Media.StereoPan", "center", R::number(0.5)},
        MediaScanCase{"stereo pan left 50", "Media.StereoPan", "L50", R::number(0.75)},
        MediaScanCase{"stereo pan right 50", "Media.StereoPan", "R50", R::number(0.25)},
        MediaScanCase{"stereo pan left mark", "Media.StereoPan", "<L>", R::number(1)},
        MediaScanCase{"stereo pan right mark", "Media.StereoPan", "<R>", R::number(0)},
        MediaScanCase{"stereo pan beyond the end", "Media.StereoPan", "L150", R::number(1)},
        MediaScanCase{"stereo pan lower case", "Media.StereoPan", "r50", R::number(0.25)},
        MediaScanCase{"stereo pan empty", "Media.StereoPan", "", R::refused()},
        MediaScanCase{"stereo pan lone mark", "Media.StereoPan", "<", R::refused()},
        MediaScanCase{"angle", "Media.Angle", "90\xC2\xB0", R::number(1.5707963267948966, 1e-12)},
        MediaScanCase{"angle none", "Media.Angle", "\xC2\xB0", R::refused()},
        MediaScanCase{"degree", "Media.Degree", "45.0\xC2\xB0", R::number(45)},
        MediaScanCase{"degree without sign", "Media.Degree", "-30", R::number(-30)},
        MediaScanCase{"number", "Media.Number", "12", R::integer(12)},
        MediaScanCase{"number none", "Media.Number", "x", R::refused()},
        MediaScanCase{"number beyond 64 bits", "Media.Number", "99999999999999999999", R::refused()},
        MediaScanCase{"hex", "Media.HexValue", "#1F", R::integer(31)},
        MediaScanCase{"hex decimal", "Media.HexValue", "31", R::integer(31)},
        MediaScanCase{"hex lone mark", "Media.HexValue", "#", R::refused()},
        MediaScanCase{"hex beyond 64 bits", "Media.HexValue", "#1FFFFFFFFFFFFFFFF", R::refused()},
        MediaScanCase{"channels mono any case", "Media.Channels", "mono", R::integer(1)},
        MediaScanCase{"channels stereo", "Media.Channels", "STEREO", R::integer(2)},
        MediaScanCase{"channels number", "Media.Channels", "8", R::integer(8)},
        MediaScanCase{"channels none", "Media.Channels", "many", R::refused()},
        MediaScanCase{"bit depth cannot scan", "Media.BitDepth", "24", R::refused()}),
    test::CaseName());

// Calls the text functions without a formatter object, so code that shares them gets the same
// words as the table rows above.
TEST(LevelFormatters, SharedTextsOfLevelsAndChannels) {
    EXPECT_EQ(formatDecibelText(Variant(0.0)).toUTF8(), "0.0 dB");
    // The sign survives rounding: -0.04 rounds to zero tenths but keeps its minus, while a true
    // 0.0 prints without a sign.
    EXPECT_EQ(formatDecibelText(Variant(-0.04)).toUTF8(), "-0.0 dB");
    // Unity gain has a text of its own, 0dB without a space or decimals, unlike the 0.0 dB of a
    // decibel value of zero.
    EXPECT_EQ(formatGainText(Variant(1.0), true).toUTF8(), "0dB");
    // A Variant that holds text counts as 0 here, which is a valid loudness and not silence.
    EXPECT_EQ(formatLufsText(Variant("x")).toUTF8(), "0.0 LUFS");
    EXPECT_EQ(formatStereoPanText(Variant(0.5)).toUTF8(), "<C>");
    // The braces make the literal a 64 bit integer, so the Variant holds an integer and not a
    // double.
    EXPECT_EQ(formatChannelsText(Variant(std::int64_t{1})).toUTF8(), "Mono");
}

// Constructs the classes with new, so the names must come from the classes themselves and not from
// a registration. AngleFormatter has no name when made this way, although the registry's
// Media.Angle formatter answers to its name.
TEST(LevelFormatters, KindsMadeDirectlyKnowTheirNames) {
    struct Case {
        // A raw pointer that owns the new object until the loop adopts it; each entry may be
        // adopted once only.
        IFormatter* formatter;
        const char* name;
    };
    const Case cases[] = {
        {new MediaGainFormatter, "Media.Gain"},
        {new MediaGainDBFormatter, "Media.GainDB"},
        {new MediaDBFormatter, "Media.DB"},
        {new MediaLufsFormatter, "Media.LUFS"},
        {new StereoPanFormatter, "Media.StereoPan"},
        {new MusicPadFormatter, "Media.MusicPad"},
        {new AngleFormatter, nullptr},
    };
    for (const Case& c : cases) {
        // Takes over the reference that the object was created with, so the formatter is released
        // at the end of each pass.
        ObjectRef<IFormatter> formatter = adoptRef(c.formatter);
        // A null name in the table means that the formatter must return a null pointer; an empty
        // string would fail.
        if (c.name)
            EXPECT_STREQ(formatter->getName(), c.name);
        else
            EXPECT_EQ(formatter->getName(), nullptr);
    }
}

} // namespace
} // namespace tz
