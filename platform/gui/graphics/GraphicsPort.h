// IGraphicsPort: the drawing surface handed to draw calls (a bitmap, a window, or a recording for tests).
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <string_view>

namespace tz {

class IString;
class ITextLayout;

/** Text alignment codes: the low four bits place the text across (0 left, 1 centre, 2 right), the next
    four along the height (0 top, 0x10 centre, 0x20 bottom). 1 centres a label on its top; 0x11 centres
    it in the box. */
enum TextAlignment : std::int32_t {
    kAlignLeft = 0,
    kAlignHCenter = 1,
    kAlignRight = 2,
    kAlignHMask = 0x0F,
    kAlignTop = 0,
    kAlignVCenter = 0x10,
    kAlignBottom = 0x20,
    kAlignVMask = 0xF0,
    kAlignCenter = kAlignHCenter | kAlignVCenter,
};

/** Geometry is in user units: points of the surface (a scaled surface maps a point to scale pixels),
    moved by the transforms added. Integer rectangles cover whole pixels: a fill of (l, t, r, b) paints
    columns l .. r - 1 and rows t .. b - 1; an outline of a rectangle and a line of pen width 1 paint the
    pixels along its edge inside it. A horizontal or vertical line from a to b paints a .. b - 1 (the end
    pixel is left out). Drawing outside the clip changes nothing. No operation fails visibly: a bad
    argument (null object, empty rectangle, non-finite number) draws nothing. */
class IGraphicsPort : public IUnknown {
public:
    static constexpr UID iid{0x8E2F024A, 0xE60E, 0x4CAF, 0xA5, 0xB7, 0xB8, 0xB3, 0xA8, 0x13, 0x61, 0xD3};

    /** Bits of the mode word. */
    enum Mode : std::int32_t { kAntialias = 1 };

    /** Saves transform, clip and mode; restoreState brings back the last saved (an unmatched restore does
        nothing). */
    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    /** Multiplies the transform in front of the current one (the new one applies to coordinates first). */
    virtual void addTransform(const Transform& transform) = 0;
    virtual Transform getTransform() const = 0;
    /** The mode word (kAntialias); a new port starts with anti-aliasing on. */
    virtual std::int32_t getMode() const = 0;
    virtual void setMode(std::int32_t mode) = 0;
    /** Pixels per point of the surface. */
    virtual float getContentScale() const = 0;

    /** Narrows the clip to the rectangle or to the inside of the path (both in user units). */
    virtual void clipRect(const RectF& rect) = 0;
    virtual void clipPath(IGraphicsPath* path) = 0;
    /** The clip's bounding box in user units (whole units, rounded outward). */
    virtual Rect getClipBounds() const = 0;

    virtual void fillRect(const RectF& rect, const Brush& brush) = 0;
    virtual void drawRect(const RectF& rect, const Pen& pen) = 0;
    virtual void fillRoundRect(const RectF& rect, float radiusX, float radiusY, const Brush& brush) = 0;
    virtual void drawRoundRect(const RectF& rect, float radiusX, float radiusY, const Pen& pen) = 0;
    virtual void fillEllipse(const RectF& rect, const Brush& brush) = 0;
    virtual void drawEllipse(const RectF& rect, const Pen& pen) = 0;
    virtual void fillPath(IGraphicsPath* path, const Brush& brush) = 0;
    virtual void drawPath(IGraphicsPath* path, const Pen& pen) = 0;
    virtual void drawLine(PointF from, PointF to, const Pen& pen) = 0;
    /** A polyline through count points. */
    virtual void drawLines(const PointF* points, std::int32_t count, const Pen& pen) = 0;

    /** The image's first frame with its top-left corner at the point, at its own size in points. */
    virtual void drawImage(IImage* image, PointF at) = 0;
    /** The source part of the first frame (points of the image) stretched into destination; options are
        reserved (0). */
    virtual void drawImage(IImage* image, const RectF& source, const RectF& destination,
                           std::int32_t options) = 0;
    /** One frame stretched into destination; an index outside the frames draws nothing. */
    virtual void drawImageFrame(IImage* image, std::int32_t frame, const RectF& destination) = 0;

    /** UTF-8 text in one line (line feeds start further lines), placed in rect by the alignment code and
        clipped to it. */
    virtual void drawText(std::string_view utf8, const RectF& rect, const Font& font, const Brush& brush,
                          std::int32_t alignment) = 0;
    /** The size of the text's box in user units: width of the longest line, height of the lines. */
    virtual RectF measureText(std::string_view utf8, const Font& font) = 0;
    /** A text layout with its top-left corner at the point; characters without a colour of their own
        take the brush. A port that draws no layouts ignores it. */
    virtual void drawTextLayout(ITextLayout* layout, PointF at, const Brush& brush) {
        (void)layout, (void)at, (void)brush;
    }

    // Conveniences over the operations above.
    void drawImageFrame(IImage* image, const char* frameName, const RectF& destination) {
        if (image) drawImageFrame(image, image->getFrameIndex(frameName), destination);
    }
    void drawText(const IString* text, const RectF& rect, const Font& font, const Brush& brush,
                  std::int32_t alignment);
    RectF measureText(const IString* text, const Font& font);

protected:
    ~IGraphicsPort() = default;
};

} // namespace tz
