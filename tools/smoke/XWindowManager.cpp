// What the smoke tests ask of X apart from the tests: whether a window manager runs, where windows lie in
// the stacking order (the back end's own answers) and whether they are mapped, moving a window as another
// program does, and a window manager of the test's own. Xlib's macros (None, Bool, Status, ...) must not
// meet the rest of the code.
#include "tools/smoke/XWindowManager.h"

#include "platform/gui/window/SdlDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

namespace tz::smoke {

using sdl_internal::x11Of;

bool windowManagerRuns(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    return x11Of(window, display, xWindow) && !sdl_internal::lacksWindowManager(window);
}

bool isAbove(SDL_Window* upper, SDL_Window* lower) {
    return sdl_internal::topmostOf({upper, lower}) == upper;
}

bool moveWindow(SDL_Window* window, int x, int y) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11Of(window, display, xWindow)) return false;
    XMoveWindow(display, xWindow, x, y);
    XFlush(display);
    return true;
}

bool isMapped(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    XWindowAttributes attributes{};
    return x11Of(window, display, xWindow) && XGetWindowAttributes(display, xWindow, &attributes) &&
           attributes.map_state == IsViewable;
}

DroppingWindowManager::DroppingWindowManager() : display(XOpenDisplay(nullptr)) {
    if (!display) return;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    // Only one client may take the root's requests: the selection failed when another window manager has.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes) ||
        !(attributes.your_event_mask & SubstructureRedirectMask)) {
        XCloseDisplay(display);
        display = nullptr;
        return;
    }
    thread = std::thread([this] { serve(); });
}

DroppingWindowManager::~DroppingWindowManager() {
    if (!display) return;
    stopping = true;
    thread.join();
    XCloseDisplay(display); // the root's requests go to the windows' own clients again
}

void DroppingWindowManager::serve() {
    while (!stopping) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, 20);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapRequest) {
                if (droppedRequests.load() == 0)
                    ++droppedRequests;
                else
                    XMapWindow(display, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent& asked = event.xconfigurerequest;
                XWindowChanges changes{};
                changes.x = asked.x;
                changes.y = asked.y;
                changes.width = asked.width;
                changes.height = asked.height;
                changes.border_width = asked.border_width;
                changes.sibling = asked.above;
                changes.stack_mode = asked.detail;
                XConfigureWindow(display, asked.window, static_cast<unsigned>(asked.value_mask), &changes);
            }
        }
        XFlush(display);
    }
}

} // namespace tz::smoke
