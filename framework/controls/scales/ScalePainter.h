// ScalePainter: draws the tick lines and labels of a meter scale or ruler into a rectangle from a tick
// provider, styled by the visual style of the view that draws.
#pragma once

#include "framework/application/drawing/DefaultFont.h"
#include "framework/application/parameters/IScaleTicks.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"

#include <cstdint>

namespace tz {

/** A plain record filled by the code that draws (usually a local of a draw operation): set factor, the
    colours, the offsets, the font and the provider, then loadStyle. Tick levels are the provider's modes:
    1 is the finest. */
struct ScalePainter {
    /** Options of the two draw operations. */
    enum Options : std::uint32_t {
        kHorizontal = 1,
        kVertical = 2,                  ///< the scale runs along y, value 1 at the top
        kVerticalLabelsCentered = 0x200 ///< vertical labels keep the centred alignment
    };
    /** Pixels a tick or a label needs. */
    static constexpr std::int32_t kMinTickSpacing = 6;
    static constexpr std::int32_t kMinLabelSpacing = 6;

    /** Reads the style's fourteen scale keys in their order; a null style keeps the defaults. */
    void loadStyle(const IVisualStyle* style);
    /** The tick lines of the first level with room enough, and level 2 over level 1. */
    void drawTicks(IGraphicsPort& port, const Rect& rect, std::uint32_t options) const;
    /** The labels of level 2, or 3 when 2 is too dense, placed inside the padded rectangle without
        overlapping. */
    void drawLabels(IGraphicsPort& port, const Rect& rect, std::uint32_t options) const;

    /** v mapped to a fraction of the length: factor × v, or 1 + factor × v for a negative factor. */
    double position(double v) const { return factor >= 0 ? factor * v : 1 + factor * v; }

    double factor = 1.0;
    Color tickColor;
    Color textColor;
    Color hiliteTickColor;
    Color hiliteTextColor;
    std::int32_t textVOffset = 0;
    std::int32_t textHOffset = 0;
    std::int32_t hiliteExpand = 0;
    std::int32_t paddingLeft = 0;
    std::int32_t paddingTop = 0;
    std::int32_t paddingRight = 0;
    std::int32_t paddingBottom = 0;
    bool reducedText = false;
    Font font = getDefaultFont();
    ObjectRef<IScaleTicks> tickProvider;
    ObjectRef<IImage> hiliteTickImage;

private:
    void drawLevel(IGraphicsPort& port, const Rect& rect, bool vertical, std::int32_t level,
                   std::int32_t count) const;
};

} // namespace tz
