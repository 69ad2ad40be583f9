// Faces the library's own objects share among themselves: the cairo surface behind an image, the path
// replay, and the warning of the drawing code. Not for use outside platform/gui/graphics.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"

#include <cstdint>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tz::graphics {

/** An image whose pixels live in a cairo image surface (with the image's scale as device scale). */
class IImageSurface : public IUnknown {
public:
    static constexpr UID iid{0x94489908, 0x0120, 0x4FE5, 0x80, 0x27, 0x67, 0xC0, 0x07, 0x66, 0xE9, 0x9A};

    /** The surface (borrowed, valid while the image lives). */
    virtual cairo_surface_t* getSurface() const = 0;
    /** Where a frame lies on the surface, in points; empty for an index outside the frames. */
    virtual RectF getFrameRect(std::int32_t frame) const = 0;

protected:
    ~IImageSurface() = default;
};

/** A path that can put its figures into a cairo context. */
class IPathReplay : public IUnknown {
public:
    static constexpr UID iid{0x2C1B7E0D, 0x5A43, 0x4E8F, 0x9B, 0x6D, 0x31, 0x7A, 0xC2, 0x58, 0x0E, 0x94};

    /** Appends the figures to the context's current path. */
    virtual void replay(cairo_t* context) const = 0;

protected:
    ~IPathReplay() = default;
};

/** A text layout's way into a cairo context. */
class ITextLayoutDrawing : public IUnknown {
public:
    static constexpr UID iid{0x51A7C3E2, 0x0B9D, 0x4F16, 0x8E, 0x73, 0x2C, 0x4D, 0x9A, 0x60, 0x1F, 0xB5};

    /** Shows the layout with its top-left corner at (x, y), in the context's current source where no
        range gives a colour. */
    virtual void drawAt(cairo_t* context, double x, double y) = 0;

protected:
    ~ITextLayoutDrawing() = default;
};

/** A new empty path. */
IGraphicsPath* createPath();
/** A new gradient of kind 0 (IGradient) or 1 (IRadialGradient); null for another kind. */
IUnknown* createGradient(std::int32_t kind);

/** A bitmap that takes over a cairo image surface (of format ARGB32 or RGB24) and gives it the device scale;
    its size in points is width x height, or the pixel size over the scale rounded up where 0. Null (the
    surface destroyed) when the surface is in error. */
IBitmap* adoptSurface(cairo_surface_t* surface, float scale, std::int32_t width, std::int32_t height);

/** A port drawing into an image surface; owner is kept alive as long as the port. */
IGraphicsPort* createSurfacePort(cairo_surface_t* surface, IUnknown* owner);

/** Prints a warning on the debug output and reports it (printf format). */
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tz::graphics
