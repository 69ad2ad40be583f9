/*
 * Checks where ruler ticks fall along a line of lyrics, how long they are and which of them carry
 * a bar number. Apart from the first test, which calls a static function, each one builds a ruler
 * from a mode and a step, lets it append ticks to a vector, and compares the result with pixels
 * worked out by hand. Spans are given as a start and a length in quarters. Tests that look at bar
 * numbers pass a time context; several others pass null.
 */
#include "music/views/lyrics/LyricsRuler.h"

#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tz {
namespace {

// Below a step of 2 the expected lengths rise evenly with the metric level. Step 0.25 has four
// levels (0.25, 0.5, 1, 2), so each is 1.5 longer than the one below: 2, 3.5, 5, 6.5. At step 2
// there is a single level, and its length is 4.
TEST(LyricsRuler, GridTickLengthsByMetricLevel) {
    const struct {
        double step;
        std::vector<std::pair<double, float>> lengths; // time, length
    } grids[] = {
        {1, {{0, 5}, {1, 2}, {2, 5}, {3, 2}, {4, 5}}},
        {0.5, {{2, 6}, {1, 4}, {0.5, 2}, {1.5, 2}}},
        {2, {{0, 4}, {2, 4}, {6, 4}}},
        {0.25, {{2, 6.5f}, {1, 5}, {0.5, 3.5f}, {0.25, 2}}},
        {0.125, {{2, 6.8f}, {0.125, 2}}},
    };
    for (const auto& grid : grids) {
        for (const auto& [t, length] : grid.lengths) {
            SCOPED_TRACE("step " + std::to_string(grid.step) + " at " + std::to_string(t));
            EXPECT_FLOAT_EQ(LyricsRulerTicks::gridTickLength(t, grid.step), length);
        }
    }
}

std::vector<float> lengthsOf(const std::vector<RulerTick>& ticks) {
    std::vector<float> out;
    for (const RulerTick& tick : ticks)
        out.push_back(tick.length);
    return out;
}

TEST(LyricsRuler, OneBarOverTwoHundredPixels) {
    auto context = makeRef<MediaTimeContext>();
    LyricsRulerTicks ruler(context.get(), LyricsRulerTicks::kFixed, 1);
    std::vector<RulerTick> ticks;
    // Four quarters over the 200 pixels from 10 to 210 put a tick every 50 pixels: 10, 60, 110,
    // 160. The end of the span gets no tick of its own, hence four and not five.
    ruler.addSegmentTicks(ticks, RulerSegment{10, 50, 210, 80}, 0, 4);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(lengthsOf(ticks), (std::vector<float>{8, 2, 5, 2}));
    EXPECT_TRUE(ticks[0].hasBarNumber);
    EXPECT_EQ(ticks[0].barNumber, 1);
    EXPECT_EQ(ticks[0].alpha, 255); // at the segment's start
    EXPECT_EQ(ticks[1].alpha, LyricsRulerTicks::kTickAlpha);
    EXPECT_FLOAT_EQ(ticks[1].x, 60);
    EXPECT_FLOAT_EQ(ticks[3].x, 160);
    // One pixel above the segment's top of 50.
    EXPECT_FLOAT_EQ(ticks[0].top, 49);
}

/** A segment shows at most a tick per pixel, however many grid steps its span holds. */
TEST(LyricsRuler, ALongSpanOverFewPixelsWalksByPixels) {
    auto context = makeRef<MediaTimeContext>();
    std::vector<double> notes;
    // Half-quarter notes up to just under 200000 quarters, so that note mode has as dense a span
    // to thin out as the grid does.
    for (std::int32_t i = 0; i < 400000; ++i)
        notes.push_back(i * 0.5);
    struct Case {
        const char* name;
        LyricsRulerTicks::Mode mode;
        double step;
    };
    const Case cases[] = {
        {"thirty-second notes", LyricsRulerTicks::kFixed, 0.125},
        {"bars", LyricsRulerTicks::kBars, 1},
        {"notes", LyricsRulerTicks::kNotes, 1},
    };
    const RulerSegment segment{0, 20, 200, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LyricsRulerTicks ruler(context.get(), c.mode, c.step,
                               c.mode == LyricsRulerTicks::kNotes ? notes : std::vector<double>{});
        std::vector<RulerTick> ticks;
        // 1000 quarters fall on each pixel: 1.6 million grid steps at 0.125, 50000 bars or 400000
        // notes for 200 pixels.
        ruler.addSegmentTicks(ticks, segment, 0, 200000);
        ASSERT_FALSE(ticks.empty());
        // 200 pixels have 201 whole positions when both edges count.
        EXPECT_LE(ticks.size(), 201u);
        EXPECT_GE(ticks.size(), 150u) << "every pixel still gets its tick";
        EXPECT_EQ(ticks.front().x, 0);
        std::size_t crowded = 0;
        // The limit just under 1 leaves room for float rounding in x.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            if (ticks[i].x - ticks[i - 1].x < 0.999f) crowded++;
        EXPECT_EQ(crowded, 0u) << "ticks less than a pixel apart";
    }
}

TEST(LyricsRuler, SpanOverTwoLinesInProportionToTheirWidths) {
    LyricsRulerTicks ruler(nullptr, LyricsRulerTicks::kFixed, 1);
    std::vector<RulerTick> ticks;
    // Four quarters: three over the first line's 300 pixels, one over the next line's 100.
    ruler.addSpan(ticks, {RulerSegment{0, 0, 300, 20}, RulerSegment{0, 40, 100, 60}}, 0, 4);
    // The span is shared by width, 300 to 100, so a quarter takes 100 pixels on both lines. The
    // fourth tick therefore starts the second line at x 0, with the full alpha of a segment start.
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_FLOAT_EQ(ticks[2].x, 200);
    EXPECT_FLOAT_EQ(ticks[3].x, 0);
    EXPECT_FLOAT_EQ(ticks[3].top, 39);
    EXPECT_EQ(ticks[3].alpha, 255);
}

TEST(LyricsRuler, EmptySpansAndSegmentsDrawNothing) {
    LyricsRulerTicks ruler(nullptr, LyricsRulerTicks::kFixed, 1);
    const struct {
        const char* label;
        RulerSegment segment;
        double length;
    } cases[] = {
        {"zero length", {0, 0, 100, 10}, 0},
        {"negative length", {0, 0, 100, 10}, -2},
        {"zero width", {50, 0, 50, 10}, 4},
        {"negative width", {60, 0, 50, 10}, 4},
        {"length not a number", {0, 0, 100, 10}, std::nan("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<RulerTick> ticks;
        ruler.addSegmentTicks(ticks, c.segment, 0, c.length);
        // Both entry points append to the same vector, so a stray tick from either one fails the
        // case.
        ruler.addSpan(ticks, {c.segment}, 0, c.length);
        EXPECT_TRUE(ticks.empty());
    }
    std::vector<RulerTick> ticks;
    LyricsRulerTicks stuck(nullptr, LyricsRulerTicks::kFixed, 0); // a step of 0 walks by quarters
    stuck.addSegmentTicks(ticks, RulerSegment{0, 0, 100, 10}, 0, 2);
    EXPECT_EQ(ticks.size(), 2u);
}

TEST(LyricsRuler, NoteModeMarksNoteStarts) {
    LyricsRulerTicks ruler(nullptr, LyricsRulerTicks::kNotes, 1, {0, 0.5, 1.5, 3, 8});
    std::vector<RulerTick> ticks;
    // The span covers 0.5 to 4.5 at 100 pixels a quarter. The notes at 0 and 8 fall outside it;
    // those at 0.5, 1.5 and 3 land on 0, 100 and 250.
    ruler.addSegmentTicks(ticks, RulerSegment{0, 0, 400, 10}, 0.5, 4);
    std::vector<float> xs;
    for (const RulerTick& tick : ticks) {
        xs.push_back(tick.x);
        EXPECT_EQ(tick.length, LyricsRulerTicks::kNoteTickLength);
    }
    EXPECT_EQ(xs, (std::vector<float>{0, 100, 250}));
    // The result is 1, not the 5 quarters that lie between this note and the next one at 8.
    EXPECT_DOUBLE_EQ(ruler.closingLength(3), 1);
    std::vector<RulerTick> none;
    LyricsRulerTicks noNotes(nullptr, LyricsRulerTicks::kNotes, 1);
    noNotes.addSegmentTicks(none, RulerSegment{0, 0, 400, 10}, 0, 4);
    EXPECT_TRUE(none.empty());
}

TEST(LyricsRuler, BarModeTicksEveryBarWithItsNumber) {
    auto context = makeRef<MediaTimeContext>();
    LyricsRulerTicks ruler(context.get(), LyricsRulerTicks::kBars, 1);
    std::vector<RulerTick> ticks;
    // The span runs from quarter 2 to 14, and bars of four quarters begin at 4, 8 and 12 within
    // it.
    ruler.addSegmentTicks(ticks, RulerSegment{0, 0, 300, 10}, 2, 12);
    std::vector<std::int32_t> bars;
    for (const RulerTick& tick : ticks) {
        EXPECT_TRUE(tick.hasBarNumber);
        bars.push_back(tick.barNumber);
    }
    EXPECT_EQ(bars, (std::vector<std::int32_t>{2, 3, 4})); // the first bar starts before the segment
    // Quarter 5 lies inside a bar, yet the answer is a whole bar and not the 3 quarters left of
    // it.
    EXPECT_DOUBLE_EQ(ruler.closingLength(5), 4);
}

} // namespace
} // namespace tz
