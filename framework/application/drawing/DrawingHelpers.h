// Small drawing helpers on the graphics helper: the text form of a colour and the two-colour gradient brush.
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/gui/graphics/GraphicsTypes.h"

namespace tz {

/** Replaces text with the graphics helper's text form of the colour ("#RRGGBB" when opaque, else
    "#RRGGBBAA"). */
void colorToString(Color color, String& text);

/** Makes brush a kind-1 brush (colour opaque black) holding a new linear gradient from start to end:
    stop 0.0 with startColor, stop 1.0 with endColor. Answers brush. When no gradient can be made the
    brush holds no object and paints nothing. */
Brush& makeGradientBrush(Brush& brush, PointF start, PointF end, Color startColor, Color endColor);

} // namespace tz
