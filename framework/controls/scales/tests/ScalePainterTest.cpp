/*
 * Checks how ScalePainter reads a style, picks a tick level and places lines and labels. Tests
 * fill a table-driven tick provider, build a painter with fixed colours and a fixed font size, and
 * let it draw into a recording port. Small helpers then turn the recorded calls into strings,
 * which are compared with expected lists in drawing order. Because the painter walks a level from
 * its last index to its first, those lists begin with the highest value. The provider and the
 * style also log what was asked of them, so some tests compare the questions as well as the
 * results.
 */
#include "framework/controls/scales/ScalePainter.h"

#include "foundation/objects/core/String.h"
#include "platform/base/Counted.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/testing/RecordingPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Ticks from tables, one per level; a level without a table has none. Every index is checked against the
    table of the level asked, and each request is logged as "level:index". */
class TableTicks final : public Counted<IScaleTicks> {
public:
    // Value is the place on the scale before the painter's factor is applied; hilite is what
    // isUnityTick reports.
    struct Tick {
        double value;
        std::string text;
        bool hilite = false;
    };

    /** n ticks evenly from 0 to 1, labelled with their index. */
    static std::vector<Tick> even(std::int32_t n) {
        // A single tick sits at 0, since dividing by n - 1 would divide by zero. Three ticks get
        // 0, 0.5 and 1; n = 0 gives an empty table, which counts like a missing level.
        std::vector<Tick> ticks;
        for (std::int32_t i = 0; i < n; ++i)
            ticks.push_back({n > 1 ? static_cast<double>(i) / (n - 1) : 0.0, std::to_string(i)});
        return ticks;
    }

    std::int32_t countTicks(std::int32_t level) const override {
        auto found = levels.find(level);
        return found == levels.end() ? 0 : static_cast<std::int32_t>(found->second.size());
    }
    // The request is logged before the index is checked, so refused requests appear in the log
    // too. On refusal value and text keep what they held.
    bool getTick(double& value, String* text, std::int32_t level, std::int32_t index) const override {
        requests.push_back(std::to_string(level) + ":" + std::to_string(index));
        const Tick* tick = find(level, index);
        if (!tick) return false;
        value = tick->value;
        if (text) *text = String(tick->text.c_str());
        return true;
    }
    // Not logged, so requests lists the getTick calls alone.
    bool isUnityTick(std::int32_t level, std::int32_t index) const override {
        const Tick* tick = find(level, index);
        return tick && tick->hilite;
    }

    std::map<std::int32_t, std::vector<Tick>> levels;
    // Mutable because getTick is const in the interface but has to record its calls.
    mutable std::vector<std::string> requests;

private:
    // Looks up without operator[], which would need a non-const map and would add an empty level.
    // The index is checked for sign before it is cast to an unsigned type.
    const Tick* find(std::int32_t level, std::int32_t index) const {
        auto found = levels.find(level);
        if (found == levels.end() || index < 0 || index >= static_cast<std::int32_t>(found->second.size()))
            return nullptr;
        return &found->second[static_cast<std::size_t>(index)];
    }
};

/** A style of fixed answers that logs every key asked, with its kind. */
class LoggingStyle final : public Counted<IVisualStyle> {
public:
    const char* getName() const override { return "Test.Scale"; }
    // Returns the caller's default for an unknown key, which lets a test see which default the
    // painter passed.
    Color getColor(const char* key, Color defaultColor) const override {
        log.push_back(std::string("color ") + key);
        auto found = colors.find(key);
        return found == colors.end() ? defaultColor : found->second;
    }
    float getMetric(const char* key, float defaultValue) const override {
        log.push_back(std::string("metric ") + key);
        auto found = metrics.find(key);
        return found == metrics.end() ? defaultValue : found->second;
    }
    // Without a font the output argument stays untouched, so the painter's previous font can
    // survive.
    bool getFont(const char* key, Font& font) const override {
        log.push_back(std::string("font ") + key);
        if (!hasFont) return false;
        font = styleFont;
        return true;
    }
    IUnknown* getObject(const char*) const override { return nullptr; }
    // The same image answers whatever key is asked. It is a plain pointer that the style does not
    // own, so the test must keep the image alive.
    IImage* getImage(const char* key) const override {
        log.push_back(std::string("image ") + key);
        return image;
    }
    void setColor(const char*, Color) override {}
    void setMetric(const char*, float) override {}
    void setFont(const char*, const Font&) override {}
    void setObject(const char*, IUnknown*) override {}

    std::map<std::string, Color> colors;
    std::map<std::string, float> metrics;
    Font styleFont;
    bool hasFont = false;
    IImage* image = nullptr;
    mutable std::vector<std::string> log;
};

/** An image that only has a size. */
class SizedImage final : public Counted<IImage> {
public:
    // The height is odd on purpose of the centring check: 7 / 2 is 3 in whole pixels, so a tick at
    // y 60 puts the image's top at 57.
    std::int32_t getWidth() const override { return 8; }
    std::int32_t getHeight() const override { return 7; }
    float getScale() const override { return 1; }
    std::int32_t getFormat() const override { return 0; }
    std::int32_t getFrameCount() const override { return 1; }
    std::int32_t getFrameIndex(const char*) const override { return -1; }
    const char* getFrameName(std::int32_t) const override { return ""; }
};

// Four different colours, so that a drawn line or label shows which of the painter's colours it
// took.
const Color kTick(10, 20, 30);
const Color kText(40, 50, 60);
const Color kHiliteTick(200, 0, 0);
const Color kHiliteText(0, 200, 0);

// Fills the record by hand instead of through loadStyle. The factor stays 1 and offsets, padding
// and highlight growth stay 0, so a test sets only what it is about. A null provider is accepted.
ScalePainter makePainter(ObjectRef<TableTicks> ticks) {
    ScalePainter painter;
    painter.tickColor = kTick;
    painter.textColor = kText;
    painter.hiliteTickColor = kHiliteTick;
    painter.hiliteTextColor = kHiliteText;
    // Replaces the default font, so that text sizes do not depend on it.
    painter.font = Font();
    painter.font.size = 10; // the recording port: 6 pixels a character, 12 a line
    painter.tickProvider = ticks;
    return painter;
}

// An empty style answers with defaults, but the log still holds each key with its kind. The order
// matters because the highlight colours take the tick and text colours read before them as
// defaults.
TEST(ScalePainterStyleTest, ReadsTheFourteenKeysInOrder) {
    LoggingStyle style;
    ScalePainter painter;
    painter.loadStyle(&style);
    EXPECT_EQ(style.log,
              (std::vector<std::string>{
                  "font textfont", "color scale.tickcolor", "color scale.textcolor", "image scale.hilitetick",
                  "color scale.hilitetick", "metric scale.hiliteexpand", "color scale.hilitetext",
                  "metric scale.textvoffset", "metric scale.texthoffset", "metric scalepadding.left",
                  "metric scalepadding.top", "metric scalepadding.right", "metric scalepadding.bottom",
                  "metric scale.reducedtext"}));
}

// Covers three rules: a missing key falls back to a default, a metric is cut toward zero, and a
// second load replaces the image of the first.
TEST(ScalePainterStyleTest, DefaultsFollowTheCurrentValuesAndMetricsTruncate) {
    SizedImage image;
    LoggingStyle style;
    style.colors["scale.tickcolor"] = kTick;
    style.colors["scale.textcolor"] = kText;
    // Truncation goes toward zero on both sides: 2.9 becomes 2, and -1.7 becomes -1 rather than
    // -2.
    style.metrics["scale.hiliteexpand"] = 2.9f;
    style.metrics["scale.textvoffset"] = -1.7f;
    style.metrics["scalepadding.left"] = 3.99f;
    // NaN has no integer value; the expected padding for it is 0.
    style.metrics["scalepadding.bottom"] = std::nanf("");
    style.metrics["scale.reducedtext"] = 0.5f;
    style.image = &image;
    style.hasFont = true;
    style.styleFont.size = 17;

    ScalePainter painter;
    // The style has no horizontal offset, so this 4 has to survive the load, unlike the 9 set for
    // the top padding.
    painter.textHOffset = 4;
    painter.paddingTop = 9; // paddings default to 0, not to what was there
    painter.reducedText = true;
    painter.loadStyle(&style);
    EXPECT_EQ(painter.tickColor, kTick);
    EXPECT_EQ(painter.textColor, kText);
    EXPECT_EQ(painter.hiliteTickColor, kTick) << "the highlight defaults to the tick colour just read";
    EXPECT_EQ(painter.hiliteTextColor, kText);
    EXPECT_EQ(painter.hiliteTickImage.get(), &image);
    EXPECT_EQ(painter.hiliteExpand, 2);
    EXPECT_EQ(painter.textVOffset, -1);
    EXPECT_EQ(painter.textHOffset, 4);
    EXPECT_EQ(painter.paddingLeft, 3);
    EXPECT_EQ(painter.paddingTop, 0);
    EXPECT_EQ(painter.paddingBottom, 0);
    EXPECT_FALSE(painter.reducedText) << "0.5 truncates to 0";
    EXPECT_EQ(painter.font.size, 17);

    // Loads the same painter again, so a stale image from the first load would show.
    style.image = nullptr;
    painter.loadStyle(&style);
    EXPECT_EQ(painter.hiliteTickImage, nullptr) << "the previous image is let go";
}

/** The x (horizontal) or y (vertical) of each line drawn, in order, with an "!" for the highlight colour. */
std::vector<std::string> linePositions(const test::RecordingPort& port, bool vertical) {
    // Entries keep the order of drawing, and a position drawn twice is listed twice. Only the
    // starting coordinate along the axis is kept, so the length of a line has to be checked
    // separately.
    std::vector<std::string> found;
    for (const test::RecordedCall& call : port.callsOf({"drawLine"})) {
        std::string entry = std::to_string(static_cast<int>(vertical ? call.rect.top : call.rect.left));
        if (call.color == kHiliteTick) entry += "!";
        found.push_back(entry);
    }
    return found;
}

// Tick counts of the three levels and the lines they should give. The counts alone decide the
// level, since the ticks are spread evenly.
struct TickDensityCase {
    const char* what;
    std::int32_t level1, level2, level3;
    std::vector<std::string> expected; // x of each line, horizontal scale 61 pixels wide
};

class ScalePainterTickDensityTest : public ::testing::TestWithParam<TickDensityCase> {};

TEST_P(ScalePainterTickDensityTest, DrawsTheFirstLevelWithMoreThanFivePixelsATick) {
    const TickDensityCase& c = GetParam();
    auto ticks = makeRef<TableTicks>();
    ticks->levels[1] = TableTicks::even(c.level1);
    ticks->levels[2] = TableTicks::even(c.level2);
    ticks->levels[3] = TableTicks::even(c.level3);
    test::RecordingPort port;
    // Values 0 to 1 span 60 pixels, from x 0 to x 60. With 10 ticks, index 8 has value 8/9, which
    // gives 53.3 and is drawn at 53; index 7 gives 46.7 and is drawn at 47.
    makePainter(ticks).drawTicks(port, Rect(0, 0, 61, 10), ScalePainter::kHorizontal);
    EXPECT_EQ(linePositions(port, false), c.expected);
}

// In whole pixels, 61 / 10 leaves 6 a tick, which is enough, while 61 / 11 and 61 / 12 leave 5,
// which is not. A level with no ticks is passed over like a dense one. In the first case level 2
// repeats 60, 30 and 0 after the ten lines of level 1. In the fourth case level 2 has 11 ticks and
// is left out, although level 1 is drawn.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalePainterTickDensityTest,
    ::testing::Values(TickDensityCase{"level one with room gets level two over it",
                                      10,
                                      3,
                                      2,
                                      {"60", "53", "47", "40", "33", "27", "20", "13", "7", "0", "60", "30",
                                       "0"}},
                      TickDensityCase{"level one at five pixels passes to two", 12, 3, 2, {"60", "30", "0"}},
                      TickDensityCase{"level two too dense passes to three", 0, 11, 2, {"60", "0"}},
                      TickDensityCase{"level two over one needs room too",
                                      10,
                                      11,
                                      2,
                                      {"60", "53", "47", "40", "33", "27", "20", "13", "7", "0"}},
                      TickDensityCase{"nothing with room draws nothing", 0, 0, 20, {}}),
    test::CaseName());

// Both draw operations must cope with a null provider and leave the port without a single call.
TEST(ScalePainterTicksTest, WithoutProviderNothingIsDrawn) {
    test::RecordingPort port;
    ScalePainter painter = makePainter(nullptr);
    painter.drawTicks(port, Rect(0, 0, 100, 10), ScalePainter::kHorizontal);
    painter.drawLabels(port, Rect(0, 0, 100, 10), ScalePainter::kHorizontal);
    EXPECT_TRUE(port.calls().empty());
}

// The values land at 0, 5, 50 and 100. Drawing starts at 100, so 5 is kept, being 45 pixels from
// 50, and 0 is skipped, being only 5 pixels from 5. Walking upwards would have kept 0 and dropped
// 5 instead.
TEST(ScalePainterTicksTest, TicksCloserThanSixPixelsToTheLastAreSkippedLastIndexFirst) {
    auto ticks = makeRef<TableTicks>();
    ticks->levels[1] = {{0.0, "a"}, {0.05, "b"}, {0.5, "c", true}, {1.0, "d"}};
    test::RecordingPort port;
    makePainter(ticks).drawTicks(port, Rect(0, 0, 101, 10), ScalePainter::kHorizontal);
    EXPECT_EQ(linePositions(port, false), (std::vector<std::string>{"100", "50!", "5"}));
    const auto lines = port.callsOf({"drawLine"});
    ASSERT_FALSE(lines.empty());
    // A plain tick crosses the full height of the rectangle with a pen one pixel wide.
    EXPECT_EQ(lines[0].rect.top, 0);
    EXPECT_EQ(lines[0].rect.bottom, 10);
    EXPECT_EQ(lines[0].penWidth, 1.0f);
}

// With factor -1 a value v maps to 1 - v. The rectangle spans 100 pixels from x 10, so 0.25 lands
// at 10 + 75 = 85 and 0 at 110. The order is still last index first, so positions now rise.
TEST(ScalePainterTicksTest, NegativeFactorRunsBackwards) {
    auto ticks = makeRef<TableTicks>();
    ticks->levels[1] = {{0.0, "a"}, {0.25, "b"}};
    ScalePainter painter = makePainter(ticks);
    painter.factor = -1;
    test::RecordingPort port;
    painter.drawTicks(port, Rect(10, 0, 111, 10), ScalePainter::kHorizontal);
    EXPECT_EQ(linePositions(port, false), (std::vector<std::string>{"85", "110"}));
}

// On a vertical scale value 1 is at the top: over 100 pixels from y 10 the values 1, 0.5 and 0
// land at 10, 60 and 110. The same painter draws twice, first without and then with a highlight
// image.
TEST(ScalePainterTicksTest, VerticalHighlightsReachOutOrDrawTheImage) {
    auto ticks = makeRef<TableTicks>();
    ticks->levels[1] = {{0.0, "a"}, {0.5, "b", true}, {1.0, "c"}};
    ScalePainter painter = makePainter(ticks);
    painter.hiliteExpand = 3;
    {
        test::RecordingPort port;
        painter.drawTicks(port, Rect(20, 10, 30, 111), ScalePainter::kVertical);
        EXPECT_EQ(linePositions(port, true), (std::vector<std::string>{"10", "60!", "110"}));
        const auto lines = port.callsOf({"drawLine"});
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].rect.left, 20);
        EXPECT_EQ(lines[0].rect.right, 30);
        // The highlighted line grows by hiliteExpand at both ends: 20 - 3 = 17 and 30 + 3 = 33.
        // The plain line above keeps 20 to 30.
        EXPECT_EQ(lines[1].rect.left, 17);
        EXPECT_EQ(lines[1].rect.right, 33);
    }
    {
        painter.hiliteTickImage = makeRef<SizedImage>();
        test::RecordingPort port;
        painter.drawTicks(port, Rect(20, 10, 30, 111), ScalePainter::kVertical);
        // The image takes the place of the highlighted line, so only the two plain lines are left.
        EXPECT_EQ(linePositions(port, true), (std::vector<std::string>{"10", "110"}));
        const auto images = port.callsOf({"drawImage"});
        ASSERT_EQ(images.size(), 1u);
        // The image starts where the grown line started, at 20 - 3, and is not centred across the
        // scale.
        EXPECT_EQ(images[0].rect.left, 17);
        EXPECT_EQ(images[0].rect.top, 57) << "centred on the tick: 60 - 7 / 2";
    }
}

/** Each label drawn: its text and box, "!" for the highlight colour. */
std::vector<std::string> labels(const test::RecordingPort& port) {
    // The number after "a" is the alignment passed with the text: 1 for centred and 2 for right
    // aligned, as the vertical cases below show. The box is printed as left, top, right, bottom.
    std::vector<std::string> found;
    for (const test::RecordedCall& call : port.callsOf({"drawText"})) {
        char box[96];
        std::snprintf(box, sizeof(box), " %g %g %g %g a%d", call.rect.left, call.rect.top, call.rect.right,
                      call.rect.bottom, call.code);
        found.push_back(call.text + box + (call.color == kHiliteText ? "!" : ""));
    }
    return found;
}

// One drawLabels call: the ticks, the rectangle and the settings that shift or thin the labels,
// with the boxes expected.
struct LabelCase {
    const char* what;
    // The other levels stay empty, so a label drawn can only come from here.
    std::vector<TableTicks::Tick> level2;
    Rect rect;
    std::uint32_t options;
    // Shifts the box down when positive. With -2 on a horizontal scale the box would span -2 to 18
    // and is pushed back to 0 to 20.
    std::int32_t textVOffset;
    // Shifts the box right when positive: "50" is 12 pixels wide and centred at 50, so 5 moves it
    // from 44 to 49. With 200 it lies wholly beyond the right edge and is not drawn.
    std::int32_t textHOffset;
    // Keeps the labels at even indices: of a to e, at indices 0 to 4, e, c and a remain.
    bool reduced;
    // A Rect used merely as four numbers: left 10 and right 10 turn the area 0 to 101 into 10 to
    // 91.
    Rect padding; // left, top, right, bottom
    std::vector<std::string> expected;
};

class ScalePainterLabelTest : public ::testing::TestWithParam<LabelCase> {};

// Compares text, box, alignment and highlight together, so a label that is missing, extra or out
// of order fails as well.
TEST_P(ScalePainterLabelTest, PlacesLabelsInsideWithoutOverlap) {
    const LabelCase& c = GetParam();
    auto ticks = makeRef<TableTicks>();
    ticks->levels[2] = c.level2;
    ScalePainter painter = makePainter(ticks);
    painter.textVOffset = c.textVOffset;
    painter.textHOffset = c.textHOffset;
    painter.reducedText = c.reduced;
    painter.paddingLeft = c.padding.left;
    painter.paddingTop = c.padding.top;
    painter.paddingRight = c.padding.right;
    painter.paddingBottom = c.padding.bottom;
    test::RecordingPort port;
    painter.drawLabels(port, c.rect, c.options);
    EXPECT_EQ(labels(port), c.expected);
}

// Labels of one, two and three characters, so the boxes differ in width, with values at both ends
// to force the push inside.
const std::vector<TableTicks::Tick> kThree{{0.0, "0"}, {0.5, "50", true}, {1.0, "100"}};
// Five ticks put both ends and the middle at even indices, as the reduced text case needs.
const std::vector<TableTicks::Tick> kFive{{0.0, "a"}, {0.25, "b"}, {0.5, "c"}, {0.75, "d"}, {1.0, "e"}};

// At 6 pixels a character "100" is 18 wide; centred at x 100 it would span 91 to 109 and is pushed
// to 83 to 101. In the overlap case "52" comes first with 46 to 58, so "50" with 44 to 56 is left
// out. Vertical boxes are 10 high, the font size: "50" at y 50 spans 45 to 55. A vertical offset
// of 2 moves that to 47 to 57, while the label of value 0, next to the lower end, is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalePainterLabelTest,
    ::testing::Values(LabelCase{"horizontal ends are pushed inside",
                                kThree,
                                Rect(0, 0, 101, 20),
                                ScalePainter::kHorizontal,
                                0,
                                0,
                                false,
                                Rect(),
                                {"100 83 0 101 20 a1", "50 44 0 56 20 a1!", "0 0 0 6 20 a1"}},
                      LabelCase{"padding narrows the area",
                                kThree,
                                Rect(0, 0, 101, 20),
                                ScalePainter::kHorizontal,
                                0,
                                0,
                                false,
                                Rect(10, 2, 10, 3),
                                {"100 73 2 91 17 a1", "50 44 2 56 17 a1!", "0 10 2 16 17 a1"}},
                      LabelCase{"overlapping label is left out",
                                {{0.5, "50"}, {0.52, "52"}},
                                Rect(0, 0, 101, 20),
                                ScalePainter::kHorizontal,
                                0,
                                0,
                                false,
                                Rect(),
                                {"52 46 0 58 20 a1"}},
                      LabelCase{"reduced text labels even ticks",
                                kFive,
                                Rect(0, 0, 201, 20),
                                ScalePainter::kHorizontal,
                                0,
                                0,
                                true,
                                Rect(),
                                {"e 195 0 201 20 a1", "c 97 0 103 20 a1", "a 0 0 6 20 a1"}},
                      LabelCase{"offsets move the box",
                                {{0.5, "50"}},
                                Rect(0, 0, 101, 20),
                                ScalePainter::kHorizontal,
                                0,
                                5,
                                false,
                                Rect(),
                                {"50 49 0 61 20 a1"}},
                      LabelCase{"box moved above the area is pushed back",
                                {{0.5, "50"}},
                                Rect(0, 0, 101, 20),
                                ScalePainter::kHorizontal,
                                -2,
                                0,
                                false,
                                Rect(),
                                {"50 44 0 56 20 a1"}},
                      LabelCase{"vertical right aligned and pushed inside",
                                kThree,
                                Rect(0, 0, 30, 101),
                                ScalePainter::kVertical,
                                0,
                                0,
                                false,
                                Rect(),
                                {"100 0 0 30 10 a2", "50 0 45 30 55 a2!", "0 0 91 30 101 a2"}},
                      LabelCase{"vertical centred with option",
                                kThree,
                                Rect(0, 0, 30, 101),
                                ScalePainter::kVertical | 0x200,
                                0,
                                0,
                                false,
                                Rect(),
                                {"100 0 0 30 10 a1", "50 0 45 30 55 a1!", "0 0 91 30 101 a1"}},
                      LabelCase{"vertical pushed down below the end is dropped",
                                kThree,
                                Rect(0, 0, 30, 101),
                                ScalePainter::kVertical,
                                2,
                                0,
                                false,
                                Rect(),
                                {"100 0 0 30 10 a2", "50 0 47 30 57 a2!"}},
                      LabelCase{"box outside the area is skipped",
                                {{0.5, "50"}},
                                Rect(0, 0, 101, 20),
                                ScalePainter::kHorizontal,
                                0,
                                200,
                                false,
                                Rect(),
                                {}}),
    test::CaseName());

// Tick counts of levels 2 and 3, the texts drawn, and the exact getTick calls expected as
// "level:index".
struct LabelLevelCase {
    const char* what;
    std::int32_t level2, level3;
    std::vector<std::string> expectedTexts;
    std::vector<std::string> expectedRequests;
};

class ScalePainterLabelLevelTest : public ::testing::TestWithParam<LabelLevelCase> {};

// Labels carry the name of their level instead of an index, so the drawn texts tell which level
// was chosen.
TEST_P(ScalePainterLabelLevelTest, ChoosesTheFirstLevelWithSixPixelsALabel) {
    const LabelLevelCase& c = GetParam();
    auto ticks = makeRef<TableTicks>();
    ticks->levels[2] = TableTicks::even(c.level2);
    for (auto& tick : ticks->levels[2])
        tick.text = "two";
    ticks->levels[3] = TableTicks::even(c.level3);
    for (auto& tick : ticks->levels[3])
        tick.text = "three";
    test::RecordingPort port;
    // A vertical scale 31 pixels high: two boxes of 10 fit at its ends without overlapping, so the
    // choice of level alone decides what is drawn.
    makePainter(ticks).drawLabels(port, Rect(0, 0, 30, 31), ScalePainter::kVertical);
    std::vector<std::string> texts;
    for (const auto& call : port.callsOf({"drawText"}))
        texts.push_back(call.text);
    EXPECT_EQ(texts, c.expectedTexts);
    // Comparing the calls shows that ticks of a rejected level are not read, which the drawn texts
    // alone could not prove.
    EXPECT_EQ(ticks->requests, c.expectedRequests);
}

// In whole pixels, 31 / 2 leaves 15 a label, while 31 / 6 leaves 5 and 31 / 7 leaves 4, both under
// the 6 required. An empty level 2 does not pass on to level 3, unlike an empty level when ticks
// are drawn: the second level is tried only when level 2 has ticks but too many. An empty level 3
// then ends with no request at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalePainterLabelLevelTest,
    ::testing::Values(
        LabelLevelCase{"level two with room", 2, 3, {"two", "two"}, {"2:1", "2:0"}},
        LabelLevelCase{"level two too dense takes three", 6, 2, {"three", "three"}, {"3:1", "3:0"}},
        LabelLevelCase{"no level two ticks draws nothing", 0, 2, {}, {}},
        LabelLevelCase{"no level three ticks draws nothing", 6, 0, {}, {}},
        // Both too dense: level 4 is asked with level 3's count; a provider without it refuses each index.
        LabelLevelCase{"both too dense asks a level the provider refuses",
                       6,
                       7,
                       {},
                       {"4:6", "4:5", "4:4", "4:3", "4:2", "4:1", "4:0"}}),
    test::CaseName());

} // namespace
} // namespace tz
