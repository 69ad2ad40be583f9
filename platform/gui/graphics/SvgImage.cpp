// SVG through librsvg: the document is handed over as bytes without a base location, so librsvg resolves
// no relative or file reference; limits are checked before anything is drawn. librsvg is loaded with the
// first document read: most runs draw none, and linked, its code and the libraries under it (libxml2,
// gdk-pixbuf, gio) were paged in at every start.
#include "platform/gui/graphics/SvgImage.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/SharedLibrary.h"
#include "platform/base/Stream.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsInternal.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

/** Reads the stream to its end, at most limit + 1 bytes (so that a longer one shows). */
bool readAll(IStream* stream, std::vector<std::uint8_t>& bytes, std::int32_t limit) {
    std::uint8_t chunk[16384];
    for (;;) {
        const std::int32_t got = stream->read(chunk, sizeof chunk);
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > static_cast<std::size_t>(limit)) return true;
    }
}

/** The librsvg functions used, from the library loaded on first need; all null when it cannot be loaded. */
struct SvgReader {
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSize = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;

    SvgReader() {
        // Kept loaded for the rest of the run: its types stay registered with GObject.
        SharedLibrary library("librsvg-2.so.2");
        if (!library.find(newFromData, "rsvg_handle_new_from_data") ||
            !library.find(intrinsicSize, "rsvg_handle_get_intrinsic_size_in_pixels") ||
            !library.find(renderDocument, "rsvg_handle_render_document")) {
            graphics::warn("SVG reader not loaded: %s", library.getError().c_str());
            newFromData = nullptr;
        }
    }

    static const SvgReader& get() {
        static const SvgReader reader;
        return reader;
    }
};

} // namespace

bool ZorvLooksLikeSvg(const void* data, std::int32_t count) {
    std::string_view text(static_cast<const char*>(data), count > 0 ? static_cast<std::size_t>(count) : 0);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    return text.substr(0, 5) == "<?xml" || text.substr(0, 4) == "<svg" || text.substr(0, 4) == "<!--" ||
           text.substr(0, 9) == "<!DOCTYPE";
}

IBitmap* ZorvDecodeSvg(IStream* stream, std::int32_t width, std::int32_t height, float scale) {
    if (!stream) return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!readAll(stream, bytes, kMaxSvgBytes) || bytes.empty()) {
        graphics::warn("SVG refused: nothing could be read");
        return nullptr;
    }
    if (bytes.size() > static_cast<std::size_t>(kMaxSvgBytes)) {
        graphics::warn("SVG refused: larger than %d bytes", kMaxSvgBytes);
        return nullptr;
    }
    if (width < 0 || height < 0 || (width == 0) != (height == 0) || !(scale >= 0.25f && scale <= 16.0f)) {
        graphics::warn("SVG refused: size %d x %d at scale %g", width, height, static_cast<double>(scale));
        return nullptr;
    }
    const SvgReader& reader = SvgReader::get();
    if (!reader.newFromData) {
        graphics::warn("SVG refused: no SVG reader");
        return nullptr;
    }
    GError* error = nullptr;
    // No base location: librsvg then loads no external reference (files, the network); the default flags
    // keep its limits on the XML (entity expansion, nesting, element count).
    RsvgHandle* handle = reader.newFromData(bytes.data(), bytes.size(), &error);
    if (!handle) {
        graphics::warn("SVG refused: %s", error ? error->message : "not readable");
        if (error) g_error_free(error);
        return nullptr;
    }
    if (width == 0) {
        gdouble w = 0, h = 0;
        if (!reader.intrinsicSize(handle, &w, &h) || !std::isfinite(w) || !std::isfinite(h) || w < 1 ||
            h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide) {
            graphics::warn("SVG refused: no usable size of its own");
            g_object_unref(handle);
            return nullptr;
        }
        width = static_cast<std::int32_t>(std::ceil(w));
        height = static_cast<std::int32_t>(std::ceil(h));
    }
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(width, height, kBitmapARGB32, scale));
    if (!bitmap) {
        graphics::warn("SVG refused: %d x %d at scale %g is beyond the bitmap limits", width, height,
                       static_cast<double>(scale));
        g_object_unref(handle);
        return nullptr;
    }
    ObjectRef<graphics::IImageSurface> surface =
        adoptRef(queryInterface<graphics::IImageSurface>(bitmap.get()));
    cairo_t* cr = surface ? cairo_create(surface->getSurface()) : nullptr;
    bool drawn = false;
    if (cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
        const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        drawn = reader.renderDocument(handle, cr, &viewport, &error);
        cairo_surface_flush(surface->getSurface());
    }
    if (cr) cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn) {
        graphics::warn("SVG refused: %s", error ? error->message : "it could not be drawn");
        if (error) g_error_free(error);
        return nullptr;
    }
    return bitmap.detach();
}

} // namespace tz
