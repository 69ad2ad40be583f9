/*
 * Checks how durations, latencies, sample rates and tempos are printed and read back. As in the
 * other table tests, each row names a formatter, an input and the expected result, and the
 * parameterized bodies hand it to the shared checks. The rows sit on both sides of each change of
 * unit or number of decimals, and at the values where a conversion would overflow or divide by
 * zero. A final test calls the tempo routines without a formatter in between.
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

// The formatters treat this differently, and the rows keep it so: seconds print "nan s", while a
// sample rate falls back to "0.0 kHz".
constexpr double kTimeNaN = std::numeric_limits<double>::quiet_NaN();

// Rounding goes away from zero on both sides: 0.0125 s is 12.5 ms and prints "13 ms", its negative
// "-13 ms". The limits for huge input differ: milliseconds are held at the largest 64-bit integer,
// latency at the largest 32-bit one.
class TimePrint : public ::testing::TestWithParam<MediaPrintCase> {};
TEST_P(TimePrint, PrintsTheRowsText) { test::checkPrint(GetParam()); }

// Seconds step through 2, 1 and 0 decimals in ms, then 3, 2 and 1 in s, and a value on a boundary
// takes the upper step: 0.01 prints "10.0 ms", not "10.00 ms". Nonzero values below 0.00001,
// negative ones included, use ms with six decimals. Sample rates show one to three decimals as
// needed, so 22050 is "22.05 kHz". BPM shows two to four. Tempo holds seconds per beat and prints
// 60 / value, so 0.5 is 120 BPM; zero prints 0.00 instead of being divided by.
INSTANTIATE_TEST_SUITE_P(
    TimeFormatters, TimePrint,
    ::testing::Values(
        MediaPrintCase{"seconds zero", "Media.Seconds", V::number(0), "0 s"},
        MediaPrintCase{"seconds microseconds", "Media.Seconds", V::number(0.000005), "0.005000 ms"},
        MediaPrintCase{"seconds negative", "Media.Seconds", V::number(-0.5), "-500.000000 ms"},
        MediaPrintCase{"seconds below 10 ms", "Media.Seconds", V::number(0.005), "5.00 ms"},
        MediaPrintCase{"seconds below 100 ms", "Media.Seconds", V::number(0.05), "50.0 ms"},
        MediaPrintCase{"seconds below 1 s", "Media.Seconds", V::number(0.5), "500 ms"},
        MediaPrintCase{"seconds below 10 s", "Media.Seconds", V::number(2.5), "2.500 s"},
        MediaPrintCase{"seconds below 100 s", "Media.Seconds", V::number(25), "25.00 s"},
        MediaPrintCase{"seconds from 100 s", "Media.Seconds", V::number(250), "250.0 s"},
        MediaPrintCase{"seconds exactly 1", "Media.Seconds", V::number(1), "1.000 s"},
        MediaPrintCase{"seconds at the smallest", "Media.Seconds", V::number(0.00001), "0.01 ms"},
        MediaPrintCase{"seconds at 10 ms", "Media.Seconds", V::number(0.01), "10.0 ms"},
        MediaPrintCase{"seconds at 100 ms", "Media.Seconds", V::number(0.1), "100 ms"},
        MediaPrintCase{"seconds at 10 s", "Media.Seconds", V::number(10), "10.00 s"},
        MediaPrintCase{"seconds at 100 s", "Media.Seconds", V::number(100), "100.0 s"},
        MediaPrintCase{"latency at 100 s", "Media.Latency", V::number(100), "100000 ms"},
        MediaPrintCase{"seconds no number", "Media.Seconds", V::none(), "0 s"},
        MediaPrintCase{"seconds not a number", "Media.Seconds", V::number(kTimeNaN), "nan s"},
        MediaPrintCase{"milliseconds rounds half away", "Media.Milliseconds", V::number(0.0125), "13 ms"},
        MediaPrintCase{"milliseconds negative", "Media.Milliseconds", V::number(-0.0125), "-13 ms"},
        MediaPrintCase{"milliseconds huge is held", "Media.Milliseconds", V::number(1e300),
                       "9223372036854775807 ms"},
        MediaPrintCase{"latency short", "Media.Latency", V::number(0.0025), "2.5 ms"},
        MediaPrintCase{"latency long", "Media.Latency", V::number(150), "150000 ms"},
        MediaPrintCase{"latency huge is held", "Media.Latency", V::number(1e300), "2147483647 ms"},
        MediaPrintCase{"sample rate 44100", "Media.SampleRate", V::number(44100), "44.1 kHz"},
        MediaPrintCase{"sample rate 22050", "Media.SampleRate", V::number(22050), "22.05 kHz"},
        MediaPrintCase{"sample rate 48000", "Media.SampleRate", V::integer(48000), "48.0 kHz"},
        MediaPrintCase{"sample rate 44101", "Media.SampleRate", V::number(44101), "44.101 kHz"},
        MediaPrintCase{"sample rate not a number", "Media.SampleRate", V::number(kTimeNaN), "0.0 kHz"},
        MediaPrintCase{"sample rate huge is held", "Media.SampleRate", V::number(1e300),
                       "9223372036854776.000 kHz"},
        MediaPrintCase{"bpm", "Media.BPM", V::number(120), "120.00 BPM"},
        MediaPrintCase{"bpm four decimals", "Media.BPM", V::number(98.76543), "98.7654 BPM"},
        MediaPrintCase{"bpm three decimals kept", "Media.BPM", V::number(120.125), "120.125 BPM"},
        MediaPrintCase{"bpm negative rounds away", "Media.BPM", V::number(-1.00005), "-1.0001 BPM"},
        MediaPrintCase{"bpm value", "Media.BPMValue", V::number(120.5), "120.50"},
        MediaPrintCase{"bpm compact value", "Media.BPMCompactValue", V::number(120.5), "120.50"},
        MediaPrintCase{"tempo", "Media.Tempo", V::number(0.5), "120.00 BPM"},
        MediaPrintCase{"tempo zero", "Media.Tempo", V::number(0), "0.00 BPM"},
        MediaPrintCase{"tempo value", "Media.TempoValue", V::number(0.5), "120.00"}),
    test::CaseName());

// Unreadable text has two outcomes here: seconds and milliseconds accept it as 0, whereas sample
// rate, BPM and tempo refuse it. Latency refuses even the form it prints itself.
class TimeScan : public ::testing::TestWithParam<MediaScanCase> {};
TEST_P(TimeScan, ReadsTheRowsValue) { test::checkScan(GetParam()); }

// A "k" in either case multiplies a sample rate by 1000, so "1e307k" passes the range of a double
// and is refused. Tempo text goes through single precision before 60 is divided by it, which is
// why "0.1" expects 60 / 0.1f. It is also why "1e-50", which becomes 0 as a float, and "1e50",
// which does not fit one, are refused along with zero and negative input.
INSTANTIATE_TEST_SUITE_P(
    TimeFormatters, TimeScan,
    ::testing::Values(
        MediaScanCase{"seconds from milliseconds", "Media.Seconds", "250 ms", R::number(0.25)},
        MediaScanCase{"seconds plain", "Media.Seconds", "2", R::number(2)},
        MediaScanCase{"seconds no number is 0", "Media.Seconds", "abc", R::number(0)},
        MediaScanCase{"seconds inf is 0", "Media.Seconds", "inf", R::number(0)},
        MediaScanCase{"milliseconds", "Media.Milliseconds", "13", R::number(0.013)},
        MediaScanCase{"milliseconds none is 0", "Media.Milliseconds", "", R::number(0)},
        MediaScanCase{"latency cannot scan", "Media.Latency", "2.5 ms", R::refused()},
        MediaScanCase{"sample rate kilo", "Media.SampleRate", "44.1k", R::number(44100, 1e-6)},
        MediaScanCase{"sample rate kilohertz", "Media.SampleRate", "44.1 kHz", R::number(44100, 1e-6)},
        MediaScanCase{"sample rate upper K", "Media.SampleRate", "48K", R::number(48000)},
        MediaScanCase{"sample rate plain", "Media.SampleRate", "48000", R::number(48000)},
        MediaScanCase{"sample rate none", "Media.SampleRate", "fast", R::refused()},
        MediaScanCase{"sample rate beyond a double", "Media.SampleRate", "1e307k", R::refused()},
        MediaScanCase{"bpm", "Media.BPM", "128 BPM", R::number(128)},
        MediaScanCase{"bpm none", "Media.BPM", "-", R::refused()},
        MediaScanCase{"bpm value comma is no decimal", "Media.BPMValue", ",5", R::refused()},
        MediaScanCase{"tempo", "Media.Tempo", "120", R::number(0.5)},
        MediaScanCase{"tempo single precision", "Media.Tempo", "0.1",
                      R::number(60.0 / static_cast<double>(0.1f))},
        MediaScanCase{"tempo zero refused", "Media.Tempo", "0", R::refused()},
        MediaScanCase{"tempo negative refused", "Media.Tempo", "-90", R::refused()},
        MediaScanCase{"tempo below a float refused", "Media.TempoValue", "1e-50", R::refused()},
        MediaScanCase{"tempo beyond a float refused", "Media.TempoValue", "1e50", R::refused()},
        MediaScanCase{"tempo value", "Media.TempoValue", "60", R::number(1)}),
    test::CaseName());

TEST(TimeFormatters, SharedTempoRoutines) {
    // The second argument decides whether the unit follows the number.
    EXPECT_EQ(formatBpmText(Variant(120.0), false).toUTF8(), "120.00");
    EXPECT_EQ(formatBpmText(Variant(std::int64_t{90}), true).toUTF8(), "90.00 BPM");
    // Starts at 1.0 so that the refused scan below can be seen to leave the earlier value alone.
    Variant value(1.0);
    EXPECT_FALSE(scanTempo(String("0"), value));
    EXPECT_EQ(value.asDouble(), 1.0);
    // The leading blank is skipped, and 99.5 is exact in binary, so the result can be compared
    // without a tolerance.
    EXPECT_TRUE(scanBpm(String(" 99.5"), value));
    EXPECT_EQ(value.asDouble(), 99.5);
}

} // namespace
} // namespace tz
