// What the back end asks of the display connection itself (SdlDisplay.cpp), apart from the back end:
// SDL's window-manager header brings Xlib's macros along, which must not meet the rest of the code.
#pragma once

#include <vector>

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay; // Xlib's Display

namespace tz::sdl_internal {

/** The window's X display and X window (an XID); false for no window or another driver. */
bool x11Of(SDL_Window* window, _XDisplay*& display, unsigned long& xWindow);

/** The descriptor of the connection the window belongs to (X11 or Wayland), or -1. */
int displayDescriptor(SDL_Window* window);
void keepXErrorsNonFatal();
/** SDL_DestroyWindow, which returns also when another program destroyed the window. */
void destroyWindow(SDL_Window* window);
/** SDL_ShowWindow, which returns also when nobody maps the window: a window manager that is starting up
    may drop its map request (see mapAgainIfDropped). */
void showWindow(SDL_Window* window);
/** Whether the window is mapped, or a window manager keeps it iconic; when neither, asks once more that it
    be mapped and answers false. True for a window the window system no longer knows. */
bool mapAgainIfDropped(SDL_Window* window);
unsigned long systemWindowOf(SDL_Window* window);
unsigned long destroyedWindowOf(const SDL_SysWMmsg* message);
unsigned long unframedPlaceOf(const SDL_SysWMmsg* message, int& x, int& y);
bool lacksWindowManager(SDL_Window* window);
/** Whether no window has the keyboard on the window's X display (its input focus is None). */
bool keysWithNobody(SDL_Window* window);
/** Of the windows (X windows of one display, children of its root), the one highest in the stacking
    order, or null. */
SDL_Window* topmostOf(const std::vector<SDL_Window*>& windows);

} // namespace tz::sdl_internal
