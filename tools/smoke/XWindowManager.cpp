// What the smoke tests ask of X apart from the tests: whether a window manager runs, where windows lie in
// the stacking order, and moving a window as another program does. Xlib's macros (None, Bool, Status, ...)
// must not meet the rest of the code.
#include <SDL.h>
#include <SDL_syswm.h>

namespace tz::smoke {

namespace {

/** The window's display and X window, or false when it is not an X window. */
bool xWindowOf(SDL_Window* window, Display*& display, Window& xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return true;
}

} // namespace

/** Whether the root window of the window's display names a window manager's check window, as a window
    manager that follows the common hints does once it manages windows (_NET_SUPPORTING_WM_CHECK). */
bool windowManagerRuns(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!xWindowOf(window, display, xWindow)) return false;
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

/** Whether upper lies above lower among the root's children (windows without a window manager's frame). */
bool isAbove(SDL_Window* upper, SDL_Window* lower) {
    Display* display = nullptr;
    Window upperWindow = 0;
    Window lowerWindow = 0;
    if (!xWindowOf(upper, display, upperWindow) || !xWindowOf(lower, display, lowerWindow)) return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    // Bottom first.
    int upperAt = -1;
    int lowerAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == upperWindow) upperAt = static_cast<int>(i);
        if (children[i] == lowerWindow) lowerAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

/** Moves the window on the screen as another program (xdotool's windowmove) does. */
bool moveWindow(SDL_Window* window, int x, int y) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!xWindowOf(window, display, xWindow)) return false;
    XMoveWindow(display, xWindow, x, y);
    XFlush(display);
    return true;
}

} // namespace tz::smoke
