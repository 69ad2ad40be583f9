/*
 * Checks how colours are recoloured toward a reference taken from a visual style. The first tests
 * call the static colorize with explicit numbers; the fixture's tests then build a manipulator
 * from a style, look at the values loadStyle takes from its keys, and pass colours through
 * adjustColor. The normal and the selected look each have their own values and their own cache of
 * results. A changed style key therefore has no effect on a colour already cached until loadStyle
 * runs again and empties both caches. The last tests cover cloning and creation by class name.
 */
#include "framework/controls/colors/ColorManipulator.h"

#include "foundation/objects/core/ClassDescription.h"
#include "framework/controls/colors/ColorConversion.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tz {
namespace {

// The recolouring formula

struct ColorizeCase {
    const char* what;
    Color input;
    // Saturation and value are fractions; each weight says how far the input moves toward its
    // reference, from 0 (keep the input) to 1 (take the reference).
    float referenceSaturation, referenceValue, saturationWeight, luminanceWeight, opacity;
    Color expected;
};

class ColorizeTest : public ::testing::TestWithParam<ColorizeCase> {};

// colorize changes its argument in place, so the input is copied first.
TEST_P(ColorizeTest, Recolours) {
    const ColorizeCase& c = GetParam();
    Color color = c.input;
    ColorManipulator::colorize(color, c.referenceSaturation, c.referenceValue, c.saturationWeight,
                               c.luminanceWeight, c.opacity);
    EXPECT_EQ(color, c.expected);
}

// The pull on the luminance weight goes halfway to the colour's value: 0.5 + (0.9 - 0.5) / 2 =
// 0.7. A weight of 0 is not pulled: red has value 1 and reference 0.3 in the first row, yet stays
// 255, where a pulled weight of 0.5 would give 0.65. In the pink row saturation 0.75 lifts the
// lowest channel to 0.25 * 255 = 63.75, so 63, and blue to 255 - 127 * 0.75 = 159.75, so 159.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorizeTest,
    ::testing::Values(
        ColorizeCase{"zero weights keep a pure colour", Color(255, 0, 0, 255), 0.3f, 0.3f, 0, 0, 1,
                     Color(255, 0, 0, 255)},
        // Grey has no saturation to pull: it stays grey, only its value moves (value 0.39 pulls the weight
        // 0.25 to 0.32, toward the reference value 1).
        ColorizeCase{"grey stays grey", Color(100, 100, 100, 255), 1, 1, 1, 0.25f, 1,
                     Color(149, 149, 149, 255)},
        // Value 0.9 above the weight 0.5 pulls the weight to 0.7: 0.3 of 0.9 is left with reference 0.
        ColorizeCase{"a bright colour pulls the weight", Color(230, 230, 230, 255), 0, 0, 0, 0.5f, 1,
                     Color(68, 68, 68, 255)},
        // Value 0.3 below the weight: the weight stays 0.5, V = 0.5 * 0.9 + 0.5 * 0.298.
        ColorizeCase{"a dark colour keeps the weight", Color(76, 76, 76, 255), 0, 0.9f, 0, 0.5f, 1,
                     Color(152, 152, 152, 255)},
        ColorizeCase{"opacity becomes the alpha byte", Color(255, 0, 0, 255), 0, 0, 0, 0, 0.5f,
                     Color(255, 0, 0, 127)},
        ColorizeCase{"the input alpha does not count", Color(255, 0, 0, 3), 0, 0, 0, 0, 1,
                     Color(255, 0, 0, 255)},
        // Saturation 1 halfway toward 0.5 gives 0.75; the hue of the pink stays.
        ColorizeCase{"the hue stays while saturation moves", Color(255, 0, 128, 255), 0.5f, 1, 0.5f, 0, 1,
                     Color(255, 63, 159, 255)},
        ColorizeCase{"the reference lends its value", Color(0, 0, 255, 255), 1, 0.5f, 0, 1, 1,
                     Color(0, 0, 127, 255)},
        ColorizeCase{"black stays black without a reference value", Color(0, 0, 0, 255), 1, 0, 1, 0.5f, 1,
                     Color(0, 0, 0, 255)}),
    test::CaseName());

// Saturation and value both end near 0.7 here, which leaves about 125 byte steps for 60 degrees of
// hue. One truncated byte can thus shift the hue by about half a degree, and the tolerance of 3
// covers that. The comparison is a plain difference without a wrap at 360, so a hue of 0 coming
// back as 359 would fail.
TEST(ColorizeHueTest, KeepsTheHueOfEverySaturatedColour) {
    for (int hue = 0; hue < 360; hue += 15) {
        ColorHSL hsl{static_cast<float>(hue), 1, 0.5f, 1};
        const Color input = convertHSLToColor(hsl);
        Color color = input;
        ColorManipulator::colorize(color, 0.4f, 0.6f, 0.5f, 0.5f, 1);
        EXPECT_NEAR(convertColorToHSV(color).hue, convertColorToHSV(input).hue, 3.0f) << "hue " << hue;
    }
}

// Reading a style

class ColorManipulatorTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so keys set in one test are not seen
    // by another. adoptRef takes over the reference the create function returns.
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Colours"));
};

// These starting values differ from the defaults that reading a style gives: the saturation weight
// is 0.5 here but 0 after a style without keys, and the transparent colour of the normal set is
// black here but white there.
TEST_F(ColorManipulatorTest, HoldsItsValuesUntilAStyleIsRead) {
    ColorManipulator manipulator;
    EXPECT_EQ(manipulator.getStyle(), nullptr);
    for (float value : {manipulator.saturationWeight, manipulator.saturationWeightSelected,
                        manipulator.luminanceWeight, manipulator.luminanceWeightSelected,
                        manipulator.referenceSaturation, manipulator.referenceSaturationSelected,
                        manipulator.referenceValue, manipulator.referenceValueSelected})
        EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(manipulator.opacity, 1.0f);
    EXPECT_EQ(manipulator.opacitySelected, 1.0f);
    EXPECT_EQ(manipulator.transparentNormal, kColorBlack);
    EXPECT_EQ(manipulator.transparentSelected, kColorBlack);
}

// Missing keys must replace the starting values too, so the saturation weights drop from 0.5 to 0.
TEST_F(ColorManipulatorTest, AStyleWithoutKeysGivesEveryDefault) {
    ColorManipulator manipulator(style.get());
    EXPECT_EQ(manipulator.getStyle(), style.get());
    EXPECT_EQ(manipulator.saturationWeight, 0.0f);
    EXPECT_EQ(manipulator.saturationWeightSelected, 0.0f);
    EXPECT_EQ(manipulator.luminanceWeight, 0.5f);
    EXPECT_EQ(manipulator.luminanceWeightSelected, 0.5f);
    EXPECT_EQ(manipulator.opacity, 1.0f);
    EXPECT_EQ(manipulator.opacitySelected, 1.0f);
    // Grey (134, 134, 134): no saturation, value 134/255, for both sets.
    EXPECT_EQ(manipulator.referenceSaturation, 0.0f);
    EXPECT_EQ(manipulator.referenceValue, 134 * kByteToFraction);
    EXPECT_EQ(manipulator.referenceSaturationSelected, 0.0f);
    EXPECT_EQ(manipulator.referenceValueSelected, 134 * kByteToFraction);
    EXPECT_EQ(manipulator.transparentNormal, kColorWhite);
    EXPECT_EQ(manipulator.transparentSelected, Color(12, 12, 12, 255)); // black + 12.75, truncated
}

// A null style is not ignored: the call overwrites the starting values just as a style without
// keys does.
TEST_F(ColorManipulatorTest, ANullStyleReadsTheDefaults) {
    ColorManipulator manipulator;
    manipulator.loadStyle(nullptr);
    EXPECT_EQ(manipulator.saturationWeight, 0.0f);
    EXPECT_EQ(manipulator.referenceValue, 134 * kByteToFraction);
    EXPECT_EQ(manipulator.transparentSelected, Color(12, 12, 12, 255));
}

// The two sets get different numbers throughout, so a key read into the wrong member is noticed.
TEST_F(ColorManipulatorTest, ReadsTheTenKeys) {
    style->setMetric("saturationWeight", 0.1f);
    style->setMetric("saturationWeightSelected", 0.2f);
    style->setMetric("luminanceWeight", 0.3f);
    style->setMetric("luminanceWeightSelected", 0.4f);
    style->setMetric("opacity", 0.6f);
    style->setMetric("opacitySelected", 0.7f);
    style->setColor("userReferenceColor", Color(200, 100, 100, 10));
    style->setColor("userReferenceColorSelected", Color(0, 0, 51, 255));
    style->setColor("backcolor.transparent", Color(1, 2, 3, 4));
    style->setColor("forecolor.transparent", Color(5, 6, 7, 8));
    ColorManipulator manipulator(style.get());
    EXPECT_EQ(manipulator.saturationWeight, 0.1f);
    EXPECT_EQ(manipulator.saturationWeightSelected, 0.2f);
    EXPECT_EQ(manipulator.luminanceWeight, 0.3f);
    EXPECT_EQ(manipulator.luminanceWeightSelected, 0.4f);
    EXPECT_EQ(manipulator.opacity, 0.6f);
    EXPECT_EQ(manipulator.opacitySelected, 0.7f);
    // The reference colours are kept as HSV parts: (200, 100, 100) gives (200 - 100) / 200 = 0.5,
    // and (0, 0, 51) gives saturation 1 with value 51/255.
    EXPECT_EQ(manipulator.referenceSaturation, 0.5f);
    EXPECT_EQ(manipulator.referenceValue, 200 * kByteToFraction);
    EXPECT_EQ(manipulator.referenceSaturationSelected, 1.0f);
    EXPECT_EQ(manipulator.referenceValueSelected, 51 * kByteToFraction);
    EXPECT_EQ(manipulator.transparentNormal, Color(1, 2, 3, 4));
    // A transparent colour given by its own key is taken as it is; only the fallback to the front
    // colour is brightened.
    EXPECT_EQ(manipulator.transparentSelected, Color(5, 6, 7, 8));
}

// With no selected reference key, the selected set takes the normal reference colour before the
// default grey would apply. The back colour is used unchanged, while the front colour is
// brightened.
TEST_F(ColorManipulatorTest, TheSelectedSetFallsBackOnTheReferenceAndTheTransparentColoursOnFrontAndBack) {
    style->setColor("userReferenceColor", Color(200, 100, 100, 10));
    style->setColor("backcolor", Color(9, 8, 7, 6));
    style->setColor("forecolor", Color(250, 100, 0, 200));
    ColorManipulator manipulator(style.get());
    EXPECT_EQ(manipulator.referenceSaturationSelected, manipulator.referenceSaturation);
    EXPECT_EQ(manipulator.referenceValueSelected, manipulator.referenceValue);
    EXPECT_EQ(manipulator.transparentNormal, Color(9, 8, 7, 6));
    // + 12.75 each, truncated and held to 255; alpha as it was.
    EXPECT_EQ(manipulator.transparentSelected, Color(255, 112, 12, 200));
}

// Recolouring with caches

TEST_F(ColorManipulatorTest, TransparentBlackBecomesTheSetsTransparentColourUncached) {
    ColorManipulator manipulator(style.get());
    // The fields are set by hand after the style was read, with a different colour for each set,
    // so the result shows which field was used.
    manipulator.transparentNormal = Color(1, 1, 1, 1);
    manipulator.transparentSelected = Color(2, 2, 2, 2);
    Color normal = kColorTransparent;
    manipulator.adjustColor(normal, false);
    EXPECT_EQ(normal, Color(1, 1, 1, 1));
    Color selected = kColorTransparent;
    manipulator.adjustColor(selected, true);
    EXPECT_EQ(selected, Color(2, 2, 2, 2));
    // Both counts stay at 0 because this input is answered before any cache is used.
    EXPECT_EQ(manipulator.countCached(false), 0);
    EXPECT_EQ(manipulator.countCached(true), 0);
}

TEST_F(ColorManipulatorTest, EachSetRecoloursWithItsOwnValues) {
    style->setMetric("opacitySelected", 0.5f);
    // The default weight of 0.5 would hide what is tested here: red has value 1, the weight would
    // rise to 0.75, and the grey reference would darken red to 164. With 0 in both sets only the
    // opacity differs, and 0.5 of 255 truncates to 127.
    style->setMetric("luminanceWeight", 0);
    style->setMetric("luminanceWeightSelected", 0);
    ColorManipulator manipulator(style.get());
    Color normal(255, 0, 0, 255), selected(255, 0, 0, 255);
    manipulator.adjustColor(normal, false);
    manipulator.adjustColor(selected, true);
    EXPECT_EQ(normal, Color(255, 0, 0, 255));
    EXPECT_EQ(selected, Color(255, 0, 0, 127));
}

// The same input goes through both sets, so a single shared cache would answer the selected look
// with the normal result.
TEST_F(ColorManipulatorTest, RemembersResultsPerSetUntilTheStyleIsReadAgain) {
    ColorManipulator manipulator(style.get());
    const Color input(255, 0, 0, 255);
    Color first = input;
    manipulator.adjustColor(first, false);
    Color selected = input;
    manipulator.adjustColor(selected, true);
    EXPECT_EQ(manipulator.countCached(false), 1);
    EXPECT_EQ(manipulator.countCached(true), 1); // once in each cache

    // The style changes, but the cached answer stands until the style is read again.
    style->setMetric("opacity", 0.5f);
    // A fresh computation would now give alpha 127, so equality with the first result shows that
    // the cache answered.
    Color again = input;
    manipulator.adjustColor(again, false);
    EXPECT_EQ(again, first);
    EXPECT_EQ(manipulator.countCached(false), 1);

    // Passing the style already held still reads its keys again; there is no shortcut for an
    // unchanged pointer.
    manipulator.loadStyle(manipulator.getStyle());
    EXPECT_EQ(manipulator.countCached(false), 0);
    EXPECT_EQ(manipulator.countCached(true), 0);
    Color reloaded = input;
    manipulator.adjustColor(reloaded, false);
    EXPECT_EQ(reloaded.alpha, 127);
}

// The limit keeps memory bounded when a stream of new colours arrives.
TEST_F(ColorManipulatorTest, ACacheKeepsAtMostItsLimitDroppingTheOldest) {
    ColorManipulator manipulator(style.get());
    // Many distinct colours, as a host setting channel colours could send.
    const std::int32_t count = ColorManipulator::kMaxCachedColors + 100;
    // The loop asks for each word once, starting at 0xFF000001, so no call is answered from the
    // cache and 100 entries have to be dropped by the end. The first colour is the oldest.
    for (std::int32_t i = 0; i < count; ++i) {
        Color color = Color::fromWord(0xFF000000u | static_cast<std::uint32_t>(i + 1));
        manipulator.adjustColor(color, false);
    }
    EXPECT_EQ(manipulator.countCached(false), ColorManipulator::kMaxCachedColors);
    EXPECT_EQ(manipulator.countCached(true), 0);

    // The oldest was dropped: asking for it again gives the same result, recomputed.
    Color oldest = Color::fromWord(0xFF000001u);
    Color expected = oldest;
    // Builds the expected colour from the normal set's own members, the same inputs adjustColor
    // uses for an unselected colour.
    ColorManipulator::colorize(expected, manipulator.referenceSaturation, manipulator.referenceValue,
                               manipulator.saturationWeight, manipulator.luminanceWeight,
                               manipulator.opacity);
    manipulator.adjustColor(oldest, false);
    EXPECT_EQ(oldest, expected);
    // The recomputed colour is stored again, which pushes out another entry, so the count stays at
    // the limit.
    EXPECT_EQ(manipulator.countCached(false), ColorManipulator::kMaxCachedColors);
}

// Object operations

TEST_F(ColorManipulatorTest, CloneCopiesTheValuesAndStyleWithEmptyCaches) {
    style->setMetric("opacity", 0.25f);
    ColorManipulator manipulator(style.get());
    // The style has no key for this colour and would give white, so finding it in the clone shows
    // that the member was copied, not read again from the style.
    manipulator.transparentNormal = Color(3, 3, 3, 3);
    Color color(10, 200, 30, 255);
    // Fills the normal cache with one entry, so the clone's count of 0 means the cache was left
    // behind.
    manipulator.adjustColor(color, false);

    // clone returns a reference the caller owns, and copy holds it; the plain pointer below stays
    // valid only as long as copy does.
    ObjectRef<Object> copy = adoptRef(manipulator.clone());
    auto* clone = unknown_cast<ColorManipulator>(copy->asUnknown());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getStyle(), style.get());
    EXPECT_EQ(clone->opacity, 0.25f);
    EXPECT_EQ(clone->referenceValue, manipulator.referenceValue);
    EXPECT_EQ(clone->transparentNormal, Color(3, 3, 3, 3));
    EXPECT_EQ(clone->countCached(false), 0);
}

// The string has to match the name the class is registered under. The object made this way has no
// style and holds its starting values until loadStyle is called.
TEST_F(ColorManipulatorTest, IsCreatableByItsClassName) {
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("ColorManipulator"));
    // The ASSERT forms end the test at once, so a failed creation or cast does not lead to a null
    // pointer being used below.
    ASSERT_NE(made, nullptr);
    auto* manipulator = unknown_cast<ColorManipulator>(made->asUnknown());
    ASSERT_NE(manipulator, nullptr);
    EXPECT_EQ(manipulator->getStyle(), nullptr);
    EXPECT_EQ(manipulator->opacity, 1.0f);
}

} // namespace
} // namespace tz
