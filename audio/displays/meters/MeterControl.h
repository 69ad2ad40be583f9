// What the level meter display and the level meter scale share as drawn controls of one meter model: the
// control's own rectangle and the style flags they read.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

namespace tz {

class IView;
class IVisualStyle;

/** The view's rectangle in its own coordinates (0, 0, width, height), never of negative size; empty
    without a view. */
Rect meterControlBounds(const IView* view);

/** A style flag: set when the metric is a number other than 0. */
bool meterStyleFlag(const IVisualStyle& style, const char* key);

} // namespace tz
