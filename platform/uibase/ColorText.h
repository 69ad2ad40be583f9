// Colour text, "#RRGGBB" and "#RRGGBBAA": the one writer and reader of the graphics helper and of colour
// parameters, which need it without the graphics library.
#pragma once

#include <cstdint>
#include <string_view>

namespace tz {

/** A colour as a word: red in the low byte, then green, blue, and alpha in the high byte (the layout of the
    graphics library's Color::toWord). */
using ColorWord = std::uint32_t;

/** A colour parameter's word and the host's colours are ARGB: alpha in the high byte, then red, green and
    blue ("#RRGGBB" is 0xFFRRGGBB). Converts one to a ColorWord; the same swap of red and blue converts
    back. */
constexpr ColorWord colorWordFromArgb(std::uint32_t argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}
constexpr std::uint32_t argbFromColorWord(ColorWord word) { return colorWordFromArgb(word); }

/** Writes "#RRGGBBAA" (upper-case digits), or "#RRGGBB" when shortForm and the colour is opaque, with its
    terminator. False, buffer emptied when it has room for that, for null or a buffer too small. */
bool colorWordToText(ColorWord color, bool shortForm, char* buffer, std::int32_t size);

/** Reads "#RRGGBB" (opaque) or "#RRGGBBAA", hex digits of either case, nothing before or after; false
    leaves color unchanged. */
bool colorWordFromText(ColorWord& color, std::string_view text);

} // namespace tz
