// Tinting and the icon painter, by their pixels.
#include "platform/gui/graphics/ImageModifier.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tz {
namespace {

/** A 4 x 4 image: the left column opaque green, the next half-transparent blue, the rest transparent. */
ObjectRef<IBitmap> stripes() {
    ObjectRef<IBitmap> image = adoptRef(ZorvCreateBitmap(4, 4, kBitmapARGB32, 1));
    // Columns 2 and 3 are not written and stay as a new ARGB bitmap starts, transparent.
    for (std::int32_t y = 0; y < 4; ++y) {
        image->setPixel(0, y, Color(0, 255, 0, 255));
        image->setPixel(1, y, Color(0, 0, 255, 128));
    }
    return image;
}

// Allows a difference of 2 in each channel, which leaves room for rounding when alphas are
// multiplied and colours are stored premultiplied.
bool closeTo(Color a, Color b) {
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 &&
           std::abs(a.blue - b.blue) <= 2 && std::abs(a.alpha - b.alpha) <= 2;
}

TEST(ImageModifier, TintTakesTheColoursRgbAndMultipliesTheAlphas) {
    struct Case {
        const char* what;
        Color tint;
        Color opaqueColumn, halfColumn, emptyColumn;
    };
    // The image's own green and blue must vanish, as it lends just its alpha. Half white over the
    // half-transparent column gives 128 * 128 / 255, about 64. A tint with alpha 0 leaves nothing,
    // not even its red.
    const Case cases[] = {
        {"opaque red", Color(255, 0, 0, 255), Color(255, 0, 0, 255), Color(255, 0, 0, 128),
         Color(0, 0, 0, 0)},
        {"half white", Color(255, 255, 255, 128), Color(255, 255, 255, 128), Color(255, 255, 255, 64),
         Color(0, 0, 0, 0)},
        {"invisible", Color(255, 0, 0, 0), Color(0, 0, 0, 0), Color(0, 0, 0, 0), Color(0, 0, 0, 0)},
    };
    ObjectRef<IImageModifier> modifier = adoptRef(ZorvCreateImageModifier());
    ObjectRef<IBitmap> image = stripes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh canvas for each case, as a tint would otherwise blend over the one before.
        test::Canvas canvas(8, 8);
        // Source and target are both 4 x 4, so image column 0 lands on canvas column 2, column 1
        // on 3 and column 2 on 4. Canvas row 3 shows image row 1.
        modifier->drawTinted(*canvas.port, image, RectF(0, 0, 4, 4), RectF(2, 2, 6, 6), c.tint);
        EXPECT_TRUE(closeTo(canvas.at(2, 3), c.opaqueColumn));
        EXPECT_TRUE(closeTo(canvas.at(3, 3), c.halfColumn));
        EXPECT_TRUE(closeTo(canvas.at(4, 3), c.emptyColumn));
        EXPECT_EQ(canvas.at(1, 3).alpha, 0) << "nothing outside the target";
    }
}

TEST(ImageModifier, BadArgumentsDrawNothing) {
    ObjectRef<IImageModifier> modifier = adoptRef(ZorvCreateImageModifier());
    // All four calls share this canvas, so one check at the end catches a stray pixel from
    // whichever call made it.
    test::Canvas canvas(8, 8);
    // In order: no image, a target edge that is not a number, a source without width, and a target
    // a billion units wide.
    modifier->drawTinted(*canvas.port, nullptr, RectF(0, 0, 4, 4), RectF(0, 0, 4, 4), Color(255, 0, 0));
    modifier->drawTinted(*canvas.port, stripes(), RectF(0, 0, 4, 4), RectF(0, 0, NAN, 4), Color(255, 0, 0));
    modifier->drawTinted(*canvas.port, stripes(), RectF(0, 0, 0, 4), RectF(0, 0, 4, 4), Color(255, 0, 0));
    modifier->drawTinted(*canvas.port, stripes(), RectF(0, 0, 4, 4), RectF(0, 0, 1e9f, 4), Color(255, 0, 0));
    EXPECT_EQ(test::inkBounds(canvas.bitmap, Color(0, 0, 0, 0)), Rect());
}

TEST(IconPainter, FitsTheIconIntoTheSquareAndTintsOnlyWhenAsked) {
    // The icon is twice as wide as high. The square allows a factor of min(16 / 8, 16 / 4) = 2,
    // which makes it 16 x 8 and leaves (16 - 8) / 2 = 4 empty rows above and below.
    ObjectRef<IBitmap> wide = adoptRef(ZorvCreateBitmap(8, 4, kBitmapARGB32, 1));
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            wide->setPixel(x, y, Color(0, 0, 255));
    IIconPainter* painter = ZorvGetIconPainter();
    test::Canvas plain(16, 16);
    painter->drawIcon(*plain.port, wide, Rect(0, 0, 16, 16), Color(0, 0, 0), 0);
    EXPECT_EQ(test::inkBounds(plain.bitmap, Color(0, 0, 0, 0)), Rect(0, 4, 16, 12))
        << "centred, proportions kept";
    EXPECT_EQ(plain.at(8, 8), Color(0, 0, 255)) << "the tint colour is not used without the flag";
    test::Canvas tinted(16, 16);
    // The same icon with the flag set: opaque blue under an opaque red tint must come out as pure
    // red, with no blue left.
    painter->drawIcon(*tinted.port, wide, Rect(0, 0, 16, 16), Color(255, 0, 0), IIconPainter::kTint);
    EXPECT_EQ(tinted.at(8, 8), Color(255, 0, 0));
}

} // namespace
} // namespace tz
