// MeterLayout: the geometry and colours a level meter display reads from its visual style, the fitting of
// its strips into the control, its automatic size, and the strip geometry that drawing and the meter
// images share.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <string_view>

namespace tz {

class IVisualStyle;
struct Font;

/** A plain record, copied whole into and out of the display image cache. */
struct MeterLayout {
    bool vertical = false;
    bool textLeft = false;
    bool backgroundScale = true;
    bool namesShown = false;
    bool namesBesideOnly = false;
    std::int32_t namesSpace = 0;
    std::int32_t fitChannelCount = 0;
    std::int32_t textOffset = 0;
    std::int32_t scaleSize = 0;
    std::int32_t gap = 0;
    std::int32_t stripSize = 0;
    std::int32_t padLeft = 0;
    std::int32_t padTop = 0;
    std::int32_t padRight = 0;
    std::int32_t padBottom = 0;
    std::int32_t peakHoldWidth = 1;
    std::int32_t reductionFrame = 0;
    std::int32_t reductionWidth = 0;
    std::int32_t reductionOffset = 0;
    Color reductionColor{255, 0, 0, 255};
    Color reductionFrameColor{0, 0, 0, 255};
    Color lufsColor{255, 255, 255, 255};
    Color lraColor{0, 0, 0, 255};
    Color textColor{0, 0, 0, 255};

    bool operator==(const MeterLayout&) const = default;

    /** The length of a vertical strip (never negative). */
    std::int32_t stripLength(std::int32_t height) const;
    /** The length of a horizontal strip (never negative). */
    std::int32_t horizontalLength(std::int32_t width) const;
    /** Where the strips start. */
    Point origin() const;
    /** Strip i of a control of that size, in display order; empty when there is no room. */
    Rect stripRect(std::int32_t index, std::int32_t width, std::int32_t height) const;
    /** The row (vertical) or column (horizontal) of a strip position 0..1. */
    std::int32_t positionToPixel(double position, std::int32_t width, std::int32_t height) const;
    /** Image row or column minus control row or column along the strips. */
    std::int32_t imageOffset() const { return vertical ? padBottom - padTop : -padLeft; }
};

/** Measures the width of a text in a font; null measures with the graphics helper. */
using MeterTextMeasure = float (*)(std::string_view text, const Font& font);

/** Fills layout from the style for a control of that size showing stripCount strips (steps 1 to 8). Sizes
    read from the style are held to 0..1e6, so no strip or padding is negative. */
void readMeterLayout(MeterLayout& layout, const IVisualStyle& style, std::int32_t width, std::int32_t height,
                     std::int32_t stripCount, bool modelOrder, MeterTextMeasure measure = nullptr);

/** The automatic size: true, with the new rectangle in out, when sizeMode's low byte is 64 or more,
    fitChannelCount is set and the result differs from current. minimum and maximum limit width and
    height (kNoSizeLimit for none). */
bool fitMeterSize(const MeterLayout& layout, const IVisualStyle& style, std::int32_t stripCount,
                  std::int32_t initialSize, std::int32_t sizeMode, const Rect& current, const Point& minimum,
                  const Point& maximum, Rect& out);

/** Halves away from zero, held to the 32-bit range; not a number reads 0. */
std::int32_t meterNearest(double value);

} // namespace tz
