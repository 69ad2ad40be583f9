// The reference side of the drawing benchmarks: a cairo surface, a filled icon and a pango layout in the
// benchmark's font, made with the libraries directly, as a program without our drawing layer would.
#pragma once

#include "platform/gui/graphics/Font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace tz::bench {

struct DirectCanvas {
    cairo_surface_t* surface;
    cairo_surface_t* icon;
    cairo_t* cr;
    PangoLayout* layout;

    /** A surface of width x height, a square icon of iconSide filled blue, and a layout in font (its face
        and size, or "DejaVu Sans" at defaultSize). */
    DirectCanvas(int width, int height, int iconSide, const Font& font, double defaultSize) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cr = cairo_create(surface);
        icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iconSide, iconSide);
        cairo_t* paint = cairo_create(icon);
        cairo_set_source_rgba(paint, 0.3, 0.5, 0.8, 1);
        cairo_paint(paint);
        cairo_destroy(paint);
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        layout = pango_layout_new(context);
        g_object_unref(context);
        PangoFontDescription* description =
            pango_font_description_from_string(font.face.empty() ? "DejaVu Sans" : font.face.c_str());
        pango_font_description_set_absolute_size(description,
                                                 (font.size > 0 ? font.size : defaultSize) * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
    }
    ~DirectCanvas() {
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(icon);
        cairo_surface_destroy(surface);
    }
    DirectCanvas(const DirectCanvas&) = delete;
    DirectCanvas& operator=(const DirectCanvas&) = delete;
};

} // namespace tz::bench
