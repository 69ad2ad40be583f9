// The meter layout read from a dictionary style with a fake text measure: orientation, strip division,
// fitting, names, colours, automatic size and strip geometry.
#include "audio/displays/meters/MeterLayout.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Gives every text the same width whatever the font, so the expected sizes below are plain
// arithmetic and don't change with the fonts of the machine.
float fourteenWide(std::string_view, const Font&) { return 14.0f; }

// Sets only the metrics listed. An empty list gives a style with none set, which is how the cases
// reach the layout's own defaults.
ObjectRef<IVisualStyle> styleOf(const std::vector<std::pair<const char*, float>>& metrics) {
    auto style = adoptRef(ZorvCreateVisualStyle("meter"));
    for (const auto& [key, value] : metrics)
        style->setMetric(key, value);
    return style;
}

// The first five fields are the input of a reading, the rest the layout expected from it. The
// cases fill them by position, so a field added or moved here means changing every case in step.
struct LayoutCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t strips;
    std::vector<std::pair<const char*, float>> metrics;
    bool vertical;
    // Measured across the strip. TwoStripsShareTheExtent: 30 wide less 14 for the text leaves 16,
    // less a gap of 2 leaves 14, so 7 for each of two strips.
    std::int32_t stripSize;
    // May come out below the ticksize asked for: with 16 left for two strips, a ticksize of 16
    // would leave them nothing, so the gap is 0 and each strip gets 8.
    std::int32_t gap;
    // Holds centring as well as padding. LeftoverCentres: three strips of 3 and two gaps of 2 take
    // 13, the text 14, and the 73 left of 100 halve to 36.
    std::int32_t padLeft;
    std::int32_t padBottom;
    bool namesShown;
};

// The plain tests further down share this suite name but not the fixture; these cases run under
// the Cases/ prefix, which matters when filtering.
class MeterLayoutRead : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MeterLayoutRead, GivesTheGeometry) {
    const LayoutCase& c = GetParam();
    auto style = styleOf(c.metrics);
    MeterLayout layout;
    readMeterLayout(layout, *style, c.width, c.height, c.strips, false, &fourteenWide);
    EXPECT_EQ(layout.vertical, c.vertical);
    EXPECT_EQ(layout.stripSize, c.stripSize);
    EXPECT_EQ(layout.gap, c.gap);
    EXPECT_EQ(layout.padLeft, c.padLeft);
    EXPECT_EQ(layout.padBottom, c.padBottom);
    EXPECT_EQ(layout.namesShown, c.namesShown);
    // Lengths must stop at zero when the paddings exceed the control: 80 above and 80 below in a
    // height of 100 would otherwise give -60.
    EXPECT_GE(layout.stripLength(c.height), 0);
    EXPECT_GE(layout.horizontalLength(c.width), 0);
    for (std::int32_t i = 0; i < c.strips; ++i) {
        const Rect strip = layout.stripRect(i, c.width, c.height);
        EXPECT_GE(strip.width(), 0) << i;
        EXPECT_GE(strip.height(), 0) << i;
    }
}

// The crowded case shows what gives way. Eight strips in 30 less 14 have 16 to share; even at 1
// each, gaps of 2 need 8 + 14 = 22, so both side paddings go to 0 and the gap drops to 1, giving 8
// + 7 = 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterLayoutRead,
    ::testing::Values(
        LayoutCase{"TallIsVertical", 20, 100, 1, {}, true, 6, 0, 0, 0, false},
        LayoutCase{"WideIsHorizontal", 100, 20, 1, {}, false, 10, 0, 0, 0, false},
        LayoutCase{"VerticalFixed", 100, 20, 1, {{"verticalfixed", 1}}, true, 86, 0, 0, 0, false},
        LayoutCase{"TwoStripsShareTheExtent", 30, 100, 2, {{"ticksize", 2}}, true, 7, 2, 0, 0, false},
        LayoutCase{"GapNoSmallerThanTheStripGoes", 30, 100, 2, {{"ticksize", 16}}, true, 8, 0, 0, 0, false},
        LayoutCase{"EightThatDoNotFitShrinkThenPaddingThenGap",
                   30,
                   100,
                   8,
                   {{"ticksize", 2}, {"scalepadding.left", 3}, {"scalepadding.right", 3}},
                   true,
                   1,
                   1,
                   0,
                   0,
                   false},
        LayoutCase{
            "LeftoverCentres", 100, 200, 3, {{"ticksize", 2}, {"stripsize", 10}}, true, 3, 2, 36, 0, false},
        LayoutCase{"WideStripsShowNamesBelow",
                   200,
                   300,
                   8,
                   {{"ticksize", 6}, {"stripsize", 102}},
                   true,
                   12,
                   6,
                   24,
                   14,
                   true},
        LayoutCase{"NamesBesideOnlyHidesThemBelow",
                   200,
                   300,
                   8,
                   {{"ticksize", 6}, {"stripsize", 102}, {"horizontalNamesOnly", 1}},
                   true,
                   12,
                   6,
                   24,
                   0,
                   false},
        LayoutCase{"HorizontalNamesTakeTheirSpace",
                   300,
                   200,
                   4,
                   {{"ticksize", 4}, {"stripsize", 52}, {"scalesize", 10}},
                   false,
                   12,
                   4,
                   20,
                   0,
                   true},
        LayoutCase{"PaddingsLargerThanTheControl",
                   10,
                   100,
                   3,
                   {{"scalepadding.left", 50},
                    {"scalepadding.right", 50},
                    {"scalepadding.top", 80},
                    {"scalepadding.bottom", 80}},
                   true,
                   1,
                   0,
                   0,
                   80,
                   false},
        LayoutCase{"NegativeMetricsReadZero",
                   40,
                   100,
                   2,
                   {{"ticksize", -5}, {"scalepadding.left", -9}, {"stripsize", -30}, {"scalesize", -4}},
                   true,
                   1,
                   0,
                   0,
                   0,
                   false}),
    test::CaseName());

TEST(MeterLayoutRead, ColoursAndDefaults) {
    auto style = styleOf({});
    MeterLayout layout;
    EXPECT_EQ(layout.lraColor, Color(0, 0, 0, 255)) << "black until the first reading";
    readMeterLayout(layout, *style, 20, 100, 1, false, &fourteenWide);
    // A colour the style lacks is still written by the reading: the black the layout started with
    // becomes fully transparent here.
    EXPECT_EQ(layout.lraColor, Color(0, 0, 0, 0));
    EXPECT_EQ(layout.lufsColor, Color(255, 255, 255, 255));
    EXPECT_EQ(layout.reductionColor, Color(255, 0, 0, 255));
    EXPECT_EQ(layout.textColor, Color(0, 0, 0, 255));
    EXPECT_EQ(layout.namesSpace, 20);
    EXPECT_EQ(layout.peakHoldWidth, 1);
    EXPECT_TRUE(layout.backgroundScale);
    style->setColor("textcolor", Color(1, 2, 3, 255));
    // Reads into the same layout again, so a value from an earlier reading must be replaced, not
    // kept.
    readMeterLayout(layout, *style, 20, 100, 1, false, &fourteenWide);
    EXPECT_EQ(layout.textColor, Color(1, 2, 3, 255));
}

// Same size, strips and metrics as WideStripsShowNamesBelow, which does show names. Only the flag
// before the text measure differs, so it alone hides them.
TEST(MeterLayoutRead, ModelOrderShowsNoNames) {
    auto style = styleOf({{"ticksize", 6}, {"stripsize", 102}});
    MeterLayout layout;
    readMeterLayout(layout, *style, 200, 300, 8, true, &fourteenWide);
    EXPECT_FALSE(layout.namesShown);
}

TEST(MeterLayoutSize, FitsTheNarrowSideToTheChannels) {
    // Sets the fit count to 2 and takes 10 off the width for the scale, leaving 30 of 40, or 15
    // for each channel.
    auto style = styleOf({{"channelCountFitSize", 2}, {"scalesize", 10}});
    MeterLayout layout;
    readMeterLayout(layout, *style, 40, 200, 2, false, &fourteenWide);
    const Rect current(0, 0, 40, 200);
    const Point noMinimum(0, 0), noMaximum(kNoSizeLimit, kNoSizeLimit);
    Rect out;
    for (std::int32_t n : {1, 2})
        EXPECT_FALSE(fitMeterSize(layout, *style, n, 40, 64, current, noMinimum, noMaximum, out));
    // The output is filled with the current size even when the answer is false; it started as a
    // default Rect.
    EXPECT_EQ(out, current);
    ASSERT_TRUE(fitMeterSize(layout, *style, 6, 40, 64, current, noMinimum, noMaximum, out));
    // Six channels at 15 plus the scale's 10 make 100. The height, the long side, stays as it was.
    EXPECT_EQ(out, Rect(0, 0, 100, 200));
    // The same 100 is cut to the maximum width of 90, and still counts as a change.
    ASSERT_TRUE(fitMeterSize(layout, *style, 6, 40, 0x80, current, noMinimum, Point(90, 500), out));
    EXPECT_EQ(out, Rect(0, 0, 90, 200));
    // Together with the accepted 64 above, this pins the lowest accepted value of that argument.
    EXPECT_FALSE(fitMeterSize(layout, *style, 6, 40, 63, current, noMinimum, noMaximum, out));
    EXPECT_FALSE(fitMeterSize(layout, *style, 6, 40, 0x100, current, noMinimum, noMaximum, out))
        << "low byte only";
    // Fewer channels than the fit count bring a grown display back to its first size.
    EXPECT_TRUE(fitMeterSize(layout, *style, 2, 40, 64, Rect(0, 0, 100, 200), noMinimum, noMaximum, out));
    EXPECT_EQ(out, current);
}

// Sets the fields directly, without a style. The layout is reused throughout, so later checks
// depend on values set earlier, such as the left padding of 1.
TEST(MeterLayoutGeometry, StripsPositionsAndImageOffset) {
    MeterLayout layout;
    layout.vertical = true;
    layout.stripSize = 7;
    layout.gap = 2;
    layout.padTop = 4;
    layout.padBottom = 6;
    layout.padLeft = 1;
    // Left edge is 1 + 1 * (7 + 2) = 10. The strip runs from the top padding, 4, to 110 - 6 = 104.
    EXPECT_EQ(layout.stripRect(1, 30, 110), Rect(10, 4, 17, 104));
    // Vertical positions run upwards: 0 is the bottom edge at 104, 1 the top at 4, and 0.5 lies
    // halfway along the 100 between them, at 54.
    EXPECT_EQ(layout.positionToPixel(0, 30, 110), 104);
    EXPECT_EQ(layout.positionToPixel(1, 30, 110), 4);
    EXPECT_EQ(layout.positionToPixel(0.5, 30, 110), 54);
    EXPECT_EQ(layout.imageOffset(), 2);
    layout.textLeft = true;
    layout.scaleSize = 14;
    // With the text on the left the origin moves right by the scale size.
    EXPECT_EQ(layout.origin(), Point(14, 0));
    layout.vertical = false;
    layout.textLeft = false;
    layout.padRight = 3;
    // Horizontal positions run from the left padding. The length is 31 - 1 - 3 = 27, whose half,
    // 13.5, rounds up to 14; the odd width is what brings the rounding into play.
    EXPECT_EQ(layout.positionToPixel(0.5, 31, 40), 1 + 14);
    EXPECT_EQ(layout.imageOffset(), -1);
}

} // namespace
} // namespace tz
