/*
 * Each value is asked for by key with the field's present value as the fallback, so reading a
 * second style changes what that style defines and lets the rest carry over from the first. Two
 * fields differ: the text font's size is put back afterwards, and the current line's font scale
 * falls back to 1.
 */
#include "music/views/lyrics/LyricsDisplayStyle.h"

#include "platform/gui/views/Theme.h"

#include <cmath>

namespace tz {

namespace {

void readColor(const IVisualStyle& style, const char* key, std::uint32_t& argb) {
    argb = style.getColor(key, Color::fromArgb(argb)).toArgb();
}

// Truncates toward zero, so 7.9 becomes 7 and -7.9 becomes -7. The check comes before the cast
// because converting NaN or a value outside the integer's range is undefined; such a metric leaves
// the field unchanged.
void readTruncated(const IVisualStyle& style, const char* key, std::int32_t& value) {
    const float read = style.getMetric(key, static_cast<float>(value));
    if (std::isfinite(read) && std::fabs(read) < 1e9f) value = static_cast<std::int32_t>(read);
}

} // namespace

void LyricsDisplayStyle::read(const IVisualStyle* style) {
    if (!style) return;
    // The size stays: it comes from the setup's "displayFontSize".
    const float size = textFont.size;
    style->getFont("textfont", textFont);
    textFont.size = size;
    style->getFont("editfont", editFont);
    readColor(*style, "textcolor.past", past);
    readColor(*style, "textcolor.current", current);
    readColor(*style, "textcolor.future", future);
    readColor(*style, "textcolor.edit", edit);
    readColor(*style, "selection.fill", selectionFill);
    readColor(*style, "selection.border", selectionBorder);
    readColor(*style, "ruler.fill", rulerFill);
    readColor(*style, "ruler.border.top", rulerBorderTop);
    readColor(*style, "ruler.border.bottom", rulerBorderBottom);
    readTruncated(*style, "padding.left", paddingLeft);
    readTruncated(*style, "padding.top", paddingTop);
    readTruncated(*style, "padding.right", paddingRight);
    readTruncated(*style, "padding.bottom", paddingBottom);
    lineSpacing = style->getMetric("linespacing", lineSpacing);
    rulerHeight = style->getMetric("rulerheight", rulerHeight);
    readTruncated(*style, "fontstyle.current", currentFontStyle);
    // The fallback is 1, not the held value, so a scale of 1.5 from an earlier style does not
    // survive a style without this key.
    currentFontScale = style->getMetric("fontsize.current", 1.0f);
}

} // namespace tz
