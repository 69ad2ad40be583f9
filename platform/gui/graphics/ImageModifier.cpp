// Tinting: the image drawn into a picture of the target's size, recoloured pixel by pixel, then laid on.
#include "platform/gui/graphics/ImageModifier.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"

#include <algorithm>
#include <cmath>

namespace tz {
namespace {

// NaN passes tests such as width <= 0, so drawTinted needs this check besides its size checks.
bool finite(const RectF& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

class ImageModifier final : public Counted<IImageModifier> {
public:
    void drawTinted(IGraphicsPort& port, IImage* image, const RectF& source, const RectF& target,
                    Color tint) override {
        if (!image || !finite(source) || !finite(target) || source.width() <= 0 || source.height() <= 0 ||
            target.width() <= 0 || target.height() <= 0 || tint.alpha == 0)
            return;
        // The picture covers the target in whole points at the port's scale; its position keeps the
        // fraction of the target's corner.
        const float left = std::floor(target.left), top = std::floor(target.top);
        // Rounding outward keeps partly covered edge points: left 10.3 and right 20.6 give 21 - 10
        // = 11 points.
        const auto width = static_cast<std::int32_t>(std::ceil(target.right) - left);
        const auto height = static_cast<std::int32_t>(std::ceil(target.bottom) - top);
        // Sharing the port's content scale keeps the tinted copy as sharp as a direct drawing
        // would be.
        ObjectRef<IBitmap> picture =
            adoptRef(ZorvCreateBitmap(width, height, kBitmapARGB32, port.getContentScale()));
        if (!picture) return; // past the bitmap limits
        // The inner port lives for this statement only and is released before the pixel loop
        // starts.
        if (ObjectRef<IGraphicsPort> inner = adoptRef(picture->createPort()))
            inner->drawImage(
                image, source,
                RectF(target.left - left, target.top - top, target.right - left, target.bottom - top), 0);
        const std::int32_t pixelsWide = picture->getPixelWidth(), pixelsHigh = picture->getPixelHeight();
        for (std::int32_t y = 0; y < pixelsHigh; ++y)
            for (std::int32_t x = 0; x < pixelsWide; ++x) {
                const Color pixel = picture->getPixel(x, y);
                // A transparent pixel would get alpha 0 again, so it is left untouched.
                if (pixel.alpha == 0) continue;
                // Adding 127 rounds to nearest: alpha 200 under tint alpha 128 gives (25600 + 127)
                // / 255 = 100. The pixel's own red, green and blue are dropped.
                const auto alpha = static_cast<std::uint8_t>((pixel.alpha * tint.alpha + 127) / 255);
                picture->setPixel(x, y, Color(tint.red, tint.green, tint.blue, alpha));
            }
        // The fraction of the corner is already inside the picture, so it goes down at the whole
        // corner; using target.left would shift it twice.
        port.drawImage(picture, PointF(left, top));
    }
};

class IconPainter final : public Uncounted<IIconPainter> {
public:
    void drawIcon(IGraphicsPort& port, IImage* icon, const Rect& square, Color tint,
                  std::uint32_t flags) override {
        if (!icon || square.isEmpty() || icon->getWidth() <= 0 || icon->getHeight() <= 0) return;
        const float w = static_cast<float>(icon->getWidth()), h = static_cast<float>(icon->getHeight());
        // The tighter side decides. A 32 x 16 icon in a 24 x 24 square gets min(0.75, 1.5) = 0.75,
        // so it is drawn 24 x 12 with 6 free above and below.
        const float fit =
            std::min(static_cast<float>(square.width()) / w, static_cast<float>(square.height()) / h);
        const float dw = w * fit, dh = h * fit;
        const float x = static_cast<float>(square.left) + (static_cast<float>(square.width()) - dw) / 2;
        const float y = static_cast<float>(square.top) + (static_cast<float>(square.height()) - dh) / 2;
        const RectF target(x, y, x + dw, y + dh);
        // With kTint set, a tint of alpha 0 draws nothing, because drawTinted returns early.
        if (flags & kTint)
            modifier->drawTinted(port, icon, RectF(0, 0, w, h), target, tint);
        else
            port.drawImage(icon, RectF(0, 0, w, h), target, 0);
    }

private:
    // Created once with the painter and reused by each tinted drawIcon call.
    ObjectRef<IImageModifier> modifier = adoptRef(ZorvCreateImageModifier());
};

} // namespace

IImageModifier* ZorvCreateImageModifier() { return new ImageModifier; }

IIconPainter* ZorvGetIconPainter() {
    static IconPainter* painter = new IconPainter; // never destroyed: themes hand it out until exit
    return painter;
}

} // namespace tz
