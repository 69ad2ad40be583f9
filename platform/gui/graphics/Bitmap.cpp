/*
 * Wraps cairo image surfaces as reference-counted bitmaps, cuts strips into frames, and moves PNG
 * data between streams and surfaces. Creation and decoding both check the pixel size against the
 * limits before cairo allocates anything, then end in adoptSurface, which sets the device scale
 * and takes over the surface reference. Sizes exist in two units: points, which callers see and
 * draw in, and pixels, which the surface itself reports. Encoding runs the other way, through
 * frameSurface, which reaches the surface behind an image by way of IImageSurface. Direct writes
 * to pixel memory need a flush before them and a dirty mark after them, or cairo and the memory
 * may disagree.
 */
#include "platform/gui/graphics/Bitmap.h"

#include "platform/base/Counted.h"
#include "platform/gui/graphics/GraphicsInternal.h"
#include "platform/gui/graphics/Pixels.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <cairo.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tz {
namespace graphics {

void warn(const char* format, ...) {
    char buffer[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    try {
        // The fixed buffer cuts a message after 511 bytes, possibly inside a multi-byte character,
        // so the text is made valid UTF-8 before it goes on.
        const std::string text = textcodec::toValidUtf8(buffer);
        ZorvDebugPrintCString(("### Warning: " + text + "\n").c_str());
        const ObjectRef<IString> report = adoptRef(
            ZorvCreateStringFromCString(kEncodingUTF8, text.data(), static_cast<std::int32_t>(text.size())));
        if (report) ZorvDebugReportWarning(nullptr, report);
    } catch (...) {
        // A warning that cannot be built is dropped; the caller's answer still tells the failure.
    }
}

namespace {

// The sides are checked first, so the product cannot overflow: two sides of 16384 give 2^30 bytes.
// The byte limit is the stricter one for large squares: 8192 x 8192 needs exactly 256 MiB and
// passes, 16384 x 16384 needs 1 GiB and does not.
bool withinLimits(std::int64_t pixelWidth, std::int64_t pixelHeight) {
    return pixelWidth > 0 && pixelHeight > 0 && pixelWidth <= kMaxBitmapSide &&
           pixelHeight <= kMaxBitmapSide && pixelWidth * pixelHeight * 4 <= kMaxBitmapBytes;
}

/** Points of a pixel size at a scale, rounded up so the whole surface is reachable. */
std::int32_t pointsOf(std::int32_t pixels, float scale) {
    // The small subtraction keeps a quotient a hair above a whole number from gaining a point. 101
    // pixels at scale 2 give 50.5 and so 51 points; 100 pixels give 50.
    return static_cast<std::int32_t>(std::ceil(static_cast<double>(pixels) / scale - 1e-6));
}

class Bitmap final : public Counted<IBitmap, IImage, IImageSurface> {
public:
    // Takes over the caller's surface reference, which the destructor gives back. The surface must
    // be a valid image surface; adoptSurface checks its status before it comes here.
    Bitmap(cairo_surface_t* surface, std::int32_t width, std::int32_t height, float scale)
        : surface(surface), width(width), height(height), scale(scale) {}
    ~Bitmap() override { cairo_surface_destroy(surface); }

    std::int32_t getWidth() const override { return width; }
    std::int32_t getHeight() const override { return height; }
    float getScale() const override { return scale; }
    std::int32_t getFormat() const override {
        return cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? kBitmapRGB24 : kBitmapARGB32;
    }
    // A plain bitmap is one unnamed frame. ZorvCreateFramedImage accepts only images with a count
    // of 1 as strips.
    std::int32_t getFrameCount() const override { return 1; }
    std::int32_t getFrameIndex(const char*) const override { return -1; }
    const char* getFrameName(std::int32_t) const override { return ""; }

    std::int32_t getPixelWidth() const override { return cairo_image_surface_get_width(surface); }
    std::int32_t getPixelHeight() const override { return cairo_image_surface_get_height(surface); }

    // Coordinates are pixels, not points: a bitmap 10 points wide at scale 2 has x from 0 to 19. A
    // position outside reads as transparent, and ARGB32 words are unpremultiplied because cairo
    // stores colour already multiplied by alpha.
    Color getPixel(std::int32_t x, std::int32_t y) const override {
        const std::uint32_t* word = pixelAt(x, y);
        if (!word) return kColorTransparent;
        return getFormat() == kBitmapRGB24 ? pixels::fromOpaque(*word) : pixels::unpremultiply(*word);
    }
    bool setPixel(std::int32_t x, std::int32_t y, Color color) override {
        std::uint32_t* word = pixelAt(x, y);
        if (!word) return false;
        *word = getFormat() == kBitmapRGB24 ? pixels::toOpaque(color) : pixels::premultiply(color);
        // Cairo cannot see a direct write to memory; the mark makes it drop whatever it cached of
        // this pixel.
        cairo_surface_mark_dirty_rectangle(surface, x, y, 1, 1);
        return true;
    }
    IGraphicsPort* createPort() override { return createSurfacePort(surface, static_cast<IBitmap*>(this)); }

    // Handed out without a new reference, so the pointer holds only as long as the bitmap does. A
    // caller that passes it on takes its own reference, as frameSurface does.
    cairo_surface_t* getSurface() const override { return surface; }
    RectF getFrameRect(std::int32_t frame) const override {
        return frame == 0 ? RectF(0, 0, static_cast<float>(width), static_cast<float>(height)) : RectF();
    }

private:
    // Address of one pixel, or null outside the surface. The row offset counts bytes and is added
    // before the cast, x counts 32-bit words after it: with a stride of 40, x = 3 and y = 2 lie at
    // byte 80 + 12 = 92.
    std::uint32_t* pixelAt(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= getPixelWidth() || y >= getPixelHeight()) return nullptr;
        // Drawing that cairo still holds back must reach the memory before it is read or
        // overwritten.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        if (!data) return nullptr;
        const std::int32_t stride = cairo_image_surface_get_stride(surface);
        return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride) + x;
    }

    cairo_surface_t* surface;
    // In points. They are stored, not derived from the surface, because rounding loses the
    // original: 3 points at scale 1.5 make 5 pixels, and 5 pixels would convert back to 4 points.
    std::int32_t width, height;
    float scale;
};

/** Frames cut from a strip image; drawing goes to the strip's surface. */
class FramedImage final : public Counted<IImage, IImageSurface> {
public:
    // strip and source are two interfaces of the same image. ZorvCreateFramedImage has made sure
    // that count is at least 1 and divides the strip's length, which the divisions below depend
    // on.
    FramedImage(IImage* strip, IImageSurface* source, std::int32_t count, std::vector<std::string> names,
                bool vertical)
        : strip(strip), source(source), count(count), names(std::move(names)), vertical(vertical) {}

    // The size is that of one frame, not of the strip: 96 x 32 points with 3 frames laid from the
    // left gives 32 x 32.
    std::int32_t getWidth() const override {
        return vertical ? strip->getWidth() : strip->getWidth() / count;
    }
    std::int32_t getHeight() const override {
        return vertical ? strip->getHeight() / count : strip->getHeight();
    }
    float getScale() const override { return strip->getScale(); }
    std::int32_t getFormat() const override { return strip->getFormat(); }
    std::int32_t getFrameCount() const override { return count; }
    // Unnamed frames are skipped, so an empty name finds nothing; when two frames share a name,
    // the first one wins.
    std::int32_t getFrameIndex(const char* name) const override {
        if (!name) return -1;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty() && names[i] == name) return static_cast<std::int32_t>(i);
        return -1;
    }
    // The pointer stays valid as long as this image, since the names do not change after
    // construction.
    const char* getFrameName(std::int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < names.size()
                   ? names[static_cast<std::size_t>(index)].c_str()
                   : "";
    }

    cairo_surface_t* getSurface() const override { return source->getSurface(); }
    // The rectangle lies in the strip's own points, counted from its frame 0. In a vertical strip
    // of 32 x 96 with 3 frames, frame 2 runs from y = 64 to 96. A frame number out of range gives
    // an empty rectangle.
    RectF getFrameRect(std::int32_t frame) const override {
        if (frame < 0 || frame >= count) return RectF();
        const RectF whole = source->getFrameRect(0);
        const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
        const float x = whole.left + (vertical ? 0 : w * static_cast<float>(frame));
        const float y = whole.top + (vertical ? h * static_cast<float>(frame) : 0);
        return RectF(x, y, x + w, y + h);
    }

private:
    ObjectRef<IImage> strip;
    ObjectRef<IImageSurface> source;
    std::int32_t count;
    std::vector<std::string> names;
    bool vertical;
};

// ---- PNG -------------------------------------------------------------------------------------------

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, then the IHDR chunk: length, type, width, height and five bytes, CRC.
constexpr std::size_t kPngHeaderSize = 8 + 8 + 13 + 4;

// PNG stores numbers highest byte first, so the bytes 0, 0, 1, 0 make 256. Building the value byte
// by byte works in either machine order and at unaligned addresses; the casts keep a high first
// byte from shifting into a sign bit.
std::uint32_t bigEndian(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

/** Hands cairo the header already read, then the rest of the stream. */
struct PngReader {
    IStream* stream;
    unsigned char header[kPngHeaderSize];
    std::size_t headerUsed = 0;
    // Lets ZorvDecodePng tell a stream that ended or failed from data the decoder rejected.
    bool shortRead = false;

    // Cairo expects exactly length bytes or an error, so partial reads are continued. The stream
    // already stands behind the header, hence the saved bytes go out first; one request may take
    // its start from the header and its rest from the stream.
    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
        auto* self = static_cast<PngReader*>(closure);
        while (length > 0 && self->headerUsed < kPngHeaderSize) {
            *data++ = self->header[self->headerUsed++];
            --length;
        }
        while (length > 0) {
            // The stream counts in signed 32 bits while cairo's length is unsigned, so a request
            // is split into pieces of at most 1 GiB.
            const std::int32_t chunk = length > 0x40000000u ? 0x40000000 : static_cast<std::int32_t>(length);
            const std::int32_t got = self->stream->read(data, chunk);
            // A count above chunk would wrap the unsigned length below zero. A count of 0 is an
            // error too, as the decoder still wants data.
            if (got <= 0 || got > chunk) {
                self->shortRead = true;
                return CAIRO_STATUS_READ_ERROR;
            }
            data += got;
            length -= static_cast<unsigned int>(got);
        }
        return CAIRO_STATUS_SUCCESS;
    }
};

// Continues after partial reads and gives false when the stream ends or fails early. Bytes read
// until then stay consumed.
bool readFully(IStream* stream, unsigned char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::int32_t got = stream->read(into + done, static_cast<std::int32_t>(size - done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The counterpart of PngReader::read for encoding. A write of 0 bytes counts as a failure, since
// the loop would otherwise never end.
cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* stream = static_cast<IStream*>(closure);
    while (length > 0) {
        const std::int32_t chunk = length > 0x40000000u ? 0x40000000 : static_cast<std::int32_t>(length);
        const std::int32_t written = stream->write(data, chunk);
        if (written <= 0 || written > chunk) return CAIRO_STATUS_WRITE_ERROR;
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

/** The first frame of an image as a surface of its own pixel size (a new reference), or null. */
cairo_surface_t* frameSurface(IImage* image) {
    ObjectRef<IImageSurface> source = adoptRef(queryInterface<IImageSurface>(image));
    if (!source) return nullptr;
    const RectF frame = source->getFrameRect(0);
    cairo_surface_t* whole = source->getSurface();
    const double scale = image->getScale();
    // Frame rectangles are in points and surfaces in pixels: 32 points at scale 2 are 64 pixels.
    const int pixelWidth = static_cast<int>(std::lround(frame.width() * scale));
    const int pixelHeight = static_cast<int>(std::lround(frame.height() * scale));
    // A frame that fills its surface needs no copy. The added reference makes both paths alike for
    // the caller, who destroys the result either way.
    if (frame.left == 0 && frame.top == 0 && pixelWidth == cairo_image_surface_get_width(whole) &&
        pixelHeight == cairo_image_surface_get_height(whole))
        return cairo_surface_reference(whole);
    cairo_surface_t* copy =
        cairo_image_surface_create(cairo_image_surface_get_format(whole), pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(copy);
    // SOURCE replaces the pixels, alpha included, instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The copy has no device scale of its own, so the context is scaled by hand and the offsets
    // below count points. For a frame starting at 32 points in a strip of scale 2, the copy begins
    // with the strip's pixel 64.
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, whole, -frame.left, -frame.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo reports a failed creation through an error surface, not null, and drawing on one does
    // nothing, so a single check after the painting covers the creation too.
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    return copy;
}

} // namespace

// Takes over the surface reference whatever happens: a failure destroys it, success leaves it to
// the Bitmap. A width or height of 0 or less is worked out from the pixels.
IBitmap* adoptSurface(cairo_surface_t* surface, float scale, std::int32_t width, std::int32_t height) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // From here on drawing coordinates on this surface are points; the pixel width and height
    // cairo reports stay the same.
    cairo_surface_set_device_scale(surface, scale, scale);
    if (width <= 0) width = pointsOf(cairo_image_surface_get_width(surface), scale);
    if (height <= 0) height = pointsOf(cairo_image_surface_get_height(surface), scale);
    // The non-throwing new gives null on failure, so the surface can still be released below.
    Bitmap* bitmap = new (std::nothrow) Bitmap(surface, width, height, scale);
    if (!bitmap) cairo_surface_destroy(surface);
    return bitmap;
}

} // namespace graphics

namespace {
// Gives null for a null bitmap, for one without IImageSurface and for a surface that is not in
// memory. The result carries no reference; the caller's hold on the bitmap keeps it valid.
cairo_surface_t* imageSurfaceOf(IBitmap* bitmap) {
    ObjectRef<graphics::IImageSurface> image =
        adoptRef(bitmap ? queryInterface<graphics::IImageSurface>(bitmap) : nullptr);
    cairo_surface_t* surface = image ? image->getSurface() : nullptr;
    return surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE ? surface : nullptr;
}
} // namespace

bool ZorvGetBitmapPixels(IBitmap* bitmap, BitmapPixels& out) {
    cairo_surface_t* surface = imageSurfaceOf(bitmap);
    if (!surface) return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    // Other cairo formats do not hold the 32-bit words that BitmapPixels describes.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_surface_flush(surface);
    out.data = cairo_image_surface_get_data(surface);
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    out.stride = cairo_image_surface_get_stride(surface);
    out.alpha = format == CAIRO_FORMAT_ARGB32;
    // out is filled before this test, so its fields count only when the answer is true.
    return out.data != nullptr;
}

void ZorvBitmapPixelsChanged(IBitmap* bitmap) {
    // Marks the whole surface, as the caller does not say which rows it wrote.
    if (cairo_surface_t* surface = imageSurfaceOf(bitmap)) cairo_surface_mark_dirty(surface);
}

IBitmap* ZorvCreateBitmap(std::int32_t width, std::int32_t height, std::int32_t format, float scale) {
    if (format != kBitmapRGB24 && format != kBitmapARGB32) return nullptr;
    if (!std::isfinite(scale) || scale < 0.25f || scale > 16.0f || width <= 0 || height <= 0) return nullptr;
    // The scale is a float, so products can land just above a whole number: 10 points at 1.1f come
    // to about 11.0000002, which must give 11 pixels, not 12.
    const double pixelWidth = std::ceil(static_cast<double>(width) * scale - 1e-6);
    const double pixelHeight = std::ceil(static_cast<double>(height) * scale - 1e-6);
    // Compared while still doubles, so the later casts to int stay in range.
    if (pixelWidth > kMaxBitmapSide || pixelHeight > kMaxBitmapSide ||
        !graphics::withinLimits(static_cast<std::int64_t>(pixelWidth),
                                static_cast<std::int64_t>(pixelHeight)))
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(format == kBitmapRGB24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                   static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
    // A failed surface skips the painting and goes on to adoptSurface, which releases it and
    // answers null.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && format == kBitmapRGB24) {
        // A new RGB24 surface is zero bytes: black, as an opaque bitmap starts.
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Points as asked, even when the pixel size was rounded up.
    return graphics::adoptSurface(surface, scale, width, height);
}

IBitmap* ZorvDecodePng(IStream* stream) {
    if (!stream) return nullptr;
    graphics::PngReader reader{stream, {}, 0, false};
    // The header is read by hand so that the size can be judged before cairo allocates memory for
    // it; the reader then replays these bytes to cairo.
    if (!graphics::readFully(stream, reader.header, graphics::kPngHeaderSize)) {
        graphics::warn("image refused: too short for a PNG header");
        return nullptr;
    }
    // The signature takes bytes 0 to 7, the chunk length 8 to 11 and its type 12 to 15. An IHDR
    // chunk comes first in a PNG and holds 13 bytes, with the width at 16 and the height at 20.
    if (std::memcmp(reader.header, graphics::kPngSignature, 8) != 0 ||
        graphics::bigEndian(reader.header + 8) != 13 || std::memcmp(reader.header + 12, "IHDR", 4) != 0) {
        graphics::warn("image refused: not a PNG");
        return nullptr;
    }
    const std::uint32_t width = graphics::bigEndian(reader.header + 16);
    const std::uint32_t height = graphics::bigEndian(reader.header + 20);
    if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(kMaxBitmapSide) ||
        height > static_cast<std::uint32_t>(kMaxBitmapSide) ||
        !graphics::withinLimits(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height))) {
        graphics::warn("PNG refused: size %u x %u is empty or beyond the limits", width, height);
        return nullptr;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_from_png_stream(&graphics::PngReader::read, &reader);
    const cairo_status_t status = cairo_surface_status(surface);
    // The decoded surface must have the size that passed the limits above. On failure it is an
    // error surface, which is still destroyed below.
    if (status != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) != static_cast<int>(width) ||
        cairo_image_surface_get_height(surface) != static_cast<int>(height)) {
        graphics::warn("PNG refused: %s",
                       reader.shortRead ? "truncated data" : cairo_status_to_string(status));
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // At scale 1 points equal pixels, and the zeros let adoptSurface take the size from the
    // surface.
    return graphics::adoptSurface(surface, 1.0f, 0, 0);
}

// Data goes to the stream while cairo encodes, so a failure can leave part of a PNG already
// written.
bool ZorvEncodePng(IImage* image, IStream* stream) {
    if (!image || !stream) return false;
    cairo_surface_t* surface = graphics::frameSurface(image);
    if (!surface) return false;
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface, &graphics::writeToStream, stream);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

// Same path as ZorvEncodePng, except that cairo opens and writes the file itself.
bool ZorvWritePngFile(IImage* image, const char* path) {
    if (!image || !path) return false;
    cairo_surface_t* surface = graphics::frameSurface(image);
    if (!surface) return false;
    const cairo_status_t status = cairo_surface_write_to_png(surface, path);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

IImage* ZorvCreateFramedImage(IImage* strip, std::int32_t count, const char* const* names, bool vertical) {
    if (!strip || count < 1 || count > 1024) return nullptr;
    ObjectRef<graphics::IImageSurface> source = adoptRef(queryInterface<graphics::IImageSurface>(strip));
    // The strip must be a single frame, because FramedImage measures its offsets from the strip's
    // frame 0 and would miss others.
    if (!source || strip->getFrameCount() != 1) return nullptr;
    const std::int32_t length = vertical ? strip->getHeight() : strip->getWidth();
    // The length is in points: 96 splits into 3 frames of 32, while 100 leaves a remainder and is
    // refused. The first test also stops a length of 0, which would pass the division.
    if (length < count || length % count != 0) return nullptr;
    try {
        // There is one entry per frame even without names; a null name leaves its entry empty,
        // which getFrameIndex treats as unnamed.
        std::vector<std::string> frameNames(static_cast<std::size_t>(count));
        if (names)
            for (std::int32_t i = 0; i < count; ++i)
                if (names[i]) frameNames[static_cast<std::size_t>(i)] = names[i];
        return new graphics::FramedImage(strip, source, count, std::move(frameNames), vertical);
    } catch (...) {
        return nullptr;
    }
}

} // namespace tz
