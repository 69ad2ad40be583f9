// Text layouts: lines, character bounds and hit tests, ranges, limits, drawing.
#include "platform/gui/graphics/TextLayout.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/graphics/testing/RecordingPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tz {
namespace {

// Checks text layouts by their geometry: line boxes, character boxes, hit tests and the effect of
// ranges. Positions and lengths count bytes of UTF-8, which is why several texts hold a two-byte
// letter. Nearly all tests start from one helper that makes a layout with this font and an
// optional wrapping width, then change it and compare sizes before and after. The last test draws
// a layout on a real canvas and counts coloured pixels, then gives the same layout to a recording
// port.
const Font kLayoutFont("DejaVu Sans", 12);

// A width of 0 means no wrapping, so only line breaks in the text make lines. The text is set
// last, and a refusal is reported here, but the layout is returned all the same.
ObjectRef<ITextLayout> layoutOf(std::string_view text, float width = 0) {
    ObjectRef<ITextLayout> layout = adoptRef(ZorvCreateTextLayout());
    layout->setFont(kLayoutFont);
    layout->setWidth(width);
    EXPECT_TRUE(layout->setText(text));
    return layout;
}

TEST(TextLayoutLines, LineBreaksAndWrappingMakeLines) {
    ObjectRef<ITextLayout> layout = layoutOf("one\ntwo three");
    ASSERT_EQ(layout->countLines(), 2);
    std::int32_t start = -1, length = -1;
    RectF first, second;
    ASSERT_TRUE(layout->getLine(0, start, length, first));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
    ASSERT_TRUE(layout->getLine(1, start, length, second));
    // The line break at byte 3 belongs to neither line: the first is bytes 0 to 2, the second
    // starts at 4 and has the 9 bytes of "two three".
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, 9);
    EXPECT_FLOAT_EQ(second.top, first.bottom);
    EXPECT_FLOAT_EQ(layout->getBottom(), second.bottom);
    EXPECT_FLOAT_EQ(layout->getWidth(), std::max(first.right, second.right));
    EXPECT_FALSE(layout->getLine(2, start, length, second));
    EXPECT_FALSE(layout->getLine(-1, start, length, second));

    const float wide = layoutOf("two three")->getWidth();
    EXPECT_NEAR(wide, ZorvGetGraphicsHelper().getTextWidth("two three", kLayoutFont), 0.01)
        << "a layout measures as the ports do";
    const float all = layoutOf("two three four")->getWidth();
    // A tenth less than the full width is too little for the last word but enough for the others,
    // so exactly one word moves down.
    EXPECT_EQ(layoutOf("two three four", all * 0.9f)->countLines(), 2) << "wrapped at a word";
}

// Lines once asked for follow every later change of the layout.
TEST(TextLayoutLines, LinesFollowEveryChange) {
    // The changes are lambdas without captures, so they fit a plain function pointer. The two
    // flags say whether the first line must grow in height or shift to the right; when a flag is
    // false, the change must not have that effect.
    struct Case {
        const char* what;
        void (*change)(ITextLayout&);
        std::int32_t lines;
        bool taller;
        bool moved;
    };
    const Case cases[] = {
        {"a narrower width", [](ITextLayout& l) { l.setWidth(l.getWidth() * 0.8f); }, 2, false, false},
        {"a new text", [](ITextLayout& l) { l.setText("two\nthree four"); }, 2, false, false},
        {"a larger size", [](ITextLayout& l) { l.setFontSize(0, 3, 30); }, 1, true, false},
        {"a larger font", [](ITextLayout& l) { l.setFont(Font(kDefaultFontFace, 30)); }, 1, true, false},
        {"centred in a wider box",
         [](ITextLayout& l) {
             // The box becomes three times as wide as the text, so centring leaves about one text
             // width free on the left, far over the margin of 1 used below.
             l.setWidth(l.getWidth() * 3);
             l.setAlignment(1);
         },
         1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<ITextLayout> layout = layoutOf("two three four");
        std::int32_t start = -1, length = -1;
        RectF before, after;
        // The line is asked for before the change on purpose: this makes the layout work out its
        // lines once, so lines kept from then would show up in the checks after it.
        ASSERT_TRUE(layout->getLine(0, start, length, before));
        c.change(*layout);
        EXPECT_EQ(layout->countLines(), c.lines);
        ASSERT_TRUE(layout->getLine(0, start, length, after));
        EXPECT_EQ(after.bottom - after.top > before.bottom - before.top + 1, c.taller);
        EXPECT_EQ(after.left > before.left + 1, c.moved);
    }
}

// Every character's box answers its own hit tests: the first half before it, the second half after it.
TEST(TextLayoutHits, HitTestsAgreeWithCharacterBounds) {
    // Six characters in seven bytes: ä takes bytes 1 and 2, so valid positions are 0, 1, 3, 4, 5,
    // 6 and the end, 7.
    const std::string text = "Wäll 1";
    ObjectRef<ITextLayout> layout = layoutOf(text);
    std::size_t at = 0;
    float lastRight = 0;
    while (at < text.size()) {
        const auto position = static_cast<std::int32_t>(at);
        std::size_t next = at + 1;
        // Bytes of the form 10xxxxxx continue a character. Skipping them moves from position 1
        // straight to 3.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        const RectF box = layout->getCharacterBounds(position);
        SCOPED_TRACE(position);
        EXPECT_GT(box.right, box.left);
        EXPECT_NEAR(box.left, lastRight, 0.01) << "boxes follow one another";
        const float middle = (box.top + box.bottom) / 2;
        bool inside = false;
        EXPECT_EQ(layout->hitTest(PointF(box.left + box.width() * 0.25f, middle), &inside), position);
        EXPECT_TRUE(inside);
        // A point in the right half answers with the position after the character. For ä that is
        // 3, not 2, so a hit never lands inside a character.
        EXPECT_EQ(layout->hitTest(PointF(box.left + box.width() * 0.75f, middle), &inside),
                  static_cast<std::int32_t>(next));
        lastRight = box.right;
        at = next;
    }
    bool inside = true;
    // Beyond the last character the nearest position, the end of the text, is still returned; only
    // the flag tells that the point hit nothing.
    EXPECT_EQ(layout->hitTest(PointF(lastRight + 50, 5), &inside), static_cast<std::int32_t>(text.size()));
    EXPECT_FALSE(inside) << "past the end of the line";
    EXPECT_EQ(layout->getCharacterBounds(static_cast<std::int32_t>(text.size())).width(), 0) << "the caret";
    // A position beyond the end gives an empty box, while the end itself is valid and gives a box
    // without width.
    EXPECT_EQ(layout->getCharacterBounds(99), RectF());
    EXPECT_EQ(layout->hitTest(PointF(NAN, 3), &inside), 0);
}

TEST(TextLayoutRanges, SizeStyleAndSpacingChangeTheGeometry) {
    const std::string text = "small BIG";
    const float plainWidth = layoutOf(text)->getWidth();
    const float plainBottom = layoutOf(text)->getBottom();
    struct Case {
        const char* what;
        bool (*apply)(ITextLayout&);
        bool wider, taller;
    };
    // The margin of 1 in the checks keeps rounding from counting as growth. Spacing of 3 over five
    // characters adds far more than that, and neither it nor bold may change the height.
    const Case cases[] = {
        {"size", [](ITextLayout& l) { return l.setFontSize(6, 3, 24); }, true, true},
        {"bold", [](ITextLayout& l) { return l.setFontStyle(6, 3, Font::kBold); }, true, false},
        {"spacing", [](ITextLayout& l) { return l.setSpacing(0, 5, 3); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<ITextLayout> layout = layoutOf(text);
        ASSERT_TRUE(c.apply(*layout));
        EXPECT_EQ(layout->getWidth() > plainWidth + 1, c.wider);
        EXPECT_EQ(layout->getBottom() > plainBottom + 1, c.taller);
    }
}

TEST(TextLayoutRanges, BadRangesAndValuesAreRefused) {
    ObjectRef<ITextLayout> layout = layoutOf("grün");
    // The text has five bytes, with ü in bytes 2 and 3. A range of 3 bytes from 0 would cut it in
    // half; 2 bytes or 4 would be accepted.
    EXPECT_FALSE(layout->setColor(0, 3, Color(255, 0, 0))) << "ends inside ü";
    EXPECT_FALSE(layout->setColor(-1, 2, Color(255, 0, 0)));
    // The start is valid, but 2 + 9 = 11 lies past the fifth byte. The range is refused, not
    // shortened.
    EXPECT_FALSE(layout->setColor(2, 9, Color(255, 0, 0)));
    EXPECT_FALSE(layout->setFontSize(0, 2, NAN));
    EXPECT_FALSE(layout->setFontSize(0, 2, -3));
    EXPECT_FALSE(layout->setSpacing(0, 2, 1e9f));
    EXPECT_FALSE(layout->setFontStyle(0, 2, 0x100));
    EXPECT_TRUE(layout->setColor(0, 5, Color(255, 0, 0)));
    EXPECT_TRUE(layout->setColor(5, 0, Color(255, 0, 0))) << "an empty range at the end";

    EXPECT_FALSE(layout->setText("a\xFF"));
    // One byte over the limit is refused, and the same text of exactly the limit is taken below.
    EXPECT_FALSE(layout->setText(std::string(ITextLayout::kMaxTextBytes + 1, 'a')));
    EXPECT_EQ(layout->getText(), "grün") << "a refused text changes nothing";
    EXPECT_TRUE(layout->setText(std::string(ITextLayout::kMaxTextBytes, 'a')));

    layout->setText("ab");
    std::int32_t accepted = 0;
    // The same range is set again and again, and each call uses up one of the allowed ranges. The
    // ten tries beyond the limit must all be refused.
    for (std::int32_t i = 0; i < ITextLayout::kMaxRanges + 10; ++i)
        accepted += layout->setSpacing(0, 1, 1) ? 1 : 0;
    EXPECT_EQ(accepted, ITextLayout::kMaxRanges);
}

TEST(TextLayoutDrawing, ColouredRangesDrawInTheirColourAndPortsRecordLayouts) {
    ObjectRef<ITextLayout> layout = layoutOf("AAAA BBBB");
    ASSERT_TRUE(layout->setColor(5, 4, Color(255, 0, 0)));
    test::Canvas canvas(100, 30, 1.0f, Color(255, 255, 255));
    ASSERT_TRUE(canvas);
    canvas.port->drawTextLayout(layout, PointF(2, 2), Brush(Color(0, 0, 255)));
    // Bounds are relative to the layout, and the layout is drawn at x = 2, so the same 2 is added
    // to find the first B on the canvas.
    const float split = layout->getCharacterBounds(5).left + 2;
    const auto inkOf = [&](std::int32_t from, std::int32_t to, bool red) {
        std::int32_t count = 0;
        for (std::int32_t y = 0; y < 30; ++y)
            for (std::int32_t x = from; x < to; ++x) {
                const Color c = canvas.at(x, y);
                // White is high in both red and blue and so counts as neither. Pale edge pixels
                // drop out the same way, which leaves the strongly coloured ones.
                if (red ? (c.red > 200 && c.blue < 60) : (c.blue > 200 && c.red < 60)) ++count;
            }
        return count;
    };
    EXPECT_GT(inkOf(0, static_cast<std::int32_t>(split), false), 10) << "the brush where no range colours";
    EXPECT_EQ(inkOf(0, static_cast<std::int32_t>(split), true), 0);
    EXPECT_GT(inkOf(static_cast<std::int32_t>(split), 100, true), 10);

    auto recording = makeRef<test::RecordingPort>();
    recording->drawTextLayout(layout, PointF(3, 4), Brush(Color(0, 0, 255)));
    ASSERT_EQ(recording->calls().size(), 1u);
    EXPECT_EQ(recording->calls()[0].operation, "drawTextLayout");
    EXPECT_EQ(recording->calls()[0].text, "AAAA BBBB");
}

} // namespace
} // namespace tz
