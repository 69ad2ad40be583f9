/*
 * Draws a hue ring around a triangle that turns with the hue, and converts pointer drags into hue,
 * saturation and lightness. createMouseHandler chooses a ring or triangle handler by where the
 * press lands; both feed setColorHSL, which updates the fields, writes the parameters and
 * repaints. Parameter changes come back through the callbacks set in follow. Rendering depends on
 * order: readStyle supplies the metrics, renderRing makes the bitmaps and marks the triangle
 * dirty, and renderTriangle then fills the inner bitmap. Angles are in degrees and run clockwise
 * on screen because y grows downwards, and the triangle's pure colour corner points at the current
 * hue.
 */
#include "framework/controls/colorpicker/HSLColorWheel.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/drawing/DrawingHelpers.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colors/ColorConversion.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tz {

// Not file-local: TriangleHandler, a member class of the wheel, holds one, and a class of the anonymous
// namespace inside it draws GCC's -Wsubobject-linkage once this file shares a unity unit.
namespace hslwheel {
/** The unrotated corners relative to the white corner, as the handlers and the marker use them. */
struct TriangleFrame {
    // The white corner's position in the inner image, negated: adding it to an image point makes
    // that point relative to the corner.
    Point o;
    // The black corner, straight below the white one, so its y is the triangle's height.
    Point e1;
    // The pure colour corner; its x is the triangle's depth.
    Point e2;
};
} // namespace hslwheel

using hslwheel::TriangleFrame;

namespace {

constexpr Color kTriangleGrey{134, 134, 134, 255};
/** Images are drawn at twice the view's resolution. */
constexpr float kImageScale = 2.0f;

/** x + 0.5 truncated (x − 0.5 below 0). */
std::int32_t nearest(double x) {
    // NaN and infinities give 0, and the clamp keeps the value within 32 bits, since converting an
    // out-of-range double to an integer is undefined. Halves go away from zero: 2.5 gives 3 and
    // -2.5 gives -3.
    if (!std::isfinite(x)) return 0;
    x = std::clamp(x, -2e9, 2e9);
    return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}

std::int32_t truncated(double x) {
    if (!std::isfinite(x)) return 0;
    return static_cast<std::int32_t>(std::clamp(x, -2e9, 2e9));
}

/** An integer value, a floating-point one truncated. */
std::int64_t wheelIntegerOf(const Variant& value) {
    if (value.isFloat()) {
        const double number = value.asDouble();
        // The comparison also fails for NaN, so NaN, infinities and huge numbers become 0, while
        // 123.9 becomes 123.
        return number > -9e15 && number < 9e15 ? static_cast<std::int64_t>(number) : 0;
    }
    return value.isInt() ? value.asInt64() : 0;
}

// A positive angle turns clockwise on screen: a point to the right of the centre lands below it
// after 90 degrees.
PointF rotated(PointF p, PointF centre, double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    return PointF(static_cast<float>(centre.x + dx * c - dy * s),
                  static_cast<float>(centre.y + dx * s + dy * c));
}

PointF midpoint(PointF a, PointF b) { return PointF((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); }

/** The relative width of the triangle at a lightness. */
double widthAt(double l) { return l <= 0.5 ? 2 * l : 1 - ((l - 0.5) + l - 0.5); }

/** Where the segments a–b and c–d meet (ends widened by 0.5), rounded; none when parallel or apart. */
std::optional<Point> intersect(Point a, Point b, Point c, Point d) {
    // The cross product of the two directions. It is zero for parallel lines and also for a
    // segment without length, which would otherwise divide by zero below.
    const double den = double(a.x - b.x) * (c.y - d.y) - double(c.x - d.x) * (a.y - b.y);
    if (den == 0) return std::nullopt;
    const double m = double(c.x) * d.y - double(c.y) * d.x;
    const double n = double(a.x) * b.y - double(a.y) * b.x;
    const double x = (double(c.x - d.x) * n - double(a.x - b.x) * m) / den;
    const double y = (double(c.y - d.y) * n - double(a.y - b.y) * m) / den;
    auto within = [](double v, std::int32_t e1, std::int32_t e2) {
        // The half pixel of slack lets a row or column still meet an edge at its very end, where
        // rounded corners could just miss.
        return v >= std::min(e1, e2) - 0.5 && v <= std::max(e1, e2) + 0.5;
    };
    if (!within(x, a.x, b.x) || !within(y, a.y, b.y) || !within(x, c.x, d.x) || !within(y, c.y, d.y))
        return std::nullopt;
    return Point(nearest(x), nearest(y));
}

Color hueColor(float hueDegrees, float saturation, float lightness, float alpha) {
    ColorHSL hsl;
    hsl.hue = hueDegrees;
    hsl.saturation = saturation;
    hsl.lightness = lightness;
    hsl.alpha = alpha;
    return convertHSLToColor(hsl);
}

// A null bitmap gives a null port, and the render methods test the port before drawing.
ObjectRef<IGraphicsPort> portOn(IBitmap* bitmap) {
    return bitmap ? adoptRef(ZorvGetGraphicsHelper().createBitmapPort(bitmap)) : ObjectRef<IGraphicsPort>();
}

// Expects the corners for hue 0, because the users of the frame read e1.y as a height and e2.x as
// a depth. For an inner image of 100 by 100 the corners are about (25, 6.7), (25, 93.3) and (100,
// 50), which gives o (-25, -7), e1 (0, 86) and e2 (75, 43).
TriangleFrame frameOf(const std::array<PointF, 3>& corners) {
    TriangleFrame frame;
    frame.o = Point(nearest(-corners[0].x), nearest(-corners[0].y));
    frame.e1 = Point(nearest(corners[1].x) + frame.o.x, nearest(corners[1].y) + frame.o.y);
    frame.e2 = Point(nearest(corners[2].x) + frame.o.x, nearest(corners[2].y) + frame.o.y);
    return frame;
}

/** A point relative to the white corner back into view coordinates: turned by the hue about the inner
    image's centre, truncated, moved by the inner rectangle's corner. */
Point toView(Point relative, const TriangleFrame& frame, const Rect& inner, float hueDegrees) {
    const PointF p(static_cast<float>(relative.x - frame.o.x), static_cast<float>(relative.y - frame.o.y));
    // Halved as integers, as in getCorners, so that the marker and the triangle turn about the
    // same centre.
    const PointF centre(static_cast<float>(inner.width() / 2), static_cast<float>(inner.height() / 2));
    const PointF turned = rotated(p, centre, hueDegrees * ColorPicker::HSLColorWheel::kDegreeToRadian);
    return Point(truncated(turned.x) + inner.left, truncated(turned.y) + inner.top);
}

} // namespace

// ---- handlers ------------------------------------------------------------------------------------------

/** Follows the pointer's angle on the ring. */
class ColorPicker::HSLColorWheel::RingHandler : public UserControl::MouseHandler {
public:
    explicit RingHandler(HSLColorWheel* wheel) : MouseHandler(wheel) {}

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* wheel = owner()) {
            // setColorHSL writes all three parameters even when just the hue moves, so the edits
            // are opened on all of them before the first value and closed in onEnd.
            wheel->beginEdits();
            apply(*wheel);
        }
    }
    bool onMove(std::int32_t) override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* wheel = owner()) apply(*wheel);
        return true;
    }
    void onEnd(bool) override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* wheel = owner()) wheel->endEdits();
    }

private:
    HSLColorWheel* owner() const { return static_cast<HSLColorWheel*>(getControl()); }
    void apply(HSLColorWheel& wheel) TZ_REQUIRES(theMainThread) {
        // The default point drops any fixed marker position, so the triangle marker is placed from
        // the colour values. The -1 arguments keep saturation and lightness, unless setColorHSL
        // finds the colour too grey to show a hue.
        wheel.setColorHSL(Point(), wheel.angleOf(getCurrent().position), -1, -1);
    }
};

/** Saturation and lightness from the pointer in the triangle, in the frame of the hue it started with. */
class ColorPicker::HSLColorWheel::TriangleHandler : public UserControl::MouseHandler {
public:
    TriangleHandler(HSLColorWheel* wheel, const Rect& inner, float startHue, const TriangleFrame& frame)
        : MouseHandler(wheel), inner(inner), startHue(startHue), frame(frame) {}

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* wheel = owner()) {
            wheel->beginEdits();
            apply(*wheel);
        }
    }
    bool onMove(std::int32_t) override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* wheel = owner()) apply(*wheel);
        return true;
    }
    void onEnd(bool) override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* wheel = owner()) {
            // Without this the marker would stay at the last drag position and ignore later
            // changes of the colour values.
            wheel->handlePoint = Point();
            wheel->endEdits();
            View::invalidateAll(wheel->getView());
        }
    }

private:
    HSLColorWheel* owner() const { return static_cast<HSLColorWheel*>(getControl()); }

    void apply(HSLColorWheel& wheel) TZ_REQUIRES(theMainThread) {
        const Point p = getCurrent().position;
        const std::int32_t cx = inner.width() / 2;
        const std::int32_t cy = inner.height() / 2;
        const double t = p.x - inner.left - cx;
        const double u = p.y - inner.top - cy;
        // Turning the pointer back by the start hue lets the rest of the method work on an upright
        // triangle: white corner at (0, 0), black corner below it, pure colour corner to the
        // right.
        const double a = -static_cast<double>(startHue) * kDegreeToRadian;
        const std::int32_t v = frame.o.x + truncated(cx + t * std::cos(a) - u * std::sin(a));
        const std::int32_t w = frame.o.y + truncated(cy + u * std::cos(a) + t * std::sin(a));
        const double height = frame.e1.y; // at least 1: no handler otherwise
        const double depth = frame.e2.x;
        double s = 0;
        double l = 0;
        bool clamps = true;
        // Left of the white to black edge the colour is a grey chosen by height alone, limited to
        // white above and black below. Beyond the depth it is the pure colour.
        if (v <= 0) {
            s = 0;
            l = w <= 0 ? 1 : (w < height ? 1 - w / height : 0);
        } else if (v > depth) {
            l = 0.5;
            s = 1;
        } else {
            // The pointer's column is cut with the upper and lower edges, and a pointer outside
            // them takes the edge colour of that column. With height 86, depth 75 and pointer (30,
            // 5) the upper edge lies at y 17, so s is 1 and l is 1 - 17 / 86, about 0.80.
            const auto upper = intersect(Point(v, 0), Point(v, frame.e1.y), Point(0, 0), frame.e2);
            const auto lower = intersect(Point(v, 0), Point(v, frame.e1.y), frame.e1, frame.e2);
            if (upper && w < upper->y) {
                l = 1 - upper->y / height;
                s = 1;
            } else if (lower && w > lower->y) {
                l = 1 - lower->y / height;
                s = 1;
            } else {
                l = 1 - w / height;
                double r = depth;
                // Saturation is the pointer's share of the row's width. For the same triangle and
                // pointer (20, 20) the row meets the upper edge at x 35, so s is 20 / 35, about
                // 0.57, and l is about 0.77. Rows below the pure colour corner miss the upper edge
                // and use the lower one.
                const auto left = intersect(Point(0, w), Point(frame.e2.x, w), Point(0, 0), frame.e2);
                if (left && left->x < frame.e2.x) {
                    r = left->x;
                } else if (const auto right =
                               intersect(Point(0, w), Point(frame.e2.x, w), frame.e1, frame.e2)) {
                    r = right->x;
                }
                // The rows through the white and black corners have no width, so the division is
                // skipped and saturation is 0.
                s = r == 0 ? 0 : v / r;
                clamps = false;
            }
        }
        s = std::clamp(s, 0.0, 1.0);
        l = std::clamp(l, 0.0, 1.0);
        Point marker(v, w);
        // A pointer outside the triangle gets its marker rebuilt from the clamped colour: (30, 5)
        // above becomes (30, 17), on the edge. Inside, the pointer's own position is kept, which
        // avoids a second rounding.
        if (clamps) marker = Point(nearest(depth * widthAt(l) * s), nearest(height * (1 - l)));
        // The start hue goes along on each move, so a hue set elsewhere during the drag is put
        // back and the frame stays valid.
        wheel.setColorHSL(toView(marker, frame, inner, startHue), startHue, static_cast<float>(s),
                          static_cast<float>(l));
    }

    Rect inner;
    float startHue;
    TriangleFrame frame;
};

// ---- the wheel -------------------------------------------------------------------------------------------

DEFINE_CLASS(ColorPicker::HSLColorWheel, UserControl, "ColorPicker::HSLColorWheel");

ColorPicker::HSLColorWheel::HSLColorWheel() : HSLColorWheel(nullptr, nullptr, nullptr, Rect()) {}

ColorPicker::HSLColorWheel::HSLColorWheel(IParameter* hueValue, IParameter* saturationValue,
                                          IParameter* luminanceValue, const Rect& size)
    : UserControl(size), hueParam(hueValue), saturationParam(saturationValue),
      luminanceParam(luminanceValue) {
    TZ_ASSERT_MAIN_THREAD();
    // Truncated to whole degrees, as the callback in follow does, so both paths give the same hue
    // for the same parameter value.
    if (hueParam) hue = static_cast<float>(wheelIntegerOf(hueParam->getValue()));
    if (saturationParam) saturation = saturationParam->getValue().asFloat();
    if (luminanceParam) lightness = luminanceParam->getValue().asFloat();
    follow();
}

ColorPicker::HSLColorWheel::~HSLColorWheel() = default;

ColorPicker::HSLColorWheel::HSLColorWheel(const HSLColorWheel& other)
    : UserControl(other), backColor(other.backColor), borderColor(other.borderColor),
      hueParam(other.hueParam), saturationParam(other.saturationParam), luminanceParam(other.luminanceParam),
      ringImage(other.ringImage), triangleImage(other.triangleImage), triangleBitmap(other.triangleBitmap),
      offset(other.offset), ratio(other.ratio), borderPenWidth(other.borderPenWidth),
      bezierRadius(other.bezierRadius), handleSize(other.handleSize),
      fullColorLightness(other.fullColorLightness), triangleDirty(other.triangleDirty),
      trianglePoints(other.trianglePoints), hue(other.hue), saturation(other.saturation),
      lightness(other.lightness), alpha(other.alpha), handlePoint(other.handlePoint), ready(other.ready),
      ringRenders(other.ringRenders), triangleRenders(other.triangleRenders) {
    // The callbacks capture this, so the copy has to set its own.
    follow();
}

Object* ColorPicker::HSLColorWheel::clone() const {
    TZ_ASSERT_MAIN_THREAD();
    return new HSLColorWheel(*this);
}

void ColorPicker::HSLColorWheel::follow() {
    hueParam.follow([this](IParameter& parameter) {
        TZ_ASSERT_MAIN_THREAD();
        const float next = static_cast<float>(wheelIntegerOf(parameter.getValue()));
        // The triangle image depends on the hue but not on saturation or lightness, so the other
        // two callbacks just repaint and let the marker move.
        if (next != hue) triangleDirty = true;
        hue = next;
        View::invalidateAll(getView());
    });
    saturationParam.follow([this](IParameter& parameter) {
        TZ_ASSERT_MAIN_THREAD();
        saturation = parameter.getValue().asFloat();
        View::invalidateAll(getView());
    });
    luminanceParam.follow([this](IParameter& parameter) {
        TZ_ASSERT_MAIN_THREAD();
        lightness = parameter.getValue().asFloat();
        View::invalidateAll(getView());
    });
}

Point ColorPicker::HSLColorWheel::viewSize() const {
    if (!getView()) return Point();
    const Rect size = getView()->getSize();
    return Point(size.width(), size.height());
}

std::int32_t ColorPicker::HSLColorWheel::getRingDiameter() const {
    // Once a ring is rendered its own width counts, not the view's, so hit tests and drawing agree
    // with the bitmap until renderRing runs again. getInnerSize does the same with the triangle
    // image.
    if (ringImage && ringImage->getWidth() > 0) return ringImage->getWidth();
    const Point size = viewSize();
    // At least 1, so a missing view or a large offset still gives a bitmap size above zero.
    return std::max(1, std::min(size.x, size.y) - 2 * offset);
}

Point ColorPicker::HSLColorWheel::getInnerSize() const {
    if (triangleImage && triangleImage->getWidth() > 0)
        return Point(triangleImage->getWidth(), triangleImage->getHeight());
    const Point size = viewSize();
    // The side is the ring's diameter less the ring's share: a view of 200 by 200 with offset 0
    // and ratio 0.2 gives 160.
    const std::int32_t side = std::max(1, nearest((std::min(size.x, size.y) - 2.0 * offset) * (1.0 - ratio)));
    return Point(side, side);
}

Rect ColorPicker::HSLColorWheel::getImageRect(std::int32_t which) const {
    if (which == kRingImage) {
        const std::int32_t d = getRingDiameter();
        return Rect(0, 0, d, d);
    }
    if (which == kInnerImage) {
        const Point inner = getInnerSize();
        return Rect(0, 0, inner.x, inner.y);
    }
    return Rect();
}

Rect ColorPicker::HSLColorWheel::getImageRectInView(std::int32_t which) const {
    const Rect image = getImageRect(which);
    const Point size = viewSize();
    // Centres the image in the view; both halves are integer divisions, so odd sizes shift by at
    // most a pixel.
    return Rect::fromSize(size.x / 2 - image.width() / 2, size.y / 2 - image.height() / 2, image.width(),
                          image.height());
}

std::array<PointF, 3> ColorPicker::HSLColorWheel::getCorners(float hueDegrees) const {
    // The result's order is fixed and relied on by frameOf, the hit test and the gradients: white,
    // black, pure colour. At hue 0 the pure colour corner is the rightmost point, and adding the
    // hue turns all three about the centre.
    const Point inner = getInnerSize();
    const PointF centre(static_cast<float>(inner.x / 2), static_cast<float>(inner.y / 2));
    const PointF base(static_cast<float>(inner.x), static_cast<float>(inner.y / 2));
    std::array<PointF, 3> corners = {rotated(base, centre, -120.0 * kDegreeToRadian),
                                     rotated(base, centre, 120.0 * kDegreeToRadian), base};
    if (hueDegrees != 0)
        for (PointF& corner : corners)
            corner = rotated(corner, centre, hueDegrees * kDegreeToRadian);
    return corners;
}

Point ColorPicker::HSLColorWheel::getHandlePosition() const {
    // The point (0, 0) means that no position is fixed. A triangle drag fixes one so that the
    // marker does not jump between roundings.
    if (handlePoint.x != 0 || handlePoint.y != 0) return handlePoint;
    const TriangleFrame frame = frameOf(getCorners(0));
    const double l = lightness;
    // Reverses the handler's calculation: lightness gives the row, and saturation scales that
    // row's width. With height 86 and depth 75, lightness 0.75 and saturation 1 give 75 * 0.5 =
    // 37.5 and 21.5, so (38, 22).
    const Point marker(nearest(frame.e2.x * widthAt(l) * saturation), nearest(frame.e1.y * (1 - l)));
    return toView(marker, frame, getImageRectInView(kInnerImage), hue);
}

float ColorPicker::HSLColorWheel::angleOf(Point where) const {
    const Rect ring = getImageRectInView(kRingImage);
    const double dx = where.x - (ring.left + ring.width() / 2);
    const double dy = where.y - (ring.top + ring.height() / 2);
    // The arc tangent covers the right half only, so points to the left get half a turn more:
    // (-10, 10) gives -45 + 180 = 135. Results below 0 get a full turn: (10, -10) gives -45, then
    // 315. A dx of 0 is handled apart to avoid the division, and the centre itself counts as 90.
    double angle = 0;
    if (dx == 0)
        angle = dy >= 0 ? M_PI / 2 : 3 * M_PI / 2;
    else
        angle = std::atan(dy / dx) + (dx < 0 ? M_PI : 0);
    float degrees = static_cast<float>(angle * 57.29577951308232);
    if (degrees >= 360) degrees -= 360;
    if (degrees < 0) degrees += 360;
    return degrees;
}

void ColorPicker::HSLColorWheel::setColorHSL(Point handle, float newHue, float newSaturation,
                                             float newLightness) {
    TZ_ASSERT_MAIN_THREAD();
    handlePoint = handle;
    if (newHue != hue) {
        hue = newHue;
        triangleDirty = true;
    }
    // A negative lightness or saturation means keep the current one. Near black or near white a
    // new hue would be invisible, so that case is noted here while the old lightness is still in
    // the field.
    bool nearGrey = false;
    if (newLightness >= 0)
        lightness = newLightness;
    else
        nearGrey = lightness < 0.05f || lightness > 0.95f;
    bool reset = false;
    if (newSaturation >= 0) {
        saturation = newSaturation;
        reset = nearGrey;
    } else {
        reset = saturation < 0.02f || nearGrey;
    }
    // Choosing a hue on the ring from white, black or grey jumps to the full colour. Triangle
    // drags pass both values, so they can reach grey without being reset.
    if (reset) {
        saturation = 1;
        lightness = 0.5f;
    }
    // Copies: the parameters' "changed" comes back through follow while they are set.
    const double values[3] = {hue, saturation, lightness};
    if (hueParam) hueParam.setValue(Variant(values[0]));
    if (saturationParam) saturationParam.setValue(Variant(values[1]));
    if (luminanceParam) luminanceParam.setValue(Variant(values[2]));
    View::invalidateAll(getView());
}

void ColorPicker::HSLColorWheel::beginEdits() {
    for (ParamAttachment* param : {&hueParam, &saturationParam, &luminanceParam})
        if (*param) param->beginEdit();
}

void ColorPicker::HSLColorWheel::endEdits() {
    for (ParamAttachment* param : {&hueParam, &saturationParam, &luminanceParam})
        if (*param) param->endEdit();
}

IMouseHandler* ColorPicker::HSLColorWheel::createMouseHandler(const MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // A press can come before the first draw, and the hit tests need the style's ratio and the
    // rendered sizes.
    if (!ready) {
        readStyle();
        renderRing();
    }
    const Point size = viewSize();
    const Point p = event.position;
    const double d = std::hypot(double(p.x - size.x / 2), double(p.y - size.y / 2));
    const double diameter = getRingDiameter();
    // The ring is tested first. With a diameter of 200 and ratio 0.2 it takes distances strictly
    // between 80 and 100 from the centre.
    if ((1 - ratio) * 0.5 * diameter < d && d < diameter * 0.5) return new RingHandler(this);

    const Rect inner = getImageRectInView(kInnerImage);
    const std::array<PointF, 3> corners = getCorners(hue);
    const double qx = p.x - inner.left;
    const double qy = p.y - inner.top;
    for (std::int32_t k = 0; k < 3; k++) {
        const PointF a = corners[k];
        const PointF b = corners[(k + 1) % 3];
        // The corners run in one direction, so an inside point gives a positive cross product for
        // each edge. The first edge that fails, or that the point lies exactly on, ends the test
        // without a handler.
        if (!((qx - a.x) * (b.y - a.y) - (b.x - a.x) * (qy - a.y) > 0)) return nullptr;
    }
    // The hit test used the turned corners, but the handler gets the upright frame because it
    // turns the pointer back itself.
    const TriangleFrame frame = frameOf(getCorners(0));
    // A triangle too small to have a height or a depth has no inside to pick from.
    if (frame.e1.y < 1 || frame.e2.x < 1) return nullptr;
    return new TriangleHandler(this, inner, hue, frame);
}

void ColorPicker::HSLColorWheel::onAttached(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    // Done even when ready is already set, so a new attachment picks up the current style and view
    // size.
    readStyle();
    renderRing();
    UserControl::onAttached(object);
}

void ColorPicker::HSLColorWheel::readStyle() {
    IVisualStyle* style = getVisualStyle();
    // A missing style or a value that is not finite gives the fallback, which keeps NaN out of the
    // geometry below.
    auto metric = [style](const char* key, float fallback) {
        const float value = style ? style->getMetric(key, fallback) : fallback;
        return std::isfinite(value) ? value : fallback;
    };
    offset = truncated(metric("colorwheel.offset", 0));
    // A ring as thick as its diameter or more, or of negative thickness, leaves no room inside.
    ratio = std::clamp(metric("colorwheel.ratio", 0.2f), 0.0f, kMaxRatio);
    // The current value is the fallback here and for bezierradius and handlesize, so a style
    // without the key leaves them as they are.
    borderPenWidth = metric("borderpenwidth", borderPenWidth);
    backColor = style ? style->getColor("backcolor", kColorWhite) : kColorWhite;
    borderColor = style ? style->getColor("bordercolor", kColorBlack) : kColorBlack;
    // The style gives a whole percentage: 50 becomes 0.5, and 49.9 is cut to 49 before scaling.
    fullColorLightness = static_cast<float>(truncated(metric("fullcolor.luminance", 50))) * 0.01f;
    bezierRadius = metric("bezierradius", bezierRadius);
    handleSize = truncated(metric("handlesize", static_cast<float>(handleSize)));
}

void ColorPicker::HSLColorWheel::renderRing() {
    // Both images are dropped before measuring, as getRingDiameter and getInnerSize would
    // otherwise return the old bitmap sizes instead of the view's.
    ringImage = nullptr;
    triangleImage = nullptr;
    const std::int32_t d = getRingDiameter();
    const Point inner = getInnerSize();
    IGraphicsHelper& graphics = ZorvGetGraphicsHelper();
    ringImage = adoptRef(graphics.createBitmap(d, d, kBitmapARGB32, kImageScale));
    triangleBitmap = adoptRef(graphics.createBitmap(inner.x, inner.y, kBitmapARGB32, kImageScale));
    if (ObjectRef<IGraphicsPort> port = portOn(triangleBitmap.get()))
        port->fillRect(RectF(0, 0, float(inner.x), float(inner.y)), Brush(Color(0, 0, 0, 0)));
    if (ObjectRef<IGraphicsPort> port = portOn(ringImage.get())) {
        // The stroke is centred on the band, so half of it reaches inwards beyond the visible
        // ring. With d 200 and ratio 0.2 the thickness is 40 and the band's radius 80, so the
        // stroke spans 60 to 100, and the inner image of radius 80 is later drawn over its inner
        // half.
        const float thickness = static_cast<float>(d) * ratio;
        const float h = static_cast<float>(nearest(thickness * 0.5));
        const RectF band(h, h, float(d) - h, float(d) - h);
        port->fillEllipse(RectF(0, 0, float(d), float(d)), Brush(backColor));
        IGraphicsHelper& helper = ZorvGetGraphicsHelper();
        auto stroke = [&](float start, float sweep, float hueDegrees) {
            TZ_ASSERT_MAIN_THREAD();
            ObjectRef<IGraphicsPath> path = adoptRef(helper.createPath());
            if (!path) return;
            path->addArc(band, start, sweep);
            port->drawPath(path.get(), Pen(hueColor(hueDegrees, 1, fullColorLightness, 1), thickness));
        };
        if (thickness > 0) {
            // Each arc sweeps 2 degrees but starts 1 after the last, so neighbours overlap and
            // leave no gaps. The arc at 359 runs on over the first degree, which the seam stroke
            // then repaints in hue 0.
            for (std::int32_t i = 0; i < 360; i++)
                stroke(float(i), 2, float(i));
            stroke(0, 1, 0); // the seam
        }
        port->drawEllipse(RectF(0, 0, float(d), float(d)), Pen(borderColor, borderPenWidth));
        port->drawEllipse(band, Pen(borderColor, borderPenWidth));
    }
    ringRenders++;
    ready = true;
    // The new triangle bitmap is still transparent, so the next draw has to fill it.
    triangleDirty = true;
}

void ColorPicker::HSLColorWheel::renderTriangle() {
    // Cleared before the work, so a path that cannot be created is not tried again on each draw,
    // but only after the next change.
    triangleDirty = false;
    triangleRenders++;
    trianglePoints = getCorners(hue);
    const Point inner = getInnerSize();
    const RectF whole(0, 0, float(inner.x), float(inner.y));
    IGraphicsHelper& graphics = ZorvGetGraphicsHelper();
    ObjectRef<IGraphicsPath> path = adoptRef(graphics.createPath());
    if (!path) return;
    // The outline, rounded at each corner by a curve between two points bezierRadius away from it.
    const double angles[3][2] = {
        {hue - 330.0, hue - 270.0}, {hue - 90.0, hue - 30.0}, {hue - 210.0, hue - 150.0}};
    for (std::int32_t k = 0; k < 3; k++) {
        const PointF v = trianglePoints[k];
        // The two angles of a corner point along its two sides. At hue 0 the white corner has
        // -330, which is 30 degrees towards the pure colour corner, and -270, which is straight
        // down to the black one. A radius of 0 gives sharp corners.
        auto away = [&](double degrees) {
            TZ_ASSERT_MAIN_THREAD();
            const double radians = degrees * kDegreeToRadian;
            return PointF(static_cast<float>(v.x + bezierRadius * std::cos(radians)),
                          static_cast<float>(v.y + bezierRadius * std::sin(radians)));
        };
        if (k == 0)
            path->moveTo(away(angles[k][0]));
        else
            path->lineTo(away(angles[k][0]));
        path->cubicTo(v, v, away(angles[k][1]));
    }
    path->closeFigure();

    const PointF v0 = trianglePoints[0], v1 = trianglePoints[1], v2 = trianglePoints[2];
    triangleImage = adoptRef(graphics.createBitmap(inner.x, inner.y, kBitmapARGB32, kImageScale));
    if (ObjectRef<IGraphicsPort> port = portOn(triangleImage.get())) {
        port->fillEllipse(whole, Brush(backColor));
        port->fillPath(path.get(), Brush(kTriangleGrey));
        // Three gradients are laid over the grey, each strongest at its own corner and nearly
        // transparent towards the opposite side. They cover the whole square, and their order
        // matters because later ones lie on top.
        Brush brush;
        port->fillRect(whole,
                       makeGradientBrush(brush, v0, midpoint(v1, v2), kColorWhite, Color(255, 255, 255, 1)));
        const Color pure = hueColor(hue, 1, fullColorLightness, 1);
        const PointF across = midpoint(v0, v1);
        port->fillRect(whole, makeGradientBrush(brush, v2, PointF(across.x + 0.1f * v2.x, across.y), pure,
                                                pure.withAlpha(2)));
        const PointF toward = midpoint(v0, v2);
        port->fillRect(
            whole, makeGradientBrush(brush, v1,
                                     PointF(v1.x + 0.9f * (toward.x - v1.x), v1.y + 0.9f * (toward.y - v1.y)),
                                     kColorBlack, Color(0, 0, 0, 1)));
    }
    // The outline is applied only here: the clip cuts the square gradients to the rounded
    // triangle. The background ellipse is filled before the clip, so it also covers the space
    // between triangle and ring.
    if (ObjectRef<IGraphicsPort> port = portOn(triangleBitmap.get())) {
        port->fillEllipse(whole, Brush(backColor));
        port->clipPath(path.get());
        if (triangleImage) port->drawImage(triangleImage.get(), whole, whole, 0);
    }
}

void ColorPicker::HSLColorWheel::drawMarker(IGraphicsPort& port, Point centre, Color fill) const {
    // The right and bottom edges come from the full size, so an odd size keeps its width: 9 runs
    // from 4 left of the centre to 5 right of it.
    const std::int32_t half = truncated(handleSize * 0.5);
    const RectF outer(float(centre.x - half), float(centre.y - half), float(centre.x - half + handleSize),
                      float(centre.y - half + handleSize));
    port.drawEllipse(outer, Pen(kColorBlack, 1.5f));
    // The white outline lies one unit inside the black one, so the marker shows on both light and
    // dark colours.
    const RectF shrunk(outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1);
    port.fillEllipse(shrunk, Brush(fill));
    port.drawEllipse(shrunk, Pen(kColorWhite, 1.0f));
}

void ColorPicker::HSLColorWheel::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!ready) {
        readStyle();
        renderRing();
    }
    // Has to follow renderRing, which creates the bitmap drawn into and sets this flag.
    if (triangleDirty) renderTriangle();
    if (IGraphicsPort* port = event.port) {
        const Point size = viewSize();
        const std::int32_t d = getRingDiameter();
        if (ringImage)
            port->drawImage(ringImage.get(), RectF(0, 0, float(d), float(d)),
                            RectF(getImageRectInView(kRingImage)), 0);
        // The middle of the visible ring: with d 200 and ratio 0.2 this is 90, halfway between 80
        // and 100.
        const double radius = (0.5 - ratio * 0.25) * d;
        const double radians = hue * kDegreeToRadian;
        drawMarker(*port,
                   Point(size.x / 2 + nearest(std::cos(radians) * radius),
                         size.y / 2 + nearest(std::sin(radians) * radius)),
                   hueColor(hue, 1, 0.5f, 1));
        if (triangleBitmap)
            port->drawImage(triangleBitmap.get(), RectF(getImageRect(kInnerImage)),
                            RectF(getImageRectInView(kInnerImage)), 0);
        // Drawn after the triangle so that the marker stays on top, and filled with the chosen
        // colour including its alpha.
        drawMarker(*port, getHandlePosition(), hueColor(hue, saturation, lightness, alpha));
    }
    UserControl::draw(event);
}

} // namespace tz
