// Text: measuring, drawing inside the measured box, shortening.
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tz {
namespace {

// Checks text through the graphics helper and through ports drawing on small canvases. Measuring
// comes first because later tests build on it: the drawing tests work out from the measured size
// where ink may lie and then look for it in the pixels, and the shortening tests measure the
// result against the limit. Real glyphs are used, so expected sizes are ranges or comparisons,
// seldom exact numbers. Shortening works on whole characters and reports bad input by its return
// value, with the result written to a string of the caller.
IGraphicsHelper& helper() { return ZorvGetGraphicsHelper(); }
const Font kFont("DejaVu Sans", 12);

// ---- measuring ---------------------------------------------------------------------------------------

TEST(TextMeasure, WidthGrowsWithTextSizeAndBoldness) {
    const float plain = helper().getTextWidth("Level meter", kFont);
    // Wide bounds for eleven characters at size 12: they catch a wrong unit or a lost size without
    // tying the test to exact glyph widths.
    EXPECT_GT(plain, 30);
    EXPECT_LT(plain, 120);
    EXPECT_GT(helper().getTextWidth("Level meter", Font("DejaVu Sans", 12, Font::kBold)), plain);
    // Twice the size gives about twice the width. The 5 percent allow for glyph widths that do not
    // grow in exact proportion.
    EXPECT_NEAR(helper().getTextWidth("Level meter", Font("DejaVu Sans", 24)), 2 * plain, plain * 0.05);
    EXPECT_GT(helper().getTextWidth("Level meters", kFont), plain);
    EXPECT_EQ(helper().getTextWidth("", kFont), 0);
}

TEST(TextMeasure, HeightCountsLines) {
    const float one = helper().getTextHeight("Ag", kFont);
    EXPECT_GT(one, 12);
    EXPECT_LT(one, 20);
    EXPECT_NEAR(helper().getTextHeight("Ag\nAg", kFont), 2 * one, 1);
    // The box starts at the origin, so its right and bottom can be used directly as width and
    // height, as the drawing tests below do.
    const RectF box = helper().measureText("Ag\nAg", kFont);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
}

TEST(TextMeasure, PortsMeasureAsTheHelperDoesAtEveryScale) {
    for (const float scale : {1.0f, 2.0f}) {
        test::Canvas canvas(10, 10, scale);
        // Measuring answers in local units: neither the canvas scale nor this enlargement by 1.5
        // may show in the result, or code that lays out by measured sizes would shift with the
        // zoom.
        canvas.port->addTransform(Transform(1.5f, 0, 0, 1.5f, 3, 3));
        for (const char* text : {"-00", "Pan 100% L", "gain.db"}) {
            const RectF measured = canvas.port->measureText(text, kFont);
            EXPECT_FLOAT_EQ(measured.right, helper().getTextWidth(text, kFont)) << text << " at " << scale;
            EXPECT_FLOAT_EQ(measured.bottom, helper().getTextHeight(text, kFont)) << text << " at " << scale;
        }
    }
}

TEST(TextMeasure, TextObjectsMeasureAsTheirUtf8) {
    test::Canvas canvas(10, 10);
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and "\x9Fe" would be read as one number. The length of -1 stands for the whole text up to
    // its end.
    const ObjectRef<IString> text = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8,
                                                                         "Gr\xC3\xBC\xC3\x9F"
                                                                         "e",
                                                                         -1));
    EXPECT_FLOAT_EQ(canvas.port->measureText(text.get(), kFont).right, canvas.port
                                                                           ->measureText("Gr\xC3\xBC\xC3\x9F"
                                                                                         "e",
                                                                                         kFont)
                                                                           .right);
    // The cast picks the overload for text objects, since a bare nullptr would not say which one
    // is meant.
    EXPECT_EQ(canvas.port->measureText(static_cast<const IString*>(nullptr), kFont).right, 0);
}

TEST(TextMeasure, MalformedUtf8IsMeasuredWithReplacements) {
    // The byte FF never occurs in UTF-8. It has to measure like the replacement character U+FFFD,
    // written out in the next line, rather than be dropped or make the whole text fail.
    const float bad = helper().getTextWidth("ab\xFF", kFont);
    EXPECT_FLOAT_EQ(bad, helper().getTextWidth("ab\xEF\xBF\xBD", kFont));
}

// ---- drawing -----------------------------------------------------------------------------------------

struct PlacedTextCase {
    const char* what;
    std::int32_t alignment;
    float scale;
};

// Each case runs the same drawing with another alignment or scale, so a new placement only needs a
// line in the list below.
class TextInk : public ::testing::TestWithParam<PlacedTextCase> {};

/** The ink of the text lies inside its measured box, placed in the rectangle by the alignment code. */
TEST_P(TextInk, LiesInsideItsMeasuredBox) {
    const PlacedTextCase& c = GetParam();
    const Rect area(10, 10, 190, 50);
    const char* text = "Hq -12.5 dB";
    test::Canvas canvas(200, 60, c.scale, kColorWhite);
    canvas.port->drawText(text, area, kFont, Brush(kColorBlack), c.alignment);

    const RectF size = helper().measureText(text, kFont);
    // Starts at the left top and moves only for the other codes, so a code without vertical bits
    // stays on top. With a measured size of 80 by 14 in this area of 180 by 40, centring gives x =
    // 10 + 50 = 60 and y = 10 + 13 = 23.
    float x = static_cast<float>(area.left), y = static_cast<float>(area.top);
    if ((c.alignment & kAlignHMask) == kAlignHCenter) x += (area.width() - size.right) / 2;
    if ((c.alignment & kAlignHMask) == kAlignRight) x += area.width() - size.right;
    if ((c.alignment & kAlignVMask) == kAlignVCenter) y += (area.height() - size.bottom) / 2;
    if ((c.alignment & kAlignVMask) == kAlignBottom) y += area.height() - size.bottom;
    // Ink is found in pixels, so the box is scaled and rounded outwards. A left edge at 60.3 and
    // scale 2 gives 120.6, and pixel 120 may already be partly covered; rounding inwards would
    // reject it.
    const Rect box(static_cast<std::int32_t>(std::floor(x * c.scale)),
                   static_cast<std::int32_t>(std::floor(y * c.scale)),
                   static_cast<std::int32_t>(std::ceil((x + size.right) * c.scale)),
                   static_cast<std::int32_t>(std::ceil((y + size.bottom) * c.scale)));

    const Rect ink = test::inkBounds(canvas.bitmap, kColorWhite);
    // Without this a text that was not drawn at all would leave nothing to compare.
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(box.contains(ink)) << "ink " << ink.left << "," << ink.top << "," << ink.right << ","
                                   << ink.bottom << " box " << box.left << "," << box.top << "," << box.right
                                   << "," << box.bottom;
    // And it fills most of the box's width: the box is not just large.
    EXPECT_GT(ink.width(), box.width() * 8 / 10);
}

INSTANTIATE_TEST_SUITE_P(Text, TextInk,
                         ::testing::Values(PlacedTextCase{"left top", kAlignLeft | kAlignTop, 1},
                                           PlacedTextCase{"centred on top", kAlignHCenter, 1},
                                           PlacedTextCase{"right", kAlignRight, 1},
                                           PlacedTextCase{"centred in the box", kAlignCenter, 1},
                                           PlacedTextCase{"right bottom", kAlignRight | kAlignBottom, 1},
                                           PlacedTextCase{"left top at scale 2", kAlignLeft, 2},
                                           PlacedTextCase{"centred at scale 2", kAlignCenter, 2},
                                           PlacedTextCase{"right bottom at scale 2",
                                                          kAlignRight | kAlignBottom, 2}),
                         test::CaseName());

TEST(TextDrawing, GlyphsFollowAScalingTransform) {
    test::Canvas canvas(200, 60, 1, kColorWhite);
    // This drawing at plain size ends near x = 20, left of the scaled one, so it does not affect
    // the right edge checked below. It also means the same glyphs have been drawn small once
    // before they are needed large.
    canvas.port->drawText("Hq", Rect(0, 0, 20, 20), kFont, Brush(kColorBlack), 0); // before the transform
    // Maps x to 2x + 40 and y to 2y, so the second text starts at pixel 40.
    canvas.port->addTransform(Transform(2, 0, 0, 2, 40, 0));
    canvas.port->drawText("Hq", Rect(0, 0, 60, 30), kFont, Brush(kColorBlack), 0);
    const RectF size = helper().measureText("Hq", kFont);
    const Rect scaled = test::inkBounds(canvas.bitmap, kColorWhite);
    // The ink may be a little narrower than the measured width. For a width of 18 the right edge
    // must lie from 40 + 28 = 68 to 40 + 36 = 76; glyphs left unscaled would end at about 58.
    EXPECT_GE(scaled.right, 40 + static_cast<std::int32_t>(size.right * 2 * 0.8f)) << "twice as wide";
    EXPECT_LE(scaled.right, 40 + static_cast<std::int32_t>(std::ceil(size.right * 2)));
    // The factor is lower than for the width because a line's height includes room that these
    // letters leave empty.
    EXPECT_GE(scaled.bottom, static_cast<std::int32_t>(size.bottom * 2 * 0.7f)) << "twice as high";
}

TEST(TextDrawing, LinesLineUpByTheAlignment) {
    // The short line sits at the left, centre or right of the long one.
    const Font big("DejaVu Sans", 20);
    const float longWidth = helper().getTextWidth("WWWWWW", big);
    for (const std::int32_t across : {kAlignLeft, kAlignHCenter, kAlignRight}) {
        test::Canvas canvas(200, 60, 1, kColorWhite);
        canvas.port->drawText("I\nWWWWWW", Rect(0, 0, 200, 60), big, Brush(kColorBlack), across);
        // This is the left edge of the block as wide as the long line. If that is 120 wide, the
        // block starts at 0, 40 or 80 on the canvas of 200.
        const float left = across == kAlignLeft      ? 0
                           : across == kAlignHCenter ? (200 - longWidth) / 2
                                                     : 200 - longWidth;
        // The first line's ink: rows above the middle.
        Rect firstLine;
        // Rows 0 to 24 stand for the first line at this font size. Each inked pixel is joined as a
        // box of one pixel, so the result is the tight bounds of the "I".
        for (std::int32_t y = 0; y < 25; ++y)
            for (std::int32_t x = 0; x < 200; ++x)
                if (canvas.at(x, y) != kColorWhite) firstLine.join(Rect(x, y, x + 1, y + 1));
        ASSERT_FALSE(firstLine.isEmpty()) << across;
        const float centre = (firstLine.left + firstLine.right) / 2.0f;
        // The middle of the "I" lies about half its own width in from the edge, hence the 3. With
        // a block from 80 to 200 it is expected near 197 at the right and 140 when centred, give
        // or take 4.
        const float expected = across == kAlignLeft    ? left + 3
                               : across == kAlignRight ? left + longWidth - 3
                                                       : left + longWidth / 2;
        EXPECT_NEAR(centre, expected, 4) << across;
    }
}

TEST(TextDrawing, TextLargerThanItsRectangleIsClippedToIt) {
    test::Canvas canvas(100, 40, 1, kColorWhite);
    // The text is wider than 30 and centred, so it runs over on both sides, and both edges of the
    // rectangle have to cut it.
    canvas.port->drawText("Wide text that does not fit", Rect(10, 10, 40, 30), kFont, Brush(kColorBlack),
                          kAlignCenter);
    const Rect ink = test::inkBounds(canvas.bitmap, kColorWhite);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(Rect(10, 10, 40, 30).contains(ink));
}

TEST(TextDrawing, BrushColourAndGradientsPaintTheGlyphs) {
    test::Canvas canvas(100, 30);
    canvas.port->drawText("MMMM", Rect(0, 0, 100, 30), Font("DejaVu Sans", 20), Brush(Color(0, 0, 255)), 0);
    std::int32_t blue = 0;
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 100; ++x) {
            const Color c = canvas.at(x, y);
            // Untouched pixels are transparent and have no colour to check.
            if (c.alpha == 0) continue;
            // Partly covered edge pixels may have less alpha, but no red or green may creep in
            // from blending with the empty background.
            EXPECT_EQ(c.red, 0);
            EXPECT_EQ(c.green, 0);
            // Counts fully covered pixels only, to show that the strokes reach the full brush
            // colour and are not just faint edges.
            if (c == Color(0, 0, 255)) ++blue;
        }
    EXPECT_GT(blue, 40);
}

TEST(TextDrawing, NothingForEmptyTextOrAnEmptyBrush) {
    test::Canvas canvas(40, 20);
    canvas.port->drawText("", Rect(0, 0, 40, 20), kFont, Brush(kColorBlack), 0);
    // A brush with a null object has nothing to paint with, so the "x" leaves no ink although its
    // text is valid.
    canvas.port->drawText("x", Rect(0, 0, 40, 20), kFont, Brush::withObject(nullptr), 0);
    canvas.port->drawText(static_cast<const IString*>(nullptr), Rect(0, 0, 40, 20), kFont, Brush(kColorBlack),
                          0);
    EXPECT_TRUE(test::inkBounds(canvas.bitmap, kColorTransparent).isEmpty());
}

// ---- shortening --------------------------------------------------------------------------------------

const std::string kEllipsis = "\xE2\x80\xA6";
// Plain ASCII, so each character is one byte and the tests below can cut it at any byte offset.
const std::string kLong = "Channel strip volume automation";

struct ShortenCase {
    const char* what;
    std::int32_t mode;
    /** Whether the result has the form: a head of the text, the ellipsis, a tail of it. */
    bool head, ellipsis, tail;
};

class Shortening : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(Shortening, KeepsAsMuchAsFits) {
    const ShortenCase& c = GetParam();
    // Half the full width forces every mode to shorten, yet leaves room for the ellipsis and some
    // text.
    const float limit = helper().getTextWidth(kLong, kFont) / 2;
    std::string out;
    ASSERT_TRUE(helper().shortenText(out, kLong, kFont, limit, c.mode));
    EXPECT_LE(helper().getTextWidth(out, kFont), limit);
    // Splits the result at the ellipsis. Without one the whole result counts as head and the tail
    // is empty, which is the form the clip mode gives.
    const std::size_t mark = out.find(kEllipsis);
    EXPECT_EQ(mark != std::string::npos, c.ellipsis) << out;
    const std::string head = out.substr(0, mark == std::string::npos ? out.size() : mark);
    const std::string tail = mark == std::string::npos ? "" : out.substr(mark + kEllipsis.size());
    EXPECT_EQ(kLong.compare(0, head.size(), head), 0) << out;
    EXPECT_TRUE(kLong.ends_with(tail)) << out;
    EXPECT_EQ(!head.empty(), c.head) << out;
    EXPECT_EQ(!tail.empty(), c.tail) << out;

    // One more character of the text would not fit.
    std::string longer;
    // Builds the next longer result of the same form. In the middle mode the head grows first: 5
    // and 5 characters become 6 and 5, while 6 and 5 become 6 and 6. The start mode adds to the
    // tail, and the others to the head, with the ellipsis only if the mode uses it.
    if (c.mode == IGraphicsHelper::kShortenStart)
        longer = kEllipsis + kLong.substr(kLong.size() - tail.size() - 1);
    else if (c.mode == IGraphicsHelper::kShortenMiddle)
        longer = kLong.substr(0, head.size() + (head.size() == tail.size() ? 1 : 0)) + kEllipsis +
                 kLong.substr(kLong.size() - tail.size() - (head.size() == tail.size() ? 0 : 1));
    else
        longer = kLong.substr(0, head.size() + 1) + (c.ellipsis ? kEllipsis : "");
    // Together with the check against the limit above, this shows that the result is the longest
    // that fits and not just one that fits.
    EXPECT_GT(helper().getTextWidth(longer, kFont), limit) << longer;
}

// The flags describe the form by mode: clip keeps a head alone, start a tail, end a head, and
// middle both, the last three with the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Text, Shortening,
    ::testing::Values(ShortenCase{"clip", IGraphicsHelper::kShortenClip, true, false, false},
                      ShortenCase{"start", IGraphicsHelper::kShortenStart, false, true, true},
                      ShortenCase{"middle", IGraphicsHelper::kShortenMiddle, true, true, true},
                      ShortenCase{"end, the mode of list cells", IGraphicsHelper::kShortenEnd, true, true,
                                  false}),
    test::CaseName());

TEST(Shortening, TextThatFitsComesBackAsItIs) {
    std::string out = "old";
    ASSERT_TRUE(helper().shortenText(out, "Mix", kFont, 1000, 3));
    EXPECT_EQ(out, "Mix");
    // An empty text fits even a limit of 0, and no ellipsis is added, since nothing was cut.
    ASSERT_TRUE(helper().shortenText(out, "", kFont, 0, 3));
    EXPECT_EQ(out, "");
}

TEST(Shortening, TooNarrowForTheEllipsisGivesNothing) {
    std::string out = "old";
    // Half a unit less than the ellipsis needs. The call still succeeds with an empty result, for
    // which the caller must be prepared; it is not a refusal.
    ASSERT_TRUE(helper().shortenText(out, kLong, kFont, helper().getTextWidth(kEllipsis, kFont) - 0.5f, 3));
    EXPECT_EQ(out, "");
    // The limit is inclusive: with exactly its own width the ellipsis fits, though no text does.
    ASSERT_TRUE(helper().shortenText(out, kLong, kFont, helper().getTextWidth(kEllipsis, kFont), 3));
    EXPECT_EQ(out, kEllipsis);
}

TEST(Shortening, NeverSplitsACharacterFromItsAccent) {
    std::string accented;
    for (int i = 0; i < 20; ++i)
        accented += "e\xCC\x81"; // e and a combining acute accent
    for (const std::int32_t mode : {0, 1, 2, 3}) {
        // Eight widths from 5 to 54 move the cut through the text, so it does not just happen to
        // fall between whole pairs at one width.
        for (float limit = 5; limit < 60; limit += 7) {
            std::string out;
            ASSERT_TRUE(helper().shortenText(out, accented, kFont, limit, mode));
            std::string rest = out;
            // Takes out each ellipsis so that only pieces of the text remain. The mark is three
            // bytes long like a pair, so the length check alone would not notice it.
            for (std::size_t at; (at = rest.find(kEllipsis)) != std::string::npos;)
                rest.erase(at, kEllipsis.size());
            // Each pair is one byte for the letter and two for the accent. A cut between them
            // would leave a length such as 4 or 5, and an accent without its letter would fail the
            // comparison below.
            EXPECT_EQ(rest.size() % 3, 0u) << mode << " " << limit << " " << out;
            for (std::size_t i = 0; i < rest.size(); i += 3)
                EXPECT_EQ(rest.substr(i, 3), "e\xCC\x81") << mode << " " << limit;
        }
    }
}

TEST(Shortening, RefusesUnknownModesAndMalformedText) {
    std::string out = "old";
    EXPECT_FALSE(helper().shortenText(out, kLong, kFont, 20, 4));
    // A refusal also empties the result, so the old content cannot be taken for an answer.
    EXPECT_EQ(out, "");
    EXPECT_FALSE(helper().shortenText(out, kLong, kFont, 20, -1));
    // The text ends after the first byte of a two-byte character. Measuring replaces such bytes,
    // but shortening refuses them.
    EXPECT_FALSE(helper().shortenText(out, "ab\xC3", kFont, 20, 3));
    EXPECT_FALSE(helper().shortenText(out, kLong, kFont, std::numeric_limits<float>::quiet_NaN(), 3));
}

} // namespace
} // namespace tz
