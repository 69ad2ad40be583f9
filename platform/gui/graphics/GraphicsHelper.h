// ZorvGetGraphicsHelper: colour text, the default font, text measure and shortening, and the factories of
// gradients, paths, bitmaps and ports.
#pragma once

#include "platform/base/Stream.h"
#include "platform/base/Unknown.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

class IGraphicsHelper : public IUnknown {
public:
    static constexpr UID iid{0x3AA12596, 0xAD02, 0x468F, 0xBA, 0xF7, 0xAD, 0x94, 0xB3, 0x9A, 0xA4, 0xDE};

    /** Flags of colorToString. */
    enum ColorTextFlags : std::int32_t {
        /** "#RRGGBB" for an opaque colour; without it (and for any other alpha) "#RRGGBBAA". */
        kColorTextShort = 1,
    };
    /** Shortening modes of shortenText: where the characters go and "…" (U+2026) stands. */
    enum ShortenMode : std::int32_t {
        kShortenClip = 0,   // cut at the end, no ellipsis
        kShortenStart = 1,  // "…tail"
        kShortenMiddle = 2, // "he…il"
        kShortenEnd = 3,    // "head…"
    };
    /** Kinds of createGradient. */
    enum GradientKind : std::int32_t { kLinearGradient = 0, kRadialGradient = 1 };

    /** Writes the colour as upper-case hex text with its terminator into buffer; false (and an empty
        text when size > 0) when it does not fit. */
    virtual bool colorToString(Color color, char* buffer, std::int32_t size, std::int32_t flags) = 0;
    /** Reads "#RRGGBB" (opaque) or "#RRGGBBAA", hex digits of either case, nothing before or after;
        false leaves color unchanged. */
    virtual bool stringToColor(Color& color, std::string_view text) = 0;

    /** The default font: "DejaVu Sans", 10 points, unless set otherwise. */
    virtual Font getDefaultFont() = 0;
    virtual void setDefaultFont(const Font& font) = 0;

    /** Text measured as a port measures it, without a surface. */
    virtual float getTextWidth(std::string_view utf8, const Font& font) = 0;
    virtual float getTextHeight(std::string_view utf8, const Font& font) = 0;
    virtual RectF measureText(std::string_view utf8, const Font& font) = 0;
    /** The text made to fit maxWidth by the mode: whole characters (grapheme clusters) removed and "…"
        put in their place. Text that fits comes back as it is; when not even "…" fits, the answer is empty.
        False (out empty) on a bad mode or text that is not UTF-8. */
    virtual bool shortenText(std::string& out, std::string_view utf8, const Font& font, float maxWidth,
                             std::int32_t mode) = 0;

    /** A new gradient: kind 0 answers IGradient, kind 1 IRadialGradient; null for another kind. Set it up
        before use; until then it paints nothing. */
    virtual IUnknown* createGradient(std::int32_t kind) = 0;
    /** A new empty path. */
    virtual IGraphicsPath* createPath() = 0;

    /** See ZorvCreateBitmap. */
    virtual IBitmap* createBitmap(std::int32_t width, std::int32_t height, std::int32_t format,
                                  float scale) = 0;
    /** A port drawing into the bitmap (null for null). */
    virtual IGraphicsPort* createBitmapPort(IBitmap* bitmap) = 0;
    /** See ZorvCreateFramedImage. */
    virtual IImage* createFramedImage(IImage* strip, std::int32_t count, const char* const* names,
                                      bool vertical) = 0;
    /** Image reading (PNG, or SVG at its own size for a seekable stream that holds one: ZorvDecodeSvg)
        and PNG writing over a stream; see ZorvDecodePng and ZorvEncodePng. */
    virtual IBitmap* loadImage(IStream* stream) = 0;
    virtual bool saveImage(IImage* image, IStream* stream) = 0;

protected:
    ~IGraphicsHelper() = default;
};

/** The process-wide graphics helper (never released). */
IGraphicsHelper& ZorvGetGraphicsHelper();

} // namespace tz
