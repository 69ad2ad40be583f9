// The draw pass's drawing of a view tree, for whoever needs the same picture on a port of its own.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

namespace tz {

class IGraphicsPort;
class NativeView;

/** Draws the view, its visible children and, on a window, its layers onto port, as the run loop's draw
    pass does; area is in the view's coordinates. Main thread only. */
void ZorvDrawViewTree(NativeView& view, const Rect& area, IGraphicsPort& port);

} // namespace tz
