// Meter drawing as pixels: bars at positions 0, 0.5 and 1, hold and RMS marks, names, the mouse line.
#include "audio/displays/meters/MeterDrawing.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterImages.h"
#include "framework/application/parameters/FloatParam.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

/** A stereo meter 10 x 100 with strips of 4 and a gap of 2, drawn into a transparent bitmap. */
struct DrawFixture {
    MeterDisplayModel model;
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("meter"));
    MeterLayout layout;
    std::int32_t width = 10;
    std::int32_t height = 100;

    DrawFixture() {
        registerMeterClasses();
        style->setMetric("bandgridopacity", 0); // colours without the marks' grid
        model.setChannelMask(0x3);
        model.setFlags(MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowPeakHold);
        // The first index is the kind of value, as the tests below use it: 0 the level, 1 the peak
        // hold, 2 the RMS. The second is the channel.
        for (std::int32_t c = 0; c < 2; ++c) {
            model.getMeterObject(0, c);
            model.getMeterObject(1, c);
            model.getMeterObject(2, c);
        }
        // Across the width this puts the left strip in columns 0..3, the gap in 4..5 and the right
        // strip in 6..9, hence the probes at x = 1, 4 and 7.
        layout.vertical = true;
        layout.stripSize = 4;
        layout.gap = 2;
        layout.peakHoldWidth = 2;
    }

    // Strip image and target are both made anew from the current fields, so a test can change
    // model, layout or size and draw again without pixels left from the call before.
    ObjectRef<IBitmap> draw(bool hover = false, Point mouse = Point()) {
        ObjectRef<IImage> strips = buildMeterStripImage(*style, model, layout, width, height, 2, 1.0f);
        auto target = adoptRef(ZorvCreateBitmap(width, height, kBitmapARGB32, 1.0f));
        ObjectRef<IGraphicsPort> port = adoptRef(target->createPort());
        MeterDrawing drawing;
        drawing.model = &model;
        drawing.layout = &layout;
        drawing.style = style.get();
        // The drawing borrows raw pointers, so strips has to stay in scope until drawMeters
        // returns. It is null when no strip image can be made.
        drawing.stripImage = strips.get();
        drawing.width = width;
        drawing.height = height;
        drawing.hover = hover;
        drawing.mouse = mouse;
        drawMeters(*port, drawing);
        port = nullptr;
        return target;
    }
};

// Only nearly opaque pixels count; a half-transparent shade with alpha 127 is not lit.
bool lit(const IBitmap& bitmap, std::int32_t x, std::int32_t y) { return bitmap.getPixel(x, y).alpha > 200; }

TEST(MeterDrawingPixels, BarsLightFromTheQuietEndUpToTheLevel) {
    DrawFixture f;
    // In the range -60 to 6, -27 lies at (-27 + 60) / 66 = 0.5. Position 1 is at the top, so the
    // bar starts at row 100 * (1 - 0.5) = 50.
    f.model.setLevel(0, 0, -27); // position 0.5: rows 50..99
    f.model.setLevel(0, 1, 6);   // position 1: the whole strip
    auto bitmap = f.draw();
    EXPECT_TRUE(lit(*bitmap, 1, 99));
    EXPECT_TRUE(lit(*bitmap, 1, 50));
    EXPECT_FALSE(lit(*bitmap, 1, 49));
    EXPECT_FALSE(lit(*bitmap, 4, 80)) << "the gap";
    EXPECT_TRUE(lit(*bitmap, 7, 0));
    EXPECT_EQ(bitmap->getPixel(7, 0).red, 255);
    EXPECT_EQ(bitmap->getPixel(7, 0).green, 0) << "the loud end is red";

    f.model.setLevel(0, 0, -60); // position 0: nothing lit
    bitmap = f.draw();
    for (std::int32_t y = 0; y < 100; ++y)
        EXPECT_FALSE(lit(*bitmap, 1, y)) << y;
}

TEST(MeterDrawingPixels, HoldAndRmsMarks) {
    DrawFixture f;
    // 100 * (1 - 54/66) = 18.2 puts the mark's upper edge on row 18, and peakHoldWidth 2 adds row
    // 19. No level is set, so row 20 stays dark instead of running on into a bar.
    f.model.setLevel(1, 0, -6); // position 54/66: row 18
    auto bitmap = f.draw();
    EXPECT_FALSE(lit(*bitmap, 1, 17));
    EXPECT_TRUE(lit(*bitmap, 1, 18));
    EXPECT_TRUE(lit(*bitmap, 1, 19));
    EXPECT_FALSE(lit(*bitmap, 1, 20));
    EXPECT_FALSE(lit(*bitmap, 7, 18)) << "no hold on the right";

    f.model.setFlag(MeterDisplayModel::kShowRms, true);
    f.model.setLevel(2, 1, -27); // mark rows 50..51
    bitmap = f.draw();
    EXPECT_TRUE(lit(*bitmap, 7, 50));
    EXPECT_TRUE(lit(*bitmap, 7, 51));
    EXPECT_FALSE(lit(*bitmap, 7, 52));
    EXPECT_FALSE(lit(*bitmap, 7, 49));
}

TEST(MeterDrawingPixels, HiddenAndMissingStripImageDrawNothing) {
    DrawFixture f;
    f.model.setLevel(0, 0, 6);
    f.model.setFlag(MeterDisplayModel::kHidden, true);
    auto bitmap = f.draw();
    EXPECT_FALSE(lit(*bitmap, 1, 50));
    f.model.setFlag(MeterDisplayModel::kHidden, false);
    f.layout.stripSize = 0; // no strip image can be made
    bitmap = f.draw();
    EXPECT_FALSE(lit(*bitmap, 1, 50));
}

TEST(MeterDrawingPixels, NamesAndMouseLine) {
    DrawFixture f;
    f.width = 60;
    f.height = 120;
    // Six channels need 6 * 8 + 5 * 2 = 58 of the 60 columns. The bottom padding takes rows 120 -
    // 14 = 106 to 119, where the label is looked for.
    f.model.setChannelMask(0x3F);
    f.layout.stripSize = 8;
    f.layout.gap = 2;
    f.layout.padBottom = 14;
    f.layout.namesShown = true;
    f.layout.textColor = Color(255, 255, 255, 255);
    auto bitmap = f.draw(true, Point(5, 30));
    bool text = false;
    for (std::int32_t y = 106; y < 120; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            text |= bitmap->getPixel(x, y).alpha > 0;
    EXPECT_TRUE(text) << "the first strip's label under it";
    // Column 20 belongs to the third strip, away from the mouse at x = 5: the line runs across the
    // strips at the mouse's row.
    EXPECT_GT(bitmap->getPixel(20, 30).alpha, 150) << "the mouse line";
    EXPECT_EQ(bitmap->getPixel(20, 32).alpha, 0);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

// The range matches the model's default of -60 to 6, so a parameter's position works out like a
// level's: (value + 60) / 66.
ObjectRef<FloatParam> valueParam(double value) {
    auto p = makeRef<FloatParam>();
    p->setMin(Variant(-60.0));
    p->setMax(Variant(6.0));
    p->setValue(Variant(value), false);
    return p;
}

TEST(MeterDrawingPixels, LoudnessLineAndRange) {
    DrawFixture f;
    f.width = 20;
    f.model.setFlags(MeterDisplayModel::kShowLevel | MeterDisplayModel::kLoudness);
    auto integrated = valueParam(-27); // position 0.5: the line's centre at row 49
    // Low is 22/66, row 66.7, and high is 44/66, row 33.3, so the louder end gives the frame's top
    // edge.
    auto low = valueParam(-38);        // 1/3
    auto high = valueParam(-16);       // 2/3
    f.model.setLoudness(MeterDisplayModel::kIntegrated, integrated.get());
    f.model.setLoudness(MeterDisplayModel::kRangeLow, low.get());
    f.model.setLoudness(MeterDisplayModel::kRangeHigh, high.get());
    f.layout.lufsColor = Color(255, 255, 255, 255);
    f.layout.lraColor = Color(0, 0, 255, 255);
    auto bitmap = f.draw();
    EXPECT_EQ(bitmap->getPixel(10, 48), Color(255, 255, 255, 255));
    EXPECT_EQ(bitmap->getPixel(10, 49), Color(255, 255, 255, 255));
    EXPECT_EQ(bitmap->getPixel(10, 47).alpha, 127) << "the dark shade around it";
    EXPECT_EQ(bitmap->getPixel(10, 50).alpha, 127);
    EXPECT_EQ(bitmap->getPixel(10, 52).alpha, 0);
    // The range frame: 2-pixel blue outline, rows 33 .. 67 less the frame.
    EXPECT_GT(bitmap->getPixel(6, 34).blue, 200);
    EXPECT_EQ(bitmap->getPixel(6, 40).alpha, 0) << "inside the frame";
}

TEST(MeterDrawingPixels, GainReductionBar) {
    DrawFixture f;
    f.width = 20;
    f.model.setFlags(MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowReduction);
    // 0 dB is at 60/66, row 9.1, and -33 at 27/66, row 59.1. The bar hangs from 0 dB instead of
    // rising from the quiet end.
    auto reduction = valueParam(-33); // from 0 dB (row 9) down to -33 dB (row 59)
    f.model.setReductionSource(reduction.get());
    // Of the 20 columns the bar takes the last three, 17..19: x = 18 is inside it, x = 16 outside.
    f.layout.reductionWidth = 3;
    auto bitmap = f.draw();
    EXPECT_EQ(bitmap->getPixel(18, 30), Color(255, 0, 0, 255));
    EXPECT_EQ(bitmap->getPixel(16, 30).alpha, 0);
    EXPECT_EQ(bitmap->getPixel(18, 5).alpha, 0) << "above 0 dB";
    EXPECT_EQ(bitmap->getPixel(18, 70).alpha, 0) << "below the reduction";
    f.layout.vertical = false;
    bitmap = f.draw();
    EXPECT_EQ(bitmap->getPixel(18, 30).alpha, 0) << "vertical layouts only";
}

} // namespace
} // namespace tz
