// What tests and benchmarks look at in the SDL back end: its windows' SDL ids, what was
// uploaded and presented, what a window shows. Product code never calls them.
#pragma once

#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/window/SdlBackend.h"

#include <cstdint>

namespace tz {

/** SDL's id of the window (for pushing events at it); 0 for an unknown window. */
std::uint32_t sdlWindowIdForTesting(SdlBackend& backend, WindowId window);
/** Rectangles uploaded into the texture or copied into the window surface since the last call (pixels,
    their union) and their count. */
Rect sdlTakeUploadedAreaForTesting(SdlBackend& backend, WindowId window, std::int32_t& count);
/** Frames presented so far (passes that presented, and exposes). */
std::int32_t sdlCountFramesForTesting(SdlBackend& backend, WindowId window);
/** What the window shows, read back through SDL (count 1), or null. */
IBitmap* sdlReadWindowForTesting(SdlBackend& backend, WindowId window);
/** Whether the display connection has a descriptor the wait watches (none on the dummy driver). */
bool sdlHasWaitDescriptorForTesting(SdlBackend& backend);
/** Whether the window shows through SDL's window surface because no texture could be made. */
bool sdlUsesWindowSurfaceForTesting(SdlBackend& backend, WindowId window);

} // namespace tz
