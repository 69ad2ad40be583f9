// The drawing objects made by the graphics helper: paths, gradients and images.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/uibase/Image.h"

#include <cstdint>

namespace tz {

class IGraphicsPort;

/** A figure outline in user units. Angles are degrees, clockwise on screen from the positive x axis. */
class IGraphicsPath : public IUnknown {
public:
    static constexpr UID iid{0x992DDB71, 0x2E95, 0x40C9, 0x87, 0x9B, 0x2A, 0xC7, 0x84, 0x04, 0xAA, 0x14};

    /** Starts a new figure at p. */
    virtual void moveTo(PointF p) = 0;
    /** A straight segment to p (starts a figure at p when none is open). */
    virtual void lineTo(PointF p) = 0;
    /** A cubic Bezier segment through the two control points to p. */
    virtual void cubicTo(PointF control1, PointF control2, PointF p) = 0;
    /** An arc of the ellipse inscribed in bounds, joined to the open figure by a line. A sweep of 360 or
        more is the whole ellipse. */
    virtual void addArc(const RectF& bounds, float startDegrees, float sweepDegrees) = 0;
    /** A closed rectangle figure of its own. */
    virtual void addRect(const RectF& rect) = 0;
    /** Closes the open figure with a line back to its start. */
    virtual void closeFigure() = 0;
    /** The bounding box of everything added (empty when nothing was). */
    virtual RectF getBounds() const = 0;
    virtual bool isEmpty() const = 0;

protected:
    ~IGraphicsPath() = default;
};

/** A colour stop: position 0..1 along the gradient. */
struct GradientStop {
    float position = 0;
    Color color;
};

/** A linear gradient (the graphics helper's gradient kind 0). */
class IGradient : public IUnknown {
public:
    static constexpr UID iid{0x7BD22D20, 0x7B00, 0x44E8, 0x9B, 0xFE, 0x23, 0x33, 0xAD, 0xCE, 0xA6, 0x12};
    static constexpr std::int32_t kMaxStops = 4;

    /** From start to end through count stops (1 to kMaxStops, positions 0..1 and not decreasing); options
        are reserved (0). False, leaving the gradient as it was, for other stop lists or a non-finite value.
     */
    virtual bool setup(PointF start, PointF end, const GradientStop* stops, std::int32_t count,
                       std::int32_t options) = 0;
    virtual std::int32_t getStopCount() const = 0;
    /** The stop at index; a zero stop outside 0 .. count - 1. */
    virtual GradientStop getStop(std::int32_t index) const = 0;
    virtual PointF getStartPoint() const = 0;
    virtual PointF getEndPoint() const = 0;

protected:
    ~IGradient() = default;
};

/** A radial gradient (the graphics helper's gradient kind 1): position 0 at the centre, 1 at the radius. */
class IRadialGradient : public IUnknown {
public:
    static constexpr UID iid{0xF38DED75, 0xF76B, 0x4FD6, 0xBB, 0xC4, 0x00, 0x1B, 0x4F, 0x4D, 0xF4, 0xEA};

    /** Stops as IGradient::setup; the radius must be above 0. */
    virtual bool setup(PointF centre, float radius, const GradientStop* stops, std::int32_t count,
                       std::int32_t options) = 0;
    virtual std::int32_t getStopCount() const = 0;
    virtual GradientStop getStop(std::int32_t index) const = 0;
    virtual PointF getCentre() const = 0;
    virtual float getRadius() const = 0;

protected:
    ~IRadialGradient() = default;
};

/** Pixel formats of bitmaps: 1 opaque RGB, 2 RGB with alpha. */
enum BitmapFormat : std::int32_t { kBitmapRGB24 = 1, kBitmapARGB32 = 2 };

/** A bitmap: an image of one frame with pixels in memory that a port can draw into. */
class IBitmap : public IImage {
public:
    static constexpr UID iid{0xF54DB288, 0x3841, 0x4C6C, 0x91, 0x10, 0xC4, 0xA2, 0x1C, 0x05, 0xC9, 0xDC};

    virtual std::int32_t getPixelWidth() const = 0;
    virtual std::int32_t getPixelHeight() const = 0;
    /** The pixel at (x, y) in pixels, not premultiplied; transparent black outside. RGB24 reads opaque. */
    virtual Color getPixel(std::int32_t x, std::int32_t y) const = 0;
    /** Sets one pixel (colour not premultiplied); false outside. RGB24 ignores alpha. */
    virtual bool setPixel(std::int32_t x, std::int32_t y, Color color) = 0;
    /** A new port drawing into this bitmap, in points (the port applies the scale); null on failure. */
    virtual IGraphicsPort* createPort() = 0;

protected:
    ~IBitmap() = default;
};

} // namespace tz
