/*
 * Measures how legible one colour is on another and picks a legible text colour. readableTextColor
 * flattens translucent colours with compositeOver first, because contrastRatio looks at luminance
 * alone and ignores alpha.
 */
#include "platform/gui/graphics/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace tz {
namespace {

double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t mix(std::uint8_t top, std::uint8_t back, std::uint8_t alpha) {
    // Adding 127 rounds to the nearest value: 101 over 0 at alpha 128 is 12928 / 255, about 50.7,
    // and gives 51.
    return static_cast<std::uint8_t>((top * alpha + back * (255 - alpha) + 127) / 255);
}

} // namespace

Color compositeOver(Color top, Color back) {
    return Color(mix(top.red, back.red, top.alpha), mix(top.green, back.green, top.alpha),
                 mix(top.blue, back.blue, top.alpha));
}

double relativeLuminance(Color color) {
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrastRatio(Color a, Color b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color readableTextColor(Color preferred, Color back) {
    // A translucent back is laid over black, so both contrast tests compare against one opaque
    // colour.
    const Color opaqueBack = compositeOver(back, kColorBlack);
    if (contrastRatio(compositeOver(preferred, opaqueBack), opaqueBack) >= kMinimumTextContrast)
        return preferred;
    return contrastRatio(kColorBlack, opaqueBack) >= contrastRatio(kColorWhite, opaqueBack) ? kColorBlack
                                                                                            : kColorWhite;
}

} // namespace tz
