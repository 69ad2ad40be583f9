// Contrast of text colours: the WCAG 2 ratios the form check judges by.
#include "platform/gui/graphics/ColorContrast.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

// Checks the colour functions behind readable text by tables: contrastRatio, readableTextColor and
// compositeOver each get rows, and relativeLuminance a single test. A row's struct is bound to an
// empty fixture class, the TEST_P body reads it with GetParam, and the INSTANTIATE block below
// supplies the rows. The parts build on each other: luminance takes no notice of alpha, so a
// translucent colour has to be composited over its background before its contrast means anything.
struct ContrastCase {
    const char* what;
    Color a, b;
    double ratio;
};

class ContrastRatio : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(ContrastRatio, MatchesTheWcagFormulaBothWays) {
    const ContrastCase& c = GetParam();
    // The ratio must not depend on which colour is the text, so both orders are tried. The
    // tolerance covers the rounding in the table: green on black is (0.7152 + 0.05) / 0.05 =
    // 15.304, listed as 15.3.
    EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << c.what;
    EXPECT_NEAR(contrastRatio(c.b, c.a), c.ratio, 0.01) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ContrastRatio,
    ::testing::Values(ContrastCase{"black on white", kColorBlack, kColorWhite, 21.0},
                      ContrastCase{"a colour on itself", Color(32, 34, 38), Color(32, 34, 38), 1.0},
                      ContrastCase{"mid grey on white", Color(119, 119, 119), kColorWhite, 4.48},
                      ContrastCase{"dark blue on black", Color(0x1B, 0x2A, 0x3A), kColorBlack, 1.44},
                      ContrastCase{"light grey on dark grey", Color(0xED, 0xED, 0xED),
                                   Color(0x20, 0x22, 0x26), 13.61},
                      ContrastCase{"pure red on black", Color(255, 0, 0), kColorBlack, 5.25},
                      ContrastCase{"pure green on black", Color(0, 255, 0), kColorBlack, 15.3}),
    test::CaseName());

struct ReadableCase {
    const char* what;
    Color preferred, back, chosen;
};

class ReadableTextColor : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableTextColor, KeepsThePreferredColourWhereItReadsElseBlackOrWhite) {
    const ReadableCase& c = GetParam();
    const Color chosen = readableTextColor(c.preferred, c.back);
    // toWord includes the alpha, so a preferred colour that is kept must come back unchanged in
    // all four channels.
    EXPECT_EQ(chosen.toWord(), c.chosen.toWord()) << c.what;
    // The choice is blended over the background first, because contrastRatio alone would rate a
    // faint colour as if it were opaque.
    EXPECT_GE(contrastRatio(compositeOver(chosen, c.back), c.back), kMinimumTextContrast) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Colours, ReadableTextColor,
                         ::testing::Values(ReadableCase{"white on a dark group", Color(245, 245, 245),
                                                        Color(0x2F, 0x52, 0x13), Color(245, 245, 245)},
                                           ReadableCase{"white on a middle olive group", Color(245, 245, 245),
                                                        Color(0x88, 0x81, 0x6C), kColorBlack},
                                           ReadableCase{"white on a middle ochre group", Color(245, 245, 245),
                                                        Color(0x8A, 0x79, 0x30), kColorBlack},
                                           ReadableCase{"white on a light section", Color(245, 245, 245),
                                                        Color(0xE8, 0xE4, 0xD8), kColorBlack},
                                           ReadableCase{"black on a dark section", kColorBlack,
                                                        Color(0x20, 0x22, 0x26), kColorWhite},
                                           ReadableCase{"a faint preferred colour does not read",
                                                        Color(255, 255, 255, 60), Color(0x20, 0x22, 0x26),
                                                        kColorWhite}),
                         test::CaseName());

TEST(ContrastRatio, AlphaIsLeftOutOfTheLuminance) {
    EXPECT_DOUBLE_EQ(relativeLuminance(Color(200, 100, 50, 0)), relativeLuminance(Color(200, 100, 50)));
}

struct CompositeCase {
    const char* what;
    Color top, back, seen;
};

class CompositeOver : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeOver, BlendsByTheTopsAlpha) {
    const CompositeCase& c = GetParam();
    const Color seen = compositeOver(c.top, c.back);
    EXPECT_EQ(seen.toWord(), c.seen.toWord()) << c.what;
}

// In the third row alpha 85 is 85 / 255 = 1/3, so white over black gives 255 / 3 = 85 in each
// colour channel, and the result is opaque.
INSTANTIATE_TEST_SUITE_P(
    Colours, CompositeOver,
    ::testing::Values(
        CompositeCase{"opaque top hides the back", Color(10, 20, 30), kColorWhite, Color(10, 20, 30)},
        CompositeCase{"transparent top shows the back", Color(10, 20, 30, 0), Color(1, 2, 3), Color(1, 2, 3)},
        CompositeCase{"a third of white over black", Color(255, 255, 255, 85), kColorBlack,
                      Color(85, 85, 85)},
        CompositeCase{"the back counts as opaque", Color(0, 0, 0, 255), Color(9, 9, 9, 0), Color(0, 0, 0)}),
    test::CaseName());

} // namespace
} // namespace tz
