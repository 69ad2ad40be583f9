/*
 * Records figure outlines and holds the settings of linear and radial gradients behind the drawing
 * interfaces. A path stores a list of small operations as its methods are called and issues them
 * as cairo calls on replay, so one outline can serve several contexts and transforms. Whether a
 * figure is open is tracked while recording, because it decides if a segment continues the figure
 * or starts a new one. Gradients do no drawing here: setup checks the geometry and stops, then
 * stores them for the getters. The two factories at the end are the way in.
 */
#include "platform/base/Counted.h"
#include "platform/gui/graphics/GraphicsInternal.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace tz::graphics {
namespace {

constexpr double kDegrees = M_PI / 180.0;

// The recording and setup methods run these checks before storing a coordinate, which keeps NaN
// and infinity out of the saved geometry.
bool finite(float v) { return std::isfinite(v); }
bool finite(PointF p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const RectF& r) { return finite(r.left) && finite(r.top) && finite(r.right) && finite(r.bottom); }

/** Segments are kept as recorded and replayed into cairo at each use. */
class Path final : public Counted<IGraphicsPath, IPathReplay> {
public:
    void moveTo(PointF p) override {
        if (!finite(p)) return;
        add({Op::kMove, {p.x, p.y}});
        figureOpen = true;
        include(p);
    }
    void lineTo(PointF p) override {
        if (!finite(p)) return;
        // With no open figure the point becomes a move, so after closeFigure or addRect a line to
        // (5, 5) draws nothing yet and the next one starts from there.
        add({figureOpen ? Op::kLine : Op::kMove, {p.x, p.y}});
        figureOpen = true;
        include(p);
    }
    void cubicTo(PointF c1, PointF c2, PointF p) override {
        if (!finite(c1) || !finite(c2) || !finite(p)) return;
        // A curve needs a current point; without an open figure it starts at its own first control
        // point.
        if (!figureOpen) add({Op::kMove, {c1.x, c1.y}});
        add({Op::kCurve, {c1.x, c1.y, c2.x, c2.y, p.x, p.y}});
        figureOpen = true;
        // Control points count towards the bounds, so the box surely encloses the curve but may be
        // larger than it.
        include(c1);
        include(c2);
        include(p);
    }
    void addArc(const RectF& bounds, float startDegrees, float sweepDegrees) override {
        // An empty box is refused because its zero radius would reach cairo_scale, and a scale of
        // zero puts the context into an error state.
        if (!finite(bounds) || !finite(startDegrees) || !finite(sweepDegrees) || bounds.isEmpty()) return;
        // The choice between joined and new is fixed at recording time, since replay does not
        // follow figureOpen.
        add({figureOpen ? Op::kArcJoined : Op::kArcNew,
             {bounds.left, bounds.top, bounds.right, bounds.bottom, startDegrees, sweepDegrees}});
        figureOpen = true;
        // The whole ellipse's box is counted, even for a short arc.
        include(PointF(bounds.left, bounds.top));
        include(PointF(bounds.right, bounds.bottom));
    }
    void addRect(const RectF& r) override {
        if (!finite(r)) return;
        add({Op::kRect, {r.left, r.top, r.right, r.bottom}});
        // The rectangle is complete in itself, so a following lineTo or addArc starts a new figure
        // instead of running on from its corner.
        figureOpen = false;
        include(PointF(r.left, r.top));
        include(PointF(r.right, r.bottom));
    }
    void closeFigure() override {
        if (!figureOpen) return;
        add({Op::kClose, {}});
        figureOpen = false;
    }
    RectF getBounds() const override { return ops.empty() ? RectF() : bounds; }
    bool isEmpty() const override { return ops.empty(); }

    void replay(cairo_t* cr) const override {
        for (const Op& op : ops) {
            const auto& v = op.values;
            switch (op.kind) {
            case Op::kMove:
                cairo_move_to(cr, v[0], v[1]);
                break;
            case Op::kLine:
                cairo_line_to(cr, v[0], v[1]);
                break;
            case Op::kCurve:
                cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
            case Op::kRect:
                cairo_rectangle(cr, v[0], v[1], v[2] - v[0], v[3] - v[1]);
                break;
            case Op::kClose:
                cairo_close_path(cr);
                break;
            case Op::kArcNew:
            case Op::kArcJoined:
                arc(cr, op);
                break;
            }
        }
    }

private:
    struct Op {
        enum Kind : std::uint8_t { kMove, kLine, kCurve, kArcNew, kArcJoined, kRect, kClose } kind;
        // The meaning depends on kind: one point for a move or line, three points for a curve,
        // left, top, right and bottom for a rectangle, and the same box plus start and sweep in
        // degrees for an arc. A close uses none.
        std::array<float, 6> values;
    };

    static void arc(cairo_t* cr, const Op& op) {
        const auto& v = op.values;
        const double cx = (v[0] + v[2]) / 2.0, cy = (v[1] + v[3]) / 2.0;
        const double rx = (v[2] - v[0]) / 2.0, ry = (v[3] - v[1]) / 2.0;
        double sweep = v[5];
        // Limits the sweep to one full turn either way: start 90 with sweep 450 becomes 360 and
        // ends at 450 degrees.
        if (sweep > 360) sweep = 360;
        if (sweep < -360) sweep = -360;
        const double start = v[4] * kDegrees, end = (v[4] + sweep) * kDegrees;
        // Drops cairo's current point, which a preceding rectangle or closed figure leaves behind;
        // otherwise cairo_arc would draw a line from it to the start of the arc.
        if (op.kind == Op::kArcNew) cairo_new_sub_path(cr);
        // The arc of the unit circle, scaled into the ellipse: the path keeps device coordinates, so the
        // scale may be undone at once.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        // The direction has to be chosen by sign, as cairo_arc raises an end angle below the start
        // by full turns. Start 0 with sweep -90 would then run to 270 and draw three quarters
        // instead of one.
        if (sweep >= 0)
            cairo_arc(cr, 0, 0, 1, start, end);
        else
            cairo_arc_negative(cr, 0, 0, 1, start, end);
        cairo_restore(cr);
    }

    void add(const Op& op) {
        try {
            ops.push_back(op);
        } catch (const std::bad_alloc&) {
            // An outline that cannot grow keeps what it has.
        }
    }
    void include(PointF p) {
        // The first point sets the box by itself, so the origin is not drawn in. Points (10, 20)
        // and (30, 5) give left 10, top 5, right 30, bottom 20.
        if (!boundsSet) {
            bounds = RectF(p.x, p.y, p.x, p.y);
            boundsSet = true;
            return;
        }
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::max(bounds.bottom, p.y);
    }

    std::vector<Op> ops;
    RectF bounds;
    bool boundsSet = false;
    bool figureOpen = false;
};

/** Checks and copies a stop list; false for a count outside 1 .. kMaxStops or stops out of order. */
bool takeStops(std::array<GradientStop, IGradient::kMaxStops>& into, std::int32_t& count,
               const GradientStop* stops, std::int32_t n) {
    if (!stops || n < 1 || n > IGradient::kMaxStops) return false;
    float last = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const float position = stops[i].position;
        // Equal neighbours pass, so 0, 0.5, 0.5, 1 is accepted and makes a hard colour edge, while
        // 0.6 followed by 0.4 is refused.
        if (!std::isfinite(position) || position < 0 || position > 1 || position < last) return false;
        last = position;
    }
    // Reached after the whole list has passed, so a refusal leaves into and count untouched; the
    // limit on n keeps the copy inside the array.
    std::copy(stops, stops + n, into.begin());
    count = n;
    return true;
}

class LinearGradient final : public Counted<IGradient> {
public:
    bool setup(PointF s, PointF e, const GradientStop* list, std::int32_t n, std::int32_t) override {
        if (!finite(s) || !finite(e)) return false;
        std::array<GradientStop, kMaxStops> taken{};
        std::int32_t taken_count = 0;
        if (!takeStops(taken, taken_count, list, n)) return false;
        // Members are written once nothing can be refused any more, so stops, count and end points
        // always belong to the same setup.
        stops = taken;
        count = taken_count;
        start = s;
        end = e;
        return true;
    }
    std::int32_t getStopCount() const override { return count; }
    GradientStop getStop(std::int32_t index) const override {
        return index >= 0 && index < count ? stops[static_cast<std::size_t>(index)] : GradientStop();
    }
    PointF getStartPoint() const override { return start; }
    PointF getEndPoint() const override { return end; }

private:
    std::array<GradientStop, kMaxStops> stops{};
    // Stays 0 until a setup succeeds, which makes getStop answer a default stop for any index.
    std::int32_t count = 0;
    PointF start, end;
};

class RadialGradient final : public Counted<IRadialGradient> {
public:
    bool setup(PointF c, float r, const GradientStop* list, std::int32_t n, std::int32_t) override {
        // Zero and negative radii are refused along with non-finite values, before the stops are
        // looked at.
        if (!finite(c) || !std::isfinite(r) || !(r > 0)) return false;
        std::array<GradientStop, IGradient::kMaxStops> taken{};
        std::int32_t taken_count = 0;
        if (!takeStops(taken, taken_count, list, n)) return false;
        stops = taken;
        count = taken_count;
        centre = c;
        radius = r;
        return true;
    }
    std::int32_t getStopCount() const override { return count; }
    GradientStop getStop(std::int32_t index) const override {
        return index >= 0 && index < count ? stops[static_cast<std::size_t>(index)] : GradientStop();
    }
    PointF getCentre() const override { return centre; }
    float getRadius() const override { return radius; }

private:
    std::array<GradientStop, IGradient::kMaxStops> stops{};
    std::int32_t count = 0;
    PointF centre;
    float radius = 0;
};

} // namespace

IGraphicsPath* createPath() { return new (std::nothrow) Path; }

IUnknown* createGradient(std::int32_t kind) {
    // Null when memory runs out as well as for an unknown kind, so callers must check the result.
    if (kind == 0) return static_cast<IGradient*>(new (std::nothrow) LinearGradient);
    if (kind == 1) return static_cast<IRadialGradient*>(new (std::nothrow) RadialGradient);
    return nullptr;
}

} // namespace tz::graphics
