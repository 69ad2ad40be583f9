/*
 * Checks the stored loop range and the time ruler: how it picks a tick step for the zoom, converts
 * between ticks, times and pixels, walks the musical grid, and draws. The rulers under test mostly
 * belong to a time line, so a test builds a context, then the time line, and borrows the ruler
 * from it. A new format takes effect on the ticks after updateTickSpacing, which the tests call
 * themselves, while a zoom change reaches the ruler through the time line's signal. Drawing goes
 * to a recording port, whose list of calls is compared in pixels, colours and text.
 */
#include "music/views/timeline/TimeRuler.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/settings/Configuration.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/model/time/testing/ContextTesting.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::setSignatures;
using test::setTempi;

// ---- LoopState
// ----------------------------------------------------------------------------------------------

TEST(LoopState, NewStateSavesUnsetValuesAndMissingKeysKeepFields) {
    Attributes saved;
    // The ends are saved even while they hold the unset value -1, and the switch is written as an
    // integer, not as a boolean.
    LoopState().save(Storage(saved));
    Variant value;
    ASSERT_TRUE(saved.getAttribute(value, "loopStart"));
    EXPECT_EQ(value.asDouble(), -1);
    ASSERT_TRUE(saved.getAttribute(value, "loopActive"));
    EXPECT_TRUE(value.isInt());
    EXPECT_EQ(value.asInt(), 0);

    LoopState state;
    // All three fields are moved away from their defaults, so a load that reset a field for a
    // missing key would show.
    state.loopStart = 4;
    state.loopEnd = 8;
    state.loopActive = true;
    Attributes empty;
    EXPECT_TRUE(state.load(Storage(empty)));
    EXPECT_EQ(state.loopStart, 4);
    EXPECT_EQ(state.loopEnd, 8);
    EXPECT_TRUE(state.loopActive);
}

TEST(LoopState, RoundTripsAndReadsNumbersOfEitherKind) {
    LoopState state;
    state.loopStart = 1.5;
    state.loopEnd = 9.25;
    state.loopActive = true;
    Attributes saved;
    state.save(Storage(saved));
    LoopState back;
    back.load(Storage(saved));
    EXPECT_EQ(back.loopStart, 1.5);
    EXPECT_EQ(back.loopEnd, 9.25);
    EXPECT_TRUE(back.loopActive);

    // Loaded on top of the values from the first round trip, because what a rejected entry leaves
    // behind matters: loopEnd keeps 9.25. The integer 3 is accepted for a double field, and 0.5
    // turns the switch off since its integer part is 0.
    Attributes mixed;
    mixed.setAttribute("loopStart", Variant(3));
    mixed.setAttribute("loopEnd", Variant(std::numeric_limits<double>::quiet_NaN()));
    mixed.setAttribute("loopActive", Variant(0.5));
    back.load(Storage(mixed));
    EXPECT_EQ(back.loopStart, 3);
    EXPECT_EQ(back.loopEnd, 9.25) << "not a number reads as missing";
    EXPECT_FALSE(back.loopActive) << "a double whose integer part is 0";
}

// ---- Spacing
// ------------------------------------------------------------------------------------------------

struct SpacingCase {
    const char* what;
    std::int32_t format;
    double timePerPixel;
    float density;
    double minorStep;
    std::int32_t ticksPerMajor;
};

class RulerSpacingTest : public ::testing::TestWithParam<SpacingCase> {};

// In seconds at 0.01 per pixel, a step of 0.1 is 10 pixels and reaches the subdivided distance of
// 10. Density 2 asks for 20 pixels, so the step becomes 0.5, which is 50 pixels. Density 0 reads
// as 1 and gives 0.1 again. At 1e5 seconds per pixel even 86400 seconds are less than one pixel,
// and that last step is taken all the same.
TEST_P(RulerSpacingTest, TakesTheFirstStepThatReachesItsDistance) {
    const SpacingCase& c = GetParam();
    auto context = makeRef<MediaTimeContext>(); // 120 bpm, 4/4, 44100 Hz, 25 frames per second
    auto line = makeRef<TimeLine>(context.get(), 1e9, c.timePerPixel);
    TimeRuler& ruler = *line->getRuler(0);
    ruler.setFormat(c.format);
    ruler.setDensity(c.density);
    // setFormat stores the format and nothing more, so without this call the step would still be
    // the one for the previous format.
    ruler.updateTickSpacing();
    EXPECT_DOUBLE_EQ(ruler.getMinorStep(), c.minorStep);
    EXPECT_EQ(ruler.getTicksPerMajor(), c.ticksPerMajor);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RulerSpacingTest,
    ::testing::Values(SpacingCase{"seconds", kMediaTimeSeconds, 0.01, 1, 0.1, 10},
                      SpacingCase{"seconds at density 2", kMediaTimeSeconds, 0.01, 2, 0.5, 10},
                      SpacingCase{"seconds at zero density", kMediaTimeSeconds, 0.01, 0, 0.1, 10},
                      SpacingCase{"seconds past the table", kMediaTimeSeconds, 1e5, 1, 86400, 7},
                      // 500 samples are 6 pixels, 1000 would be 12: no 10000-sample step between.
                      SpacingCase{"samples skip ten thousand", kMediaTimeSamples, 80 / 44100.0, 1, 10000, 10},
                      SpacingCase{"samples", kMediaTimeSamples, 1 / 44100.0, 1, 10, 10},
                      SpacingCase{"musical quarters", kMediaTimeMusical, 0.01, 1, 1, 1},
                      SpacingCase{"musical sixteenths", kMediaTimeMusical, 0.001, 1, 0.25, 1},
                      SpacingCase{"musical four bars", kMediaTimeMusical, 0.02, 1, 4, 1},
                      SpacingCase{"single frames", kMediaTimeFrames, 0.0001, 1, 1, 1},
                      SpacingCase{"frames by five", kMediaTimeFrames, 0.001, 1, 1, 5},
                      SpacingCase{"seconds of frames", kMediaTimeFrames, 0.01, 1, 5, 5},
                      SpacingCase{"five seconds of frames", kMediaTimeFrames, 0.02, 1, 12.5, 10},
                      SpacingCase{"thirty seconds of frames", kMediaTimeFrames, 0.2, 1, 125, 6}),
    test::CaseName());

TEST(TimeRuler, FrameSubdivisionFollowsTheFrameType) {
    auto context = makeRef<MediaTimeContext>();
    context->getData().frameType = 6; // 75 frames per second, subdivided by 15
    auto line = makeRef<TimeLine>(context.get(), 1e6, 0.01);
    TimeRuler& ruler = *line->getRuler(0);
    ruler.setFormat(kMediaTimeFrames);
    ruler.updateTickSpacing();
    // (1, 1) is 1.3 pixels, (15, 15) 1.3, (75, 15) too; (375, 10) gives 37.5 frames = 50 pixels.
    EXPECT_DOUBLE_EQ(ruler.getMinorStep(), 37.5);
    // Ten steps of 37.5 are 375 frames, or 5 seconds at 75 frames per second; a minor step need
    // not be a whole number of frames.
    EXPECT_EQ(ruler.getTicksPerMajor(), 10);
}

// A ruler without a time line has 10 ticks per major tick. The remainder of a negative number is
// negative or 0 in C++, so -5 leaves -5 and is minor, while -10 leaves 0 and is major.
TEST(TimeRuler, MajorTicksOfNegativeNumbers) {
    TimeRuler ruler;
    EXPECT_TRUE(ruler.isMajorTick(-10));
    EXPECT_FALSE(ruler.isMajorTick(-5));
    EXPECT_TRUE(ruler.isMajorTick(0));
    EXPECT_EQ(ruler.tickToPixel(3), -1) << "no time line";
}

// ---- Conversions
// --------------------------------------------------------------------------------------------

class RulerConversion : public ::testing::Test {
protected:
    // The registry is shared by the whole process, so a displayed offset left switched on would
    // shift the ticks of later tests.
    void TearDown() override {
        Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(0));
    }

    // The order of these members matters: each initializer uses the one before it. The ruler is a
    // plain reference into the time line, which has to stay alive as long as it is used.
    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();
    ObjectRef<TimeLine> line = makeRef<TimeLine>(context.get(), 300, 0.01);
    TimeRuler& ruler = *line->getRuler(0);
};

TEST_F(RulerConversion, TicksTimesAndPixelsWithoutOffset) {
    line->setZoom(0.1); // the ruler follows: a tick every second
    ASSERT_EQ(ruler.getMinorStep(), 1);
    // The format of the output decides the unit of the result: the tick is counted in seconds, but
    // the value comes back in quarter notes.
    MediaTime time(context.get(), kMediaTimeMusical, 0);
    ruler.tickToTime(time, 20, true);
    EXPECT_DOUBLE_EQ(time.getValue(), 40) << "20 seconds at 120 bpm";
    EXPECT_EQ(ruler.timeToTick(MediaTime(context.get(), kMediaTimeSeconds, 2.5)), 3);
    EXPECT_EQ(ruler.timeToTick(MediaTime(context.get(), kMediaTimeSeconds, -2.5)), -3)
        << "half away from zero";
    EXPECT_EQ(ruler.timeToTick(MediaTime(context.get(), kMediaTimeMusical, 5)), 3) << "2.5 seconds";
    // Tick 15 is 15 seconds, and at 0.1 seconds per pixel that is pixel 150.
    EXPECT_EQ(ruler.tickToPixel(15), 150);
    EXPECT_EQ(ruler.pixelToTick(250), 25);
    EXPECT_EQ(ruler.pixelToTick(-80), 0) << "raised to the range start";
}

// With the offset shown, ticks count displayed time, which runs 10 seconds ahead of the time line.
// Tick 105 at a step of 0.1 is 10.5 displayed seconds, so 0.5 on the time line; without the offset
// it stays 10.5. Going back, 0.5 + 10 gives tick 105 again, and pixel 0 is tick 100.
TEST_F(RulerConversion, TheDisplayedTimeOffsetMovesTicks) {
    context->getData().timeOffset = 10;
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(1));
    // Guards the setup: were the offset not displayed, the expectations below would fail for a
    // reason unrelated to the ruler.
    ASSERT_TRUE(context->isTimeOffsetDisplayed(kMediaTimeSeconds));
    MediaTime time(context.get(), kMediaTimeSeconds, 0);
    ruler.tickToTime(time, 105, true);
    EXPECT_DOUBLE_EQ(time.getValue(), 0.5);
    ruler.tickToTime(time, 105, false);
    EXPECT_DOUBLE_EQ(time.getValue(), 10.5);
    EXPECT_EQ(ruler.timeToTick(MediaTime(context.get(), kMediaTimeSeconds, 0.5)), 105);
    EXPECT_EQ(ruler.tickToPixel(100), 0);
    EXPECT_EQ(ruler.pixelToTick(0), 100);
}

// ---- The musical grid
// ---------------------------------------------------------------------------------------

std::vector<RulerGridPosition> walk(const TimeRuler& ruler, std::int32_t from, std::int32_t to) {
    std::vector<RulerGridPosition> found;
    ruler.walkMusicalGrid(from, [&](const RulerGridPosition& p) {
        if (p.pixel >= to) return false;
        found.push_back(p);
        return true;
    });
    return found;
}

TEST(TimeRulerGrid, BarsAtAClosedZoomAndTheSignatureChangeStartsAnew) {
    auto context = makeRef<MediaTimeContext>();
    // Set before the first walk, because the ruler keeps the context's segments until its next
    // spacing update.
    setSignatures(*context, {{0, 4, 4}, {8, 6, 8}});          // two bars of 4/4, then 6/8
    auto line = makeRef<TimeLine>(context.get(), 300, 0.005); // a quarter is 100 pixels
    TimeRuler& ruler = *line->getRuler(0);
    ruler.setFormat(kMediaTimeMusical);
    const std::vector<RulerGridPosition> grid = walk(ruler, 0, 2000);
    std::vector<double> positions;
    for (const RulerGridPosition& p : grid) {
        positions.push_back(p.ppq);
        EXPECT_EQ(p.level, 2);
        EXPECT_FALSE(p.labelSuppressed);
        EXPECT_EQ(p.pixel, static_cast<std::int32_t>(p.ppq * 100));
    }
    // Bars of 4/4 are 4 quarters long and bars of 6/8 are 3, so the distance changes at 8 and the
    // bars are counted from there. The next bar, at 20, would be pixel 2000, which is the excluded
    // limit.
    EXPECT_EQ(positions, (std::vector<double>{0, 4, 8, 11, 14, 17}));
}

TEST(TimeRulerGrid, ZoomedOutBarsAreStridedLevelledAndLabelsSuppressed) {
    auto context = makeRef<MediaTimeContext>();
    auto line = makeRef<TimeLine>(context.get(), 3000, 0.1); // 25 pixels are 5 quarters: g = 4
    TimeRuler& ruler = *line->getRuler(0);
    ruler.setFormat(kMediaTimeMusical);
    // Two bars are 8 quarters or 4 seconds, which is 40 pixels, so five positions fit below pixel
    // 200.
    const std::vector<RulerGridPosition> grid = walk(ruler, 0, 200); // g = 4: every second bar
    ASSERT_GE(grid.size(), 4u);
    EXPECT_EQ(grid[0].ppq, 0);
    EXPECT_EQ(grid[1].ppq, 8);
    EXPECT_EQ(grid[2].ppq, 16);
    EXPECT_EQ(grid[0].level, 2);
    EXPECT_EQ(grid[1].level, 1) << "bar 2";
    EXPECT_EQ(grid[2].level, 2) << "bar 4";
    // The line of a suppressed bar is still part of the grid; the flag concerns its label alone.
    EXPECT_TRUE(grid[1].labelSuppressed) << "bar 2 is no multiple of 4";
    EXPECT_FALSE(grid[2].labelSuppressed);
}

// The tempo ramp and the new signature both begin at quarter 32. Pixels are no longer proportional
// to quarters after it, so the test checks the order of the positions and the presence of the
// change rather than a fixed list.
TEST(TimeRulerGrid, ATempoRampMakesAZoneOfItsOwn) {
    auto context = makeRef<MediaTimeContext>();
    setSignatures(*context, {{0, 4, 4}, {32, 6, 8}});
    // 120 bpm for 32 quarters, then a ramp to four times as slow.
    setTempi(*context, {{0, 0.5, 0.5, 0}, {32, 0.5, 2, 1}});
    auto line = makeRef<TimeLine>(context.get(), 3000, 0.05); // 25 pixels: 1.25 s = 2.5 quarters
    TimeRuler& ruler = *line->getRuler(0);
    ruler.setFormat(kMediaTimeMusical);
    const std::vector<RulerGridPosition> grid = walk(ruler, 0, 1000);
    ASSERT_FALSE(grid.empty());
    // Below the first position, so that 0 passes the strict comparison; a quarter visited twice
    // would fail it.
    double previous = -1;
    bool sawChange = false;
    for (const RulerGridPosition& p : grid) {
        EXPECT_GT(p.ppq, previous) << "the walk moves forward";
        previous = p.ppq;
        // Quarter 32 comes after 16 seconds at 120 bpm, which is pixel 320 and well inside the
        // walked stretch.
        sawChange = sawChange || p.ppq == 32;
    }
    EXPECT_TRUE(sawChange) << "the segment start is a position";
    EXPECT_EQ(grid.front().ppq, 0);
}

// ---- Drawing
// ------------------------------------------------------------------------------------------------

class RulerDrawing : public ::testing::Test {
protected:
    RulerDrawing() { style = adoptRef(ZorvCreateVisualStyle("Ruler")); }

    // Draws 200 by 30 pixels, which is 2 seconds at the fixture's zoom. The spacing is updated
    // between the format and the drawing so that the ticks match the format, and the calls are
    // returned by value because the port ends with this function.
    std::vector<test::RecordedCall> draw(std::int32_t format, bool active, float scale = 1) {
        auto port = makeRef<test::RecordingPort>(scale);
        TimeRuler& ruler = *line->getRuler(0);
        ruler.setFormat(format);
        ruler.updateTickSpacing();
        ruler.draw(*port, *style, active, true, Rect(0, 0, 200, 30));
        return port->calls();
    }

    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();
    ObjectRef<TimeLine> line = makeRef<TimeLine>(context.get(), 300, 0.01);
    ObjectRef<IVisualStyle> style;
};

TEST_F(RulerDrawing, SecondsDrawMajorAndMinorLinesAndLabelsOnMajorTicks) {
    style->setColor("thick", Color(255, 0, 0));
    style->setColor("normal", Color(0, 255, 0));
    const std::vector<test::RecordedCall> calls = draw(kMediaTimeSeconds, true);
    std::vector<float> major, minor;
    std::vector<std::string> labels;
    for (const test::RecordedCall& call : calls) {
        if (call.operation == "drawLine" && call.color == Color(255, 0, 0)) {
            major.push_back(call.rect.left);
            // Lines stand on the bottom edge at 30: a major one is 6 pixels high, a minor one 4,
            // and the label box ends where the major line begins.
            EXPECT_EQ(call.rect.top, 24);
            EXPECT_EQ(call.rect.bottom, 30);
        } else if (call.operation == "drawLine") {
            EXPECT_EQ(call.color, Color(0, 255, 0));
            EXPECT_EQ(call.rect.top, 26) << "minor lines start 2 pixels lower";
            minor.push_back(call.rect.left);
        } else if (call.operation == "drawText") {
            labels.push_back(call.text);
            EXPECT_EQ(call.color, Color(255, 255, 255)) << "whole numbers in white";
            EXPECT_EQ(call.rect.right - call.rect.left, 100);
            EXPECT_EQ(call.rect.bottom, 24);
        }
    }
    EXPECT_EQ(major, (std::vector<float>{0, 100}));
    // Ticks lie 10 pixels apart from 0 to 190, twenty in all, of which those at 0 and 100 are
    // major. The one at 200 falls on the right edge and is not drawn.
    EXPECT_EQ(minor.size(), 18u);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1], "1");
}

// The inactive colour replaces the separate colours of major lines, minor lines and labels alike.
TEST_F(RulerDrawing, NotActiveDrawsEverythingInTheInactiveColour) {
    style->setColor("textcolor.inactive", Color(1, 2, 3));
    for (const test::RecordedCall& call : draw(kMediaTimeSeconds, false))
        if (call.operation == "drawLine" || call.operation == "drawText") {
            EXPECT_EQ(call.color, Color(1, 2, 3)) << call.operation;
        }
}

TEST_F(RulerDrawing, PenWidthFollowsTheContentScale) {
    // The width does not simply grow with the scale: the whole scales 1 and 2 both give 1, while
    // 1.5 and 1.75 have widths of their own.
    const std::pair<float, float> cases[] = {{1, 1}, {2, 1}, {1.75f, 1.15f}, {1.5f, 1.5f}};
    for (const auto& [scale, width] : cases) {
        const std::vector<test::RecordedCall> calls = draw(kMediaTimeSeconds, true, scale);
        ASSERT_FALSE(calls.empty());
        for (const test::RecordedCall& call : calls)
            if (call.operation == "drawLine") {
                EXPECT_EQ(call.penWidth, width) << scale;
            }
    }
}

TEST_F(RulerDrawing, LabelBoxesFollowTheAlignment) {
    // The label looked at belongs to the major tick at pixel 100, and its box is 100 pixels wide.
    // Alignment 0 centres the box on the tick, 1 starts it there and 2 ends it there; 7 is outside
    // these values and is treated like 2.
    const std::pair<float, std::pair<float, float>> cases[] = {
        {0, {50, 150}}, {1, {100, 200}}, {2, {0, 100}}, {7, {0, 100}}};
    for (const auto& [align, box] : cases) {
        style->setMetric("textalign", align);
        std::vector<test::RecordedCall> texts;
        for (const test::RecordedCall& call : draw(kMediaTimeSeconds, true))
            if (call.operation == "drawText") texts.push_back(call);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].rect.left, box.first) << align;
        EXPECT_EQ(texts[1].rect.right, box.second) << align;
    }
}

TEST_F(RulerDrawing, MusicalLabelsAreBarNumbersAndLinesGrowWithTheLevel) {
    line->setZoom(0.005); // a quarter is 100 pixels: a bar every 400
    style->setMetric("textgap", 3);
    // A port and rectangle of its own, since the fixture's helper draws 200 pixels and a bar here
    // takes 400. Within 900 pixels bars start at 0, 400 and 800, and their labels count from 1.
    auto port = makeRef<test::RecordingPort>();
    TimeRuler& ruler = *line->getRuler(0);
    ruler.setFormat(kMediaTimeMusical);
    ruler.updateTickSpacing();
    ruler.draw(*port, *style, true, true, Rect(0, 0, 900, 30));
    std::vector<std::string> labels;
    for (const test::RecordedCall& call : port->calls()) {
        if (call.operation == "drawText") {
            labels.push_back(call.text);
            EXPECT_EQ(call.rect.top, 3);
        }
        if (call.operation == "drawLine") {
            // Musical lines are drawn from the bottom edge upwards, so the recorded top is the
            // larger number, unlike the lines of the other formats.
            EXPECT_EQ(call.rect.top, 30);
            EXPECT_EQ(call.rect.bottom, 24) << "level 2: 6 pixels up from the bottom";
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(RulerDrawing, DrawTicksUsesTheStyleRecordsPensAndFlags) {
    auto port = makeRef<test::RecordingPort>();
    TimeRuler& ruler = *line->getRuler(0);
    RulerTickStyle ticks;
    ticks.second = Pen(Color(9, 9, 9), 2);
    ticks.third = Pen(Color(7, 7, 7), 1);
    // With the minor flag left out, the third pen stays unused although it is set; the two lines
    // that remain are the major ticks at 0 and 100, in the second pen.
    ticks.flags = RulerTickStyle::kMajorLines;
    ruler.drawTicks(*port, Rect(0, 0, 200, 10), ticks);
    const std::vector<test::RecordedCall> lines = port->callsOf({"drawLine"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].color, Color(9, 9, 9));
    EXPECT_EQ(lines[1].rect.left, 100);
}

// Neither way of drawing reaches the port at all, so a ruler whose time line has gone can still be
// asked to draw.
TEST(TimeRuler, ARulerWithoutTimeLineDrawsNothing) {
    TimeRuler ruler;
    auto port = makeRef<test::RecordingPort>();
    auto style = adoptRef(ZorvCreateVisualStyle("Ruler"));
    ruler.draw(*port, *style, true, true, Rect(0, 0, 100, 20));
    ruler.drawTicks(*port, Rect(0, 0, 100, 20), RulerTickStyle());
    EXPECT_TRUE(port->calls().empty());
}

} // namespace
} // namespace tz
