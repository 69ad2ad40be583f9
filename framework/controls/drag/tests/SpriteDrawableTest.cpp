/*
 * Checks how StandardSpriteDrawable orders, measures, places and paints rows of text and icons.
 * The tests follow the order a caller has to keep: fields or a style are set, addItem measures and
 * inserts rows, layout places them, and getSize then gives the size of the bitmap that draw paints
 * into. Each test makes its own drawables, so no state passes between tests. The last test
 * compares no pixels; it writes PNG files to look at.
 */
#include "framework/controls/drag/StandardSpriteDrawable.h"

#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/ImageModifier.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// Rows given a fixed size, so layouts do not depend on the fonts installed.
struct SizedRow {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t flags;
};

// One layout with its expected result. Rows and places run in parallel and need the same length,
// since the checks use one index for both. Places leave the margin out, so the first row is at (0,
// 0) whatever the margin is, while size includes the margin on both sides.
struct LayoutCase {
    const char* what;
    std::vector<SizedRow> rows;
    std::int32_t margin;
    std::int32_t spacing;
    std::int32_t minWidth;
    Point size;
    // Rows after a continued one stay in the column it opened. In the last case the 10-wide row
    // puts its neighbour at x = 10 + 2 = 12; the third row keeps x = 12 and starts below the
    // 20-high neighbour at 20 + 2 = 22, which makes the sprite 12 + 10 = 22 wide and 22 + 5 = 27
    // high.
    std::vector<Point> places; // top-left of each row after layout
};

TEST(SpriteLayout, PlacesRowsAndSizesTheSprite) {
    // With margin 3 and spacing 2, rows of 40x14 and 20x10 stack to a width of 40 + 2*3 = 46 and a
    // height of 14 + 2 + 10 + 2*3 = 32. The least width is compared with the total including
    // margins, so 60 gives 60 and not 66. Without rows the size stays zero even with a least
    // width.
    const std::vector<LayoutCase> cases = {
        {"nothing", {}, 3, 2, 60, Point(0, 0), {}},
        {"one row", {{40, 14, 0}}, 3, 2, 0, Point(46, 20), {Point(0, 0)}},
        {"one row, least width", {{40, 14, 0}}, 3, 2, 60, Point(60, 20), {Point(0, 0)}},
        {"least width below the size", {{40, 14, 0}}, 3, 2, 20, Point(46, 20), {Point(0, 0)}},
        {"rows stacked", {{40, 14, 0}, {20, 10, 0}}, 3, 2, 0, Point(46, 32), {Point(0, 0), Point(0, 16)}},
        {"row continued to the right",
         {{32, 32, StandardSpriteDrawable::kContinueRight}, {50, 14, 0}},
         1,
         4,
         0,
         Point(88, 34),
         {Point(0, 0), Point(36, 0)}},
        {"continued then stacked",
         {{10, 10, StandardSpriteDrawable::kContinueRight}, {10, 20, 0}, {5, 5, 0}},
         0,
         2,
         0,
         Point(22, 27),
         {Point(0, 0), Point(12, 0), Point(12, 22)}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto drawable = makeRef<StandardSpriteDrawable>();
        drawable->margin = c.margin;
        drawable->spacing = c.spacing;
        drawable->minWidth = c.minWidth;
        for (const SizedRow& sized : c.rows) {
            StandardSpriteDrawable::Row& row =
                drawable->addItem(nullptr, "x", 0, Font(), Brush(), sized.flags);
            // Replaces the size addItem measured from the font; layout is expected to keep the
            // width and set the position.
            row.rect = Rect(0, 0, sized.width, sized.height);
        }
        drawable->layout();
        EXPECT_EQ(drawable->getSize().x, c.size.x);
        EXPECT_EQ(drawable->getSize().y, c.size.y);
        ASSERT_EQ(drawable->getRows().size(), c.places.size());
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(drawable->getRows()[i].rect.left, c.places[i].x) << i;
            EXPECT_EQ(drawable->getRows()[i].rect.top, c.places[i].y) << i;
            EXPECT_EQ(drawable->getRows()[i].rect.width(), c.rows[i].width) << i;
        }
    }
}

TEST(SpriteRows, LieInOrderAndEqualOrdersKeepTheirArrival) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int32_t, const char*>> added;
        std::vector<std::string> expected;
    };
    // A new row goes behind its equals: the second 3 lands after the first 3 and still before 5.
    // The negative orders arrive larger first, so the later row has to move to the front.
    const std::vector<Case> cases = {
        {"orders 5, 1, 3", {{5, "five"}, {1, "one"}, {3, "three"}}, {"one", "three", "five"}},
        {"a second 3",
         {{5, "five"}, {1, "one"}, {3, "three"}, {3, "three b"}},
         {"one", "three", "three b", "five"}},
        {"equal orders", {{2, "a"}, {2, "b"}, {2, "c"}}, {"a", "b", "c"}},
        {"below the first order seen", {{-5, "low"}, {-7, "lower"}}, {"lower", "low"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto drawable = makeRef<StandardSpriteDrawable>();
        for (const auto& [order, text] : c.added)
            drawable->addItem(nullptr, text, order, Font(), Brush());
        std::vector<std::string> texts;
        for (const auto& row : drawable->getRows())
            texts.push_back(row.text.toUTF8());
        EXPECT_EQ(texts, c.expected);
    }
}

// The space for the icon follows from the row flag and not from the bitmap: the 8x8 icon takes 16
// pixels, or 32 with kLargeIconRow, plus 2 on top of the text's width.
TEST(SpriteRows, AnIconWidensTheRowAndRaisesItsHeight) {
    ObjectRef<IBitmap> icon = adoptRef(ZorvCreateBitmap(8, 8, kBitmapARGB32, 1));
    auto drawable = makeRef<StandardSpriteDrawable>();
    // The font is small so that the text stays lower than 16 pixels and the icon alone decides the
    // row height; the assertion on plain.height() guards this.
    const Font font(kDefaultFontFace, 6);
    const Rect plain = drawable->addItem(nullptr, "W", 0, font, Brush()).rect;
    const Rect small = drawable->addItem(icon.get(), "W", 0, font, Brush()).rect;
    const Rect large =
        drawable->addItem(icon.get(), "W", 0, font, Brush(), StandardSpriteDrawable::kLargeIconRow).rect;
    ASSERT_GT(plain.width(), 0);
    ASSERT_LT(plain.height(), 16);
    EXPECT_EQ(small.width(), plain.width() + 16 + 2);
    EXPECT_EQ(small.height(), 16);
    EXPECT_EQ(large.width(), plain.width() + 32 + 2);
    EXPECT_EQ(large.height(), 32);
}

// The inputs tell cutting off from rounding: 4.9 must give 4 and 6.7 must give 6, while the pen
// width keeps its 1.5.
TEST(SpriteStyle, MetricsAreWholePixelsAndTheBorderStaysFractional) {
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Standard.Sprite"));
    style->setMetric("margin", 4.9f);
    style->setMetric("spacing", 1.5f);
    style->setMetric("radius", 6.7f);
    style->setMetric("minwidth", 80.2f);
    style->setMetric("border", 1.5f);
    style->setColor("bordercolor", Color(10, 20, 30));
    style->setColor("backcolor", Color(1, 2, 3));
    auto drawable = makeRef<StandardSpriteDrawable>();
    drawable->applyStyle(style.get());
    EXPECT_EQ(drawable->margin, 4);
    EXPECT_EQ(drawable->spacing, 1);
    EXPECT_EQ(drawable->radius, 6);
    EXPECT_EQ(drawable->minWidth, 80);
    EXPECT_FLOAT_EQ(drawable->borderPen.width, 1.5f);
    EXPECT_EQ(drawable->borderPen.color, Color(10, 20, 30));
    EXPECT_EQ(drawable->fillBrush.color, Color(1, 2, 3));

    // An empty style gives the defaults: black fill, no border, margin 3, spacing 2.
    ObjectRef<IVisualStyle> empty = adoptRef(ZorvCreateVisualStyle("Standard.Sprite"));
    // A fresh drawable, so that values from the first style cannot pass for defaults.
    auto plain = makeRef<StandardSpriteDrawable>();
    plain->applyStyle(empty.get());
    EXPECT_EQ(plain->margin, 3);
    EXPECT_EQ(plain->spacing, 2);
    EXPECT_EQ(plain->radius, 0);
    EXPECT_EQ(plain->minWidth, 0);
    EXPECT_EQ(plain->borderPen.width, 0.0f);
    EXPECT_EQ(plain->fillBrush.color, kColorBlack);
    EXPECT_FLOAT_EQ(plain->getOpacity(), 0.8f);
}

// Indexes count from the first row behind the leading one, so index 0 means "a", which is
// getRows()[1]. An index of -1 does not reach the leading row; like an index past the end or an
// unchanged text, it returns false and leaves the rows alone.
TEST(SpriteRows, SetItemTextSkipsLeadingRowsAndIgnoresIndexesPastTheEnd) {
    struct Case {
        const char* what;
        std::int32_t index;
        const char* text;
        bool changed;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"first counted row", 0, "longer text", true, {"", "longer text", "b"}},
        {"last row", 1, "z", true, {"", "a", "z"}},
        {"same text", 1, "b", false, {"", "a", "b"}},
        {"past the end", 2, "z", false, {"", "a", "b"}},
        {"negative", -1, "z", false, {"", "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto drawable = makeRef<StandardSpriteDrawable>();
        drawable->addItem(nullptr, "a", 0, Font(), Brush());
        drawable->addItem(nullptr, "b", 0, Font(), Brush());
        // Added last, yet expected first, because kLeadingOrder sorts before order 0.
        drawable->addItem(nullptr, "", StandardSpriteDrawable::kLeadingOrder, Font(), Brush());
        drawable->layout();
        EXPECT_EQ(drawable->setItemText(c.index, c.text), c.changed);
        std::vector<std::string> texts;
        for (const auto& row : drawable->getRows())
            texts.push_back(row.text.toUTF8());
        EXPECT_EQ(texts, c.expected);
        if (c.changed) {
            // Measured again: as wide as a fresh row of the new text.
            const std::int32_t width =
                drawable->getRows()[static_cast<std::size_t>(c.index) + 1].rect.width();
            // This adds a row to the drawable, so it must come after the texts were compared and
            // the width was read. Both rows use Font(), so equal text has to give equal width.
            EXPECT_EQ(width, drawable->addItem(nullptr, c.text, 9, Font(), Brush()).rect.width());
        }
    }
}

TEST(SpriteDrawing, FillsTheBackgroundAndDrawsTheText) {
    auto drawable = makeRef<StandardSpriteDrawable>();
    drawable->fillBrush = Brush(Color(0, 0, 255));
    drawable->addItem(nullptr, "Kick", 0, Font(kDefaultFontFace, 12, Font::kBold), Brush(kColorWhite));
    drawable->layout();
    const Point size = drawable->getSize();
    ObjectRef<IBitmap> picture = adoptRef(ZorvCreateBitmap(size.x, size.y, kBitmapARGB32, 1));
    {
        // The port lives in this block alone, so it is released before the pixels are read.
        ObjectRef<IGraphicsPort> port = adoptRef(picture->createPort());
        drawable->draw(*port, Rect(0, 0, size.x, size.y));
    }
    EXPECT_EQ(picture->getPixel(0, 0), Color(0, 0, 255));
    // The fill has red 0 and the text red 255, so a red value above 128 can only come from the
    // text, even where its edges blend into the fill.
    bool light = false;
    for (std::int32_t y = 0; y < size.y; ++y)
        for (std::int32_t x = 0; x < size.x; ++x)
            light = light || picture->getPixel(x, y).red > 128;
    EXPECT_TRUE(light) << "the white text shows on the blue fill";
}

} // namespace
} // namespace tz::test

// ---- pictures of sprites, for looking at ---------------------------------------------------------------

#ifndef TZ_SCREENSHOT_DIR
#define TZ_SCREENSHOT_DIR "screenshots/drag"
#endif

namespace tz::test {
namespace {

TEST(SpriteGallery, WritesPicturesOfTypicalSprites) {
    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ASSERT_FALSE(error) << error.message();

    ObjectRef<IBitmap> icon = adoptRef(ZorvCreateBitmap(32, 32, kBitmapARGB32, 1));
    {
        ObjectRef<IGraphicsPort> port = adoptRef(icon->createPort());
        port->fillEllipse(RectF(2, 2, 30, 30), Brush(Color(240, 160, 20)));
    }
    const Font bold(kDefaultFontFace, 11, Font::kBold);
    const Font plain(kDefaultFontFace, 10);
    struct Picture {
        const char* name;
        std::function<void(StandardSpriteDrawable&)> fill;
    };
    // The callbacks capture the icon and the fonts by reference, which holds because they run in
    // the loop below while those locals still exist.
    const std::vector<Picture> pictures = {
        {"texts",
         [&](StandardSpriteDrawable& d) {
             for (const char* text : {"Kick.wav", "Snare.wav", "Hat Closed.wav"})
                 d.addItem(nullptr, text, 0, bold, Brush(kColorWhite));
         }},
        {"large-icon",
         [&](StandardSpriteDrawable& d) {
             // The leading order keeps the icon in front of the text row and out of the count
             // setItemText uses; kContinueRight puts the name beside the icon instead of below it.
             d.addItem(icon.get(), "", StandardSpriteDrawable::kLeadingOrder, plain, Brush(kColorBlack),
                       StandardSpriteDrawable::kLargeIconRow | StandardSpriteDrawable::kContinueRight);
             d.addItem(nullptr, "Grand Piano", 0, bold, Brush(kColorWhite));
         }},
        {"icons-rounded",
         [&](StandardSpriteDrawable& d) {
             d.radius = 6;
             d.borderPen = Pen(Color(200, 200, 200), 1.5f);
             d.addItem(icon.get(), "Strings", 0, plain, Brush(kColorWhite));
             d.addItem(icon.get(), "Brass", 0, plain, Brush(kColorWhite));
         }},
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        // The icon painter is passed here because these sprites draw icons; the tests above
        // measure icon rows but never paint one.
        auto drawable = makeRef<StandardSpriteDrawable>(ZorvGetIconPainter());
        drawable->fillBrush = Brush(Color(40, 44, 52));
        // Runs after the common fill is set and before layout, so a picture can override that fill
        // and its rows are in place when the size is worked out.
        picture.fill(*drawable);
        drawable->layout();
        const Point size = drawable->getSize();
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(size.x, size.y, kBitmapARGB32, 1));
        ASSERT_TRUE(bitmap);
        {
            ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort());
            drawable->draw(*port, Rect(0, 0, size.x, size.y));
        }
        const std::string file = (folder / (std::string("sprite-") + picture.name + ".png")).string();
        EXPECT_TRUE(ZorvWritePngFile(bitmap.get(), file.c_str()));
    }
}

} // namespace
} // namespace tz::test
