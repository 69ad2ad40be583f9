// What the back end asks of the display connection itself (SdlDisplay.cpp), apart from the back end:
// SDL's window-manager header brings Xlib's macros along, which must not meet the rest of the code.
#pragma once

struct SDL_Window;
struct SDL_SysWMmsg;

namespace tz::sdl_internal {

/** The descriptor of the connection the window belongs to (X11 or Wayland), or -1. */
int displayDescriptor(SDL_Window* window);
void keepXErrorsNonFatal();
/** SDL_DestroyWindow, which returns also when another program destroyed the window. */
void destroyWindow(SDL_Window* window);
unsigned long systemWindowOf(SDL_Window* window);
unsigned long destroyedWindowOf(const SDL_SysWMmsg* message);
unsigned long unframedPlaceOf(const SDL_SysWMmsg* message, int& x, int& y);
bool lacksWindowManager(SDL_Window* window);

} // namespace tz::sdl_internal
