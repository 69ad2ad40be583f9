/*
 * Turns graphics port calls into cairo drawing on one surface. Shapes follow one pattern: check
 * the input, set the source from a brush or pen, build a path, then fill or stroke, which also
 * empties the path for the next call. Images meet in paintImage, brushes in setSource, and text
 * goes to a TextEngine that is matched again when the scale or turn of the transform changes.
 * Saved states live partly in cairo's own stack and partly in a parallel list of modes, so the two
 * must grow and shrink together. Input is checked first because a cairo context that has once
 * failed ignores all later drawing.
 */
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsInternal.h"
#include "platform/gui/graphics/Pixels.h"
#include "platform/gui/graphics/TextEngine.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/text/Utf.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tz::graphics {
namespace {

// Equals 4/3 × (√2 - 1). With a radius of 10 the control points lie about 5.52 from the curve's
// ends, along the tangents.
constexpr double kKappa = 0.5522847498307936; // control distance of a cubic quarter ellipse

bool allFinite(float v) { return std::isfinite(v); }
bool allFinite(PointF p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool allFinite(const RectF& r) {
    return allFinite(r.left) && allFinite(r.top) && allFinite(r.right) && allFinite(r.bottom);
}
// An infinite width is refused as well as NaN, zero and negative ones; the callers then draw
// nothing.
bool usable(const Pen& pen) { return std::isfinite(pen.width) && pen.width > 0; }

// Cairo takes the components without alpha multiplied in, so the colour goes over as it is.
void setColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, pixels::unit(c.red), pixels::unit(c.green), pixels::unit(c.blue),
                          pixels::unit(c.alpha));
}

// The callable supplies stop i, which lets linear and radial gradients share this loop although
// their interfaces differ.
void addStops(cairo_pattern_t* pattern, std::int32_t count, auto&& stopAt) {
    for (std::int32_t i = 0; i < count; ++i) {
        const GradientStop stop = stopAt(i);
        cairo_pattern_add_color_stop_rgba(pattern, stop.position, pixels::unit(stop.color.red),
                                          pixels::unit(stop.color.green), pixels::unit(stop.color.blue),
                                          pixels::unit(stop.color.alpha));
    }
}

/** An ellipse inscribed in the rectangle as four cubic curves (a closed figure of its own). */
void ellipsePath(cairo_t* cr, double x, double y, double w, double h) {
    // A box of 20 x 10 at the origin gives rx 10, ry 5 and centre (10, 5). The curves run from the
    // rightmost point through the bottom, left and top back to the start.
    const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    const double kx = rx * kKappa, ky = ry * kKappa;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr);
}

/** A rectangle with elliptic corners of radii rx, ry (held to half the sides). */
void roundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    // Without the limit, opposite corners would overlap. Radii of 50 in a 40 x 20 rectangle become
    // 20 and 10, which makes the outline an ellipse.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    // One radius of zero or less is enough for square corners. The negated test also catches NaN,
    // and drawRoundRect relies on this when its reduced radii drop below zero.
    if (!(rx > 0) || !(ry > 0)) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Measured from the rectangle's corner, not from the centre as in ellipsePath: a radius of 10
    // puts the control points about 4.48 from the corner.
    const double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
    const double r = x + w, b = y + h;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x + rx, y);
    cairo_line_to(cr, r - rx, y);
    cairo_curve_to(cr, r - kx, y, r, y + ky, r, y + ry);
    cairo_line_to(cr, r, b - ry);
    cairo_curve_to(cr, r, b - ky, r - kx, b, r - rx, b);
    cairo_line_to(cr, x + rx, b);
    cairo_curve_to(cr, x + kx, b, x, b - ky, x, b - ry);
    cairo_line_to(cr, x, y + ry);
    cairo_curve_to(cr, x, y + ky, x + kx, y, x + rx, y);
    cairo_close_path(cr);
}

class SurfacePort final : public Counted<IGraphicsPort> {
public:
    // cairo_create does not return null; a failure stays in the context's status, which valid()
    // reads. The owner is held for as long as the port lives.
    SurfacePort(cairo_surface_t* surface, IUnknown* owner) : cr(cairo_create(surface)), owner(owner) {
        double sx = 1, sy = 1;
        cairo_surface_get_device_scale(surface, &sx, &sy);
        scale = static_cast<float>(sx);
        // Paths made of several figures fill the parts covered an odd number of times (a ring from two).
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        // Butt caps end a stroke exactly at its end points, which the pixel arithmetic in drawLine
        // counts on.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    }
    // The context goes before the members are destroyed, so the owner is still held while cairo
    // lets go of the surface.
    ~SurfacePort() override { cairo_destroy(cr); }

    bool valid() const { return cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

    void saveState() override {
        try {
            // The push comes first because it may throw. cairo_save follows only when it worked,
            // so both stacks keep the same depth.
            modes.push_back(mode);
        } catch (const std::bad_alloc&) {
            // A save that could not be stored is counted, so that a later restoreState skips one
            // step instead of popping a state that was never pushed for it.
            ++lostSaves;
            return;
        }
        cairo_save(cr);
    }
    void restoreState() override {
        if (lostSaves > 0) {
            --lostSaves;
            return;
        }
        // A restore without a save would put the cairo context into an error state for good, so it
        // is ignored.
        if (modes.empty()) return;
        cairo_restore(cr);
        // Setting the field is enough: cairo_restore has already brought back the matching
        // antialias setting.
        mode = modes.back();
        modes.pop_back();
        // The restored matrix may differ from the current one, so drawText has to look at it
        // again.
        ++transformSerial;
    }
    void addTransform(const Transform& t) override {
        if (!allFinite(t.a) || !allFinite(t.b) || !allFinite(t.c) || !allFinite(t.d) || !allFinite(t.tx) ||
            !allFinite(t.ty))
            return;
        // Worked out in double to limit rounding. A scale of 2 by 0 has determinant 0 and is
        // dropped, leaving the earlier transform in force.
        const double determinant = static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c;
        if (!std::isfinite(determinant) || determinant == 0) return; // cairo would stop drawing for good
        if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1) {
            cairo_translate(cr, t.tx, t.ty);
        } else {
            cairo_matrix_t matrix;
            // Cairo's order is xx, yx, xy, yy, x0, y0. getTransform reads the fields back in the
            // same order, so the two must stay in step.
            cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
            cairo_transform(cr, &matrix);
        }
        ++transformSerial;
    }
    Transform getTransform() const override {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        return Transform(static_cast<float>(m.xx), static_cast<float>(m.yx), static_cast<float>(m.xy),
                         static_cast<float>(m.yy), static_cast<float>(m.x0), static_cast<float>(m.y0));
    }
    std::int32_t getMode() const override { return mode; }
    void setMode(std::int32_t value) override {
        mode = value;
        // Only the antialias bit reaches cairo here. The whole value is stored, and paintImage
        // reads the same bit to choose its filter.
        cairo_set_antialias(cr, value & kAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
    float getContentScale() const override { return scale; }

    void clipRect(const RectF& r) override {
        if (!allFinite(r)) return;
        cairo_new_path(cr);
        // An empty rectangle has to clip everything away, which a zero-sized figure does.
        // Returning early would leave the old clip open, as happens on purpose for non-finite
        // input.
        if (r.isEmpty())
            cairo_rectangle(cr, r.left, r.top, 0, 0);
        else
            cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
        // cairo_clip intersects with the present clip and empties the path, so a clip can only
        // shrink until restoreState.
        cairo_clip(cr);
    }
    void clipPath(IGraphicsPath* path) override {
        ObjectRef<IPathReplay> replay = adoptRef(tz::queryInterface<IPathReplay>(path));
        // A path object that does not offer IPathReplay leaves the clip unchanged.
        if (!replay) return;
        cairo_new_path(cr);
        replay->replay(cr);
        cairo_clip(cr);
    }
    Rect getClipBounds() const override {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        const auto whole = [](double v, bool up) {
            // Bounds are rounded outward, but a tolerance absorbs noise from the transform: an
            // upper edge of 10.00001 gives 10, not 11, and a lower edge of 9.99995 gives 10, not
            // 9.
            const double rounded = up ? std::ceil(v - 1e-4) : std::floor(v + 1e-4);
            // The clamp keeps the value inside the 32-bit range, where the cast is defined.
            return static_cast<std::int32_t>(std::clamp(rounded, -1e9, 1e9));
        };
        // Written as negations so that NaN extents count as an empty clip too.
        if (!(x2 > x1) || !(y2 > y1)) return Rect();
        return Rect(whole(x1, false), whole(y1, false), whole(x2, true), whole(y2, true));
    }

    void fillRect(const RectF& r, const Brush& brush) override {
        // setSource stands last, so refused input leaves the context's source as it was.
        if (!allFinite(r) || r.isEmpty() || !setSource(brush)) return;
        cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
        cairo_fill(cr);
    }
    void drawRect(const RectF& r, const Pen& pen) override {
        if (!allFinite(r) || r.isEmpty() || !usable(pen)) return;
        setColor(cr, pen.color);
        const double w = pen.width;
        // When the borders would meet or overlap, the shape is filled whole: a side of 3 with a
        // pen of 2 passes 3 <= 4. This also keeps the inset sizes below from turning negative.
        if (r.width() <= 2 * w || r.height() <= 2 * w) {
            cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cairo_fill(cr);
            return;
        }
        cairo_set_line_width(cr, w);
        // Insetting the centre line by half the pen keeps the stroke inside the rectangle. For 0
        // to 10 with a pen of 2 the line runs from 1 to 9 and covers 0 to 2 and 8 to 10.
        cairo_rectangle(cr, r.left + w / 2, r.top + w / 2, r.width() - w, r.height() - w);
        cairo_stroke(cr);
    }
    void fillRoundRect(const RectF& r, float rx, float ry, const Brush& brush) override {
        if (!allFinite(r) || r.isEmpty() || !allFinite(rx) || !allFinite(ry) || !setSource(brush)) return;
        roundRectPath(cr, r.left, r.top, r.width(), r.height(), rx, ry);
        cairo_fill(cr);
    }
    void drawRoundRect(const RectF& r, float rx, float ry, const Pen& pen) override {
        if (!allFinite(r) || r.isEmpty() || !allFinite(rx) || !allFinite(ry) || !usable(pen)) return;
        setColor(cr, pen.color);
        const double w = pen.width;
        if (r.width() <= 2 * w || r.height() <= 2 * w) {
            roundRectPath(cr, r.left, r.top, r.width(), r.height(), rx, ry);
            cairo_fill(cr);
            return;
        }
        cairo_set_line_width(cr, w);
        // The radii shrink by half the pen as well, so the outer edge keeps the requested one:
        // radius 6 with a pen of 2 gives a centre line of 5.
        roundRectPath(cr, r.left + w / 2, r.top + w / 2, r.width() - w, r.height() - w, rx - w / 2,
                      ry - w / 2);
        cairo_stroke(cr);
    }
    void fillEllipse(const RectF& r, const Brush& brush) override {
        if (!allFinite(r) || r.isEmpty() || !setSource(brush)) return;
        ellipsePath(cr, r.left, r.top, r.width(), r.height());
        cairo_fill(cr);
    }
    void drawEllipse(const RectF& r, const Pen& pen) override {
        if (!allFinite(r) || r.isEmpty() || !usable(pen)) return;
        setColor(cr, pen.color);
        const double w = pen.width;
        // Same rule as in drawRect: an ellipse too small for a hole is filled in the pen's colour.
        if (r.width() <= 2 * w || r.height() <= 2 * w) {
            ellipsePath(cr, r.left, r.top, r.width(), r.height());
            cairo_fill(cr);
            return;
        }
        cairo_set_line_width(cr, w);
        ellipsePath(cr, r.left + w / 2, r.top + w / 2, r.width() - w, r.height() - w);
        cairo_stroke(cr);
    }
    void fillPath(IGraphicsPath* path, const Brush& brush) override {
        ObjectRef<IPathReplay> replay = adoptRef(tz::queryInterface<IPathReplay>(path));
        if (!replay || !setSource(brush)) return;
        // Cleared in case the context still holds a path, which would otherwise be filled along
        // with the replayed one.
        cairo_new_path(cr);
        replay->replay(cr);
        cairo_fill(cr);
    }
    void drawPath(IGraphicsPath* path, const Pen& pen) override {
        ObjectRef<IPathReplay> replay = adoptRef(tz::queryInterface<IPathReplay>(path));
        if (!replay || !usable(pen)) return;
        setColor(cr, pen.color);
        // The pen is centred on the path here, half on each side, unlike drawRect and drawEllipse,
        // which keep it inside.
        cairo_set_line_width(cr, pen.width);
        cairo_new_path(cr);
        replay->replay(cr);
        cairo_stroke(cr);
    }
    void drawLine(PointF from, PointF to, const Pen& pen) override {
        if (!allFinite(from) || !allFinite(to) || !usable(pen) || from == to) return;
        setColor(cr, pen.color);
        const double w = pen.width;
        // A straight line is the rectangle of its pen over the pixels from the start up to the end.
        if (from.y == to.y) {
            // Going left, the range moves by one so that the start pixel stays in: from 5 to 2
            // covers 3 to 6, the pixels 5, 4 and 3, while from 2 to 5 covers pixels 2, 3 and 4.
            const double shift = to.x < from.x ? 1 : 0;
            const double left = std::min(from.x, to.x) + shift, right = std::max(from.x, to.x) + shift;
            // The pen is centred on the pixel row: at y 4 a pen of 1 fills 4 to 5, and a pen of 3
            // fills 3 to 6.
            cairo_rectangle(cr, left, from.y + 0.5 - w / 2, right - left, w);
            cairo_fill(cr);
            return;
        }
        if (from.x == to.x) {
            // The same start-in, end-out rule as above, for lines going up.
            const double shift = to.y < from.y ? 1 : 0;
            const double top = std::min(from.y, to.y) + shift, bottom = std::max(from.y, to.y) + shift;
            cairo_rectangle(cr, from.x + 0.5 - w / 2, top, w, bottom - top);
            cairo_fill(cr);
            return;
        }
        // Between pixel centres, moved back half a pixel along the line: the start pixel is in, the end out.
        const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
        // From (0, 0) to (3, 4) the length is 5, so the offsets are 0.2 and 0.1 instead of 0.5.
        // The length cannot be zero, since equal points returned earlier.
        const double backX = 0.5 - 0.5 * dx / length, backY = 0.5 - 0.5 * dy / length;
        cairo_set_line_width(cr, w);
        cairo_move_to(cr, from.x + backX, from.y + backY);
        cairo_line_to(cr, to.x + backX, to.y + backY);
        cairo_stroke(cr);
    }
    void drawLines(const PointF* points, std::int32_t count, const Pen& pen) override {
        if (!points || count < 2 || !usable(pen)) return;
        // Two points follow drawLine's pixel rule, and drawLine does its own finite check.
        if (count == 2) return drawLine(points[0], points[1], pen);
        // All points are checked before the path is begun, so one bad point drops the whole line
        // and leaves no partial path behind.
        for (std::int32_t i = 0; i < count; ++i)
            if (!allFinite(points[i])) return;
        setColor(cr, pen.color);
        cairo_set_line_width(cr, pen.width);
        cairo_new_path(cr);
        // Runs through pixel centres as one path, so corners are mitred. Both ends stop at their
        // pixel's centre, without the half-pixel shift of drawLine.
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (std::int32_t i = 1; i < count; ++i)
            cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_stroke(cr);
    }

    void drawImage(IImage* image, PointF at) override {
        if (!image || !allFinite(at)) return;
        const float w = static_cast<float>(image->getWidth()), h = static_cast<float>(image->getHeight());
        // Source and destination have the same size in points, so the image is normally painted
        // without scaling.
        paintImage(image, 0, RectF(0, 0, w, h), RectF(at.x, at.y, at.x + w, at.y + h));
    }
    // The last argument is not used, and the null check is left to paintImage.
    void drawImage(IImage* image, const RectF& source, const RectF& destination, std::int32_t) override {
        paintImage(image, 0, source, destination);
    }
    void drawImageFrame(IImage* image, std::int32_t frame, const RectF& destination) override {
        if (!image) return;
        paintImage(image, frame,
                   RectF(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())),
                   destination);
    }

    void drawText(std::string_view utf8, const RectF& rect, const Font& font, const Brush& brush,
                  std::int32_t alignment) override {
        if (utf8.empty() || !allFinite(rect) || !setSource(brush)) return;
        try {
            // A cheap counter check comes first; the matrix is fetched only after a transform
            // change or a restore.
            if (drawnSerial != transformSerial) {
                // Glyphs follow the scale and turn of the transform, not its translation.
                cairo_matrix_t m;
                cairo_get_matrix(cr, &m);
                const double linear[4] = {m.xx, m.yx, m.xy, m.yy};
                // The comparison is bitwise, so 0.0 against -0.0 counts as a change and merely
                // costs one extra match.
                if (!textMatched || std::memcmp(linear, matchedLinear, sizeof(linear)) != 0) {
                    text.matchContext(cr);
                    // Recorded only after matchContext has returned. If it throws, the next
                    // drawText tries again.
                    std::memcpy(matchedLinear, linear, sizeof(linear));
                    textMatched = true;
                }
                drawnSerial = transformSerial;
            }
            // Valid text goes straight through; only invalid text pays for a corrected copy.
            if (textcodec::isValidUtf8(utf8))
                text.draw(cr, utf8, rect, font, alignment);
            else
                text.draw(cr, textcodec::toValidUtf8(utf8), rect, font, alignment);
        } catch (...) {
            // A drawing cut short may leave part of a path, which the next fill would otherwise
            // include.
            cairo_new_path(cr);
        }
    }
    RectF measureText(std::string_view utf8, const Font& font) override {
        try {
            return textcodec::isValidUtf8(utf8) ? text.measure(utf8, font)
                                                : text.measure(textcodec::toValidUtf8(utf8), font);
        } catch (...) {
            // A failure is reported as a default rectangle, so no exception leaves the port.
            return RectF();
        }
    }

    void drawTextLayout(ITextLayout* layout, PointF at, const Brush& brush) override {
        ObjectRef<ITextLayoutDrawing> drawing =
            adoptRef(layout ? tz::queryInterface<ITextLayoutDrawing>(layout) : nullptr);
        if (!drawing || !std::isfinite(at.x) || !std::isfinite(at.y) || !setSource(brush)) return;
        try {
            // The layout draws straight into this context, with the source, clip and transform set
            // here.
            drawing->drawAt(cr, at.x, at.y);
        } catch (...) {
            cairo_new_path(cr);
        }
    }

private:
    /** Makes the brush the source; false when it paints nothing. */
    bool setSource(const Brush& brush) {
        // Any kind other than an object brush is painted in the brush's plain colour.
        if (brush.kind != Brush::kObject) {
            setColor(cr, brush.color);
            return true;
        }
        if (!brush.object) return false;
        cairo_pattern_t* pattern = nullptr;
        // The object is asked for each supported interface in turn, and the first one it answers
        // decides the pattern.
        if (ObjectRef<IGradient> linear = adoptRef(tz::queryInterface<IGradient>(brush.object.get()))) {
            const std::int32_t count = linear->getStopCount();
            // Without a stop there is no colour to paint, so the caller skips the drawing.
            if (count < 1) return false;
            const PointF s = linear->getStartPoint(), e = linear->getEndPoint();
            pattern = cairo_pattern_create_linear(s.x, s.y, e.x, e.y);
            addStops(pattern, count, [&](std::int32_t i) { return linear->getStop(i); });
        } else if (ObjectRef<IRadialGradient> radial =
                       adoptRef(tz::queryInterface<IRadialGradient>(brush.object.get()))) {
            const std::int32_t count = radial->getStopCount();
            if (count < 1) return false;
            const PointF c = radial->getCentre();
            // The inner circle has radius 0 at the same centre, so position 0 is the centre and
            // position 1 lies on the outer radius.
            pattern = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, radial->getRadius());
            addStops(pattern, count, [&](std::int32_t i) { return radial->getStop(i); });
        } else if (ObjectRef<IImageSurface> image =
                       adoptRef(tz::queryInterface<IImageSurface>(brush.object.get()))) {
            pattern = cairo_pattern_create_for_surface(image->getSurface());
            // Tiles start at the origin of the current coordinates, not at the corner of the
            // filled shape, so neighbouring shapes share one continuous pattern.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        } else {
            return false;
        }
        cairo_set_source(cr, pattern);
        // The context holds its own reference to the pattern by now, so ours is given up.
        cairo_pattern_destroy(pattern);
        return true;
    }

    // All image drawing ends here: the source is cut to the frame, then a pattern matrix maps the
    // destination back onto it.
    void paintImage(IImage* image, std::int32_t frame, RectF source, const RectF& destination) {
        if (!image || !allFinite(source) || !allFinite(destination) || destination.isEmpty()) return;
        ObjectRef<IImageSurface> surfaceImage = adoptRef(tz::queryInterface<IImageSurface>(image));
        if (!surfaceImage) return;
        const RectF frameRect = surfaceImage->getFrameRect(frame);
        if (frameRect.isEmpty()) return;
        // The source in points of the whole surface, kept within the frame.
        source =
            RectF(std::max(source.left, 0.0f) + frameRect.left, std::max(source.top, 0.0f) + frameRect.top,
                  std::min(source.right + frameRect.left, frameRect.right),
                  std::min(source.bottom + frameRect.top, frameRect.bottom));
        if (source.isEmpty()) return;
        const double sx = destination.width() / source.width(), sy = destination.height() / source.height();
        const bool stretched = sx != 1 || sy != 1;

        cairo_surface_t* surface = surfaceImage->getSurface();
        cairo_surface_t* part = nullptr;
        double originX = source.left, originY = source.top;
        if (stretched) {
            // Scaling filters read around each pixel: a part of its own keeps the frame's neighbours out. The
            // part takes the surface's device scale, and its rectangle is in points.
            part = cairo_surface_create_for_rectangle(surface, source.left, source.top, source.width(),
                                                      source.height());
            // The part has its own coordinates, with the source's corner at 0, 0.
            originX = originY = 0;
        }
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part ? part : surface);
        cairo_matrix_t matrix;
        // The matrix leads from the destination to the image, and the last step written applies
        // first. With the destination at 100, scale 2 and origin 0, x 110 becomes 10, then 5.
        cairo_matrix_init_translate(&matrix, originX, originY);
        cairo_matrix_scale(&matrix, 1 / sx, 1 / sy);
        cairo_matrix_translate(&matrix, -destination.left, -destination.top);
        cairo_pattern_set_matrix(pattern, &matrix);
        if (stretched) {
            // Repeating the edge pixels stops the filter from blending the border with
            // transparency outside the part.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, mode & kAntialias ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        }
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, destination.left, destination.top, destination.width(), destination.height());
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        // Only the part was created here; the image's own surface is not released.
        if (part) cairo_surface_destroy(part);
    }

    cairo_t* cr;
    ObjectRef<IUnknown> owner;
    float scale = 1;
    // Matches the antialias setting a new cairo context starts with, so no setMode call is needed
    // at first.
    std::int32_t mode = kAntialias;
    // One entry for each cairo_save still open.
    std::vector<std::int32_t> modes;
    std::int32_t lostSaves = 0;
    // Goes up whenever the matrix may have changed; code that alters the matrix must raise it, or
    // drawText keeps a stale match.
    std::uint32_t transformSerial = 0;
    // Differs from the starting transformSerial, so the first drawText always checks the matrix.
    std::uint32_t drawnSerial = ~0u;
    double matchedLinear[4] = {};
    bool textMatched = false;
    TextEngine text;
};

} // namespace

// Returns null for a missing or failed surface, for a context that could not be set up and for any
// exception, so callers have a single failure to test.
IGraphicsPort* createSurfacePort(cairo_surface_t* surface, IUnknown* owner) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    try {
        auto* port = new SurfacePort(surface, owner);
        // Checked before the port is handed out, because drawing on a failed context would
        // silently do nothing.
        if (!port->valid()) {
            port->release(); // the port that failed to set up
            return nullptr;
        }
        return port;
    } catch (...) {
        return nullptr;
    }
}

} // namespace tz::graphics
