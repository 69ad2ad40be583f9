// Premultiplied pixel words: the one place where colours turn into surface pixels and back.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz::pixels {

/** The native 32-bit pixel of an ARGB32 surface (alpha in the top byte, then red, green, blue), with the
    colour components multiplied by alpha and rounded to nearest. */
constexpr std::uint32_t premultiply(Color color) {
    const std::uint32_t a = color.alpha;
    const auto scale = [a](std::uint32_t component) { return (component * a + 127) / 255; };
    return (a << 24) | (scale(color.red) << 16) | (scale(color.green) << 8) | scale(color.blue);
}

/** The colour of a native premultiplied pixel; components above alpha (not made by cairo) are held to 255. */
constexpr Color unpremultiply(std::uint32_t pixel) {
    const std::uint32_t a = pixel >> 24;
    if (a == 0) return kColorTransparent;
    const auto unscale = [a](std::uint32_t component) {
        const std::uint32_t value = (component * 255 + a / 2) / a;
        return static_cast<std::uint8_t>(value > 255 ? 255 : value);
    };
    return Color(unscale((pixel >> 16) & 0xFF), unscale((pixel >> 8) & 0xFF), unscale(pixel & 0xFF),
                 static_cast<std::uint8_t>(a));
}

/** The colour of an RGB24 pixel (the top byte unused): always opaque. */
constexpr Color fromOpaque(std::uint32_t pixel) {
    return Color(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                 static_cast<std::uint8_t>(pixel), 255);
}
constexpr std::uint32_t toOpaque(Color color) {
    return 0xFF000000u | (static_cast<std::uint32_t>(color.red) << 16) |
           (static_cast<std::uint32_t>(color.green) << 8) | color.blue;
}

/** A colour component as cairo takes it (0 .. 1). */
constexpr double unit(std::uint8_t component) { return component / 255.0; }

} // namespace tz::pixels
