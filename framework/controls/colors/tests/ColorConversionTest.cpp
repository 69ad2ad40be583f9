/*
 * Pins down the colour arithmetic with fixed inputs and expected results: bytes to fractions and
 * back, RGB to HSV and HSL, HSL to RGB, and the laying of one pixel over another. Most groups pair
 * a case struct with a parameterised test, so a new case is one more row in the table. Expected
 * bytes are compared exactly and follow truncation, not rounding, so a change of rounding in the
 * conversions shows up here as results one byte off. Hue, saturation and lightness are compared
 * with a small tolerance or as nearly equal floats.
 */
#include "framework/controls/colors/ColorConversion.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tz {
namespace {

// Bytes and fractions

TEST(ColorFractionTest, BytesBecomeFractionsThroughTheSinglePrecisionFactor) {
    // The comparisons in this test are exact on purpose: a factor of another precision could move
    // the full byte off 1.
    EXPECT_EQ(kByteToFraction, 0.003921569f);
    EXPECT_EQ(byteToFraction(0), 0.0f);
    EXPECT_EQ(byteToFraction(255), 1.0f); // the factor lands exactly on 1 for the full byte
    EXPECT_EQ(byteToFraction(128), 128.0f * 0.003921569f);
}

// Half of 255 is 127.5 and gives 127, and 0.999 gives 254.745 and so 254. Converting a float
// outside the byte range, or one that is not a number, to an integer type is undefined in C++, so
// the value has to be held to the range before the cast; the negative, infinite and not-a-number
// rows guard that order.
TEST(ColorFractionTest, FractionsBecomeBytesTruncatedAndHeld) {
    struct Case {
        float fraction;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {0.0f, 0},       {0.5f, 127},   {1.0f, 255},  {0.999f, 254},
        {-0.2f, 0},      {1.7f, 255},   {-0.001f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {INFINITY, 255}, {-INFINITY, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(fractionToByte(c.fraction), c.byte) << "fraction " << c.fraction;
    // Every byte survives the way there and back.
    for (int byte = 0; byte <= 255; ++byte)
        EXPECT_EQ(fractionToByte(byteToFraction(static_cast<std::uint8_t>(byte))), byte);
}

// HSV

struct HsvCase {
    const char* what;
    Color color;
    float hue, saturation, value, alpha;
};

class ColorToHsvTest : public ::testing::TestWithParam<HsvCase> {};

// Hue is in degrees and gets an absolute tolerance, while the other parts lie between 0 and 1. The
// two range checks keep the hue in 0 up to but not including 360, so a full turn must come back as
// 0.
TEST_P(ColorToHsvTest, Converts) {
    const HsvCase& c = GetParam();
    const ColorHSV hsv = convertColorToHSV(c.color);
    EXPECT_NEAR(hsv.hue, c.hue, 1e-3f);
    EXPECT_FLOAT_EQ(hsv.saturation, c.saturation);
    EXPECT_FLOAT_EQ(hsv.value, c.value);
    EXPECT_FLOAT_EQ(hsv.alpha, c.alpha);
    EXPECT_GE(hsv.hue, 0.0f);
    EXPECT_LT(hsv.hue, 360.0f);
}

// For the pink the raw hue is 60 * (0 - 128) / 255 = -30.118, and adding 360 gives 329.882. Black
// and the greys have no spread between their channels, so hue and saturation must come out as 0
// instead of a division by zero. The half saturated row is (200 - 100) / 200 = 0.5.
INSTANTIATE_TEST_SUITE_P(Colors, ColorToHsvTest,
                         ::testing::Values(HsvCase{"red", Color(255, 0, 0, 255), 0, 1, 1, 1},
                                           HsvCase{"blue", Color(0, 0, 255, 255), 240, 1, 1, 1},
                                           HsvCase{"green", Color(0, 255, 0, 255), 120, 1, 1, 1},
                                           // A negative raw hue wraps around.
                                           HsvCase{"pink wraps its hue", Color(255, 0, 128, 255), 329.88235f,
                                                   1, 1, 1},
                                           HsvCase{"black", Color(0, 0, 0, 255), 0, 0, 0, 1},
                                           HsvCase{"grey", Color(128, 128, 128, 64), 0, 0,
                                                   128 * kByteToFraction, 64 * kByteToFraction},
                                           HsvCase{"white", Color(255, 255, 255, 0), 0, 0, 1, 0},
                                           HsvCase{"half saturated", Color(200, 100, 100, 255), 0, 0.5f,
                                                   200 * kByteToFraction, 1}),
                         test::CaseName());

// HSL

struct HslCase {
    const char* what;
    ColorHSL hsl;
    Color color;
};

class HslToColorTest : public ::testing::TestWithParam<HslCase> {};

TEST_P(HslToColorTest, Converts) {
    const HslCase& c = GetParam();
    EXPECT_EQ(convertHSLToColor(c.hsl), c.color);
}

// Orange has p = 0 and q = 1; its green sits at 30 / 360 = 0.0833 of the circle, so it is 6 *
// 0.0833 = 0.5, which truncates to 127. At lightness 0.75 the upper formula gives q = 0.75 + 1 -
// 0.75 = 1 and p = 0.5, hence 127 for green and blue. Without saturation the hue of 200 has no
// effect.
INSTANTIATE_TEST_SUITE_P(
    Colors, HslToColorTest,
    ::testing::Values(HslCase{"red", {0, 1, 0.5f, 1}, Color(255, 0, 0, 255)},
                      HslCase{"green", {120, 1, 0.5f, 1}, Color(0, 255, 0, 255)},
                      HslCase{"blue", {240, 1, 0.5f, 1}, Color(0, 0, 255, 255)},
                      HslCase{"orange takes the rising edge", {30, 1, 0.5f, 1}, Color(255, 127, 0, 255)},
                      HslCase{"grey without saturation", {200, 0, 0.5f, 0.5f}, Color(127, 127, 127, 127)},
                      HslCase{"black", {0, 1, 0, 1}, Color(0, 0, 0, 255)},
                      HslCase{"white", {0, 1, 1, 1}, Color(255, 255, 255, 255)},
                      HslCase{"light uses the upper formula", {0, 1, 0.75f, 1}, Color(255, 127, 127, 255)},
                      HslCase{"not a number gives zero bytes",
                              {0, 0, std::numeric_limits<float>::quiet_NaN(), 1},
                              Color(0, 0, 0, 255)}),
    test::CaseName());

struct ChannelCase {
    const char* what;
    float t;
    float expected;
};

class HueToChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(HueToChannelTest, PicksTheSegment) {
    // p = 0.2, q = 0.8
    EXPECT_FLOAT_EQ(hueToChannel(GetParam().t, 0.2f, 0.8f), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, HueToChannelTest,
    ::testing::Values(ChannelCase{"rising", 0.1f, 0.2f + 0.6f * 6.0f * 0.1f}, ChannelCase{"top", 0.3f, 0.8f},
                      ChannelCase{"falling", 0.6f, 0.2f + 0.6f * (kTwoThirds - 0.6f) * 6.0f},
                      ChannelCase{"bottom", 0.9f, 0.2f},
                      ChannelCase{"below zero wraps", -0.9f, 0.2f + 0.6f * 6.0f * 0.1f},
                      ChannelCase{"above one wraps", 1.3f, 0.8f}),
    test::CaseName());

struct ToHslCase {
    const char* what;
    Color color;
    float hue, saturation, lightness;
};

class ColorToHslTest : public ::testing::TestWithParam<ToHslCase> {};

TEST_P(ColorToHslTest, Converts) {
    const ToHslCase& c = GetParam();
    // No expected value is negative, so an output the conversion leaves unwritten fails the test.
    float hue = -1, saturation = -1, lightness = -1;
    convertColorToHSL(c.color, hue, saturation, lightness);
    EXPECT_NEAR(hue, c.hue, 1e-3f);
    EXPECT_NEAR(saturation, c.saturation, 1e-6f);
    EXPECT_NEAR(lightness, c.lightness, 1e-6f);
}

// Saturation divides by max + min for dark colours and by 2 - max - min for light ones. Dark red
// gives 0.502 / 0.502 = 1 and light red 0.498 / 0.498 = 1, so using the wrong formula for either
// would miss 1. Black would divide by zero in the lower formula and has to give 0.
INSTANTIATE_TEST_SUITE_P(
    Colors, ColorToHslTest,
    ::testing::Values(ToHslCase{"red", Color(255, 0, 0, 255), 0, 1, 0.5f},
                      ToHslCase{"blue", Color(0, 0, 255, 0), 240, 1, 0.5f},
                      ToHslCase{"pink", Color(255, 0, 128, 255), 329.88235f, 1, 0.5f},
                      ToHslCase{"black", Color(0, 0, 0, 255), 0, 0, 0},
                      ToHslCase{"grey", Color(128, 128, 128, 255), 0, 0, 128 * kByteToFraction},
                      ToHslCase{"dark red uses the lower formula", Color(128, 0, 0, 255), 0, 1,
                                64 * kByteToFraction},
                      ToHslCase{"light red uses the upper formula", Color(255, 128, 128, 255), 0, 1.0f,
                                (1.0f + 128 * kByteToFraction) * 0.5f}),
    test::CaseName());

// These colours have only 0 and 255 as channels, so truncation costs nothing and the way back can
// be compared exactly.
TEST(HslRoundTripTest, PrimariesGoBackThroughHsl) {
    const Color colors[] = {Color(255, 0, 0),   Color(0, 255, 0), Color(0, 0, 255),
                            Color(255, 255, 0), Color(0, 0, 0),   Color(255, 255, 255)};
    for (const Color color : colors) {
        ColorHSL hsl;
        // The conversion to HSL has no alpha output, so alpha is set here to match the opaque
        // input colours.
        hsl.alpha = 1;
        convertColorToHSL(color, hsl.hue, hsl.saturation, hsl.lightness);
        EXPECT_EQ(convertHSLToColor(hsl), color);
    }
}

// The pixel blend

struct BlendCase {
    const char* what;
    Color destination;
    Color source;
    float opacity;
    Color expected;
};

class BlendPixelTest : public ::testing::TestWithParam<BlendCase> {};

// The blend writes its result into the destination pixel, so it works on a copy of the case's
// colour.
TEST_P(BlendPixelTest, LaysTheSourceOver) {
    const BlendCase& c = GetParam();
    Color pixel = c.destination;
    blendPixelRGBA(pixel, c.source, c.opacity);
    EXPECT_EQ(pixel, c.expected);
}

// In the half opacity row red is 200 * 0.5 + 100 * (1 - 127/255) = 100 + 50.2, truncated to 150,
// and alpha is 127 + 50.2, truncated to 177. In the row with opacity 2 the colour sums pass 255
// and must be held there, not wrap around, while source alpha 0 leaves the destination's alpha at
// 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlendPixelTest,
    ::testing::Values(
        BlendCase{"opaque source replaces", Color(10, 20, 30, 40), Color(100, 150, 200, 255), 1.0f,
                  Color(100, 150, 200, 255)},
        // At full opacity the source's own alpha decides: alpha 0 adds its channels to the destination.
        BlendCase{"full opacity keeps the source alpha", Color(10, 20, 30, 40), Color(100, 150, 200, 0), 1.0f,
                  Color(110, 170, 230, 40)},
        BlendCase{"sums are held to a byte", Color(200, 200, 200, 200), Color(100, 100, 100, 0), 2.0f,
                  Color(255, 255, 255, 200)},
        // 0.5: source channels halved, alpha 127, the destination keeps 1 - 127/255 of itself.
        BlendCase{"half opacity", Color(100, 100, 100, 100), Color(200, 100, 50, 255), 0.5f,
                  Color(150, 100, 75, 177)},
        BlendCase{"zero opacity changes nothing", Color(1, 2, 3, 4), Color(255, 255, 255, 255), 0.0f,
                  Color(1, 2, 3, 4)},
        BlendCase{"negative opacity changes nothing", Color(1, 2, 3, 4), Color(255, 255, 255, 255), -1.0f,
                  Color(1, 2, 3, 4)},
        BlendCase{"not a number changes nothing", Color(1, 2, 3, 4), Color(255, 255, 255, 255),
                  std::numeric_limits<float>::quiet_NaN(), Color(1, 2, 3, 4)}),
    test::CaseName());

} // namespace
} // namespace tz
