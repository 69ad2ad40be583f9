/*
 * Provides one process-wide helper for colour text, fonts, text measuring and images; most image
 * calls pass straight on to the functions that do the work. The default font and a single text
 * engine, made on first use, share one mutex, so measuring from several threads runs one call at a
 * time. The IGraphicsPort overloads at the end turn UTF-16 strings into valid UTF-8 and hand them
 * to the string_view versions. Exceptions while measuring or shortening end as an empty result and
 * do not reach the caller.
 */
#include "platform/gui/graphics/GraphicsHelper.h"

#include "platform/base/Counted.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsInternal.h"
#include "platform/gui/graphics/SvgImage.h"
#include "platform/gui/graphics/TextEngine.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"
#include "platform/uibase/ColorText.h"

#include <string>

namespace tz {
namespace {

class GraphicsHelper final : public Uncounted<IGraphicsHelper> {
public:
    bool colorToString(Color color, char* buffer, std::int32_t size, std::int32_t flags) override {
        return colorWordToText(color.toWord(), (flags & kColorTextShort) != 0, buffer, size);
    }
    bool stringToColor(Color& color, std::string_view text) override {
        ColorWord word = 0;
        // On unreadable text color keeps its old value.
        if (!colorWordFromText(word, text)) return false;
        color = Color::fromWord(word);
        return true;
    }

    Font getDefaultFont() override {
        MutexLock lock(mutex);
        return defaultFont;
    }
    void setDefaultFont(const Font& font) override {
        try {
            MutexLock lock(mutex);
            defaultFont = font;
            if (defaultFont.face.empty()) defaultFont.face = kDefaultFontFace;
            // Written as a negation so that NaN gets the default size as well as 0 and negative
            // values.
            if (!(defaultFont.size > 0)) defaultFont.size = kDefaultFontSize;
            // Passed on under the same lock, so two threads setting fonts cannot leave the
            // engine's defaults and defaultFont with different answers.
            graphics::TextEngine::setDefaults(defaultFont.face, defaultFont.size);
        } catch (...) {
            // The old default stays.
        }
    }

    float getTextWidth(std::string_view utf8, const Font& font) override {
        return measureText(utf8, font).right;
    }
    float getTextHeight(std::string_view utf8, const Font& font) override {
        return measureText(utf8, font).bottom;
    }
    RectF measureText(std::string_view utf8, const Font& font) override {
        try {
            MutexLock lock(mutex);
            // Text that is already valid is measured without a copy. Otherwise the repaired string
            // is a temporary that lives until the measuring call returns.
            return textcodec::isValidUtf8(utf8) ? engine().measure(utf8, font)
                                                : engine().measure(textcodec::toValidUtf8(utf8), font);
        } catch (...) {
            return RectF();
        }
    }
    bool shortenText(std::string& out, std::string_view utf8, const Font& font, float maxWidth,
                     std::int32_t mode) override {
        try {
            MutexLock lock(mutex);
            return engine().shorten(out, utf8, font, maxWidth, mode);
        } catch (...) {
            // Clears whatever was put into out before the failure, so the caller gets no
            // half-built text.
            out.clear();
            return false;
        }
    }

    IUnknown* createGradient(std::int32_t kind) override { return graphics::createGradient(kind); }
    IGraphicsPath* createPath() override { return graphics::createPath(); }
    IBitmap* createBitmap(std::int32_t width, std::int32_t height, std::int32_t format,
                          float scale) override {
        return ZorvCreateBitmap(width, height, format, scale);
    }
    IGraphicsPort* createBitmapPort(IBitmap* bitmap) override {
        // The port comes from the bitmap itself, which passes along its own surface.
        return bitmap ? bitmap->createPort() : nullptr;
    }
    IImage* createFramedImage(IImage* strip, std::int32_t count, const char* const* names,
                              bool vertical) override {
        return ZorvCreateFramedImage(strip, count, names, vertical);
    }
    IBitmap* loadImage(IStream* stream) override {
        // An SVG document (themes and packages hold both kinds) goes to the SVG reader at its own size.
        if (stream && stream->isSeekable()) {
            char start[64];
            const std::int64_t at = stream->tell();
            const std::int32_t got = stream->read(start, sizeof start);
            // Returns to where the stream stood, not to its start, so an image embedded further in
            // is read from its own first byte.
            stream->seek(at, IStream::kSeekSet);
            // Only the bytes really read are examined, as a short stream fills less than the 64.
            if (got > 0 && ZorvLooksLikeSvg(start, got)) return ZorvDecodeSvg(stream, 0, 0, 1);
        }
        return ZorvDecodePng(stream);
    }
    bool saveImage(IImage* image, IStream* stream) override { return ZorvEncodePng(image, stream); }

private:
    // Must run under the mutex, which also keeps two threads from each making an engine.
    graphics::TextEngine& engine() TZ_REQUIRES(mutex) {
        if (!measurer) measurer = new graphics::TextEngine; // kept until exit, with the helper
        return *measurer;
    }

    // Plain, not recursive: under it run only the text engine, which calls pango and cairo and takes no
    // lock but its own defaults' (never the other way round), and the UTF-8 checks.
    Mutex mutex;
    Font defaultFont TZ_GUARDED_BY(mutex) = Font{kDefaultFontFace, kDefaultFontSize};
    graphics::TextEngine* measurer TZ_GUARDED_BY(mutex) = nullptr;
};

} // namespace

IGraphicsHelper& ZorvGetGraphicsHelper() {
    // The language guarantees that a function's static is set up once, even when several threads
    // make the first call together.
    static GraphicsHelper* helper = new GraphicsHelper; // never destroyed: callers may use it at exit
    return *helper;
}

void IGraphicsPort::drawText(const IString* text, const RectF& rect, const Font& font, const Brush& brush,
                             std::int32_t alignment) {
    if (!text || text->isEmpty()) return;
    try {
        const std::u16string_view characters(text->getCharacters(), static_cast<std::size_t>(text->length()));
        // The converted string is a temporary, valid until drawText returns.
        drawText(textcodec::toValidUtf8(characters), rect, font, brush, alignment);
    } catch (...) {
        // Nothing drawn.
    }
}

RectF IGraphicsPort::measureText(const IString* text, const Font& font) {
    // Null is measured as empty text, so both give the same rectangle.
    if (!text) return measureText(std::string_view(), font);
    try {
        const std::u16string_view characters(text->getCharacters(), static_cast<std::size_t>(text->length()));
        return measureText(textcodec::toValidUtf8(characters), font);
    } catch (...) {
        return RectF();
    }
}

} // namespace tz
