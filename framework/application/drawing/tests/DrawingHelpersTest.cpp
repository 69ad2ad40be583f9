// Colour text and the two-colour gradient brush.
#include "framework/application/drawing/DrawingHelpers.h"

#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace tz {
namespace {

// One colour with its exact expected text; the test also turns the text back into a colour and
// expects the same value.
struct ColorTextCase {
    const char* what;
    Color color;
    const char* text;
};

// The test framework prints a parameter with this operator, so a failing case shows its label
// instead of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const ColorTextCase& c) { return out << c.what; }

class ColorText : public ::testing::TestWithParam<ColorTextCase> {};

TEST_P(ColorText, WritesTheShortFormWhenOpaqueAndReadsBack) {
    const ColorTextCase& c = GetParam();
    // Starts with text in it, so appending instead of replacing would fail the comparison.
    String text("left over from before");
    colorToString(c.color, text);
    EXPECT_EQ(text.toUTF8(), c.text);

    // A colour that no case uses, so a stringToColor that reported success without writing would
    // be noticed.
    Color back(9, 9, 9, 9);
    ASSERT_TRUE(ZorvGetGraphicsHelper().stringToColor(back, text.toUTF8()));
    EXPECT_EQ(back, c.color);
}

// Two hex digits for each channel, red first, with alpha added only when the colour is not opaque:
// 0x12, 0xAB, 0x0F gives "#12AB0F", and the same with alpha 0x80 gives "#12AB0F80".
const ColorTextCase kColorTextCases[] = {
    {"opaque black", kColorBlack, "#000000"},
    {"opaque white", kColorWhite, "#FFFFFF"},
    {"opaque mixed", Color(0x12, 0xAB, 0x0F), "#12AB0F"},
    {"translucent keeps alpha", Color(0x12, 0xAB, 0x0F, 0x80), "#12AB0F80"},
    {"transparent black", kColorTransparent, "#00000000"},
};

INSTANTIATE_TEST_SUITE_P(DrawingHelpers, ColorText, ::testing::ValuesIn(kColorTextCases), test::CaseName());

const Color kRed(255, 0, 0);
const Color kBlue(0, 0, 255);

// The tolerance holds for each channel by itself, so with 4 a colour may be off by 4 in all of
// them at once.
bool near(Color a, Color b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

TEST(GradientBrush, HoldsALinearGradientWithTwoStopsAndBlack) {
    Brush brush(kRed); // a solid brush made over
    Brush& answer = makeGradientBrush(brush, PointF(1, 2), PointF(3, 40), kRed, kBlue);
    EXPECT_EQ(&answer, &brush);
    EXPECT_EQ(brush.kind, Brush::kObject);
    // The brush came in red, so black here shows that its old colour was overwritten.
    EXPECT_EQ(brush.color, kColorBlack);
    // queryInterface hands out a reference of its own; adoptRef takes it over and releases it with
    // the test.
    ObjectRef<IGradient> gradient = adoptRef(queryInterface<IGradient>(brush.object.get()));
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->getStartPoint(), PointF(1, 2));
    EXPECT_EQ(gradient->getEndPoint(), PointF(3, 40));
    ASSERT_EQ(gradient->getStopCount(), 2);
    EXPECT_EQ(gradient->getStop(0).position, 0.0f);
    EXPECT_EQ(gradient->getStop(0).color, kRed);
    EXPECT_EQ(gradient->getStop(1).position, 1.0f);
    EXPECT_EQ(gradient->getStop(1).color, kBlue);
}

TEST(GradientBrush, MakingAgainReplacesTheGradient) {
    Brush brush;
    makeGradientBrush(brush, PointF(0, 0), PointF(0, 10), kRed, kBlue);
    // Keeps the first gradient alive past the second call. Otherwise its memory could be used
    // again for the new one, and comparing the addresses would prove nothing.
    ObjectRef<IUnknown> first = brush.object;
    makeGradientBrush(brush, PointF(0, 0), PointF(0, 10), kBlue, kRed);
    EXPECT_NE(brush.object.get(), first.get());
    ObjectRef<IGradient> gradient = adoptRef(queryInterface<IGradient>(brush.object.get()));
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->getStop(0).color, kBlue);
}

TEST(GradientBrush, PaintsFromTheStartColourToTheEndColour) {
    test::Canvas canvas(4, 100);
    ASSERT_TRUE(canvas);
    Brush brush;
    canvas.port->fillRect(Rect(0, 0, 4, 100),
                          makeGradientBrush(brush, PointF(0, 0), PointF(0, 100), kRed, kBlue));
    // The gradient runs down 100 rows. Row 50 is halfway, so red has fallen from 255 to about 127
    // and blue has risen to about 128; row 99 still has up to 2.55 of red left, which the
    // tolerance of 4 covers.
    EXPECT_PRED3(near, canvas.at(1, 0), kRed, 4);
    EXPECT_PRED3(near, canvas.at(1, 50), Color(127, 0, 128), 4);
    EXPECT_PRED3(near, canvas.at(1, 99), kBlue, 4);
}

} // namespace
} // namespace tz
