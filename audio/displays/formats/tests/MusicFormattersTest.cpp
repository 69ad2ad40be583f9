/*
 * Checks the formatters for notes, keys, pads, lengths, velocities and pitch offsets in both
 * directions: printing a value as text and reading typed text back. The two tables hold one case
 * per row, with a label, a formatter name, an input and the expected result, and the parameterized
 * bodies pass the row to checkPrint() or checkScan(), so a further case is just a further row. Two
 * plain tests then call code directly: the pitch name routine with its flag bits, and the
 * MusicValueConverter interface that some formatters hand out through queryInterface().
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

// Converting a NaN to an integer is undefined in C++, so the rows that use this pin down a fixed
// text instead: "C -2" for a note, the same as pitch 0, and "0.00.00" for a length.
constexpr double kMusicNaN = std::numeric_limits<double>::quiet_NaN();

// Lengths print as whole units, quarters of a unit and hundredths of a quarter. For -1.625 the
// sign goes in front, 1 is the whole part, 0.625 holds two quarters, and the remaining 0.125 is
// half a quarter, which gives "-1.02.50".
class MusicPrint : public ::testing::TestWithParam<MediaPrintCase> {};
TEST_P(MusicPrint, PrintsTheRowsText) { test::checkPrint(GetParam()); }

// A note is the remainder and quotient of pitch / 12, with the octave lowered by 2: 61 is 5 * 12 +
// 1, hence "C# 3". Doubles are cut, so 61.9 is still 61, and 1e300 is held at the largest 64-bit
// integer before the division. Negative pitches print " - ". Cents shown as semitones split off
// full octaves of 1200, so 1450 becomes "1 oct 2.50 st", and -0.001 must not print as a negative
// zero. Semitones accept integers only: the double 7.0 gives empty text.
INSTANTIATE_TEST_SUITE_P(
    MusicFormatters, MusicPrint,
    ::testing::Values(
        MediaPrintCase{"note middle C", "Media.MusicNote", V::integer(60), "C 3"},
        MediaPrintCase{"note sharp", "Media.MusicNote", V::integer(61), "C# 3"},
        MediaPrintCase{"note lowest", "Media.MusicNote", V::integer(0), "C -2"},
        MediaPrintCase{"note of a double", "Media.MusicNote", V::number(61.9), "C# 3"},
        MediaPrintCase{"note negative", "Media.MusicNote", V::integer(-1), " - "},
        MediaPrintCase{"note no upper limit", "Media.MusicNote", V::integer(200), "G# 14"},
        MediaPrintCase{"note huge double is held", "Media.MusicNote", V::number(1e300),
                       "G 768614336404564648"},
        MediaPrintCase{"note not a number", "Media.MusicNote", V::number(kMusicNaN), "C -2"},
        MediaPrintCase{"key", "Media.MusicKey", V::integer(61), "C#"},
        MediaPrintCase{"pad first", "Media.MusicPad", V::integer(0), "Pad 1"},
        MediaPrintCase{"pad of a double", "Media.MusicPad", V::number(2.7), "Pad 3"},
        MediaPrintCase{"length zero", "Media.MusicLength", V::number(0), "0.00.00"},
        MediaPrintCase{"length two and a half", "Media.MusicLength", V::number(2.5), "2.02.00"},
        MediaPrintCase{"length three quarters", "Media.MusicLength", V::number(0.75), "0.03.00"},
        MediaPrintCase{"length negative", "Media.MusicLength", V::number(-1.625), "-1.02.50"},
        MediaPrintCase{"length negative quarter", "Media.MusicLength", V::number(-0.25), "-0.01.00"},
        MediaPrintCase{"length not a number", "Media.MusicLength", V::number(kMusicNaN), "0.00.00"},
        MediaPrintCase{"velocity", "Media.MusicVelocity", V::number(0.5), "50%"},
        MediaPrintCase{"velocity rounds half away", "Media.MusicVelocity", V::number(0.125), "13%"},
        MediaPrintCase{"cents integer", "Media.PitchCents", V::integer(5), "5 ct"},
        MediaPrintCase{"cents double", "Media.PitchCents", V::number(5.25), "5.25 ct"},
        MediaPrintCase{"cents no number", "Media.PitchCents", V::none(), "0.00 ct"},
        MediaPrintCase{"semitones integer", "Media.PitchSemitones", V::integer(7), "7 st"},
        MediaPrintCase{"semitones double is empty", "Media.PitchSemitones", V::number(7.0), ""},
        MediaPrintCase{"cents as semitones", "Media.PitchCents.Semitones", V::number(250), "2.50 st"},
        MediaPrintCase{"cents as semitones zero", "Media.PitchCents.Semitones", V::number(0), "0.00 st"},
        MediaPrintCase{"cents as semitones octave", "Media.PitchCents.Semitones", V::number(1200),
                       "1 oct 0.00 st"},
        MediaPrintCase{"cents as semitones over an octave", "Media.PitchCents.Semitones", V::number(1450),
                       "1 oct 2.50 st"},
        MediaPrintCase{"cents as semitones negative", "Media.PitchCents.Semitones", V::number(-250),
                       "-2.50 st"},
        MediaPrintCase{"cents as semitones tiny negative", "Media.PitchCents.Semitones", V::number(-0.001),
                       "0.00 st"}),
    test::CaseName());

// Most refusals here guard a range or a missing number, but one formatter differs: empty text read
// as "Media.PitchCents.Semitones" is accepted as 0, while empty note and length texts are refused.
// Its minus sign covers the whole text, so "-1 oct 0.05 st" is -(1200 + 5) = -1205.
class MusicScan : public ::testing::TestWithParam<MediaScanCase> {};
TEST_P(MusicScan, ReadsTheRowsValue) { test::checkScan(GetParam()); }

// Note text is read as (octave + 2) * 12 plus the step, so "Bb2" is 4 * 12 + 10 = 58. "h" is the
// step below C, as in H3 = 71, and a missing octave counts as 0, which makes "c" 24 and the key
// "D#" 27. Results above 127 are refused: "C9" would be 132. A lone hyphen reads as -1, the
// counterpart of the printed " - ". Pads are typed from 1 but stored from 0, so "Pad 0" and "129"
// fall outside. Numbers of 20 digits exceed 64 bits and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    MusicFormatters, MusicScan,
    ::testing::Values(
        MediaScanCase{"note c3", "Media.MusicNote", "c3", R::integer(60)},
        MediaScanCase{"note with space", "Media.MusicNote", "c 3", R::integer(60)},
        MediaScanCase{"note lowest", "Media.MusicNote", "C -2", R::integer(0)},
        MediaScanCase{"note h", "Media.MusicNote", "h-1", R::integer(23)},
        MediaScanCase{"note H3", "Media.MusicNote", "H3", R::integer(71)},
        MediaScanCase{"note sharp", "Media.MusicNote", "A#2", R::integer(58)},
        MediaScanCase{"note flat", "Media.MusicNote", "Bb2", R::integer(58)},
        MediaScanCase{"note without octave", "Media.MusicNote", "c", R::integer(24)},
        MediaScanCase{"note plain pitch", "Media.MusicNote", "127", R::integer(127)},
        MediaScanCase{"note plain 64", "Media.MusicNote", "  64 ", R::integer(64)},
        MediaScanCase{"note hyphen", "Media.MusicNote", "-", R::integer(-1)},
        MediaScanCase{"note plain too high", "Media.MusicNote", "128", R::refused()},
        MediaScanCase{"note too high", "Media.MusicNote", "g9", R::refused()},
        MediaScanCase{"note C9", "Media.MusicNote", "C9", R::refused()},
        MediaScanCase{"note 200", "Media.MusicNote", "200", R::refused()},
        MediaScanCase{"note octave of 20 digits", "Media.MusicNote", "c99999999999999999999", R::refused()},
        MediaScanCase{"note negative octave of 20 digits", "Media.MusicNote", "c-99999999999999999999",
                      R::refused()},
        MediaScanCase{"note empty", "Media.MusicNote", "", R::refused()},
        MediaScanCase{"note blank", "Media.MusicNote", "   ", R::refused()},
        MediaScanCase{"note other letter", "Media.MusicNote", "x3", R::refused()},
        MediaScanCase{"key", "Media.MusicKey", "D#", R::integer(27)},
        MediaScanCase{"pad 3", "Media.MusicPad", "Pad 3", R::integer(2)},
        MediaScanCase{"pad 128", "Media.MusicPad", "pad 128", R::integer(127)},
        MediaScanCase{"pad 0", "Media.MusicPad", "Pad 0", R::refused()},
        MediaScanCase{"pad without number", "Media.MusicPad", "Pad", R::refused()},
        MediaScanCase{"pad 129", "Media.MusicPad", "129", R::refused()},
        MediaScanCase{"pad of 20 digits", "Media.MusicPad", "99999999999999999999", R::refused()},
        MediaScanCase{"length", "Media.MusicLength", "1.02.50", R::number(1.625)},
        MediaScanCase{"length negative", "Media.MusicLength", "-1.02.50", R::number(-1.625)},
        MediaScanCase{"length units only", "Media.MusicLength", "3", R::number(3)},
        MediaScanCase{"length none", "Media.MusicLength", "abc", R::refused()},
        MediaScanCase{"length empty", "Media.MusicLength", "", R::refused()},
        MediaScanCase{"velocity not clamped", "Media.MusicVelocity", "150", R::number(1.5)},
        MediaScanCase{"velocity none", "Media.MusicVelocity", "loud", R::refused()},
        MediaScanCase{"cents", "Media.PitchCents", "5.25 ct", R::number(5.25)},
        MediaScanCase{"cents none", "Media.PitchCents", "ct", R::refused()},
        MediaScanCase{"semitones", "Media.PitchSemitones", "7 st", R::integer(7)},
        MediaScanCase{"semitones none", "Media.PitchSemitones", "st", R::refused()},
        MediaScanCase{"cents as semitones", "Media.PitchCents.Semitones", "2.50 st", R::number(250)},
        MediaScanCase{"cents as semitones octave", "Media.PitchCents.Semitones", "1 oct 2.50 st",
                      R::number(1450)},
        MediaScanCase{"cents as semitones negative octave", "Media.PitchCents.Semitones", "-1 oct 0.05 st",
                      R::number(-1205)},
        MediaScanCase{"cents as semitones nothing", "Media.PitchCents.Semitones", "", R::number(0)},
        MediaScanCase{"cents as semitones beyond a double", "Media.PitchCents.Semitones", "1e307",
                      R::refused()}),
    test::CaseName());

// Calls the routine directly, because the flags cannot be given in the table rows above.
TEST(MusicFormatters, PitchNamesByFlags) {
    struct Case {
        std::int64_t pitch;
        // Bit 1 appends the octave and bit 2 picks flats over sharps: pitch 61 is "C#" with 0, "C#
        // 3" with 1 and "Db 3" with 3.
        std::int32_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {60, 1, "C 3"}, {61, 1, "C# 3"}, {61, 3, "Db 3"}, {61, 0, "C#"},
        {70, 2, "Bb"},  {0, 1, "C -2"},  {-1, 1, " - "},
    };
    for (const Case& c : cases) {
        // A plain loop does not say which row failed. The trace adds the pitch, and the expected
        // text in the failure message tells the three rows for 61 apart.
        SCOPED_TRACE(c.pitch);
        EXPECT_EQ(formatPitchName(Variant(c.pitch), c.flags).toUTF8(), c.expected);
    }
}

// The same call, with a pitch and a velocity, goes to each converter, and the formatter decides
// which of the two ends up in the value.
TEST(MusicFormatters, ConvertersMakeNotesAndVelocities) {
    struct Case {
        const char* name;
        // True where the value must be the integer pitch, false where it must be the
        // floating-point velocity.
        bool integer;
    };
    const Case cases[] = {
        {"Media.MusicNote", true},
        {"Media.MusicKey", true},
        {"Media.MusicVelocity", false},
        {"Media.MusicMidiVelocity", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<IFormatter> formatter = test::makeFormatter(c.name);
        // Has to stop the test, since the next statements call through the pointer. The interface
        // query below is asserted for the same reason.
        ASSERT_TRUE(formatter);
        MusicValueConverter* converter = nullptr;
        ASSERT_EQ(formatter->queryInterface(MusicValueConverter::iid, reinterpret_cast<void**>(&converter)),
                  kResultOk);
        // A successful query hands over a reference that the caller owns. Adopting it takes that
        // reference without adding another, so it is released at the end of each turn of the loop.
        ObjectRef<MusicValueConverter> held = adoptRef(converter);
        Variant value;
        EXPECT_TRUE(held->makeValue(value, 64, 0.5f));
        if (c.integer) {
            EXPECT_TRUE(value.isInt());
            EXPECT_EQ(value.asInt(), 64);
        } else {
            EXPECT_TRUE(value.isFloat());
            // An exact comparison is fine because 0.5 has the same value as a float and as a
            // double.
            EXPECT_EQ(value.asDouble(), 0.5);
        }
    }
    // Counterpart to the loop: the pad formatter does not offer the interface, and a refused query
    // must leave the pointer null.
    ObjectRef<IFormatter> other = test::makeFormatter("Media.MusicPad");
    void* none = nullptr;
    EXPECT_NE(other->queryInterface(MusicValueConverter::iid, &none), kResultOk);
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace tz
