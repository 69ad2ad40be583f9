/*
 * Recolours single colours toward a style's reference colour and remembers the results. loadStyle
 * turns the style's metrics and colours into two parameter sets, normal and selected, and empties
 * both caches. adjustColor then answers from the chosen set's cache, or runs colorize with that
 * set and stores the outcome. Since cached results depend on the parameter fields, a change to
 * those fields must be followed by emptying the caches, as loadStyle does.
 */
#include "framework/controls/colors/ColorManipulator.h"

#include "framework/controls/colors/ColorConversion.h"

#include <new>

namespace tz {

DEFINE_CLASS(ColorManipulator, Object, "ColorManipulator");
CLASS_INITIALIZER(ColorManipulator) =
    ClassDescription::Initializer(ColorManipulator::typeInfo).registerClass();

namespace {

inline constexpr Color kDefaultReferenceColor{134, 134, 134, 255};

/** forecolor + 12.75 per colour channel, truncated and held to 255; alpha as it is. */
Color brighten(Color color) {
    // The sum is made in float, so it cannot wrap around: 100 becomes 112, and 250 becomes 262.75,
    // which is held to 255.
    const auto up = [](std::uint8_t channel) { return truncateToByte(static_cast<float>(channel) + 12.75f); };
    return Color(up(color.red), up(color.green), up(color.blue), color.alpha);
}

Color readColor(const IVisualStyle* style, const char* key, Color defaultColor) {
    return style ? style->getColor(key, defaultColor) : defaultColor;
}

float readMetric(const IVisualStyle* style, const char* key, float defaultValue) {
    return style ? style->getMetric(key, defaultValue) : defaultValue;
}

} // namespace

ColorManipulator::ColorManipulator(IVisualStyle* style) : style(style) {
    // Without a style the field initialisers stay in force. They differ from the defaults
    // loadStyle gives for a null style: the saturation weights are 0.5 here and 0 there.
    if (style) loadStyle(style);
}

ColorManipulator::ColorManipulator(const ColorManipulator& other)
    : Object(other), saturationWeight(other.saturationWeight),
      saturationWeightSelected(other.saturationWeightSelected), luminanceWeight(other.luminanceWeight),
      luminanceWeightSelected(other.luminanceWeightSelected), referenceSaturation(other.referenceSaturation),
      referenceSaturationSelected(other.referenceSaturationSelected), referenceValue(other.referenceValue),
      referenceValueSelected(other.referenceValueSelected), opacity(other.opacity),
      opacitySelected(other.opacitySelected), transparentSelected(other.transparentSelected),
      transparentNormal(other.transparentNormal), style(other.style) {}

ColorManipulator::~ColorManipulator() = default;

Object* ColorManipulator::clone() const { return new ColorManipulator(*this); }

void ColorManipulator::colorize(Color& color, float referenceSaturation, float referenceValue,
                                float saturationWeight, float luminanceWeight, float opacity) {
    // Alpha is set before the conversion so that it travels through hsv.alpha into the final
    // colour; the input's own alpha has no effect on the result.
    color.alpha = fractionToByte(opacity);
    const ColorHSV hsv = convertColorToHSV(color);
    float s = hsv.saturation;
    float v = hsv.value;
    // Grey is left out because its hue is a mere 0: given any saturation, it would turn red.
    if (s > 0.0f) s = saturationWeight * referenceSaturation + (1.0f - saturationWeight) * s;
    float weight = luminanceWeight;
    // A colour brighter than the weight pulls the weight halfway toward its own value.
    if (weight > 0.0f && v > weight) weight = weight + (v - weight) * 0.5f;
    // With weight 0.5, reference value 0.525 and v = 0.9, the weight first rises to 0.7, and v
    // becomes 0.7 * 0.525 + 0.3 * 0.9, about 0.64.
    v = weight * referenceValue + (1.0f - weight) * v;

    float red = v, green = v, blue = v;
    if (s != 0.0f) {
        const float h = hsv.hue * kDegreeToSextant;
        // The whole part picks the sixth of the hue circle and f is the position within it: hue
        // 210 gives 3.5, so case 3 with f = 0.5.
        const auto i = static_cast<std::int32_t>(h);
        const float f = h - static_cast<float>(i);
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - f * s);
        const float t = v * (1.0f - (1.0f - f) * s);
        switch (i) {
        case 0:
        // A hue of 360 would give 6, which is red again, so it shares the first sixth.
        case 6:
            red = v, green = t, blue = p;
            break;
        case 1:
            red = q, green = v, blue = p;
            break;
        case 2:
            red = p, green = v, blue = t;
            break;
        case 3:
            red = p, green = q, blue = v;
            break;
        case 4:
            red = t, green = p, blue = v;
            break;
        default:
            red = v, green = p, blue = q;
            break;
        }
    }
    color =
        Color(fractionToByte(red), fractionToByte(green), fractionToByte(blue), fractionToByte(hsv.alpha));
}

void ColorManipulator::loadStyle(IVisualStyle* source) {
    saturationWeight = readMetric(source, "saturationWeight", 0.0f);
    saturationWeightSelected = readMetric(source, "saturationWeightSelected", 0.0f);
    luminanceWeight = readMetric(source, "luminanceWeight", 0.5f);
    luminanceWeightSelected = readMetric(source, "luminanceWeightSelected", 0.5f);
    opacity = readMetric(source, "opacity", 1.0f);
    opacitySelected = readMetric(source, "opacitySelected", 1.0f);

    const Color reference = readColor(source, "userReferenceColor", kDefaultReferenceColor);
    const ColorHSV normal = convertColorToHSV(reference);
    referenceSaturation = normal.saturation;
    referenceValue = normal.value;
    // The normal reference is the default here, so a style that names only one reference colour
    // uses it for both sets.
    const ColorHSV selected = convertColorToHSV(readColor(source, "userReferenceColorSelected", reference));
    referenceSaturationSelected = selected.saturation;
    referenceValueSelected = selected.value;

    // The fallback runs in steps: the transparent key, then the plain back colour, then white. The
    // selected colour below does the same, but brightens the fore colour on the way.
    transparentNormal =
        readColor(source, "backcolor.transparent", readColor(source, "backcolor", kColorWhite));
    transparentSelected =
        readColor(source, "forecolor.transparent", brighten(readColor(source, "forecolor", kColorBlack)));
    // The remembered results were computed with the previous values and would otherwise still be
    // returned.
    clearCaches();
}

void ColorManipulator::adjustColor(Color& color, bool selected) {
    // Taken before colorize overwrites the colour, because the cache entry needs the original word
    // as its key.
    const std::uint32_t input = color.toWord();
    if (input == 0) {
        color = selected ? transparentSelected : transparentNormal;
        return;
    }
    Cache& cache = cacheOf(selected);
    for (const std::uint64_t entry : cache)
        if (static_cast<std::uint32_t>(entry) == input) {
            color = Color::fromWord(static_cast<std::uint32_t>(entry >> 32));
            return;
        }
    if (selected)
        colorize(color, referenceSaturationSelected, referenceValueSelected, saturationWeightSelected,
                 luminanceWeightSelected, opacitySelected);
    else
        colorize(color, referenceSaturation, referenceValue, saturationWeight, luminanceWeight, opacity);
    try {
        // Entries leave in the order they were added; a cache hit does not move an entry back.
        // Making room first keeps the size at kMaxCachedColors or below.
        if (cache.size() >= static_cast<std::size_t>(kMaxCachedColors)) cache.pop_front();
        cache.push_back(static_cast<std::uint64_t>(input) |
                        (static_cast<std::uint64_t>(color.toWord()) << 32));
    } catch (const std::bad_alloc&) {
        // The colour is still answered; it is only not remembered.
    }
}

std::int32_t ColorManipulator::countCached(bool selected) const {
    return static_cast<std::int32_t>(selected ? selectedCache.size() : normalCache.size());
}

void ColorManipulator::clearCaches() {
    normalCache.clear();
    selectedCache.clear();
}

} // namespace tz
