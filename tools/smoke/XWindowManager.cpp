// What the smoke tests ask of X apart from the tests: whether a window manager runs, where windows lie in
// the stacking order (the back end's own answers), and moving a window as another program does. Xlib's macros
// (None, Bool, Status, ...) must not meet the rest of the code.
#include "platform/gui/window/SdlDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace tz::smoke {

using sdl_internal::x11Of;

/** Whether a window manager runs on the window's X display and names itself as the common hints ask. */
bool windowManagerRuns(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    return x11Of(window, display, xWindow) && !sdl_internal::lacksWindowManager(window);
}

/** Whether upper lies above lower among the root's children (windows without a window manager's frame). */
bool isAbove(SDL_Window* upper, SDL_Window* lower) {
    return sdl_internal::topmostOf({upper, lower}) == upper;
}

/** Moves the window on the screen as another program (xdotool's windowmove) does. */
bool moveWindow(SDL_Window* window, int x, int y) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11Of(window, display, xWindow)) return false;
    XMoveWindow(display, xWindow, x, y);
    XFlush(display);
    return true;
}

} // namespace tz::smoke
