// Colour arithmetic of the drawn controls: bytes and fractions, HSV and HSL, the pixel blend, and the
// foreground brush of a visual style.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

// Single-precision constants, exactly as the colours computed elsewhere were made with them.
inline constexpr float kByteToFraction = 0.003921569f;  // 1/255
inline constexpr float kDegreeToTurn = 0.0027777778f;   // 1/360
inline constexpr float kDegreeToSextant = 0.016666668f; // 1/60
inline constexpr float kOneThird = 0.33333334f;
inline constexpr float kTwoThirds = 0.6666667f;

/** Hue in degrees (0 <= hue < 360), saturation, value (the largest colour fraction) and alpha, 0..1. */
struct ColorHSV {
    float hue = 0;
    float saturation = 0;
    float value = 0;
    float alpha = 0;
};

/** Hue in degrees, saturation, lightness and alpha, 0..1: the colour picker's model. */
struct ColorHSL {
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    float alpha = 0;
};

/** byte × (1/255) in single precision. */
constexpr float byteToFraction(std::uint8_t byte) { return static_cast<float>(byte) * kByteToFraction; }

/** A value on the 0..255 scale truncated toward zero and held to 0..255 (not a number gives 0). */
constexpr std::uint8_t truncateToByte(float value) {
    if (!(value > 0.0f)) return 0; // negative, zero or not a number
    if (value >= 255.0f) return 255;
    return static_cast<std::uint8_t>(value);
}

/** f × 255, truncated and held to 0..255. */
constexpr std::uint8_t fractionToByte(float fraction) { return truncateToByte(fraction * 255.0f); }

ColorHSV convertColorToHSV(Color color);

/** The channel fraction of one third of the hue circle. */
float hueToChannel(float t, float p, float q);

Color convertHSLToColor(const ColorHSL& hsl);

/** Hue, saturation and lightness of the colour's red, green and blue; alpha is not involved. */
void convertColorToHSL(Color color, float& hue, float& saturation, float& lightness);

/** Lays source over destination: below opacity 1 the source channels are scaled by it and its alpha
    becomes the opacity's byte; the destination keeps 1 − alpha/255 of itself. */
void blendPixelRGBA(Color& destination, Color source, float opacity);

} // namespace tz
