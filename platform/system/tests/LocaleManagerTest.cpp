/*
 * Checks the exact English texts the formatter makes of dates, times, durations and byte sizes,
 * and the reading of durations back into seconds. Most tests walk a table of inputs and expected
 * results, and textOf turns each format call into a plain string to compare. Printing and parsing
 * are also checked against each other, and both against a change of the C locale. The string
 * objects are released by hand, so whoever creates one must release it on each path.
 */
#include "platform/system/LocaleManager.h"

#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace tz {
namespace {

const ILocaleFormatter& formatter() { return ZorvGetLocaleManager().getFormatter(); }

// Runs a format operation on a fresh text that already holds something, so "replaces" is checked too.
std::string textOf(const std::function<void(IString*)>& format) {
    IString* text = ZorvCreateString();
    text->appendCString(kEncodingASCII, "old", -1);
    format(text);
    std::string result;
    // The cast to char keeps only ASCII intact, which is enough for the texts expected here.
    for (std::int32_t i = 0; i < text->length(); ++i)
        result += static_cast<char>(text->characterAt(i));
    text->release();
    return result;
}

// The caller owns the returned text and must release it.
IString* makeText(const char* ascii) {
    IString* text = ZorvCreateString();
    text->appendCString(kEncodingASCII, ascii, -1);
    return text;
}

TEST(LocaleManager, LanguageIsEnglish) { EXPECT_STREQ(ZorvGetLocaleManager().getLanguage(), "en"); }

TEST(LocaleManager, DatesAndTimes) {
    struct Case {
        std::function<void(IString*)> format;
        const char* expected;
    };
    const ILocaleFormatter& f = formatter();
    // A month outside 1 to 12 has no name, so the long form falls back to the numeric one, as with
    // 13 and 0. The milliseconds passed to formatTime show only with their flag, padded to three
    // digits: 10 becomes ".010".
    const Case cases[] = {
        {[&](IString* out) { f.formatDate(out, 2024, 3, 5, false); }, "2024-03-05"},
        {[&](IString* out) { f.formatDate(out, 2024, 3, 5, true); }, "March 5, 2024"},
        {[&](IString* out) { f.formatDate(out, 1999, 12, 31, true); }, "December 31, 1999"},
        {[&](IString* out) { f.formatDate(out, 2024, 13, 1, true); }, "2024-13-01"},
        {[&](IString* out) { f.formatDate(out, 2024, 0, 1, true); }, "2024-00-01"},
        {[&](IString* out) { f.formatTime(out, 7, 8, 9, 10, 0); }, "07:08:09"},
        {[&](IString* out) { f.formatTime(out, 23, 59, 0, 10, ILocaleFormatter::kTimeWithMilliseconds); },
         "23:59:00.010"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.format), c.expected);
}

TEST(LocaleManager, Durations) {
    struct Case {
        bool withMilliseconds;
        double seconds;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding comes before the split into fields: 3599.5 becomes 3600 and prints "1:00:00", not
    // "59:60". Hours appear only when needed and do not wrap at a day, so 90000 / 3600 gives 25.
    // The sign follows the rounded value: -0.01 keeps it when milliseconds are shown. The limit of
    // 10^12 seconds is 277777777 hours with 2800 seconds left, hence 46:40.
    const Case cases[] = {
        {false, 0, "0:00"},
        {false, 5, "0:05"},
        {false, 65, "1:05"},
        {false, 3599.4, "59:59"},
        {false, 3599.5, "1:00:00"},
        {false, 3725, "1:02:05"},
        {false, 90000, "25:00:00"},
        {false, -65, "-1:05"},
        {false, -0.4, "0:00"}, // no sign on a duration that rounds to zero
        {true, 1.25, "0:01.250"},
        {true, 3725.0005, "1:02:05.001"},
        {true, -0.01, "-0:00.010"},
        {false, nan, "0:00"},
        {false, 1e300, "277777777:46:40"}, // limited to 10^12 seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(
            textOf([&](IString* out) { formatter().formatDuration(out, c.withMilliseconds, c.seconds); }),
            c.expected);
    }
}

TEST(LocaleManager, ParsesDurations) {
    struct Case {
        const char* text;
        std::int32_t maxFields;
        std::int32_t flags;
        bool ok;
        double seconds;
    };
    const std::int32_t fraction = ILocaleFormatter::kAllowFraction;
    // Fields count in sixties from the right: "1:02:05" is 3600 + 120 + 5 = 3725. The first field
    // may pass 59, so "100:59:59" is 360000 + 3540 + 59 = 363599, but a later one may not, which
    // refuses "1:60". Blanks are accepted around the text, not inside it.
    const Case cases[] = {
        {"90", 3, 0, true, 90},
        {"1:30", 3, 0, true, 90},
        {"1:02:05", 3, 0, true, 3725},
        {"  -1:05 ", 3, 0, true, -65},
        {"+0:05", 3, 0, true, 5},
        {"0:01.25", 3, fraction, true, 1.25},
        {"1:02:05.001", 3, fraction, true, 3725.001},
        {"0:01.25", 3, 0, false, 0},       // no fraction without the flag
        {"1.5:30", 3, fraction, false, 0}, // only the last field has a fraction
        {"1:", 3, 0, false, 0},
        {":30", 3, 0, false, 0},
        {"1:60", 3, 0, false, 0},
        {"100:59:59", 3, 0, true, 363599},
        {"1:02:03:04", 3, 0, false, 0},
        {"1:02:03", 2, 0, false, 0},
        {"1:02", 1, 0, false, 0},
        {"1:02:03", 0, 0, true, 3723}, // an unusable field count means three
        {"", 3, 0, false, 0},
        {"-", 3, 0, false, 0},
        {"1 : 30", 3, 0, false, 0},
        {"abc", 3, 0, false, 0},
        {"0:01.", 3, fraction, false, 0},
        {"1234567890123456", 3, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IString* text = makeText(c.text);
        // A marker that no case expects as its result, so a write by a refused parse would show.
        double seconds = -7;
        const tresult result = formatter().parseDuration(seconds, text, c.maxFields, c.flags);
        // Released before the ASSERT, which leaves the function on failure and would otherwise
        // leak the text.
        text->release();
        ASSERT_EQ(result == kResultOk, c.ok);
        EXPECT_DOUBLE_EQ(seconds, c.ok ? c.seconds : -7) << "a refused text leaves the value alone";
    }
    double seconds = 3;
    // A null text is an ordinary failure, not a crash.
    EXPECT_EQ(formatter().parseDuration(seconds, nullptr, 3, 0), kResultFailed);
}

TEST(LocaleManager, DurationsReadBackWhatTheyPrint) {
    // The values cover a carry just missed (3599.999 prints as "59:59.999"), more than a day, and
    // a negative one: -4000.5 prints as "-1:06:40.500".
    for (double seconds : {0.0, 59.0, 61.5, 3599.999, 86400.25, -4000.5}) {
        SCOPED_TRACE(seconds);
        const std::string printed =
            textOf([&](IString* out) { formatter().formatDuration(out, true, seconds); });
        IString* text = makeText(printed.c_str());
        double parsed = 0;
        EXPECT_EQ(formatter().parseDuration(parsed, text, 3, ILocaleFormatter::kAllowFraction), kResultOk);
        text->release();
        // Printing rounds to whole milliseconds, so half of one is the most a round trip may lose.
        EXPECT_NEAR(parsed, seconds, 0.0005);
    }
}

TEST(LocaleManager, ByteSizesAndRates) {
    struct Case {
        bool perSecond;
        std::int32_t flags;
        double bytes;
        const char* expected;
    };
    const std::int32_t si = ILocaleFormatter::kSIUnits;
    // Units step by 1024, or by 1000 with the SI flag, which also writes "kB" for "KB": 1572864 /
    // 1048576 is 1.5 MB. Plain bytes are shown whole, larger units with one decimal, and the
    // singular is used for 1. The sign does not affect the choice of unit, and infinity prints as
    // zero.
    const Case cases[] = {
        {false, 0, 0, "0 Bytes"},
        {false, 0, 1, "1 Byte"},
        {false, 0, 512.4, "512 Bytes"},
        {false, 0, 1023.4, "1023 Bytes"},
        {false, 0, 1024, "1.0 KB"},
        {false, 0, 1536, "1.5 KB"},
        {false, 0, 1572864, "1.5 MB"},
        {false, 0, 1073741824, "1.0 GB"},
        {false, 0, 2199023255552.0, "2048.0 GB"}, // gigabytes are the largest unit
        {false, 0, -2048, "-2.0 KB"},
        {false, si, 999, "999 Bytes"},
        {false, si, 1500, "1.5 kB"},
        {false, si, 2500000, "2.5 MB"},
        {false, 0, std::numeric_limits<double>::infinity(), "0 Bytes"},
        {true, 0, 512, "512 Bytes/s"},
        {true, 0, 1536, "1.5 KB/s"},
        {true, si, 1500, "1.5 kB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(textOf([&](IString* out) {
                      if (c.perSecond)
                          formatter().formatBytesPerSecond(out, c.flags, c.bytes);
                      else
                          formatter().formatByteSize(out, c.flags, c.bytes);
                  }),
                  c.expected);
    }
}

TEST(LocaleManager, TextsDoNotFollowTheCLocale) {
    // A locale with a decimal comma, when the machine has one; the texts must not change.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the earlier one
    // returned.
    const std::string saved = previous ? previous : "C";
    // The second locale is tried only if the first is not installed; a failed setlocale returns
    // null and changes nothing.
    const bool switched =
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    const std::string size = textOf([](IString* out) { formatter().formatByteSize(out, 0, 1536); });
    const std::string duration = textOf([](IString* out) { formatter().formatDuration(out, true, 1.25); });
    IString* text = makeText("0:01.25");
    double seconds = 0;
    const tresult parsed = formatter().parseDuration(seconds, text, 3, ILocaleFormatter::kAllowFraction);
    text->release();
    // The locale belongs to the whole process, so it is put back before the results are checked,
    // and later tests do not run under it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(size, "1.5 KB");
    EXPECT_EQ(duration, "0:01.250");
    EXPECT_EQ(parsed, kResultOk);
    EXPECT_DOUBLE_EQ(seconds, 1.25);
    if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked with the C locale only";
}

} // namespace
} // namespace tz
