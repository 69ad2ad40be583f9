/*
 * Reads brushes and a font out of a visual style. The brush readers share one lookup and differ
 * only in key and default colour; nothing is kept between calls.
 */
#include "framework/application/drawing/VisualStyle.h"

namespace tz {
namespace {

Brush readBrush(const IVisualStyle* style, const char* key, Color defaultColor) {
    if (!style) return Brush(defaultColor);
    // An object under the key wins: the style's colour is then not read and the default colour
    // plays no part.
    if (IUnknown* object = style->getObject(key)) return Brush::withObject(object);
    return Brush(style->getColor(key, defaultColor));
}

} // namespace

Brush VisualStyle::getTextColor(const IVisualStyle* style) {
    return readBrush(style, "textcolor", kColorBlack);
}

Brush VisualStyle::getBackBrush(const IVisualStyle* style) {
    return readBrush(style, "backcolor", kColorWhite);
}

Brush VisualStyle::getForeBrush(const IVisualStyle* style) {
    return readBrush(style, "forecolor", kColorBlack);
}

Font VisualStyle::getTextFont(const IVisualStyle* style) {
    Font font = getDefaultFont();
    // After a refused read the font is set again, so nothing getFont may have written reaches the
    // caller.
    if (style && !style->getFont("textfont", font)) font = getDefaultFont();
    return font;
}

} // namespace tz
