/*
 * Measures, draws and shortens single texts on one pango layout that is kept between calls. Each
 * of these goes through prepare, which hands the layout a font or text only when it differs from
 * the last one, so a text that is measured and then drawn is not set twice. Shortening tries its
 * candidates on the same layout and so replaces the text in it. The default face and size are
 * shared by the process under a lock; the rest of the state belongs to one engine and has no lock.
 */
#include "platform/gui/graphics/TextEngine.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsPort.h"

#include "platform/text/Utf.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tz::graphics {
namespace {

struct Defaults {
    Mutex mutex;
    std::string face TZ_GUARDED_BY(mutex) = kDefaultFontFace;
    float size TZ_GUARDED_BY(mutex) = kDefaultFontSize;
};
Defaults& defaults() {
    static Defaults* value = new Defaults; // kept until exit: ports may outlive static destruction
    return *value;
}

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Pango counts in whole steps of 1/PANGO_SCALE (1/1024) of a user unit: 1536 becomes 1.5.
double units(int pango) { return static_cast<double>(pango) / PANGO_SCALE; }

} // namespace

// An empty face, or a size that is NaN, infinite, zero or negative, puts the built-in constant
// back, so prepare can use the stored values unchecked.
void TextEngine::setDefaults(std::string_view face, float size) {
    Defaults& d = defaults();
    MutexLock lock(d.mutex);
    d.face = face.empty() ? kDefaultFontFace : std::string(face);
    d.size = std::isfinite(size) && size > 0 ? size : kDefaultFontSize;
}

TextEngine::TextEngine() = default;

// The layout is made last, so a non-null layout means that the context exists too.
void TextEngine::ensureLayout() {
    if (layout) return;
    context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // Unhinted metrics and unrounded positions: a text measures the same at every scale and transform.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    layout = pango_layout_new(context);
}

TextEngine::~TextEngine() {
    if (description) pango_font_description_free(description);
    if (layout) g_object_unref(layout);
    if (context) g_object_unref(context);
}

// The update can change the context's matrix, resolution or font options. The serial shows whether
// it did; only then does the layout drop its computed lines, so repeated drawing under one
// transform keeps them.
void TextEngine::matchContext(cairo_t* cr) {
    ensureLayout();
    const guint before = pango_context_get_serial(context);
    pango_cairo_update_context(cr, context);
    if (pango_context_get_serial(context) != before) pango_layout_context_changed(layout);
}

void TextEngine::prepare(std::string_view utf8, const Font& font) {
    ensureLayout();
    // fontSet is needed beside the comparison: a first call with a default Font equals the
    // untouched currentFont and would leave the layout without a description.
    if (!fontSet || !(font == currentFont)) {
        std::string face;
        float size;
        {
            // The values are copied out so that the lock is not held during the pango calls.
            Defaults& d = defaults();
            MutexLock lock(d.mutex);
            face = font.face.empty() ? d.face : font.face;
            size = std::isfinite(font.size) && font.size > 0 ? font.size : d.size;
        }
        PangoFontDescription* made = pango_font_description_new();
        pango_font_description_set_family(made, face.c_str());
        // An absolute size takes no screen resolution into account: 12 becomes 12 * 1024 = 12288
        // pango units.
        pango_font_description_set_absolute_size(made, std::min(size, 10000.0f) * PANGO_SCALE);
        pango_font_description_set_weight(made,
                                          font.style & Font::kBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(made, font.style & Font::kItalic ? PANGO_STYLE_ITALIC
                                                                          : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout, made);
        if (description) pango_font_description_free(description);
        description = made;

        // Underline and strike-through are not part of a font description, so they go in as
        // attributes over the whole text. A null list clears those of the previous font.
        PangoAttrList* attributes = nullptr;
        if (font.style & (Font::kUnderline | Font::kStrikeout)) {
            attributes = pango_attr_list_new();
            if (font.style & Font::kUnderline)
                pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (font.style & Font::kStrikeout)
                pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
        }
        pango_layout_set_attributes(layout, attributes);
        if (attributes) pango_attr_list_unref(attributes);
        const float spacing =
            std::isfinite(font.lineSpacing) && font.lineSpacing > 0 ? font.lineSpacing : 1.0f;
        // A factor of 0 turns pango's line spacing factor off, which leaves the font's own line
        // distance.
        pango_layout_set_line_spacing(layout, spacing == 1.0f ? 0.0f : spacing);
        currentFont = font;
        fontSet = true;
    }
    // As with fontSet, textSet makes the first text count as new even when it is empty like
    // currentText.
    if (!textSet || utf8 != currentText) {
        pango_layout_set_text(layout, utf8.data(),
                              static_cast<int>(std::min<std::size_t>(utf8.size(), 0x7FFFFFFF)));
        currentText.assign(utf8);
        textSet = true;
    }
}

RectF TextEngine::measure(std::string_view utf8, const Font& font) {
    prepare(utf8, font);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return RectF(0, 0, static_cast<float>(units(logical.width)), static_cast<float>(units(logical.height)));
}

float TextEngine::widthOf(std::string_view utf8, const Font& font) { return measure(utf8, font).right; }

void TextEngine::draw(cairo_t* cr, std::string_view utf8, const RectF& rect, const Font& font,
                      std::int32_t alignment) {
    prepare(utf8, font);
    const std::int32_t across = alignment & kAlignHMask;
    // Lines line up within the text's own box; one line needs no alignment, and changing it would lay the
    // text out again.
    if (across != currentAlignment && pango_layout_get_line_count(layout) > 1) {
        pango_layout_set_alignment(layout, across == kAlignHCenter ? PANGO_ALIGN_CENTER
                                           : across == kAlignRight ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_LEFT);
        // Recorded only when the layout was really changed; a single line skips both, so the next
        // text of several lines still compares with what the layout holds.
        currentAlignment = across;
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double width = units(logical.width), height = units(logical.height);
    double x = rect.left, y = rect.top;
    // A text 40 wide in a rect 100 wide moves right by 30; one 120 wide moves left by 10 and is
    // cut equally on both sides by the clip below.
    if (across == kAlignHCenter)
        x += (rect.width() - width) / 2;
    else if (across == kAlignRight)
        x += rect.width() - width;
    const std::int32_t along = alignment & kAlignVMask;
    if (along == kAlignVCenter)
        y += (rect.height() - height) / 2;
    else if (along == kAlignBottom)
        y += rect.height() - height;

    // A box made from a measured size may have lost a little to float rounding.
    constexpr double kSlack = 1.0 / 64;
    const bool fits = width <= rect.width() + kSlack && height <= rect.height() + kSlack;
    if (!fits) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        cairo_clip(cr);
    }
    // The current point places the layout's origin, so the logical box's own offset is taken off
    // to bring its corner to x, y.
    cairo_move_to(cr, x - units(logical.x), y - units(logical.y));
    pango_cairo_show_layout(cr, layout);
    // Drops the current point set above. The path is not part of what cairo_restore brings back,
    // so whatever path the caller had is gone after a draw.
    cairo_new_path(cr);
    if (!fits) cairo_restore(cr);
}

// False, with out empty, for an unknown mode, invalid UTF-8 or a width that is not finite. True
// with out empty means that not even the shortest candidate fits. The text must not be a view into
// out, which is cleared first.
bool TextEngine::shorten(std::string& out, std::string_view utf8, const Font& font, float maxWidth,
                         std::int32_t mode) {
    out.clear();
    if (mode < 0 || mode > 3 || !textcodec::isValidUtf8(utf8) || !std::isfinite(maxWidth)) return false;
    if (widthOf(utf8, font) <= maxWidth) {
        out.assign(utf8);
        return true;
    }
    // Grapheme boundaries as byte offsets, from the layout's cursor positions.
    prepare(utf8, font);
    // The array belongs to the layout and is good only until its text changes, so bounds must be
    // complete before make measures a candidate.
    gint attributeCount = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &attributeCount);
    std::vector<std::size_t> bounds;
    std::size_t offset = 0;
    // There is one entry for each character and one for the end, so offset steps in time with i.
    // An "e" with a two-byte combining accent, then "x", gives the bounds 0, 3, 4: two clusters.
    for (gint i = 0; i < attributeCount; ++i) {
        if (attributes[i].is_cursor_position || offset == utf8.size()) bounds.push_back(offset);
        if (offset >= utf8.size()) break;
        textcodec::nextUtf8(utf8, offset);
    }
    if (bounds.empty() || bounds.front() != 0) bounds.insert(bounds.begin(), 0);
    if (bounds.back() != utf8.size()) bounds.push_back(utf8.size());
    const std::size_t clusters = bounds.size() - 1;

    std::string candidate;
    // Builds the candidate that keeps this many clusters and tells whether it fits. Mode 0 cuts
    // the end without a mark, 1 cuts the start, 2 the middle, and 3 the end with an ellipsis.
    const auto make = [&](std::size_t kept) {
        candidate.clear();
        switch (mode) {
        case 0:
            candidate.assign(utf8.substr(0, bounds[kept]));
            break;
        case 1:
            candidate.assign(kEllipsis);
            candidate.append(utf8.substr(bounds[clusters - kept]));
            break;
        case 2: {
            // An odd cluster goes to the head: 5 kept means the first 3 and the last 2.
            const std::size_t head = (kept + 1) / 2, tail = kept / 2;
            candidate.assign(utf8.substr(0, bounds[head]));
            candidate.append(kEllipsis);
            candidate.append(utf8.substr(bounds[clusters - tail]));
            break;
        }
        default:
            candidate.assign(utf8.substr(0, bounds[kept]));
            candidate.append(kEllipsis);
            break;
        }
        return widthOf(candidate, font) <= maxWidth;
    };
    // Widths grow with the clusters kept: the most that fit, by bisection.
    std::size_t low = 0, high = clusters - 1;
    if (!make(0)) return true;
    while (low < high) {
        // Rounded up so that the range always shrinks: with low 3 and high 4, rounding down would
        // try 3 again and again.
        const std::size_t middle = (low + high + 1) / 2;
        if (make(middle))
            low = middle;
        else
            high = middle - 1;
    }
    // The last try may have been one that did not fit. With 5 clusters of which 2 fit, the tries
    // are 2 and then 3, so the candidate for 2 has to be built again.
    make(low);
    out = candidate;
    return true;
}

} // namespace tz::graphics
