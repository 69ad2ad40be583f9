/*
 * Converts byte colours to HSV and HSL and back from HSL, and lays one pixel over another. The
 * arithmetic is single precision, and results return to bytes by truncation, not rounding. Both
 * forward conversions share hueOf and call it only when the channels differ, since it divides by
 * their spread. No state is kept between calls.
 */
#include "framework/controls/colors/ColorConversion.h"

#include <algorithm>

namespace tz {

namespace {

/** The hue in degrees from the three fractions, their largest and their spread (not zero). */
float hueOf(float r, float g, float b, float max, float d) {
    float h;
    if (max == r)
        h = (g - b) / d;
    else if (max == g)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    float hue = h * 60.0f;
    // Only the red case can go below zero: red 1, green 0, blue 0.5 give -0.5, so -30 degrees,
    // which becomes 330.
    if (hue < 0.0f) hue += 360.0f;
    return hue;
}

} // namespace

ColorHSV convertColorToHSV(Color color) {
    const float r = byteToFraction(color.red);
    const float g = byteToFraction(color.green);
    const float b = byteToFraction(color.blue);
    ColorHSV hsv;
    hsv.value = std::max(r, std::max(g, b));
    const float m = std::min(r, std::min(g, b));
    const float d = hsv.value - m;
    // Black keeps saturation 0 and grey keeps hue 0, which avoids both divisions by zero.
    if (hsv.value != 0.0f) hsv.saturation = d / hsv.value;
    if (d != 0.0f) hsv.hue = hueOf(r, g, b, hsv.value, d);
    hsv.alpha = byteToFraction(color.alpha);
    return hsv;
}

float hueToChannel(float t, float p, float q) {
    // One wrap each way is enough for a hue of 0 to 1 turn shifted by a third.
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (6.0f * t < 1.0f) return p + (q - p) * 6.0f * t;
    if (2.0f * t < 1.0f) return q;
    if (3.0f * t < 2.0f) return p + (q - p) * (kTwoThirds - t) * 6.0f;
    return p;
}

Color convertHSLToColor(const ColorHSL& hsl) {
    const float s = hsl.saturation;
    const float l = hsl.lightness;
    float red = l, green = l, blue = l;
    if (s != 0.0f) {
        // q is the highest channel and p the lowest: lightness 0.5 with saturation 1 gives q = 1
        // and p = 0.
        const float q = l < 0.5f ? l * (1.0f + s) : (l + s) - s * l;
        const float p = 2.0f * l - q;
        const float h = hsl.hue * kDegreeToTurn;
        red = hueToChannel(h + kOneThird, p, q);
        green = hueToChannel(h, p, q);
        blue = hueToChannel(h - kOneThird, p, q);
    }
    return Color(fractionToByte(red), fractionToByte(green), fractionToByte(blue), fractionToByte(hsl.alpha));
}

void convertColorToHSL(Color color, float& hue, float& saturation, float& lightness) {
    const float r = byteToFraction(color.red);
    const float g = byteToFraction(color.green);
    const float b = byteToFraction(color.blue);
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float d = max - min;
    const float s = max + min;
    lightness = s * 0.5f;
    hue = 0.0f;
    saturation = 0.0f;
    if (d != 0.0f) {
        saturation = lightness < 0.5f ? d / s : d / (2.0f - max - min);
        hue = hueOf(r, g, b, max, d);
    }
}

void blendPixelRGBA(Color& destination, Color source, float opacity) {
    // The negated test also lets in an opacity that is not a number; it truncates to zeros and
    // leaves the destination unchanged.
    if (!(opacity >= 1.0f)) {
        source.red = truncateToByte(static_cast<float>(source.red) * opacity);
        source.green = truncateToByte(static_cast<float>(source.green) * opacity);
        source.blue = truncateToByte(static_cast<float>(source.blue) * opacity);
        source.alpha = fractionToByte(opacity);
    }
    // Source 100 over 200 at opacity 0.5: the source becomes 50, its alpha 127, k about 0.502, and
    // the result 150.
    const float k = 1.0f - byteToFraction(source.alpha);
    const auto blend = [k](std::uint8_t below, std::uint8_t above) {
        return truncateToByte(static_cast<float>(below) * k + static_cast<float>(above));
    };
    destination.red = blend(destination.red, source.red);
    destination.green = blend(destination.green, source.green);
    destination.blue = blend(destination.blue, source.blue);
    destination.alpha = blend(destination.alpha, source.alpha);
}

} // namespace tz
