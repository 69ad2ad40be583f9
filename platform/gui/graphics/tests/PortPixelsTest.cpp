// Pixels that ports draw into bitmaps: exact where anti-aliasing is off.
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tz {
namespace {

using test::Canvas;
using test::countPixels;

// Draws through ports into small bitmaps and compares the pixels that come out. Exact shapes run
// from a table: a case draws in points with smoothing off, and a rule in device pixels says which
// pixels must be red. Round shapes and gradients are checked at chosen pixels, by counts or within
// a tolerance, since their edges and colour steps round. The image tests use a pattern whose
// colour tells its position, so a shifted or wrongly cut source shows. The last tests cover the
// bitmaps themselves: their formats, pixel access and size limits.
constexpr Color kRed{255, 0, 0};
constexpr Color kGreen{0, 255, 0};
constexpr Color kBlue{0, 0, 255};

// ---- exact shapes without anti-aliasing -------------------------------------------------------------

struct ExactCase {
    const char* what;
    // Device pixels per point. The drawing is given in points and the rule below in device pixels,
    // so at scale 2 the numbers in the two differ by that factor.
    float scale;
    std::function<void(IGraphicsPort&)> draw;
    /** Whether the device pixel (x, y) gets the colour; every other pixel stays transparent. */
    std::function<bool(int x, int y)> painted;
};

class ExactShapes : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactShapes, PaintExactlyTheirPixels) {
    const ExactCase& c = GetParam();
    Canvas canvas(20, 20, c.scale);
    ASSERT_TRUE(canvas);
    // Has to come before drawing. A new port smooths edges, and partly covered pixels would be
    // neither red nor transparent.
    canvas.port->setMode(0);
    c.draw(*canvas.port);
    const int size = static_cast<int>(20 * c.scale);
    // Gathers the wrong positions into one message instead of failing once per pixel. The list
    // stops growing at about 400 characters, which is enough to show the shape of the error.
    std::string wrong;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Unpainted pixels are compared too, so a shape that spills over fails just like one
            // that falls short.
            const Color expected = c.painted(x, y) ? kRed : kColorTransparent;
            if (canvas.at(x, y) != expected && wrong.size() < 400)
                wrong += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        }
    EXPECT_EQ(wrong, "");
}

// Half open like the rectangles, so a case can repeat a rectangle's own edges as its ranges.
bool within(int v, int low, int high) { return v >= low && v < high; }

// The rules are worked out by hand, apart from the drawing code. At scale 2, Rect(1, 1, 3, 4)
// covers columns 2 to 5 and rows 2 to 7. A line paints its start pixel but not its end pixel, so
// the direction matters: from 9 back to 2 it covers 9 down to 3. A pen of width 3 on column 4
// spreads to both sides and covers columns 3 to 5.
INSTANTIATE_TEST_SUITE_P(
    Pixels, ExactShapes,
    ::testing::Values(
        ExactCase{"fill rectangle", 1, [](IGraphicsPort& p) { p.fillRect(Rect(2, 3, 7, 9), Brush(kRed)); },
                  [](int x, int y) { return within(x, 2, 7) && within(y, 3, 9); }},
        ExactCase{"fill rectangle at scale 2", 2,
                  [](IGraphicsPort& p) { p.fillRect(Rect(1, 1, 3, 4), Brush(kRed)); },
                  [](int x, int y) { return within(x, 2, 6) && within(y, 2, 8); }},
        ExactCase{"fill moved by a transform", 1,
                  [](IGraphicsPort& p) {
                      p.addTransform(Transform::translation(5, 6));
                      p.fillRect(Rect(0, 0, 3, 2), Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 5, 8) && within(y, 6, 8); }},
        ExactCase{"fill scaled by a transform", 1,
                  [](IGraphicsPort& p) {
                      // x' = 2x + 1 and y' = 3y, so columns 1 to 3 become 3 to 7 and rows 1 to 2
                      // become 3 to 6.
                      p.addTransform(Transform(2, 0, 0, 3, 1, 0));
                      p.fillRect(Rect(1, 1, 3, 2), Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 3, 7) && within(y, 3, 6); }},
        ExactCase{"fill turned a quarter by a transform", 1,
                  [](IGraphicsPort& p) {
                      p.addTransform(Transform(0, 1, -1, 0, 10, 0)); // (x, y) -> (10 - y, x)
                      // 10 - y turns rows 1 to 4 into columns 6 to 9, and x gives rows 2 to 6. The
                      // smaller y ends up on the right.
                      p.fillRect(Rect(2, 1, 6, 4), Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 6, 9) && within(y, 2, 6); }},
        ExactCase{"transforms add up", 1,
                  [](IGraphicsPort& p) {
                      p.addTransform(Transform::translation(4, 4));
                      // The transform added last acts on the points first: x = 1 becomes 1 * 2 + 4
                      // = 6. In the other order it would be (1 + 4) * 2 = 10.
                      p.addTransform(Transform::scaling(2, 2));
                      p.fillRect(Rect(1, 0, 2, 1), Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 6, 8) && within(y, 4, 6); }},
        ExactCase{"a transform that cannot be undone is ignored", 1,
                  [](IGraphicsPort& p) {
                      // All four factors are zero, which would squeeze the plane into one point.
                      // The next one holds a NaN. Both must leave the current transform as it was,
                      // so the square still lands on (1, 1).
                      p.addTransform(Transform(0, 0, 0, 0, 5, 5));
                      p.addTransform(Transform(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1, 0, 0));
                      p.fillRect(Rect(1, 1, 2, 2), Brush(kRed));
                  },
                  [](int x, int y) { return x == 1 && y == 1; }},
        ExactCase{"horizontal line leaves out its end pixel", 1,
                  [](IGraphicsPort& p) { p.drawLine(PointF(2, 5), PointF(9, 5), Pen(kRed)); },
                  [](int x, int y) { return within(x, 2, 9) && y == 5; }},
        ExactCase{"line drawn backwards leaves out its end pixel", 1,
                  [](IGraphicsPort& p) { p.drawLine(PointF(9, 5), PointF(2, 5), Pen(kRed)); },
                  [](int x, int y) { return within(x, 3, 10) && y == 5; }},
        ExactCase{"vertical line", 1,
                  [](IGraphicsPort& p) { p.drawLine(PointF(4, 1), PointF(4, 11), Pen(kRed)); },
                  [](int x, int y) { return x == 4 && within(y, 1, 11); }},
        ExactCase{"vertical line of width 3", 1,
                  [](IGraphicsPort& p) { p.drawLine(PointF(4, 1), PointF(4, 11), Pen(kRed, 3)); },
                  [](int x, int y) { return within(x, 3, 6) && within(y, 1, 11); }},
        ExactCase{"line at scale 2 is two pixels thick", 2,
                  [](IGraphicsPort& p) { p.drawLine(PointF(1, 3), PointF(5, 3), Pen(kRed)); },
                  [](int x, int y) { return within(x, 2, 10) && within(y, 6, 8); }},
        ExactCase{"diagonal line", 1,
                  [](IGraphicsPort& p) { p.drawLine(PointF(2, 2), PointF(8, 8), Pen(kRed)); },
                  [](int x, int y) { return x == y && within(x, 2, 8); }},
        ExactCase{"rectangle outline inside its rectangle", 1,
                  [](IGraphicsPort& p) { p.drawRect(Rect(2, 2, 8, 7), Pen(kRed)); },
                  [](int x, int y) {
                      // The pen stays inside the rectangle. As right and bottom are exclusive, the
                      // outline's last column is 7 and its last row is 6.
                      return within(x, 2, 8) && within(y, 2, 7) && (x == 2 || x == 7 || y == 2 || y == 6);
                  }},
        ExactCase{"outline of width 2", 1,
                  [](IGraphicsPort& p) { p.drawRect(Rect(2, 2, 10, 10), Pen(kRed, 2)); },
                  [](int x, int y) {
                      // Two pixels from each side leave the hole from 2 + 2 = 4 up to 10 - 2 = 8.
                      return within(x, 2, 10) && within(y, 2, 10) && !(within(x, 4, 8) && within(y, 4, 8));
                  }},
        ExactCase{"outline thicker than the rectangle fills it", 1,
                  [](IGraphicsPort& p) { p.drawRect(Rect(2, 2, 4, 5), Pen(kRed, 2)); },
                  [](int x, int y) { return within(x, 2, 4) && within(y, 2, 5); }},
        ExactCase{"clipped fill", 1,
                  [](IGraphicsPort& p) {
                      // The fill reaches column 6 and the clip starts at 4, so just columns 4 and
                      // 5 are painted, in rows 4 to 7.
                      p.clipRect(Rect(4, 4, 8, 8));
                      p.fillRect(Rect(0, 0, 6, 20), Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 4, 6) && within(y, 4, 8); }},
        ExactCase{"clips narrow each other and move with the transform", 1,
                  [](IGraphicsPort& p) {
                      p.clipRect(Rect(0, 0, 10, 10));
                      p.addTransform(Transform::translation(5, 5));
                      // Under the translation this clip covers 5 to 15. The first one keeps its
                      // place at 0 to 10, as it was set before the transform, and 5 to 10 is
                      // common to both. The fill covers 0 to 25 and so leaves the limits to the
                      // clips.
                      p.clipRect(Rect(0, 0, 10, 10));
                      p.fillRect(Rect(-5, -5, 20, 20), Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 5, 10) && within(y, 5, 10); }},
        ExactCase{"restore brings back the clip and the transform", 1,
                  [](IGraphicsPort& p) {
                      // Saved before the transform and the clip are changed. If either outlasted
                      // the restore, the final square would be moved by 3 or cut down.
                      p.saveState();
                      p.addTransform(Transform::translation(3, 3));
                      p.clipRect(Rect(0, 0, 1, 1));
                      p.restoreState();
                      p.restoreState(); // unmatched: nothing happens
                      p.fillRect(Rect(0, 0, 2, 2), Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 0, 2) && within(y, 0, 2); }},
        ExactCase{"empty clip draws nothing", 1,
                  [](IGraphicsPort& p) {
                      // A clip without width shuts everything out. It must not be ignored the way
                      // an unusable transform is, or the fill would cover the canvas.
                      p.clipRect(RectF(5, 5, 5, 9));
                      p.fillRect(Rect(0, 0, 20, 20), Brush(kRed));
                  },
                  [](int, int) { return false; }},
        ExactCase{"clip to a ring of two figures", 1,
                  [](IGraphicsPort& p) {
                      ObjectRef<IGraphicsPath> path = adoptRef(ZorvGetGraphicsHelper().createPath());
                      path->addRect(Rect(2, 2, 12, 12));
                      // The inner figure lies within the outer one and counts as a hole, as under
                      // the even-odd rule. What remains is a ring two pixels wide.
                      path->addRect(Rect(4, 4, 10, 10));
                      p.clipPath(path);
                      p.fillRect(Rect(0, 0, 20, 20), Brush(kRed));
                  },
                  [](int x, int y) {
                      return within(x, 2, 12) && within(y, 2, 12) && !(within(x, 4, 10) && within(y, 4, 10));
                  }},
        ExactCase{"fill a path of lines", 1,
                  [](IGraphicsPort& p) {
                      ObjectRef<IGraphicsPath> path = adoptRef(ZorvGetGraphicsHelper().createPath());
                      // The path runs round the rectangle (1, 1, 6, 4). Filling it covers the same
                      // pixels as fillRect would, without the right column and the bottom row.
                      path->moveTo(PointF(1, 1));
                      path->lineTo(PointF(6, 1));
                      path->lineTo(PointF(6, 4));
                      path->lineTo(PointF(1, 4));
                      path->closeFigure();
                      p.fillPath(path, Brush(kRed));
                  },
                  [](int x, int y) { return within(x, 1, 6) && within(y, 1, 4); }},
        ExactCase{"bad arguments draw nothing", 1,
                  [](IGraphicsPort& p) {
                      const float nan = std::numeric_limits<float>::quiet_NaN();
                      // One kind of bad input per call: a NaN edge, crossed edges, a line without
                      // length, pens of width zero and below, then a missing path, image, brush
                      // object and point array. All share one canvas, so a single painted pixel
                      // fails the case.
                      p.fillRect(RectF(nan, 0, 5, 5), Brush(kRed));
                      p.fillRect(Rect(5, 5, 2, 2), Brush(kRed));
                      p.drawLine(PointF(1, 1), PointF(1, 1), Pen(kRed));
                      p.drawLine(PointF(1, 1), PointF(5, 1), Pen(kRed, 0));
                      p.drawRect(Rect(1, 1, 5, 5), Pen(kRed, -1));
                      p.fillPath(nullptr, Brush(kRed));
                      p.drawImage(nullptr, PointF(0, 0));
                      p.fillRect(Rect(1, 1, 5, 5), Brush::withObject(nullptr));
                      // The count says three points although there is no array, so the pointer has
                      // to be checked before the count is trusted.
                      p.drawLines(nullptr, 3, Pen(kRed));
                  },
                  [](int, int) { return false; }}),
    test::CaseName());

// ---- round rectangles, ellipses and the mode word ---------------------------------------------------

TEST(RoundShapes, RoundRectangleLeavesItsCornersOut) {
    Canvas canvas(20, 20);
    canvas.port->setMode(0);
    canvas.port->fillRoundRect(Rect(0, 0, 20, 20), 6, 6, Brush(kRed));
    // (1, 1) shows that the corner is really round. Its centre at 1.5 lies 4.5 * 1.414, about 6.4,
    // from the arc's centre (6, 6), which is beyond the radius of 6. Pixel (3, 3) below is about
    // 3.5 away and must be filled.
    for (const Point corner : {Point(0, 0), Point(19, 0), Point(0, 19), Point(19, 19), Point(1, 1)})
        EXPECT_EQ(canvas.at(corner.x, corner.y), kColorTransparent) << corner.x << "," << corner.y;
    for (const Point edge :
         {Point(10, 0), Point(0, 10), Point(19, 10), Point(10, 19), Point(10, 10), Point(3, 3)})
        EXPECT_EQ(canvas.at(edge.x, edge.y), kRed) << edge.x << "," << edge.y;
}

TEST(RoundShapes, RoundOutlineKeepsTheInsideEmpty) {
    Canvas canvas(20, 20);
    canvas.port->setMode(0);
    canvas.port->drawRoundRect(Rect(0, 0, 20, 20), 5, 5, Pen(kRed));
    EXPECT_EQ(canvas.at(10, 0), kRed);
    EXPECT_EQ(canvas.at(0, 10), kRed);
    EXPECT_EQ(canvas.at(19, 10), kRed);
    EXPECT_EQ(canvas.at(10, 19), kRed);
    EXPECT_EQ(canvas.at(0, 0), kColorTransparent);
    // A pen one point wide stays within the outer two pixels even along the arcs, so the inner 16
    // x 16 must be untouched.
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(2, 2, 18, 18), kColorTransparent), 16 * 16);
}

TEST(RoundShapes, RadiiLargerThanTheRectangleMakeAnEllipse) {
    Canvas round(20, 10), ellipse(20, 10);
    round.port->setMode(0);
    ellipse.port->setMode(0);
    // The radii of 50 are far more than half the sides. Cut down to 10 and 5, the four corner arcs
    // meet and form the ellipse that fits the rectangle.
    round.port->fillRoundRect(Rect(0, 0, 20, 10), 50, 50, Brush(kRed));
    ellipse.port->fillEllipse(Rect(0, 0, 20, 10), Brush(kRed));
    // Equal counts do not prove equal positions, so the corner and the centre are checked as well.
    EXPECT_EQ(countPixels(round.bitmap, Rect(0, 0, 20, 10), kRed),
              countPixels(ellipse.bitmap, Rect(0, 0, 20, 10), kRed));
    EXPECT_EQ(round.at(0, 0), kColorTransparent);
    EXPECT_EQ(round.at(10, 5), kRed);
}

TEST(RoundShapes, ModeWordSwitchesAntiAliasing) {
    for (const std::int32_t mode : {0, 1}) {
        Canvas canvas(20, 20);
        EXPECT_EQ(canvas.port->getMode(), IGraphicsPort::kAntialias); // a new port smooths edges
        canvas.port->setMode(mode);
        EXPECT_EQ(canvas.port->getMode(), mode);
        canvas.port->fillEllipse(Rect(1, 1, 18, 17), Brush(kRed));
        // Counts the fully red and the fully transparent pixels. Partly covered ones fall into
        // neither group, so the sum reaches 20 * 20 = 400 just when no edge was smoothed.
        const std::int32_t full = countPixels(canvas.bitmap, Rect(0, 0, 20, 20), kRed);
        const std::int32_t empty = countPixels(canvas.bitmap, Rect(0, 0, 20, 20), kColorTransparent);
        if (mode == 0)
            EXPECT_EQ(full + empty, 400) << "no partly covered pixels without anti-aliasing";
        else
            EXPECT_LT(full + empty, 400) << "edges partly covered with anti-aliasing";
    }
}

TEST(RoundShapes, RestoreBringsBackTheMode) {
    Canvas canvas(4, 4);
    canvas.port->saveState();
    // Changed after the save, so the restore has something to undo. The mode thus belongs to the
    // saved state, like the clip and the transform.
    canvas.port->setMode(0);
    canvas.port->restoreState();
    EXPECT_EQ(canvas.port->getMode(), IGraphicsPort::kAntialias);
}

// ---- gradients ---------------------------------------------------------------------------------------

bool near(Color a, Color b, int tolerance) {
    // The tolerance applies to each channel by itself, alpha included, and 0 asks for equality.
    // Used through EXPECT_PRED3, which names the three arguments when the check fails.
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// Makes the gradient by its kind, then asks the object for the interface that can set it up. The
// brush gets the object itself. The local references end on return, so the brush has to keep the
// gradient alive.
Brush linearBrush(PointF from, PointF to, std::initializer_list<GradientStop> stops) {
    ObjectRef<IUnknown> object =
        adoptRef(ZorvGetGraphicsHelper().createGradient(IGraphicsHelper::kLinearGradient));
    ObjectRef<IGradient> gradient = adoptRef(queryInterface<IGradient>(object));
    // The check for the interface comes first, so setup is not called through an empty reference.
    // The stops need to be readable just for the length of the call.
    EXPECT_TRUE(gradient &&
                gradient->setup(from, to, stops.begin(), static_cast<std::int32_t>(stops.size()), 0));
    return Brush::withObject(object);
}

TEST(Gradients, LinearStopsLandWhereTheySay) {
    Canvas canvas(101, 4);
    // From the centre of the first pixel to the centre of the last: pixel x samples position x / 100.
    const Brush brush = linearBrush(PointF(0.5f, 0), PointF(100.5f, 0),
                                    {{0, kRed}, {0.25f, kGreen}, {0.75f, kBlue}, {1, Color(255, 255, 255)}});
    canvas.port->fillRect(Rect(0, 0, 101, 4), brush);
    EXPECT_PRED3(near, canvas.at(0, 2), kRed, 3);
    EXPECT_PRED3(near, canvas.at(25, 2), kGreen, 3);
    EXPECT_PRED3(near, canvas.at(75, 2), kBlue, 3);
    EXPECT_PRED3(near, canvas.at(100, 2), Color(255, 255, 255), 3);
    EXPECT_PRED3(near, canvas.at(50, 2), Color(0, 128, 128), 4); // halfway between green and blue
}

TEST(Gradients, VerticalTwoStopGradientFromTopToBottom) {
    Canvas canvas(4, 100);
    canvas.port->fillRect(Rect(0, 0, 4, 100),
                          linearBrush(PointF(0, 0), PointF(0, 100), {{0, kRed}, {1, kBlue}}));
    // The gradient runs from edge to edge, so row 0 is sampled at its centre, 0.5 / 100 of the
    // way. That is about 1 step of 255 away from pure red, which the tolerance of 4 covers.
    EXPECT_PRED3(near, canvas.at(1, 0), kRed, 4);
    EXPECT_PRED3(near, canvas.at(1, 99), kBlue, 4);
}

TEST(Gradients, GradientsFollowTheTransform) {
    Canvas canvas(40, 4);
    canvas.port->addTransform(Transform::translation(20, 0));
    canvas.port->fillRect(Rect(0, 0, 20, 4),
                          linearBrush(PointF(0, 0), PointF(20, 0), {{0, kRed}, {1, kBlue}}));
    // The gradient's points move with the rectangle. If they stayed in device coordinates, column
    // 20 would already be at the end of the gradient and blue. At its centre it is 0.5 / 20 along,
    // about 6 steps off red, hence the wider tolerance.
    EXPECT_PRED3(near, canvas.at(20, 1), kRed, 16);
    EXPECT_PRED3(near, canvas.at(39, 1), kBlue, 16);
}

TEST(Gradients, RadialFromCentreToRadius) {
    Canvas canvas(41, 41);
    ObjectRef<IUnknown> object =
        adoptRef(ZorvGetGraphicsHelper().createGradient(IGraphicsHelper::kRadialGradient));
    ObjectRef<IRadialGradient> radial = adoptRef(queryInterface<IRadialGradient>(object));
    ASSERT_TRUE(radial);
    const GradientStop stops[] = {{0, kRed}, {1, kBlue}};
    // (20.5, 20.5) is the centre of pixel (20, 20). The radius of 20 reaches exactly to the
    // centres of columns 0 and 40, so both show the last stop.
    ASSERT_TRUE(radial->setup(PointF(20.5f, 20.5f), 20, stops, 2, 0));
    canvas.port->fillRect(Rect(0, 0, 41, 41), Brush::withObject(object));
    EXPECT_PRED3(near, canvas.at(20, 20), kRed, 8);
    EXPECT_PRED3(near, canvas.at(0, 20), kBlue, 8);
    EXPECT_PRED3(near, canvas.at(40, 20), kBlue, 8);
    // The corner is 20 * 1.414, about 28, from the centre. Past the last stop the colour no longer
    // changes, so no tolerance is needed.
    EXPECT_PRED3(near, canvas.at(0, 0), kBlue, 0); // beyond the radius: the last stop
}

TEST(Gradients, GradientNotSetUpPaintsNothing) {
    Canvas canvas(4, 4);
    ObjectRef<IUnknown> object =
        adoptRef(ZorvGetGraphicsHelper().createGradient(IGraphicsHelper::kLinearGradient));
    // The gradient has neither points nor stops yet. The fill must leave all 4 * 4 pixels alone
    // rather than fall back to some colour.
    canvas.port->fillRect(Rect(0, 0, 4, 4), Brush::withObject(object));
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 4, 4), kColorTransparent), 16);
}

TEST(Gradients, TranslucentStopsBlendOverWhatIsThere) {
    Canvas canvas(10, 1, 1, Color(255, 255, 255));
    canvas.port->setMode(0);
    canvas.port->fillRect(Rect(0, 0, 10, 1), Brush(Color(0, 0, 0, 128)));
    // Black with alpha 128 over white leaves 255 * (1 - 128 / 255) = 127 in each colour channel.
    // Alpha is compared as well and stays full.
    EXPECT_PRED3(near, canvas.at(5, 0), Color(127, 127, 127), 1);
}

// ---- images ------------------------------------------------------------------------------------------

/** A bitmap of width x height points whose pixel (x, y) is (x * 40, y * 40, 200). */
ObjectRef<IBitmap> patternBitmap(std::int32_t width, std::int32_t height, float scale = 1) {
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(width, height, kBitmapARGB32, scale));
    // Filled by pixels, so at scale 2 the pattern has twice as many steps each way. The tests use
    // at most 4 pixels a side, where x * 40 stays at 120 or below and does not wrap.
    for (std::int32_t y = 0; y < bitmap->getPixelHeight(); ++y)
        for (std::int32_t x = 0; x < bitmap->getPixelWidth(); ++x)
            bitmap->setPixel(
                x, y, Color(static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40), 200));
    return bitmap;
}

// Must use the same formula as patternBitmap, as the image tests compare drawn pixels with it. The
// position goes into red and green, so swapped axes or an offset by one show up as a wrong colour.
Color patternAt(std::int32_t x, std::int32_t y) {
    return Color(static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40), 200);
}

TEST(Images, DrawnAtAPointPixelForPixel) {
    ObjectRef<IBitmap> image = patternBitmap(4, 3);
    Canvas canvas(10, 10);
    // Smoothing is left on here. At a whole position and in its own size the image must still
    // arrive unblurred.
    canvas.port->drawImage(image, PointF(5, 6));
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.at(5 + x, 6 + y), patternAt(x, y));
    // The image covers 4 * 3 = 12 pixels and everything around it stays transparent.
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 10, 10), kColorTransparent), 100 - 12);
}

TEST(Images, SourcePartIntoDestination) {
    ObjectRef<IBitmap> image = patternBitmap(4, 4);
    Canvas canvas(10, 10);
    // The source rectangle comes first, then the destination. Both are 2 x 2, so pixel (1, 2) of
    // the image lands on (0, 0) unscaled.
    canvas.port->drawImage(image, Rect(1, 2, 3, 4), Rect(0, 0, 2, 2), 0);
    EXPECT_EQ(canvas.at(0, 0), patternAt(1, 2));
    EXPECT_EQ(canvas.at(1, 1), patternAt(2, 3));
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 10, 10), kColorTransparent), 96);
}

TEST(Images, StretchedWithoutSmoothingDoublesEachPixel) {
    ObjectRef<IBitmap> image = patternBitmap(4, 4);
    Canvas canvas(10, 10);
    // Without this the enlarged pixels could be mixed with their neighbours, and the exact
    // comparison below would fail.
    canvas.port->setMode(0);
    canvas.port->drawImage(image, Rect(1, 1, 3, 3), Rect(2, 2, 6, 6), 0);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.at(2 + x, 2 + y), patternAt(1 + x / 2, 1 + y / 2)) << x << "," << y;
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 10, 10), kColorTransparent), 100 - 16);
}

TEST(Images, NamedFramesOfAStrip) {
    ObjectRef<IBitmap> strip = adoptRef(ZorvCreateBitmap(2, 6, kBitmapARGB32, 1));
    {
        // The block ends the port's life before the strip is read as an image.
        ObjectRef<IGraphicsPort> port = adoptRef(strip->createPort());
        port->fillRect(Rect(0, 0, 2, 2), Brush(kRed));
        port->fillRect(Rect(0, 2, 2, 4), Brush(kGreen));
        port->fillRect(Rect(0, 4, 2, 6), Brush(kBlue));
    }
    const char* names[] = {"normal", "pressed", "disabled"};
    // The flag stacks the frames from top to bottom, each 6 / 3 = 2 high. Names are matched by
    // position, so "pressed" is frame 1, the green one.
    ObjectRef<IImage> framed = adoptRef(ZorvGetGraphicsHelper().createFramedImage(strip, 3, names, true));
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->getWidth(), 2);
    EXPECT_EQ(framed->getHeight(), 2);
    EXPECT_EQ(framed->getFrameCount(), 3);
    EXPECT_EQ(framed->getFrameIndex("pressed"), 1);
    // An unknown name gives -1. Drawing by such a name, further down, must leave its target
    // transparent instead of showing the first frame.
    EXPECT_EQ(framed->getFrameIndex("hover"), -1);
    EXPECT_STREQ(framed->getFrameName(2), "disabled");

    Canvas canvas(8, 8);
    canvas.port->setMode(0);
    canvas.port->drawImageFrame(framed, "pressed", Rect(0, 0, 4, 4)); // stretched: no neighbour bleeds in
    canvas.port->drawImageFrame(framed, 2, Rect(4, 4, 6, 6));
    canvas.port->drawImageFrame(framed, "hover", Rect(0, 4, 2, 6));
    canvas.port->drawImage(framed, PointF(6, 0)); // the first frame
    // All 16 pixels must be pure green. Red or blue here would mean the stretched frame took in
    // rows of the frame above or below it.
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 4, 4), kGreen), 16);
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(4, 4, 6, 6), kBlue), 4);
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 4, 2, 6), kColorTransparent), 4);
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(6, 0, 8, 2), kRed), 4);
}

TEST(Images, FramedImageRefusesAStripThatDoesNotDivide) {
    ObjectRef<IBitmap> strip = adoptRef(ZorvCreateBitmap(2, 7, kBitmapARGB32, 1));
    // 7 rows do not split into 3 equal frames. A count of zero and a missing strip are refused in
    // the same way, with an empty reference.
    EXPECT_FALSE(adoptRef(ZorvCreateFramedImage(strip, 3, nullptr, true)));
    EXPECT_FALSE(adoptRef(ZorvCreateFramedImage(strip, 0, nullptr, true)));
    EXPECT_FALSE(adoptRef(ZorvCreateFramedImage(nullptr, 1, nullptr, true)));
    // 7 rows do divide into 7 frames of one row. Without a list of names the frames can be reached
    // by number alone.
    ObjectRef<IImage> unnamed = adoptRef(ZorvCreateFramedImage(strip, 7, nullptr, true));
    ASSERT_TRUE(unnamed);
    EXPECT_STREQ(unnamed->getFrameName(0), "");
    EXPECT_EQ(unnamed->getFrameIndex(""), -1);
}

TEST(Images, DoubleResolutionImageKeepsItsSizeInPoints) {
    ObjectRef<IBitmap> image = patternBitmap(2, 2, 2); // 4 x 4 pixels
    EXPECT_EQ(image->getWidth(), 2);
    EXPECT_EQ(image->getPixelWidth(), 4);
    {
        // Point (1, 1) is device pixel (2, 2) here, which is why the comparison starts at 2.
        Canvas canvas(10, 10, 2); // same resolution: pixel for pixel
        canvas.port->drawImage(image, PointF(1, 1));
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(canvas.at(2 + x, 2 + y), patternAt(x, y));
    }
    {
        Canvas canvas(10, 10, 1); // half the pixels, two points across
        canvas.port->drawImage(image, PointF(1, 1));
        // Checks the extent, not the colours: 4 x 4 image pixels shrink into 2 x 2 device pixels,
        // so several of them feed each one.
        EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 10, 10), kColorTransparent), 100 - 4);
    }
}

TEST(Images, FramesOfADoubleResolutionStrip) {
    // 4 x 2 points, so 8 x 4 pixels. With the last flag false the frames lie side by side, and the
    // second one starts at point 2, which is pixel 4.
    ObjectRef<IBitmap> strip = adoptRef(ZorvCreateBitmap(4, 2, kBitmapARGB32, 2));
    {
        ObjectRef<IGraphicsPort> port = adoptRef(strip->createPort());
        port->fillRect(Rect(0, 0, 2, 2), Brush(kRed));
        port->fillRect(Rect(2, 0, 4, 2), Brush(kBlue));
    }
    ObjectRef<IImage> framed = adoptRef(ZorvCreateFramedImage(strip, 2, nullptr, false));
    Canvas canvas(8, 8, 2);
    canvas.port->setMode(0);
    canvas.port->drawImageFrame(framed, 1, Rect(0, 0, 4, 4));
    // The target of 4 x 4 points is 8 x 8 = 64 device pixels. If the frame were cut in points
    // instead of pixels, it would start at pixel 2 and bring in red, which the next check looks
    // for over the whole canvas.
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 8, 8), kBlue), 64);
    EXPECT_EQ(countPixels(canvas.bitmap, Rect(0, 0, 16, 16), kRed), 0);
}

TEST(Images, ImageBrushTilesFromTheOrigin) {
    ObjectRef<IBitmap> tile = patternBitmap(2, 2);
    Canvas canvas(6, 6);
    canvas.port->fillRect(Rect(0, 0, 6, 6), Brush::withObject(tile));
    EXPECT_EQ(canvas.at(0, 0), patternAt(0, 0));
    // The tile repeats every 2 pixels: column 3 takes 3 mod 2 = 1 and row 2 takes 2 mod 2 = 0.
    EXPECT_EQ(canvas.at(3, 2), patternAt(1, 0));
    EXPECT_EQ(canvas.at(5, 5), patternAt(1, 1));
}

// ---- bitmaps -----------------------------------------------------------------------------------------

TEST(Bitmaps, FormatsStartBlackOrTransparent) {
    ObjectRef<IBitmap> opaque = adoptRef(ZorvCreateBitmap(3, 3, kBitmapRGB24, 1));
    ObjectRef<IBitmap> alpha = adoptRef(ZorvCreateBitmap(3, 3, kBitmapARGB32, 1));
    ASSERT_TRUE(opaque && alpha);
    EXPECT_EQ(opaque->getFormat(), kBitmapRGB24);
    EXPECT_EQ(alpha->getFormat(), kBitmapARGB32);
    // A new bitmap is cleared. Without an alpha channel the empty state reads as opaque black,
    // with one as transparent.
    EXPECT_EQ(opaque->getPixel(1, 1), kColorBlack);
    EXPECT_EQ(alpha->getPixel(1, 1), kColorTransparent);
    EXPECT_TRUE(opaque->setPixel(1, 1, Color(10, 20, 30, 40)));
    EXPECT_EQ(opaque->getPixel(1, 1), Color(10, 20, 30, 255)); // no alpha to keep
    EXPECT_TRUE(alpha->setPixel(1, 1, Color(10, 20, 30, 255)));
    EXPECT_EQ(alpha->getPixel(1, 1), Color(10, 20, 30, 255));
    // Column 3 is one past the last of a bitmap 3 wide. Writing outside is refused with false, and
    // reading outside gives transparent, so neither touches memory beyond the pixels.
    EXPECT_FALSE(alpha->setPixel(3, 0, kRed));
    EXPECT_EQ(alpha->getPixel(-1, 0), kColorTransparent);
}

TEST(Bitmaps, TranslucentPixelsReadBackAfterPremultiplying) {
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(1, 1, kBitmapARGB32, 1));
    for (const Color c :
         {Color(255, 0, 0, 128), Color(10, 200, 30, 255), Color(0, 0, 0, 1), Color(200, 100, 50, 200)}) {
        bitmap->setPixel(0, 0, c);
        // Colours are stored multiplied by alpha and rounded, then divided again on reading. With
        // alpha 128 that costs a step or two. With alpha 1 a channel can be stored just as 0 or 1,
        // so its colour is lost and a tolerance of 255 accepts whatever comes back.
        EXPECT_PRED3(near, bitmap->getPixel(0, 0), c, c.alpha < 16 ? 255 : 2);
        // Alpha itself is not multiplied and must survive exactly, even where the colour does not.
        EXPECT_EQ(bitmap->getPixel(0, 0).alpha, c.alpha);
    }
}

struct BitmapSizeCase {
    const char* what;
    std::int32_t width, height, format;
    float scale;
    bool made;
    // Zero by default, as the refused cases have no bitmap whose pixels could be measured.
    std::int32_t pixelWidth = 0, pixelHeight = 0;
};

class BitmapSizes : public ::testing::TestWithParam<BitmapSizeCase> {};

TEST_P(BitmapSizes, MadeWithinTheLimitsOnly) {
    const BitmapSizeCase& c = GetParam();
    ObjectRef<IBitmap> bitmap =
        adoptRef(ZorvGetGraphicsHelper().createBitmap(c.width, c.height, c.format, c.scale));
    ASSERT_EQ(static_cast<bool>(bitmap), c.made);
    // For a refused size the empty reference was the expected result, and there is nothing left to
    // ask.
    if (!bitmap) return;
    EXPECT_EQ(bitmap->getWidth(), c.width);
    EXPECT_EQ(bitmap->getHeight(), c.height);
    EXPECT_EQ(bitmap->getPixelWidth(), c.pixelWidth);
    EXPECT_EQ(bitmap->getPixelHeight(), c.pixelHeight);
    // The scale comes back as it was given, even where the pixel size had to be rounded up.
    EXPECT_EQ(bitmap->getScale(), c.scale);
}

// The limits apply to pixels after scaling: 8193 * 2 = 16386 exceeds the longest side of 16384. In
// the rounding case 3 * 1.5 = 4.5 becomes 5, so no part of a point is cut off. 16384 x 4097 has
// allowed sides, but at 4 bytes a pixel it is one row above 256 MB.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, BitmapSizes,
    ::testing::Values(BitmapSizeCase{"plain", 10, 5, kBitmapARGB32, 1, true, 10, 5},
                      BitmapSizeCase{"scale 2", 10, 5, kBitmapRGB24, 2, true, 20, 10},
                      BitmapSizeCase{"fractional scale rounds up", 3, 3, kBitmapARGB32, 1.5f, true, 5, 5},
                      BitmapSizeCase{"zero width", 0, 5, kBitmapARGB32, 1, false},
                      BitmapSizeCase{"negative height", 5, -1, kBitmapARGB32, 1, false},
                      BitmapSizeCase{"unknown format", 5, 5, 3, 1, false},
                      BitmapSizeCase{"scale 0", 5, 5, kBitmapARGB32, 0, false},
                      BitmapSizeCase{"side beyond the limit", 16385, 1, kBitmapARGB32, 1, false},
                      BitmapSizeCase{"side beyond the limit once scaled", 8193, 1, kBitmapARGB32, 2, false},
                      BitmapSizeCase{"too many pixels", 16384, 4097, kBitmapARGB32, 1, false},
                      BitmapSizeCase{"largest side", 16384, 1, kBitmapARGB32, 1, true, 16384, 1}),
    test::CaseName());

} // namespace
} // namespace tz
