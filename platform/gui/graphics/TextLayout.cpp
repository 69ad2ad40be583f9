// The text layout on pango: its own layout object set up as the ports' text engine (unhinted metrics), with
// attribute ranges for size, colour, style and spacing.
#include "platform/gui/graphics/TextLayout.h"

#include "platform/base/Counted.h"
#include "platform/gui/graphics/GraphicsInternal.h"
#include "platform/gui/graphics/TextEngine.h"
#include "platform/text/Utf.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tz::graphics {
namespace {

double fromPangoUnits(int pango) { return static_cast<double>(pango) / PANGO_SCALE; }
// Rounds to the nearest pango unit. Callers bound the value first: the largest, 1.0e6, gives
// 1.024e9, which still fits an int.
int toPango(double value) { return static_cast<int>(std::lround(value * PANGO_SCALE)); }

// The far edges are added up in whole pango units before conversion, so no float rounding enters
// the sum.
RectF rectOf(const PangoRectangle& r) {
    return RectF(static_cast<float>(fromPangoUnits(r.x)), static_cast<float>(fromPangoUnits(r.y)),
                 static_cast<float>(fromPangoUnits(r.x + r.width)),
                 static_cast<float>(fromPangoUnits(r.y + r.height)));
}

// Keeps the caller's ranges in a list of their own and rebuilds the layout's attributes from the
// base style and that list after each change. Whatever can move a line must also reset linesKnown,
// or countLines and getLine answer from old lines. Ports reach the drawing through
// ITextLayoutDrawing.
class TextLayout final : public Counted<ITextLayout, ITextLayoutDrawing> {
public:
    TextLayout() {
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        layout = pango_layout_new(context);
        attributes = pango_attr_list_new();
        // Must come last: setFont works on the layout and, through applyAttributes, on the
        // attribute list.
        setFont(Font());
    }

    ~TextLayout() override {
        pango_attr_list_unref(attributes);
        g_object_unref(layout);
        g_object_unref(context);
    }

    bool setText(std::string_view utf8) override {
        // Checked before anything is touched, so a refused text leaves the old one and its ranges
        // in place. The size limit also keeps byte offsets well inside an int.
        if (utf8.size() > kMaxTextBytes || !textcodec::isValidUtf8(utf8)) return false;
        text.assign(utf8);
        pango_attr_list_unref(attributes);
        // The old ranges are byte offsets into the old text and could fall inside characters of
        // the new one, so the list and its count start afresh.
        attributes = pango_attr_list_new();
        ranges = 0;
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        applyAttributes();
        return true;
    }

    std::string_view getText() const override { return text; }

    void setFont(const Font& font) override {
        PangoFontDescription* description = describe(font);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        // Face, size, weight and slant travel in the description; underline and strike-through
        // have no place there and are applied from baseStyle by applyAttributes. Ranges set
        // earlier stay in force over the new font.
        baseStyle = font.style;
        const float spacing =
            std::isfinite(font.lineSpacing) && font.lineSpacing > 0 ? font.lineSpacing : 1.0f;
        pango_layout_set_line_spacing(layout, spacing == 1.0f ? 0.0f : spacing);
        applyAttributes();
    }

    void setWidth(float width) override {
        linesKnown = false;
        const bool wraps = std::isfinite(width) && width > 0;
        // -1 turns wrapping off, also for NaN and infinite widths. The cap keeps the conversion
        // inside an int.
        pango_layout_set_width(layout, wraps ? toPango(std::min(width, 1.0e6f)) : -1);
        // Breaks between words where it can, and inside a word that is wider than the whole line.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }

    void setAlignment(std::int32_t alignment) override {
        linesKnown = false;
        // Only the horizontal part counts: 0x21 gives 1, centred. Values other than 1 and 2 line
        // up on the left.
        const std::int32_t across = alignment & 0x0F;
        pango_layout_set_alignment(layout, across == 1   ? PANGO_ALIGN_CENTER
                                           : across == 2 ? PANGO_ALIGN_RIGHT
                                                         : PANGO_ALIGN_LEFT);
    }

    bool setFontSize(std::int32_t start, std::int32_t length, float size) override {
        if (!(std::isfinite(size) && size > 0 && size <= 10000)) return false;
        // The attribute is made before the range is checked; addRange destroys it on refusal, so
        // nothing needs freeing here.
        return addRange(start, length, pango_attr_size_new_absolute(toPango(size)));
    }

    bool setColor(std::int32_t start, std::int32_t length, Color color) override {
        if (!checkRange(start, length)) return false;
        // Spreads 8 bits over pango's 16: 255 * 257 = 65535 and 128 * 257 = 32896, so full stays
        // full.
        const auto channel = [](std::uint8_t v) { return static_cast<guint16>(v * 257); };
        // Pango keeps opacity in an attribute apart from the colour, so one call uses two of the
        // kMaxRanges.
        PangoAttribute* alpha = pango_attr_foreground_alpha_new(channel(color.alpha));
        if (!addRange(
                start, length,
                pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)))) {
            // addRange has destroyed only the colour it was given; alpha was not handed over yet
            // and is still owned here.
            pango_attribute_destroy(alpha);
            return false;
        }
        return addRange(start, length, alpha);
    }

    bool setFontStyle(std::int32_t start, std::int32_t length, std::int32_t style) override {
        // Room for all four attributes is checked up front, so the style is applied whole or not
        // at all and the first three results need no check. With 16380 ranges in use the call
        // passes, with 16381 it is refused.
        if ((style & ~(Font::kBold | Font::kItalic | Font::kUnderline | Font::kStrikeout)) != 0 ||
            !checkRange(start, length) || ranges + 4 > kMaxRanges)
            return false;
        // Bits that are not set are written out as normal or none, so that a style of 0 takes bold
        // or underline of the base font away within the range.
        addRange(start, length,
                 pango_attr_weight_new(style & Font::kBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL));
        addRange(start, length,
                 pango_attr_style_new(style & Font::kItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
        addRange(start, length,
                 pango_attr_underline_new(style & Font::kUnderline ? PANGO_UNDERLINE_SINGLE
                                                                   : PANGO_UNDERLINE_NONE));
        return addRange(start, length, pango_attr_strikethrough_new(style & Font::kStrikeout ? TRUE : FALSE));
    }

    bool setSpacing(std::int32_t start, std::int32_t length, float spacing) override {
        if (!(std::isfinite(spacing) && std::fabs(spacing) <= 1000)) return false;
        // A negative value draws the characters closer together; 0.5 becomes 512 pango units.
        return addRange(start, length, pango_attr_letter_spacing_new(toPango(spacing)));
    }

    std::int32_t countLines() override { return static_cast<std::int32_t>(knownLines().size()); }

    bool getLine(std::int32_t index, std::int32_t& start, std::int32_t& length, RectF& bounds) override {
        const std::vector<Line>& all = knownLines();
        // On refusal start, length and bounds keep what the caller had in them.
        if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return false;
        const Line& line = all[static_cast<std::size_t>(index)];
        start = line.start;
        length = line.length;
        bounds = line.bounds;
        return true;
    }

    RectF getCharacterBounds(std::int32_t position) override {
        // A position equal to the text's size is allowed: it is the caret's place after the last
        // character.
        if (position < 0 || static_cast<std::size_t>(position) > text.size()) return RectF();
        PangoRectangle box;
        pango_layout_index_to_pos(layout, position, &box);
        // Pango gives the leading edge as x and a negative width for right-to-left text: x 50 with
        // width -8 becomes x 42 with width 8.
        if (box.width < 0) {
            box.x += box.width; // right to left
            box.width = -box.width;
        }
        return rectOf(box);
    }

    std::int32_t hitTest(PointF point, bool* inside) override {
        int index = 0, trailing = 0;
        // Points that are not finite skip pango and give position 0, not inside. The clamp keeps
        // far-off points within the int range.
        const bool on =
            std::isfinite(point.x) && std::isfinite(point.y) &&
            pango_layout_xy_to_index(layout, toPango(std::clamp(point.x, -1.0e6f, 1.0e6f)),
                                     toPango(std::clamp(point.y, -1.0e6f, 1.0e6f)), &index, &trailing);
        if (inside) *inside = on;
        // trailing counts characters (graphemes) after index: step over them.
        std::size_t at = static_cast<std::size_t>(std::clamp<int>(index, 0, static_cast<int>(text.size())));
        // For an "e" with a two-byte combining accent at byte 3, a point in its second half gives
        // index 3 and trailing 2; stepping over both characters ends at byte 6.
        for (int i = 0; i < trailing && at < text.size(); ++i)
            textcodec::nextUtf8(text, at);
        return static_cast<std::int32_t>(at);
    }

    float getBottom() override { return extents().bottom; }
    float getWidth() override { return extents().right; }

    // ITextLayoutDrawing
    void drawAt(cairo_t* cr, double x, double y) override {
        // Takes over the target's transform for the glyphs, and the layout has to be told of it.
        // Text without a colour range is drawn with the context's current source.
        pango_cairo_update_context(cr, context);
        pango_layout_context_changed(layout);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        // Removes the current point, so that the caller's next path does not start from the text.
        cairo_new_path(cr);
    }

private:
    // The caller owns the result. An empty face or an unusable size falls back to the built-in
    // constants; values given to TextEngine::setDefaults play no part here.
    static PangoFontDescription* describe(const Font& font) {
        PangoFontDescription* made = pango_font_description_new();
        pango_font_description_set_family(made, font.face.empty() ? kDefaultFontFace : font.face.c_str());
        const float size =
            std::isfinite(font.size) && font.size > 0 ? std::min(font.size, 10000.0f) : kDefaultFontSize;
        pango_font_description_set_absolute_size(made, size * PANGO_SCALE);
        pango_font_description_set_weight(made,
                                          font.style & Font::kBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(made, font.style & Font::kItalic ? PANGO_STYLE_ITALIC
                                                                          : PANGO_STYLE_NORMAL);
        return made;
    }

    // Adding as std::size_t keeps two large int values from overflowing. Once the sum is known to
    // lie within the text, start + length as an int is fine too, and boundary cannot read past the
    // end.
    bool checkRange(std::int32_t start, std::int32_t length) const {
        if (start < 0 || length < 0 ||
            static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > text.size())
            return false;
        const auto boundary = [this](std::size_t at) {
            // Bytes of the form 10xxxxxx continue a character. In "a" followed by a two-byte
            // character, offsets 0, 1 and 3 are boundaries and 2 is not.
            return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        };
        return boundary(static_cast<std::size_t>(start)) &&
               boundary(static_cast<std::size_t>(start + length));
    }

    /** Takes the attribute over (destroyed when refused). */
    bool addRange(std::int32_t start, std::int32_t length, PangoAttribute* attribute) {
        // The count goes up with each accepted attribute, not with what the list holds after
        // merging, so setting the same range again uses up room as well.
        if (!checkRange(start, length) || ranges >= kMaxRanges) {
            pango_attribute_destroy(attribute);
            return false;
        }
        attribute->start_index = static_cast<guint>(start);
        attribute->end_index = static_cast<guint>(start + length);
        // Unlike an insert, this replaces attributes of the same type where they overlap. Size 12
        // on bytes 0 to 10, then 20 on 4 to 6, leaves 12 on 0 to 4 and 6 to 10. The list owns the
        // attribute from here on.
        pango_attr_list_change(attributes, attribute);
        ++ranges;
        applyAttributes();
        return true;
    }

    /** The base style's underline and strike-through apply to the whole text, under the ranges. */
    void applyAttributes() {
        linesKnown = false;
        // Built anew each time so that the base style never gets into attributes; otherwise a
        // later setFont could not take its underline away again.
        PangoAttrList* all = pango_attr_list_new();
        if (baseStyle & Font::kUnderline)
            pango_attr_list_insert(all, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (baseStyle & Font::kStrikeout) pango_attr_list_insert(all, pango_attr_strikethrough_new(TRUE));
        // Splicing puts copies of the ranges on top of the base, so a range without underline wins
        // over an underlined font, and attributes itself stays as it was.
        pango_attr_list_splice(all, attributes, 0, 0);
        pango_layout_set_attributes(layout, all);
        pango_attr_list_unref(all);
    }

    struct Line {
        std::int32_t start;
        std::int32_t length;
        RectF bounds;
    };

    /** The lines, taken in one walk after each change (a walk to every line asked for would make a pass
        over all lines quadratic). */
    const std::vector<Line>& knownLines() {
        if (linesKnown) return lines;
        lines.clear();
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        // The iterator starts on the first line, and pango has one even for an empty text, so
        // countLines is at least 1.
        do {
            const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            PangoRectangle logical;
            // The iterator's extents are relative to the whole layout; those of a line alone would
            // be relative to its own baseline.
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            lines.push_back({line->start_index, line->length, rectOf(logical)});
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        linesKnown = true;
        return lines;
    }

    RectF extents() {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return RectF(0, 0, static_cast<float>(fromPangoUnits(logical.x + logical.width)),
                     static_cast<float>(fromPangoUnits(logical.y + logical.height)));
    }

    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    // Only the caller's ranges; the layout itself holds the merged list from applyAttributes.
    PangoAttrList* attributes = nullptr;
    std::string text;
    // Only the underline and strike-through bits are read from it.
    std::int32_t baseStyle = 0;
    std::int32_t ranges = 0;
    std::vector<Line> lines;
    bool linesKnown = false;
};

} // namespace
} // namespace tz::graphics

namespace tz {
ITextLayout* ZorvCreateTextLayout() { return new graphics::TextLayout; }
} // namespace tz
