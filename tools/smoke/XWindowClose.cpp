// Asking an SDL window to close the way a window manager does, apart from the test: Xlib's macros (None,
// Bool, Status, ...) must not meet the rest of the code.
#include <SDL.h>
#include <SDL_syswm.h>

namespace tz::smoke {

/** Sends the window the X client message a window manager sends when its user closes it
    (WM_DELETE_WINDOW); false when the window is not an X window. */
bool askWindowToClose(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = info.info.x11.window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, info.info.x11.window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

} // namespace tz::smoke
