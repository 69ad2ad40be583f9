// Scrolling a part of a view into sight: every scroll view around the view moves its content as little
// as it can so that the part lies inside it.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

namespace tz {

class IView;

/** Scrolls rect (view coordinates) into the scroll views the view lies in, innermost first; a part larger
    than a scroll view shows its top-left corner, and no content moves past its own edges. With redraw the
    part is drawn at once. Answers whether anything scrolled. Main thread only. */
bool ZorvScrollIntoView(IView* view, const Rect& rect, bool redraw);

} // namespace tz
