// LyricsDisplayStyle: the look of the lyrics display read from a visual style: fonts, the text colours of
// past, current and future syllables, the ruler's strip and the paddings and metrics.
#pragma once

#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IVisualStyle;

struct LyricsDisplayStyle {
    Font textFont;
    Font editFont;
    // Colours as ARGB words; only the colours of brushes and pens come from the style.
    std::uint32_t past = Color(211, 211, 211, 255).toArgb();
    std::uint32_t current = Color(0, 0, 255, 255).toArgb();
    std::uint32_t future = Color(255, 255, 255, 255).toArgb();
    std::uint32_t edit = Color(255, 255, 255, 255).toArgb();
    std::uint32_t selectionFill = Color(0, 0, 255, 255).toArgb();
    std::uint32_t selectionBorder = Color(0, 0, 255, 255).toArgb();
    std::uint32_t rulerFill = Color(127, 127, 127, 20).toArgb();
    std::uint32_t rulerBorderTop = Color(127, 127, 127, 80).toArgb();
    std::uint32_t rulerBorderBottom = Color(127, 127, 127, 80).toArgb();
    std::int32_t paddingLeft = 0;
    std::int32_t paddingTop = 0;
    std::int32_t paddingRight = 0;
    std::int32_t paddingBottom = 0;
    float lineSpacing = 1.5f;
    float rulerHeight = 25.0f;
    /** Font style bits of the current syllable. */
    std::int32_t currentFontStyle = 0;
    /** The current line's font size as a factor of the text font's. */
    float currentFontScale = 1.0f;

    /** Every key with the value held as its default: the text font taken whole but for its size, the
        paddings truncated, "fontsize.current" defaulting to 1. Nothing without a style. */
    void read(const IVisualStyle* style);
};

} // namespace tz
