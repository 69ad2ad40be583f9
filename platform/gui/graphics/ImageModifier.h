// The image modifier (images drawn tinted with a colour) and the icon painter the themes offer (an image
// fitted into a square, optionally tinted).
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IGraphicsPort;
class IImage;

/** Class of the image modifier made through the plug-in manager (answering IImageModifier). */
inline constexpr UID kImageModifierClass{0x421579BE, 0x7D53, 0x4716, 0xAE, 0x8A, 0xA7,
                                         0x8F,       0xAD,   0x00,   0xF8, 0x0B};

class IImageModifier : public IUnknown {
public:
    static constexpr UID iid{0xE598F431, 0x5C33, 0x4156, 0xB1, 0x73, 0xD5, 0x7D, 0xF0, 0x59, 0x54, 0x8E};

    /** Draws the source part of the image's first frame (its points) into target, every pixel in the
        tint's colour with alpha = the pixel's alpha × the tint's alpha (the shape of the image in one
        colour). Nothing for a null image, empty rectangles or non-finite numbers. */
    virtual void drawTinted(IGraphicsPort& port, IImage* image, const RectF& source, const RectF& target,
                            Color tint) = 0;

protected:
    ~IImageModifier() = default;
};

/** Draws icons: an image fitted into a square, keeping its proportions, centred. */
class IIconPainter : public IUnknown {
public:
    static constexpr UID iid{0x3E5B8C21, 0x7F04, 0x4D9A, 0xB6, 0x52, 0x1A, 0xC8, 0x30, 0x9E, 0x47, 0x6D};

    enum Flags : std::uint32_t {
        /** Draw the icon in the tint colour (IImageModifier); without it the colour is not used. */
        kTint = 1,
    };

    virtual void drawIcon(IGraphicsPort& port, IImage* icon, const Rect& square, Color tint,
                          std::uint32_t flags) = 0;

protected:
    ~IIconPainter() = default;
};

/** A new image modifier (count 1), as the plug-in manager makes it. */
IImageModifier* ZorvCreateImageModifier();
/** The process-wide icon painter (never destroyed; no reference for the caller). */
IIconPainter* ZorvGetIconPainter();

} // namespace tz
