// The graphics helper: colour text, the default font, gradient and path factories.
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

// Exercises the graphics helper from the outside: colours written to text and read back, the
// default font, and the gradients and paths it creates. The default font is state that the helper
// keeps between calls, so the test that changes it has to put it back. Created objects arrive as
// owned references and are adopted at once. Gradients are judged by what their getters return
// after setup, paths by their bounds or by the pixels they leave on a small canvas.
IGraphicsHelper& graphicsHelper() { return ZorvGetGraphicsHelper(); }

// ---- colour text -------------------------------------------------------------------------------------

struct ColorTextCase {
    const char* what;
    Color color;
    // With 1, an opaque colour is written without its alpha digits; with 0, the alpha is written
    // even when it is FF.
    std::int32_t flags;
    const char* text;
};

class ColorToText : public ::testing::TestWithParam<ColorTextCase> {};

TEST_P(ColorToText, WritesHexAndReadsBack) {
    const ColorTextCase& c = GetParam();
    char buffer[256];
    // Filling the buffer with 'x' means the terminator has to come from colorToString, not from
    // memory that happened to be zero.
    std::memset(buffer, 'x', sizeof(buffer));
    ASSERT_TRUE(graphicsHelper().colorToString(c.color, buffer, sizeof(buffer), c.flags));
    EXPECT_STREQ(buffer, c.text);
    Color back;
    // The short form has lost its alpha digits, so the round trip works only because six digits
    // are read as opaque.
    ASSERT_TRUE(graphicsHelper().stringToColor(back, buffer));
    EXPECT_EQ(back, c.color);
}

// A colour word holds red in its lowest byte and alpha in its highest: 0xFF563412 is red 12, green
// 34, blue 56, alpha FF, and so gives "#123456".
INSTANTIATE_TEST_SUITE_P(
    ColorText, ColorToText,
    ::testing::Values(ColorTextCase{"opaque short", Color::fromWord(0xFF563412u), 1, "#123456"},
                      ColorTextCase{"translucent keeps its alpha", Color(0xFF, 0, 0, 0x80), 1, "#FF000080"},
                      ColorTextCase{"transparent black", Color(), 1, "#00000000"},
                      ColorTextCase{"without the short flag always with alpha", Color(0xAB, 0xCD, 0xEF), 0,
                                    "#ABCDEFFF"},
                      ColorTextCase{"white", kColorWhite, 1, "#FFFFFF"}),
    test::CaseName());

TEST(ColorText, TooSmallBufferGivesFalseAndEmptyText) {
    char buffer[8] = "xxxxxxx";
    EXPECT_TRUE(graphicsHelper().colorToString(kColorWhite, buffer, 8, 1)); // "#FFFFFF" and its terminator
    // Alpha 1 forces the long form, nine characters and a terminator, which needs 10 bytes. The
    // text is not cut to fit: the call fails and leaves an empty string.
    EXPECT_FALSE(graphicsHelper().colorToString(kColorWhite.withAlpha(1), buffer, 8, 1));
    EXPECT_STREQ(buffer, "");
    // With size 0 there is no room even for the terminator, so this call and the one with a null
    // buffer can only report failure.
    EXPECT_FALSE(graphicsHelper().colorToString(kColorWhite, buffer, 0, 1));
    EXPECT_FALSE(graphicsHelper().colorToString(kColorWhite, nullptr, 8, 1));
}

struct ColorParseCase {
    const char* what;
    const char* text;
    bool read;
    // Compared only when read is true; rows for refused text leave it at 0.
    std::uint32_t word = 0;
};

class ColorFromText : public ::testing::TestWithParam<ColorParseCase> {};

TEST_P(ColorFromText, ReadsOnlyWholeHexForms) {
    const ColorParseCase& c = GetParam();
    // An unusual starting value, so that a refused text which still changed some channel would
    // show up below.
    const Color before(1, 2, 3, 4);
    Color color = before;
    EXPECT_EQ(graphicsHelper().stringToColor(color, c.text), c.read);
    EXPECT_EQ(color.toWord(), c.read ? c.word : before.toWord());
}

// "#+12345" has the right length for six digits, so a length check alone does not catch it, and a
// number parser that takes a leading sign would accept it. Each character after the hash must
// itself be a hex digit.
INSTANTIATE_TEST_SUITE_P(
    ColorText, ColorFromText,
    ::testing::Values(
        ColorParseCase{"six digits are opaque", "#123456", true, 0xFF563412u},
        ColorParseCase{"lower case", "#abcdef", true, 0xFFEFCDABu},
        ColorParseCase{"mixed case with alpha", "#aBcDeF80", true, 0x80EFCDABu},
        ColorParseCase{"eight digits", "#12345600", true, 0x00563412u}, ColorParseCase{"empty", "", false},
        ColorParseCase{"hash only", "#", false}, ColorParseCase{"no hash", "123456", false},
        ColorParseCase{"five digits", "#12345", false}, ColorParseCase{"seven digits", "#1234567", false},
        ColorParseCase{"nine digits", "#123456789", false}, ColorParseCase{"not hex", "#12345G", false},
        ColorParseCase{"space before", " #123456", false}, ColorParseCase{"space after", "#123456 ", false},
        ColorParseCase{"sign inside", "#+12345", false}),
    test::CaseName());

// ---- default font ------------------------------------------------------------------------------------

TEST(DefaultFont, IsDejaVuSansUntilSetOtherwise) {
    // Kept for the last line of the test. The checks use EXPECT, which carries on after a failure,
    // so the font is restored even when one of them fails.
    const Font original = graphicsHelper().getDefaultFont();
    EXPECT_EQ(original.face, "DejaVu Sans");
    EXPECT_EQ(original.size, 10.0f);
    EXPECT_EQ(original.lineSpacing, 1.0f);

    // Every field set here differs from the plain default, so a field lost on the way through the
    // helper breaks the comparison.
    Font bigger("DejaVu Sans", 14, Font::kBold);
    bigger.styleName = "Bold";
    bigger.word1 = 7;
    bigger.word2 = -3;
    graphicsHelper().setDefaultFont(bigger);
    EXPECT_EQ(graphicsHelper().getDefaultFont(), bigger) << "every field passes through";
    // An empty face and size now measure as the new default.
    EXPECT_EQ(graphicsHelper().getTextWidth("Mix", Font()),
              graphicsHelper().getTextWidth("Mix", Font("DejaVu Sans", 14)));

    graphicsHelper().setDefaultFont(Font());
    EXPECT_EQ(graphicsHelper().getDefaultFont().face, "DejaVu Sans")
        << "an empty face stands for the default face";
    EXPECT_EQ(graphicsHelper().getDefaultFont().size, 10.0f);
    // Later tests in the same process would otherwise measure and draw with whatever font was set
    // last.
    graphicsHelper().setDefaultFont(original);
}

// ---- gradients ---------------------------------------------------------------------------------------

TEST(GradientFactory, KindZeroIsLinearAnsweringItsIdentifier) {
    char text[UID::kTextLength + 1];
    // Pins the identifier's text form, so a change to either its value or its formatting fails
    // here.
    IGradient::iid.format(text, sizeof(text));
    EXPECT_STREQ(text, "{7BD22D20-7B00-44E8-9BFE-2333ADCEA612}");

    // createGradient and queryInterface both hand over a reference that the caller must release.
    // That is why even results that are only tested for null go through adoptRef.
    ObjectRef<IUnknown> linear = adoptRef(graphicsHelper().createGradient(0));
    ASSERT_TRUE(linear);
    EXPECT_TRUE(adoptRef(queryInterface<IGradient>(linear)));
    // Each kind answers its own interface and not the other's; GradientStops relies on this to
    // tell the two apart.
    EXPECT_FALSE(adoptRef(queryInterface<IRadialGradient>(linear)));
    ObjectRef<IUnknown> radial = adoptRef(graphicsHelper().createGradient(1));
    ASSERT_TRUE(radial);
    EXPECT_TRUE(adoptRef(queryInterface<IRadialGradient>(radial)));
    EXPECT_FALSE(adoptRef(queryInterface<IGradient>(radial)));
    // Only kinds 0 and 1 exist; a number on either side gives null.
    EXPECT_FALSE(adoptRef(graphicsHelper().createGradient(2)));
    EXPECT_FALSE(adoptRef(graphicsHelper().createGradient(-1)));
}

struct StopsCase {
    const char* what;
    std::vector<GradientStop> stops;
    bool accepted;
};

class GradientStops : public ::testing::TestWithParam<StopsCase> {};

TEST_P(GradientStops, UpToFourInOrder) {
    const StopsCase& c = GetParam();
    // Both kinds must follow the same rules for stops. Exactly one of linear and radial is set in
    // each pass, and the conditional expressions below pick that one.
    for (const std::int32_t kind : {0, 1}) {
        ObjectRef<IUnknown> object = adoptRef(graphicsHelper().createGradient(kind));
        ObjectRef<IGradient> linear = adoptRef(queryInterface<IGradient>(object));
        ObjectRef<IRadialGradient> radial = adoptRef(queryInterface<IRadialGradient>(object));
        // A valid setup comes first, so that a refused second one has earlier stops to keep.
        const GradientStop first[] = {{0, kColorBlack}, {1, kColorWhite}};
        ASSERT_TRUE(linear ? linear->setup(PointF(0, 0), PointF(1, 1), first, 2, 0)
                           : radial->setup(PointF(0, 0), 5, first, 2, 0));
        const std::int32_t count = static_cast<std::int32_t>(c.stops.size());
        const bool accepted = linear ? linear->setup(PointF(2, 3), PointF(4, 5), c.stops.data(), count, 0)
                                     : radial->setup(PointF(2, 3), 7, c.stops.data(), count, 0);
        EXPECT_EQ(accepted, c.accepted);
        const std::int32_t kept = linear ? linear->getStopCount() : radial->getStopCount();
        const auto stopAt = [&](std::int32_t i) { return linear ? linear->getStop(i) : radial->getStop(i); };
        if (c.accepted) {
            // ASSERT rather than EXPECT, because the loop below indexes by count and makes sense
            // only if that many stops were kept.
            ASSERT_EQ(kept, count);
            for (std::int32_t i = 0; i < count; ++i) {
                EXPECT_EQ(stopAt(i).position, c.stops[static_cast<std::size_t>(i)].position);
                EXPECT_EQ(stopAt(i).color, c.stops[static_cast<std::size_t>(i)].color);
            }
        } else {
            EXPECT_EQ(kept, 2) << "a refused setup keeps the one before";
            EXPECT_EQ(stopAt(1).color, kColorWhite);
        }
        // Index 9 lies past the largest accepted count of four, so this holds for every row.
        EXPECT_EQ(stopAt(9).color, Color()) << "outside the stops: a zero stop";
    }
}

// Comparisons with NaN are false, so a check written as "below 0 or above 1" would let it through;
// refusing it takes a test of its own or one phrased the other way round.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Equal positions are allowed, as the two stops at 0.2 show, so the order need only never go down.
// A single stop at 0.5 shows that the stops need not reach 0 or 1. The five stops are in order and
// in range, so their number alone refuses them.
INSTANTIATE_TEST_SUITE_P(
    Gradients, GradientStops,
    ::testing::Values(
        StopsCase{"two", {{0, kColorBlack}, {1, kColorWhite}}, true},
        StopsCase{
            "four", {{0, kColorBlack}, {0.2f, kColorWhite}, {0.2f, kColorBlack}, {1, kColorWhite}}, true},
        StopsCase{"one", {{0.5f, kColorWhite}}, true}, StopsCase{"none", {}, false},
        StopsCase{"five",
                  {{0, kColorBlack},
                   {0.1f, kColorBlack},
                   {0.2f, kColorBlack},
                   {0.3f, kColorBlack},
                   {1, kColorBlack}},
                  false},
        StopsCase{"out of order", {{0.5f, kColorBlack}, {0.25f, kColorWhite}}, false},
        StopsCase{"beyond one", {{0, kColorBlack}, {1.5f, kColorWhite}}, false},
        StopsCase{"below zero", {{-0.1f, kColorBlack}, {1, kColorWhite}}, false},
        StopsCase{"not a number", {{0, kColorBlack}, {kNaN, kColorWhite}}, false}),
    test::CaseName());

TEST(GradientFactory, RefusesBadGeometry) {
    // The inner adoptRef holds the new object until the end of the statement, by which time
    // queryInterface has supplied the reference that radial keeps.
    ObjectRef<IRadialGradient> radial =
        adoptRef(queryInterface<IRadialGradient>(adoptRef(graphicsHelper().createGradient(1))));
    const GradientStop stops[] = {{0, kColorBlack}, {1, kColorWhite}};
    // The radius must be above zero: 0 is refused just as -3 is.
    EXPECT_FALSE(radial->setup(PointF(0, 0), 0, stops, 2, 0));
    EXPECT_FALSE(radial->setup(PointF(0, 0), -3, stops, 2, 0));
    EXPECT_FALSE(radial->setup(PointF(kNaN, 0), 3, stops, 2, 0));
    EXPECT_TRUE(radial->setup(PointF(1, 2), 3, stops, 2, 0));
    EXPECT_EQ(radial->getCentre(), PointF(1, 2));
    EXPECT_EQ(radial->getRadius(), 3.0f);
    ObjectRef<IGradient> linear =
        adoptRef(queryInterface<IGradient>(adoptRef(graphicsHelper().createGradient(0))));
    EXPECT_FALSE(linear->setup(PointF(0, 0), PointF(0, kNaN), stops, 2, 0));
    // A null array with a count of 2 must be refused before any stop is read.
    EXPECT_FALSE(linear->setup(PointF(0, 0), PointF(1, 0), nullptr, 2, 0));
    EXPECT_TRUE(linear->setup(PointF(0, 0), PointF(1, 0), stops, 2, 0));
    EXPECT_EQ(linear->getEndPoint(), PointF(1, 0));
}

// ---- paths -------------------------------------------------------------------------------------------

TEST(Paths, BoundsCoverEverythingAdded) {
    ObjectRef<IGraphicsPath> path = adoptRef(graphicsHelper().createPath());
    EXPECT_TRUE(path->isEmpty());
    EXPECT_EQ(path->getBounds(), RectF());
    path->moveTo(PointF(5, 5));
    path->lineTo(PointF(10, 2));
    // Control points count towards the bounds, although the curve does not reach them: the right
    // edge 14 and the bottom edge 9 both come from (14, 9).
    path->cubicTo(PointF(12, 3), PointF(14, 9), PointF(11, 8));
    // The arc counts with its whole rectangle. The quarter drawn covers only x 0 to 4 and y 4 to
    // 8, yet the expected left edge -4 and top edge 0 come from the rectangle.
    path->addArc(RectF(-4, 0, 4, 8), 0, 90);
    path->closeFigure();
    path->lineTo(PointF(kNaN, 1)); // ignored
    EXPECT_FALSE(path->isEmpty());
    EXPECT_EQ(path->getBounds(), RectF(-4, 0, 14, 9));
}

TEST(Paths, RectangleAndFullCircleFillTheRegionBetween) {
    ObjectRef<IGraphicsPath> path = adoptRef(graphicsHelper().createPath());
    path->addRect(Rect(0, 0, 20, 20));
    path->addArc(Rect(0, 0, 20, 20), 0, 360);
    test::Canvas canvas(20, 20);
    // The checks below compare exact colours, and a blended edge pixel would match neither black
    // nor transparent, so the mode is set to 0 before painting.
    canvas.port->setMode(0);
    canvas.port->fillPath(path, Brush(kColorBlack));
    EXPECT_EQ(canvas.at(0, 0), kColorBlack);
    EXPECT_EQ(canvas.at(19, 19), kColorBlack);
    // Points within the circle are enclosed by both figures and stay empty, while the corners are
    // enclosed by the rectangle alone and get filled. The probe at (10, 1) lies just inside the
    // rim.
    EXPECT_EQ(canvas.at(10, 10), kColorTransparent);
    EXPECT_EQ(canvas.at(10, 1), kColorTransparent);
}

TEST(Paths, ArcJoinsTheOpenFigureWithALine) {
    // A pie slice: centre, line to the rim, a quarter arc clockwise from 0 degrees (pointing right, then
    // down on screen), closed back to the centre.
    ObjectRef<IGraphicsPath> path = adoptRef(graphicsHelper().createPath());
    path->moveTo(PointF(10, 10));
    // The arc starts at (20, 10), away from the current point (10, 10), so the line between them
    // has to be added by addArc itself.
    path->addArc(Rect(0, 0, 20, 20), 0, 90);
    path->closeFigure();
    test::Canvas canvas(20, 20);
    canvas.port->setMode(0);
    canvas.port->fillPath(path, Brush(kColorBlack));
    // This pixel shows that the centre belongs to the figure. Without the joining line the arc
    // would close along the chord from (20, 10) to (10, 20), where x + y = 30; the pixel's middle
    // (14.5, 14.5) adds up to 29 and would stay empty.
    EXPECT_EQ(canvas.at(14, 14), kColorBlack) << "lower right quarter";
    EXPECT_EQ(canvas.at(5, 5), kColorTransparent);
    EXPECT_EQ(canvas.at(14, 5), kColorTransparent);
    EXPECT_EQ(canvas.at(5, 14), kColorTransparent);
}

TEST(Paths, ArcsRunClockwiseOnScreenForPositiveSweeps) {
    struct Case {
        float start, sweep;
        Rect quarter; // where the stroke lies
    };
    // 0 degrees points right and 90 down, as y grows downwards.
    for (const Case c : {Case{180, 90, Rect(0, 0, 10, 10)}, Case{0, -90, Rect(10, 0, 20, 10)},
                         Case{90, 90, Rect(0, 10, 10, 20)}}) {
        ObjectRef<IGraphicsPath> path = adoptRef(graphicsHelper().createPath());
        // The inset of 2 gives a radius of 8, and half the pen's width adds 1, so the stroke ends
        // 9 from the centre and is not cut off by the canvas edge.
        path->addArc(Rect(2, 2, 18, 18), c.start, c.sweep);
        test::Canvas canvas(20, 20);
        canvas.port->setMode(0);
        canvas.port->drawPath(path, Pen(kColorBlack, 2));
        const std::int32_t inside = test::countPixels(canvas.bitmap, c.quarter, kColorBlack);
        // A quarter arc is about 12.6 long and the pen 2 wide, some 25 pixels, so 10 is a loose
        // lower limit. It is needed because the equality below would also hold for an empty
        // canvas, as 0 equals 0.
        EXPECT_GT(inside, 10) << c.start << " " << c.sweep;
        // The whole canvas holds no more black than the expected quarter, so an arc running the
        // wrong way or a stray joining line fails here.
        EXPECT_EQ(test::countPixels(canvas.bitmap, Rect(0, 0, 20, 20), kColorBlack), inside)
            << c.start << " " << c.sweep;
    }
}

} // namespace
} // namespace tz
