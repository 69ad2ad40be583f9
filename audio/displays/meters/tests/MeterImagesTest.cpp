// Meter images: colours and their variants, threshold positions, band stops, and the strip image's pixels.
#include "audio/displays/meters/MeterImages.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tz {
namespace {

constexpr Color kRed(255, 0, 0, 255);
constexpr Color kGreen(0, 255, 0, 255);
constexpr Color kYellow(255, 255, 0, 255);
constexpr Color kBlue(0, 0, 255, 255);

// Nothing is set in this style, so every colour or metric read from it falls back to the reader's
// default.
ObjectRef<IVisualStyle> emptyStyle() { return adoptRef(ZorvCreateVisualStyle("meter")); }

::testing::AssertionResult near(Color actual, Color expected, int tolerance = 8) {
    // The tolerance holds for each channel by itself, and alpha is not compared. The differences
    // are taken as int, so they can be negative before abs.
    const bool ok = std::abs(actual.red - expected.red) <= tolerance &&
                    std::abs(actual.green - expected.green) <= tolerance &&
                    std::abs(actual.blue - expected.blue) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    // The int casts print the channels as numbers even where they are stored as bytes, which a
    // stream would write as characters.
    return ::testing::AssertionFailure()
           << "got " << int(actual.red) << "," << int(actual.green) << "," << int(actual.blue) << " wanted "
           << int(expected.red) << "," << int(expected.green) << "," << int(expected.blue);
}

TEST(MeterThresholds, PositionsOfTheMixersRanges) {
    // The two plain ranges place warn at -6 and clip at 0: 54/66 and 60/66, or 54/60 and 60/60. On
    // a straight line from -144 to 10 the same levels would lie at 0.896 and 0.935, so 0.616 and
    // 0.76 show that the extended scale is not linear.
    const struct {
        std::int32_t flags;
        float minimum, maximum, warn, clip;
    } cases[] = {{MeterDisplayModel::kExtendedScale, -144, 10, 0.616f, 0.76f},
                 {0, -60, 6, 54.0f / 66, 60.0f / 66},
                 {0, -60, 0, 0.9f, 1.0f}};
    for (const auto& c : cases) {
        MeterDisplayModel model;
        model.setFlags(c.flags);
        model.setRange(c.minimum, c.maximum);
        EXPECT_NEAR(meterLevelPosition(model, model.getWarnLevel()), c.warn, 1e-6)
            << c.minimum << " " << c.maximum;
        EXPECT_NEAR(meterLevelPosition(model, model.getClipLevel()), c.clip, 1e-6);
    }
}

TEST(MeterColorsRead, DefaultsAndVariants) {
    auto style = emptyStyle();
    MeterColors c = readMeterColors(*style, 0);
    EXPECT_EQ(c.maxBand, kRed);
    EXPECT_EQ(c.clipBand, kRed);
    EXPECT_EQ(c.warnBand, kYellow);
    EXPECT_EQ(c.minBand, kGreen);
    EXPECT_EQ(c.minDot, kGreen);

    // The fore colour replaces the warn and minimum colours of both bands and dots. It remains set
    // in this style for the K-system read below, which has to ignore it.
    style->setMetric("useforecolor", 1);
    style->setColor("forecolor", kBlue);
    c = readMeterColors(*style, 0);
    EXPECT_EQ(c.warnBand, kBlue);
    EXPECT_EQ(c.minBand, kBlue);
    EXPECT_EQ(c.warnDot, kBlue);
    EXPECT_EQ(c.minDot, kBlue);
    EXPECT_EQ(c.clipBand, kRed) << "clip and maximum stay";
    EXPECT_EQ(c.maxDot, kRed);

    c = readMeterColors(*style, MeterDisplayModel::kKSystem);
    EXPECT_EQ(c.warnBand, kYellow) << "the K-system keys have their own defaults";
    EXPECT_EQ(c.minBand, kGreen);

    // A fresh style keeps the fore colour set above out of the loudness checks.
    auto loud = emptyStyle();
    c = readMeterColors(*loud, MeterDisplayModel::kLoudness);
    EXPECT_EQ(c.clipBand, kYellow);
    EXPECT_EQ(c.clipDot, kYellow);
    EXPECT_EQ(c.maxDot, kRed);
    // This key belongs to the K-system set. With both flags given, K-system decides which keys are
    // read, so the blue shows up and the yellow loudness default does not.
    loud->setColor("ksysthreshclipband", kBlue);
    c = readMeterColors(*loud, MeterDisplayModel::kLoudness | MeterDisplayModel::kKSystem);
    EXPECT_EQ(c.clipBand, kBlue) << "with kSystem the loudness clip colour does not apply";
}

TEST(MeterBandStops, HardEdgesStepAtTheThresholds) {
    MeterColors colors{kRed, kRed, kYellow, kGreen, kRed, kRed, kYellow, kGreen};
    const float warn = 54.0f / 66, clip = 60.0f / 66;
    const MeterStops vertical = meterBandStops(colors, warn, clip, true, true, 100);
    // Vertical strips have the loud end first, so positions are turned round: clip is at 1 -
    // 60/66, pixel 9 of 100, and warn at 1 - 54/66, pixel 18. Each edge becomes a pair of stops
    // around its pixel, 9 - 1 and 9 + 1 for clip, 18 - 2 and 18 + 2 for warn.
    const float verticalAt[] = {0.08f, 0.10f, 0.16f, 0.20f};
    const MeterStops horizontal = meterBandStops(colors, warn, clip, false, true, 100);
    // Here the quiet end comes first, so warn precedes clip: 81.8 rounds to 82 and gives 80 and
    // 84, 90.9 rounds to 91 and gives 90 and 92.
    const float horizontalAt[] = {0.80f, 0.84f, 0.90f, 0.92f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(vertical[i].position, verticalAt[i]) << i;
        EXPECT_FLOAT_EQ(horizontal[i].position, horizontalAt[i]) << i;
    }
    // A clip level below the warn level, or no length at all, still gives stops in order.
    const MeterStops crossed = meterBandStops(colors, 0.9f, 0.2f, true, false, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(crossed[i].position, crossed[i - 1].position);
    // Hard edges are offsets in pixels, so a length of 0 is the delicate case: a NaN from dividing
    // by it would fail the comparisons below too.
    const MeterStops empty = meterBandStops(colors, warn, clip, true, true, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(empty[i].position, empty[i - 1].position);
}

struct StripFixture {
    MeterDisplayModel model;
    ObjectRef<IVisualStyle> style = emptyStyle();
    MeterLayout layout;
    StripFixture() { style->setMetric("bandgridopacity", 0); } // colours without the marks' grid
    // Sets direction and strip size itself, overwriting what a test put in the layout. Tests that
    // need other layout values or a back image call buildMeterStripImage directly.
    ObjectRef<IBitmap> build(bool vertical, std::int32_t width, std::int32_t height) {
        layout.vertical = vertical;
        layout.stripSize = 4;
        ObjectRef<IImage> image = buildMeterStripImage(*style, model, layout, width, height, 2, 1.0f);
        // The reference gained through queryInterface is adopted, so the bitmap stays alive after
        // the local image reference goes.
        return adoptRef(queryInterface<IBitmap>(image.get()));
    }
};

TEST(MeterStripImage, SmoothVerticalBandsAndMarks) {
    StripFixture f;
    auto bitmap = f.build(true, 10, 100);
    ASSERT_NE(bitmap, nullptr);
    // Three bands of 4 pixels lie side by side: 0 and 1 for the strips, 2 for the marks. The
    // middle of each is probed at x = 1, 5 and 9.
    EXPECT_EQ(bitmap->getWidth(), 12);
    EXPECT_EQ(bitmap->getHeight(), 100);
    for (int band : {0, 1, 2}) {
        const int x = band * 4 + 1;
        EXPECT_TRUE(near(bitmap->getPixel(x, 0), kRed)) << band;
        // Between the clip stop and the top, green changes by about 255 / 9 = 28 a row, so 30
        // allows for roughly one row. Towards the quiet end it is about 3 a row, and 10 is enough.
        EXPECT_TRUE(near(bitmap->getPixel(x, 9), kRed, 30)) << band;     // the clip stop, 1 - 60/66
        EXPECT_TRUE(near(bitmap->getPixel(x, 18), kYellow, 30)) << band; // the warn stop, 1 - 54/66
        EXPECT_TRUE(near(bitmap->getPixel(x, 99), kGreen, 10)) << band;
    }
}

TEST(MeterStripImage, HardEdgesWithKSystemAndHorizontal) {
    StripFixture f;
    f.model.setFlags(MeterDisplayModel::kKSystem);
    auto bitmap = f.build(true, 10, 100);
    ASSERT_NE(bitmap, nullptr);
    // The probes keep clear of the short blends between paired stops, rows 8..10 and 16..20.
    // K-system alone is enough to get hard edges.
    for (int y : {0, 5, 7})
        EXPECT_TRUE(near(bitmap->getPixel(1, y), kRed)) << y;
    for (int y : {11, 13, 15})
        EXPECT_TRUE(near(bitmap->getPixel(5, y), kYellow)) << y;
    for (int y : {21, 50, 99})
        EXPECT_TRUE(near(bitmap->getPixel(1, y), kGreen)) << y;

    auto wide = f.build(false, 100, 10);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getWidth(), 100);
    EXPECT_EQ(wide->getHeight(), 12);
    // Horizontally the bands are stacked, so y = 1 is band 0 and y = 5 band 1, and the blends to
    // avoid are columns 80..84 and 90..92.
    for (int x : {0, 40, 77})
        EXPECT_TRUE(near(wide->getPixel(x, 1), kGreen)) << x;
    for (int x : {85, 88})
        EXPECT_TRUE(near(wide->getPixel(x, 5), kYellow)) << x;
    for (int x : {93, 99})
        EXPECT_TRUE(near(wide->getPixel(x, 1), kRed)) << x;
}

TEST(MeterStripImage, LoudnessAndForeColour) {
    StripFixture f;
    f.model.setFlags(MeterDisplayModel::kLoudness);
    // Without the gradient the stretch above the clip threshold, rows 0 to 8, has one flat colour.
    // Yellow at row 2 is therefore the clip colour, as the maximum stays red.
    f.style->setMetric("nogradient", 1);
    auto bitmap = f.build(true, 10, 100);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(near(bitmap->getPixel(1, 2), kYellow)) << "the loudness clip band";

    StripFixture g;
    g.style->setMetric("useforecolor", 1);
    g.style->setColor("forecolor", kBlue);
    auto fore = g.build(true, 10, 100);
    ASSERT_NE(fore, nullptr);
    EXPECT_TRUE(near(fore->getPixel(1, 99), kBlue, 10));
    EXPECT_TRUE(near(fore->getPixel(9, 99), kBlue, 10)) << "marks too";
    EXPECT_TRUE(near(fore->getPixel(1, 0), kRed));
}

// Null is a regular result here, for a zero strip size, a zero length and a length beyond what the
// builder accepts. Callers have to be ready for it, as drawMeters is.
TEST(MeterStripImage, NoStripSizeOrNoRoomMakesNoImage) {
    StripFixture f;
    f.layout.vertical = true;
    f.layout.stripSize = 0;
    EXPECT_EQ(buildMeterStripImage(*f.style, f.model, f.layout, 10, 100, 2, 1.0f), nullptr);
    f.layout.stripSize = 4;
    EXPECT_EQ(buildMeterStripImage(*f.style, f.model, f.layout, 10, 0, 2, 1.0f), nullptr);
    EXPECT_EQ(buildMeterStripImage(*f.style, f.model, f.layout, 10, 100000, 2, 1.0f), nullptr);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

TEST(MeterStripImage, TheMarksShowFaintlyOverTheBands) {
    StripFixture plain;
    plain.style->setMetric("bandgridopacity", 0);
    auto without = plain.build(true, 10, 100);
    StripFixture grid;
    grid.style->setMetric("bandgridopacity", 1);
    auto with = grid.build(true, 10, 100);
    ASSERT_NE(without, nullptr);
    ASSERT_NE(with, nullptr);
    int differing = 0;
    // Where the grid lines fall depends on the scale, so the differing pixels are counted over
    // bands 0 and 1, x = 0..7, instead of probing fixed rows.
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            differing += with->getPixel(x, y) != without->getPixel(x, y);
    EXPECT_GT(differing, 0);
    int marks = 0;
    for (std::int32_t y = 0; y < 100; ++y)
        marks += with->getPixel(9, y) != without->getPixel(9, y);
    EXPECT_EQ(marks, 0) << "band 2 has no grid";
}

} // namespace
} // namespace tz

namespace tz {
namespace {

/** A 10 x 100 back image: blue columns 0..3, black 4..5, red 6..9. */
ObjectRef<IBitmap> stripedBackground() {
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(10, 100, kBitmapRGB24, 1.0f));
    ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort());
    // Black goes first over the whole image; the two later fills leave it visible only in columns
    // 4..5, where a strip size of 4 and a gap of 2 put the gap.
    port->fillRect(RectF(0, 0, 10, 100), Brush(Color(0, 0, 0, 255)));
    port->fillRect(RectF(0, 0, 4, 100), Brush(kBlue));
    port->fillRect(RectF(6, 0, 10, 100), Brush(kRed));
    return bitmap;
}

TEST(MeterStripImage, OverABackImageTheBandsLieAtTheirOpacity) {
    // Green at opacity 0.5 over blue or red gives about half of each channel, 128 and 127; the
    // tolerance of 10 absorbs the rounding.
    const Color halfBlueGreen(0, 128, 127, 255), halfRedGreen(128, 128, 0, 255);
    const struct {
        const char* name;
        bool background;
        float opacity; // negative: the default
        Color band0, band1;
    } cases[] = {
        {"without a back image the bands are opaque", false, -1, kGreen, kGreen},
        {"at half opacity by default", true, -1, halfBlueGreen, halfRedGreen},
        {"transparent bands show the strips copied", true, 0, kBlue, kRed},
        {"opaque bands hide them", true, 1, kGreen, kGreen},
    };
    auto background = stripedBackground();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture f;
        f.layout.vertical = true;
        f.layout.stripSize = 4;
        // The gap decides which columns are copied: band 1 starts at column 4 + 2 = 6 and gets
        // red. With another gap it could pick up the black columns.
        f.layout.gap = 2;
        // A negative opacity leaves the metric unset, so that case exercises the built-in default.
        if (c.opacity >= 0) f.style->setMetric("gradientopacity", c.opacity);
        ObjectRef<IImage> image = buildMeterStripImage(*f.style, f.model, f.layout, 10, 100, 2, 1.0f,
                                                       c.background ? background.get() : nullptr);
        auto bitmap = adoptRef(queryInterface<IBitmap>(image.get()));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_TRUE(near(bitmap->getPixel(1, 99), c.band0, 10));
        EXPECT_TRUE(near(bitmap->getPixel(5, 99), c.band1, 10));
        EXPECT_TRUE(near(bitmap->getPixel(9, 99), kGreen, 10)) << "the marks stay opaque";
    }
}

TEST(MeterStripImage, OverABackImageNoGridIsPrinted) {
    auto background = stripedBackground();
    StripFixture f;
    f.style->setMetric("bandgridopacity", 1);
    // Fully opaque bands hide the back image, so a grid would be the only thing left to tell this
    // image from the plain one. The plain fixture has its grid turned off, and the bands must
    // match exactly.
    f.style->setMetric("gradientopacity", 1);
    f.layout.vertical = true;
    f.layout.stripSize = 4;
    ObjectRef<IImage> image =
        buildMeterStripImage(*f.style, f.model, f.layout, 10, 100, 2, 1.0f, background.get());
    auto bitmap = adoptRef(queryInterface<IBitmap>(image.get()));
    StripFixture plain;
    plain.style->setMetric("gradientopacity", 1);
    auto without = plain.build(true, 10, 100);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(without, nullptr);
    int differing = 0;
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            differing += bitmap->getPixel(x, y) != without->getPixel(x, y);
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace tz
