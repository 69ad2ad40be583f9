// Whether a window manager runs on the display, asked of X apart from the test: Xlib's macros (None,
// Bool, Status, ...) must not meet the rest of the code.
#include <SDL.h>
#include <SDL_syswm.h>

namespace tz::smoke {

/** Whether the root window of the window's display names a window manager's check window, as a window
    manager that follows the common hints does once it manages windows (_NET_SUPPORTING_WM_CHECK). */
bool windowManagerRuns(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data);
    const bool runs = status == Success && type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return runs;
}

} // namespace tz::smoke
