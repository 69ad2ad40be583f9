// The flag word of a window: raised by whoever moves things in the window while the pointer drives it
// (an edit handler around each move), so that the window's own parts can tell such a move from the rest.
#pragma once

#include <cstdint>

namespace tz {

class IView;

/** The window's flag word; 0 for a view that is no window of the GUI's. Main thread only. */
std::int32_t ZorvGetWindowFlag(const IView* window);
/** Sets the window's flag word and answers the one it had; nothing (0) for a view that is no window. */
std::int32_t ZorvSetWindowFlag(IView* window, std::int32_t flag);

} // namespace tz
