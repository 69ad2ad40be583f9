// Helpers for tests that draw into bitmaps: new bitmaps with a port, pixel searches, and a byte stream.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace tz {

/** Colours print as "#RRGGBBAA" in test messages. */
inline void PrintTo(const Color& color, std::ostream* out) {
    char text[16];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X%02X", color.red, color.green, color.blue, color.alpha);
    *out << text;
}

} // namespace tz

namespace tz::test {

/** A bitmap with a port on it, cleared to a colour (transparent by default). */
struct Canvas {
    ObjectRef<IBitmap> bitmap;
    ObjectRef<IGraphicsPort> port;

    Canvas(std::int32_t width, std::int32_t height, float scale = 1.0f, Color background = kColorTransparent,
           std::int32_t format = kBitmapARGB32)
        : bitmap(adoptRef(ZorvCreateBitmap(width, height, format, scale))) {
        if (!bitmap) return;
        port = adoptRef(bitmap->createPort());
        if (port && background != kColorTransparent) {
            port->saveState();
            port->setMode(0);
            port->fillRect(Rect(0, 0, width, height), Brush(background));
            port->restoreState();
        }
    }
    explicit operator bool() const { return bitmap && port; }
    Color at(std::int32_t x, std::int32_t y) const { return bitmap->getPixel(x, y); }
};

/** How many pixels of the area (pixel coordinates) have exactly the colour. */
inline std::int32_t countPixels(IBitmap* bitmap, const Rect& area, Color color) {
    std::int32_t count = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        for (std::int32_t x = area.left; x < area.right; ++x)
            if (bitmap->getPixel(x, y) == color) ++count;
    return count;
}

/** The pixels that differ from the background colour, as a bounding box in pixels (empty when none). */
inline Rect inkBounds(IBitmap* bitmap, Color background) {
    Rect box;
    bool any = false;
    for (std::int32_t y = 0; y < bitmap->getPixelHeight(); ++y)
        for (std::int32_t x = 0; x < bitmap->getPixelWidth(); ++x) {
            if (bitmap->getPixel(x, y) == background) continue;
            const Rect pixel(x, y, x + 1, y + 1);
            box = any ? box.join(pixel) : pixel;
            any = true;
        }
    return box;
}

/** A seekable stream over bytes in memory, read from the start; writes append. A read limit makes it end
    early (a stream that breaks off). */
class ByteStream final : public Counted<IStream> {
public:
    explicit ByteStream(std::string content = {}) : bytes(std::move(content)) {}

    std::int32_t read(void* destination, std::int32_t count) override {
        if (count <= 0 || position >= bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes.size() - position);
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        if (count < 0 || failWrites) return -1;
        bytes.replace(position,
                      std::min<std::size_t>(static_cast<std::size_t>(count), bytes.size() - position),
                      static_cast<const char*>(source), static_cast<std::size_t>(count));
        position += static_cast<std::size_t>(count);
        return count;
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        const std::int64_t base = mode == kSeekSet       ? 0
                                  : mode == kSeekCurrent ? static_cast<std::int64_t>(position)
                                                         : static_cast<std::int64_t>(bytes.size());
        const std::int64_t target =
            std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(bytes.size()));
        position = static_cast<std::size_t>(target);
        return target;
    }

    const std::string& content() const { return bytes; }
    /** Every later write fails. */
    void breakWrites() { failWrites = true; }

private:
    std::string bytes;
    std::size_t position = 0;
    bool failWrites = false;
};

} // namespace tz::test
