/*
 * Gives meter controls a rectangle moved to the origin, with negative sides raised to 0, and reads
 * a style metric as an on or off switch.
 */
#include "audio/displays/meters/MeterControl.h"

#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>

namespace tz {

Rect meterControlBounds(const IView* view) {
    if (!view) return Rect();
    const Rect size = view->getSize();
    return Rect(0, 0, std::max(0, size.width()), std::max(0, size.height()));
}

bool meterStyleFlag(const IVisualStyle& style, const char* key) {
    const float value = style.getMetric(key, 0.0f);
    return value != 0.0f && value == value;
}

} // namespace tz
