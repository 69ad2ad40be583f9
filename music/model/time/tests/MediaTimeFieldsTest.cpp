// Time display fields (split, compose, layouts, ranges, drop-frame numbering) and the zone-aware range,
// clamp and signed addition.
#include "music/model/maps/SongMaps.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/model/time/MediaTimeFieldCodec.h"
#include "music/model/time/testing/ContextTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace tz {
namespace {

using Fields = std::array<std::int32_t, 5>;
// Expected field values are magnitudes, widths or limits and so not negative, which keeps this
// marker distinct from a real result.
constexpr std::int32_t kUnset = -7; // a field the operation must not write
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Everything but the frame type stays at its default, so the tables below count on 120 bpm, 4/4
// and 44100 samples a second.
ObjectRef<MediaTimeContext> contextWith(std::int32_t frameType) {
    auto context = makeRef<MediaTimeContext>();
    context->getData().frameType = frameType;
    return context;
}

// The helper uses ASSERT, which ends the helper on failure but not the test that called it.
constexpr auto setCodecSignatures = test::setSignatures;

// --- Split ----------------------------------------------------------------------------------------------

struct SplitCase {
    const char* what;
    std::int32_t format;
    // Selects the frame rate and numbering, and matters to the frame rows alone. Types 3 and 5 use
    // drop-frame labels, while type 4 counts a plain thirty.
    std::int32_t frameType;
    std::int32_t mode;
    // For seconds, 3725.4567 is 3600 + 120 + 5 with .4567 rounded to 457 ms, so the fields are 1,
    // 2, 5, 457.
    double value;
    // Magnitudes without a sign. Fields that the mode or format leaves out are expected to keep
    // the marker.
    Fields fields;
    // The sign is taken after rounding: -0.0004 seconds round to 0 ms and count as positive, while
    // -0.0006 round to 1 ms with sign -1.
    std::int32_t sign;
    // This isn't the number of fields written. Seconds in short mode write three and return 4,
    // frames with tenths write five and return 4, and an unknown format writes none and returns 1.
    std::int32_t result;
};

class FieldSplitTest : public testing::TestWithParam<SplitCase> {};

// Fields start at the marker and the sign at 0, neither of which is a valid outcome for a written
// value, so both missing and surplus writes fail.
TEST_P(FieldSplitTest, FieldsAndSign) {
    const auto& c = GetParam();
    auto context = contextWith(c.frameType);
    const MediaTime time(context.get(), c.format, c.value);
    Fields fields{kUnset, kUnset, kUnset, kUnset, kUnset};
    std::int32_t sign = 0;
    EXPECT_EQ(MediaTimeFieldCodec::split(c.mode, time, fields.data(), sign), c.result);
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(sign, c.sign);
}

constexpr std::int32_t S = kMediaTimeSeconds, N = kMediaTimeSamples, M = kMediaTimeMusical,
                       F = kMediaTimeFrames;
constexpr std::int32_t kNormal = kFieldModeNormal, kTenths = kFieldModeTenths, kShort = kFieldModeShort;
constexpr std::int32_t u = kUnset;

// In 4/4, bar 0 covers quarters -4 to 0, so -1 is its beat 4 with a positive sign; -5 is beat 4 of
// the bar before, given as 1 with sign -1. Drop-frame numbering skips labels 00 and 01 at each
// minute except every tenth. Count 1800 is therefore 1:00 frame 02, and ten minutes hold 18000 - 9
// * 2 = 17982 frames. Tenths round before they split: 5.97 becomes 6.0 and carries, 5.94 becomes
// 5.9.
INSTANTIATE_TEST_SUITE_P(
    Rows, FieldSplitTest,
    testing::Values(
        SplitCase{
            "seconds round half away to milliseconds", S, 1, kNormal, 3725.4567, {1, 2, 5, 457, u}, 1, 4},
        SplitCase{
            "seconds below half a millisecond stay positive", S, 1, kNormal, -0.0004, {0, 0, 0, 0, u}, 1, 4},
        SplitCase{"seconds of minus one millisecond", S, 1, kNormal, -0.0006, {0, 0, 0, 1, u}, -1, 4},
        SplitCase{"seconds hours are not wrapped", S, 1, kNormal, 360000, {100, 0, 0, 0, u}, 1, 4},
        SplitCase{"seconds short leaves the milliseconds", S, 1, kShort, 3725.4567, {1, 2, 5, u, u}, 1, 4},
        SplitCase{"seconds tenths mode is the normal one", S, 1, kTenths, 61.5, {0, 1, 1, 500, u}, 1, 4},
        SplitCase{"samples round half away", N, 1, kNormal, 2.5, {3, u, u, u, u}, 1, 1},
        SplitCase{"negative samples round half away", N, 1, kNormal, -2.5, {3, u, u, u, u}, -1, 1},
        SplitCase{"samples held to 32 bits", N, 1, kNormal, 1e12, {kMax32, u, u, u, u}, 1, 1},
        SplitCase{"negative samples held to 32 bits", N, 1, kNormal, -1e12, {kMax32, u, u, u, u}, -1, 1},
        SplitCase{"musical position", M, 1, kNormal, 5.5, {2, 2, 3, 0, u}, 1, 4},
        SplitCase{"musical short leaves the tick", M, 1, kShort, 5.51, {2, 2, 3, u, u}, 1, 4},
        SplitCase{"musical just before bar 1 is bar 0", M, 1, kNormal, -1, {0, 4, 1, 0, u}, 1, 4},
        SplitCase{"musical before bar 0 is negative", M, 1, kNormal, -5, {1, 4, 1, 0, u}, -1, 4},
        SplitCase{"drop frame count 1800", F, 5, kNormal, 1800, {0, 1, 0, 2, u}, 1, 4},
        SplitCase{"drop frame count 17982", F, 5, kNormal, 17982, {0, 10, 0, 0, u}, 1, 4},
        SplitCase{"drop frame numbering for type 3", F, 3, kNormal, 1800, {0, 1, 0, 2, u}, 1, 4},
        SplitCase{"type 12 counts plainly", F, 12, kNormal, 3600, {0, 1, 0, 0, u}, 1, 4},
        SplitCase{"non drop 29 97 counts thirty", F, 4, kNormal, 30, {0, 0, 1, 0, u}, 1, 4},
        SplitCase{"frames just below a whole", F, 2, kNormal, 29.999995, {0, 0, 1, 0, u}, 1, 4},
        SplitCase{"tenths carry into the next frame", F, 2, kTenths, 5.97, {0, 0, 0, 6, 0}, 1, 4},
        SplitCase{"tenths below the carry", F, 2, kTenths, 5.94, {0, 0, 0, 5, 9}, 1, 4},
        SplitCase{"negative tenths", F, 2, kTenths, -5.97, {0, 0, 0, 6, 0}, -1, 4},
        SplitCase{"frames short leaves the frames", F, 1, kShort, 3 * 25 + 7, {0, 0, 3, u, u}, 1, 4},
        SplitCase{"an unknown format sets only the sign", 9, 1, kNormal, -5, {u, u, u, u, u}, 1, 1}),
    test::CaseName());

// Splitting these two formats is plain arithmetic on the value, so a null context is allowed.
TEST(FieldSplitTest, SecondsAndSamplesNeedNoContext) {
    Fields fields{};
    std::int32_t sign = 0;
    EXPECT_EQ(MediaTimeFieldCodec::split(kNormal, MediaTime(nullptr, S, 61.25), fields.data(), sign), 4);
    EXPECT_EQ(fields, (Fields{0, 1, 1, 250, 0}));
    EXPECT_EQ(MediaTimeFieldCodec::split(kNormal, MediaTime(nullptr, N, -7), fields.data(), sign), 1);
    // The array still holds the previous split, and samples write the first field alone, so the
    // others say nothing here.
    EXPECT_EQ(fields[0], 7);
    EXPECT_EQ(sign, -1);
}

TEST(FieldSplitTest, MusicalBarCarriesTheDisplayOffset) {
    auto context = contextWith(1);
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    // Added to the bar for display: quarter 4 starts bar 2, which shows as 2 + 5 = 7. The lowest
    // bar moves along from 0 to 5, so that input limits match what is shown.
    context->getData().barOffset = 5;
    Fields fields{};
    std::int32_t sign = 0;
    MediaTimeFieldCodec::split(kNormal, MediaTime(context.get(), M, 4), fields.data(), sign);
    EXPECT_EQ(fields[0], 7); // bar 2 shown as 7
    std::int32_t minima[5] = {}, maxima[5] = {};
    MediaTimeFieldCodec::getRanges(kNormal, MediaTime(context.get(), M, 4), minima, maxima);
    EXPECT_EQ(minima[0], 5);
}

// --- Compose --------------------------------------------------------------------------------------------

struct ComposeCase {
    const char* what;
    std::int32_t format;
    std::int32_t frameType;
    std::int32_t mode;
    // Fields may lie outside their ranges, since composing clamps each one that the format and
    // mode use.
    Fields fields;
    // Any number below zero means minus and the others shown mean plus, so 7 acts as 1 and the
    // smallest integer as -1.
    std::int32_t sign;
    double value;
    // Composing frames with tenths returns 5, where splitting them returns 4.
    std::int32_t result;
};

class FieldComposeTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(FieldComposeTest, Value) {
    const auto& c = GetParam();
    auto context = contextWith(c.frameType);
    // The starting value is one that no row expects, so a compose that writes nothing fails. The
    // format and context must come through unchanged.
    MediaTime time(context.get(), c.format, 12345);
    EXPECT_EQ(MediaTimeFieldCodec::compose(c.mode, time, c.fields.data(), c.sign), c.result);
    EXPECT_DOUBLE_EQ(time.getValue(), c.value);
    EXPECT_EQ(time.getFormat(), c.format);
    EXPECT_EQ(time.getContext(), context.get());
}

// Clamping works field by field without carrying. The extreme row becomes 0 h, 59 min, 0 s and 999
// ms, which is 3540.999. Beat 9 in 4/4 is held to 4, so bar 3 gives 8 + 3 = 11 quarters. Tick 150
// is held to 99 hundredths of a sixteenth, 0.99 * 0.25 = 0.2475. At 25 frames a second, frame 99
// becomes 24 and gives 25 + 24 = 49. The skipped label 1:00 frame 00 lands on count 1800, the same
// as frame 02.
INSTANTIATE_TEST_SUITE_P(
    Rows, FieldComposeTest,
    testing::Values(
        ComposeCase{"seconds", S, 1, kNormal, {1, 2, 5, 457, 0}, 1, 3725.457, 4},
        ComposeCase{"seconds hours clamp to 99", S, 1, kNormal, {100, 0, 0, 0, 0}, 1, 356400, 4},
        ComposeCase{"seconds short ignores the milliseconds", S, 1, kShort, {1, 2, 3, 999, 0}, 1, 3723, 4},
        ComposeCase{"negative seconds", S, 1, kNormal, {0, 0, 1, 500, 0}, -1, -1.5, 4},
        ComposeCase{
            "every field clamped", S, 1, kNormal, {kMin32, kMax32, kMin32, kMax32, 0}, 1, 3540.999, 4},
        ComposeCase{"a sign other than minus one counts as plus", S, 1, kNormal, {0, 0, 2, 0, 0}, 7, 2, 4},
        ComposeCase{"a sign below zero counts as minus", S, 1, kNormal, {0, 0, 2, 0, 0}, kMin32, -2, 4},
        ComposeCase{"samples", N, 1, kNormal, {5, 0, 0, 0, 0}, -1, -5, 1},
        ComposeCase{"samples below zero clamp", N, 1, kNormal, {-5, 0, 0, 0, 0}, 1, 0, 1},
        ComposeCase{"musical beat clamps to the numerator", M, 1, kNormal, {3, 9, 1, 0, 0}, 1, 11, 4},
        ComposeCase{"musical tick clamps to 99", M, 1, kNormal, {1, 1, 1, 150, 0}, 1, 0.2475, 4},
        ComposeCase{"musical short keeps the sixteenth and drops the tick",
                    M,
                    1,
                    kShort,
                    {2, 2, 3, 50, 0},
                    1,
                    5.5,
                    4},
        ComposeCase{"drop frame label", F, 5, kNormal, {0, 1, 0, 2, 0}, 1, 1800, 4},
        ComposeCase{"skipped drop frame label", F, 5, kNormal, {0, 1, 0, 0, 0}, 1, 1800, 4},
        ComposeCase{"frames clamp below the nominal rate", F, 1, kNormal, {0, 0, 1, 99, 0}, 1, 49, 4},
        ComposeCase{"frames short ignore the frames", F, 1, kShort, {0, 0, 2, 24, 9}, 1, 50, 4},
        ComposeCase{"tenths of a frame", F, 2, kTenths, {0, 0, 0, 5, 9}, -1, -5.9, 5},
        ComposeCase{"tenths clamp to 9", F, 2, kTenths, {0, 0, 0, 5, 12}, 1, 5.9, 5},
        ComposeCase{"tenths ignored in normal mode", F, 2, kNormal, {0, 0, 0, 5, 9}, 1, 5, 4}),
    test::CaseName());

// The result is 1 here as well, so a caller can't tell from it that nothing was composed.
TEST(FieldComposeTest, AnUnknownFormatLeavesTheTime) {
    auto context = contextWith(1);
    MediaTime time(context.get(), 6, 3.5);
    const Fields fields{1, 2, 3, 4, 5};
    EXPECT_EQ(MediaTimeFieldCodec::compose(kNormal, time, fields.data(), 1), 1);
    EXPECT_EQ(time.getValue(), 3.5);
}

TEST(FieldComposeTest, EveryDropFrameCountOfTheFirstTenMinutesRoundTrips) {
    auto context = contextWith(5);
    // The range covers the nine minute changes that skip labels and ends on the tenth, which skips
    // none.
    for (std::int32_t count = 0; count <= 17982; ++count) {
        Fields fields{};
        std::int32_t sign = 0;
        MediaTimeFieldCodec::split(kNormal, MediaTime(context.get(), F, count), fields.data(), sign);
        MediaTime back(context.get(), F, 0);
        MediaTimeFieldCodec::compose(kNormal, back, fields.data(), sign);
        // ASSERT stops at the first bad count instead of reporting thousands of them.
        ASSERT_EQ(back.getValue(), count) << "count " << count;
        // The label is itself a number, counted at thirty frames a second: count 1800 has label
        // 1:00 frame 02, which is 1802.
        ASSERT_EQ(MediaTimeFieldCodec::dropFrameToCount(MediaTimeFieldCodec::countToDropFrame(count)), count);
    }
    // Labels past ten minutes and an hour fold the same way.
    EXPECT_EQ(MediaTimeFieldCodec::dropFrameToCount(108000), 107892);
    // An hour has 54 minutes that skip two labels each, so label 108000 is count 108000 - 108 =
    // 107892.
    EXPECT_EQ(MediaTimeFieldCodec::countToDropFrame(107892), 108000);
}

// --- Layouts and ranges ---------------------------------------------------------------------------------

struct LayoutCase {
    const char* what;
    std::int32_t format;
    std::int32_t mode;
    // Number of fields the mode shows, which can be smaller than the number of widths filled in.
    std::int32_t count;
    // Short modes still fill the widths of hidden fields, and frames fill the tenths width in each
    // mode. For musical time, short mode also narrows the bar from 5 digits to 4.
    Fields widths;
};

class FieldLayoutTest : public testing::TestWithParam<LayoutCase> {};

// countFields must agree with the count from getLayout. An unknown format gives 0 from both and
// leaves the widths untouched.
TEST_P(FieldLayoutTest, WidthsAndCount) {
    const auto& c = GetParam();
    Fields widths{u, u, u, u, u};
    EXPECT_EQ(MediaTimeFieldCodec::getLayout(c.mode, c.format, widths.data()), c.count);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(MediaTimeFieldCodec::countFields(c.mode, c.format), c.count);
}

INSTANTIATE_TEST_SUITE_P(Rows, FieldLayoutTest,
                         testing::Values(LayoutCase{"seconds", S, kNormal, 4, {2, 2, 2, 3, u}},
                                         LayoutCase{"seconds tenths", S, kTenths, 4, {2, 2, 2, 3, u}},
                                         LayoutCase{"seconds short", S, kShort, 3, {2, 2, 2, 3, u}},
                                         LayoutCase{"samples", N, kShort, 1, {9, u, u, u, u}},
                                         LayoutCase{"musical", M, kNormal, 4, {5, 2, 2, 2, u}},
                                         LayoutCase{"musical short", M, kShort, 2, {4, 2, 2, 2, u}},
                                         LayoutCase{"frames", F, kNormal, 4, {2, 2, 2, 2, 1}},
                                         LayoutCase{"frames tenths", F, kTenths, 5, {2, 2, 2, 2, 1}},
                                         LayoutCase{"frames short", F, kShort, 3, {2, 2, 2, 2, 1}},
                                         LayoutCase{"unknown format", 4, kNormal, 0, {u, u, u, u, u}}),
                         test::CaseName());

struct RangeCase {
    const char* what;
    std::int32_t format;
    std::int32_t frameType;
    std::int32_t mode;
    // Rows of start, numerator and denominator. An empty list keeps the default 4/4.
    std::vector<std::vector<double>> signatures;
    // Matches the layout's count for the known formats, but an unknown format gives 1 here and 0
    // there.
    std::int32_t count;
    Fields minima;
    Fields maxima;
};

class FieldRangeTest : public testing::TestWithParam<RangeCase> {};

// The position 1 lies in the segment that starts at 0, so that signature sets the musical limits.
TEST_P(FieldRangeTest, MinimaAndMaxima) {
    const auto& c = GetParam();
    auto context = contextWith(c.frameType);
    if (!c.signatures.empty()) setCodecSignatures(*context, c.signatures);
    Fields minima{u, u, u, u, u}, maxima{u, u, u, u, u};
    EXPECT_EQ(MediaTimeFieldCodec::getRanges(c.mode, MediaTime(context.get(), c.format, 1), minima.data(),
                                             maxima.data()),
              c.count);
    EXPECT_EQ(minima, c.minima);
    EXPECT_EQ(maxima, c.maxima);
}

// The beat limit is the numerator, and the limit for sixteenths is how many fit in one beat: 16 /
// 4 = 4, 16 / 8 = 2 and 16 / 16 = 1. A thirty-second beat is shorter than a sixteenth and is held
// at 1. The highest frame is the nominal rate minus one, such as 74 at 75. Short musical mode
// counts two fields but fills all four limits.
INSTANTIATE_TEST_SUITE_P(
    Rows, FieldRangeTest,
    testing::Values(
        RangeCase{"seconds", S, 1, kNormal, {}, 4, {0, 0, 0, 0, u}, {99, 59, 59, 999, u}},
        RangeCase{"samples", N, 1, kNormal, {}, 1, {0, u, u, u, u}, {kMax32, u, u, u, u}},
        RangeCase{"musical in four four", M, 1, kNormal, {}, 4, {0, 1, 1, 0, u}, {kMax32, 4, 4, 99, u}},
        RangeCase{
            "musical in three eight", M, 1, kNormal, {{0, 3, 8}}, 4, {0, 1, 1, 0, u}, {kMax32, 3, 2, 99, u}},
        RangeCase{"musical in seven sixteen",
                  M,
                  1,
                  kShort,
                  {{0, 7, 16}},
                  2,
                  {0, 1, 1, 0, u},
                  {kMax32, 7, 1, 99, u}},
        RangeCase{"musical in five thirtytwo",
                  M,
                  1,
                  kNormal,
                  {{0, 5, 32}},
                  4,
                  {0, 1, 1, 0, u},
                  {kMax32, 5, 1, 99, u}},
        RangeCase{"frames at 29 97", F, 5, kNormal, {}, 4, {0, 0, 0, 0, u}, {99, 59, 59, 29, u}},
        RangeCase{"frames at 75", F, 6, kNormal, {}, 4, {0, 0, 0, 0, u}, {99, 59, 59, 74, u}},
        RangeCase{"frames with tenths", F, 13, kTenths, {}, 5, {0, 0, 0, 0, 0}, {99, 59, 59, 59, 9}},
        RangeCase{"an unknown format", 5, 1, kNormal, {}, 1, {u, u, u, u, u}, {u, u, u, u, u}}),
    test::CaseName());

TEST(FieldRangeTest, NominalRatesOfEveryFrameType) {
    // Indexed by frame type, so the order matters and the loop bound below must match the length.
    // A type outside the table falls back to 25.
    const std::int32_t expected[] = {24, 25, 30, 30, 30, 30, 75, 24, 25, 50, 60, 60, 60, 60};
    for (std::int32_t type = 0; type < 14; ++type)
        EXPECT_EQ(MediaTimeFieldCodec::nominalFrameRate(type), expected[type]) << "type " << type;
    EXPECT_EQ(MediaTimeFieldCodec::nominalFrameRate(99), 25);
    // A time already in frames returns its value without a context. Seconds need one for the rate
    // and read 0 without it; with 25 frames a second, 3 seconds give 75.
    EXPECT_EQ(MediaTime(nullptr, F, 3).toFrames(), 3);
    EXPECT_EQ(MediaTime(nullptr, S, 3).toFrames(), 0);
    auto context = contextWith(1);
    EXPECT_EQ(MediaTime(context.get(), S, 3).toFrames(), 75);
}

// --- Zone ranges ----------------------------------------------------------------------------------------

TEST(ZoneRangeTest, WithoutZonesTheRangeIsOpenFromZero) {
    auto context = contextWith(1);
    MediaTimeRange range;
    // The range comes back in seconds although the time passed in is musical, and it carries the
    // same context.
    MediaTimeRange::constructAtSegment(range, MediaTime(context.get(), M, 20));
    EXPECT_EQ(range.start.getValue(), 0);
    EXPECT_EQ(range.end.getValue(), kOpenEnd);
    EXPECT_EQ(range.start.getFormat(), S);
    EXPECT_EQ(range.end.getContext(), context.get());
    MediaTime time(context.get(), S, 1e9);
    MediaTimeRange::clampTime(time, MediaTime(context.get(), S, 10));
    // With an open end just the lower bound acts: a huge time stays, while -3 is raised to 0.
    EXPECT_EQ(time.getValue(), 1e9);
    time.setValue(-3);
    MediaTimeRange::clampTime(time, MediaTime(context.get(), S, 10));
    EXPECT_EQ(time.getValue(), 0);
}

struct ClampCase {
    const char* what;
    std::int32_t format;
    // Given in the row's format, as is the expected value, while the reference is in seconds.
    double value;
    double reference;
    double expected;
};

class ZoneClampTest : public testing::TestWithParam<ClampCase> {};

// The reference picks the zone and the time itself is what gets clamped. A time lying in another
// zone is therefore pulled into the reference's zone.
TEST_P(ZoneClampTest, IntoTheZoneOfTheReference) {
    const auto& c = GetParam();
    auto context = contextWith(1);
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(360000, 361000, String("B")));
    MediaTimeRange range;
    MediaTimeRange::constructAtSegment(range, MediaTime(context.get(), S, c.reference));
    MediaTime time(context.get(), c.format, c.value);
    MediaTimeRange::clampTime(time, MediaTime(context.get(), S, c.reference));
    EXPECT_DOUBLE_EQ(time.getValue(), c.expected);
}

// A zone's limit lies 360000 seconds after its start, not at the end it was added with. That is
// why 400000 stays in the second zone although it was added up to 361000. In the musical row,
// 800000 quarters are 400000 seconds, so the first zone holds them to 360000 seconds, or 720000
// quarters.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoneClampTest,
    testing::Values(ClampCase{"below the second zone to its start", S, 5, 360010, 360000},
                    ClampCase{"inside stays", S, 400000, 360010, 400000},
                    ClampCase{"above the first zone to its limit", S, 500000, 10, 360000},
                    ClampCase{"in another format", N, 44100, 360010, 360000.0 * 44100},
                    ClampCase{"musical above the limit", M, 800000, 10, 720000}),
    test::CaseName());

TEST(ZoneRangeTest, TheRangeOfAZoneRunsToItsLimit) {
    auto context = contextWith(1);
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(360000, 361000, String("B")));
    MediaTimeRange range;
    MediaTimeRange::constructAtSegment(range, MediaTime(context.get(), S, 360010));
    EXPECT_EQ(range.start.getValue(), 360000);
    // The limit is start plus 360000 seconds, well beyond the end of 361000 given above.
    EXPECT_EQ(range.end.getValue(), 720000);
}

struct AddCase {
    const char* what;
    std::int32_t format;
    double value; // seconds after the second zone's start, in the time's format
    // Carries its own format, which may differ from the time's. With {S, -3} on a musical time, 3
    // seconds are 6 quarters, so 2 quarters after the zone start become -4.
    MediaTimeDelta step;
    double expected; // in the time's format, after the zone start
};

class AddSignedTest : public testing::TestWithParam<AddCase> {};

// Results are measured from the zone start, so a negative one has passed in front of the zone.
// Adding doesn't clamp to the zone, and callers that need that must use clampTime.
TEST_P(AddSignedTest, Value) {
    const auto& c = GetParam();
    auto context = contextWith(1);
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(360000, 361000, String("B")));
    // The start has to be in the time's own format before the offset is added: 360000 seconds are
    // 720000 quarters in a musical row.
    const double zoneStart = context->convert(S, c.format, 360000);
    MediaTime time(context.get(), c.format, zoneStart + c.value);
    time.addSigned(c.step);
    EXPECT_NEAR(time.getValue() - zoneStart, c.expected, 1e-6);
}

// 120 bpm throughout: a quarter is half a second, so the plain and the zone-start conversions agree
// except in where they are measured from.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddSignedTest,
    testing::Values(AddCase{"musical back past the zone start at its tempo", M, 2, {S, -3}, -4},
                    AddCase{"musical back within the zone adds plainly", M, 8, {S, -3}, 2},
                    AddCase{"samples back past the start by quarters", N, 44100, {M, -4}, -44100},
                    AddCase{"frames back past the start by quarters", F, 25, {M, -4}, -25},
                    AddCase{"seconds back past the start by frames is plain", S, 1, {F, -50}, -1},
                    AddCase{"musical back past the start by samples", M, 2, {N, -3 * 44100.0}, -4},
                    AddCase{"musical back past the start by frames", M, 2, {F, -75}, -4},
                    AddCase{"a positive step is plain", M, 2, {S, 3}, 8},
                    AddCase{"a step in the own format is plain", M, 2, {M, -6}, -4},
                    AddCase{"a step of zero changes nothing", M, 2, {S, 0}, 2}),
    test::CaseName());

TEST(AddSignedTest, TheFirstZoneAndNoContextAddPlainly) {
    auto context = contextWith(1);
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    MediaTime time(context.get(), M, 2);
    time.addSigned({S, -3});
    // 2 - 6 quarters: the result goes below zero, as the start of the first zone doesn't stop it
    // either.
    EXPECT_DOUBLE_EQ(time.getValue(), -4);
    MediaTime loose(nullptr, M, 2);
    loose.addSigned({S, 0});
    // A zero step keeps the value even without a context, though a conversion from seconds to
    // quarters would read 0 there.
    EXPECT_EQ(loose.getValue(), 2);
    loose.addSigned({S, -1});
    // A step other than zero in another format needs the conversion, and without a context the
    // result drops to 0 instead of keeping the 2.
    EXPECT_EQ(loose.getValue(), 0); // plain addition without a context
}

} // namespace
} // namespace tz
