// Meter images: the colours of a meter's bands and marks read from its style (with the K-system and
// loudness variants), the strip positions of the warn and clip thresholds, the gradient stops of the bands
// (smooth or hard-edged), and the strip image of three bands built from them.
#pragma once

#include "audio/displays/meters/MeterLayout.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <array>
#include <cstdint>

namespace tz {

class IVisualStyle;
class MeterDisplayModel;

/** The band and mark colours of a strip image. */
struct MeterColors {
    Color maxBand;
    Color clipBand;
    Color warnBand;
    Color minBand;
    Color maxDot;
    Color clipDot;
    Color warnDot;
    Color minDot;
};

/** The colours for a model with these flags (kSystem and loudness choose their variants). */
MeterColors readMeterColors(const IVisualStyle& style, std::int32_t modelFlags);

/** The strip position 0..1 of a level in dB on the model's scale: the shared table with extendedScale,
    else the model curve's mapping of the linear fraction. */
float meterLevelPosition(const MeterDisplayModel& model, float decibels);

using MeterStops = std::array<GradientStop, 4>;

/** The four stops of the lit bands along a strip image of length pixels: smooth, or hard-edged with a
    2-pixel step at the clip and a 4-pixel step at the warn threshold. Never decreasing, within 0..1. */
MeterStops meterBandStops(const MeterColors& colors, float warnPos, float clipPos, bool vertical,
                          bool hardEdges, std::int32_t length);
/** The four stops of the mark band (band 2). */
MeterStops meterMarkStops(const MeterColors& colors, float warnPos, float clipPos, bool vertical);

/** The strip image of a control of width x height with the layout's strip size: band 0 and 1 lit, band 2
    the mark colours; the style's "fixedmeterstripes" when it has exactly that size. Null when no image
    can be made (no strip size, a size beyond the bitmap limits). With a background (the display's,
    made from a back image) its first strips are copied into bands 0 and 1 and the bands lie over them
    at the opacity "gradientopacity" (0.5), without the grid of the scale's marks. */
ObjectRef<IImage> buildMeterStripImage(const IVisualStyle& style, const MeterDisplayModel& model,
                                       const MeterLayout& layout, std::int32_t width, std::int32_t height,
                                       std::int32_t stripCount, float contentScale,
                                       IImage* background = nullptr);

} // namespace tz
