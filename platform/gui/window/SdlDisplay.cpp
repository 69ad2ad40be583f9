// What the back end asks of the display connection itself, apart from the back end: SDL's window-manager
// header brings Xlib's macros (None, Bool, Status, ...) along, which must not meet the rest of the code.
// Xlib's functions are those of the client library SDL loaded, looked up by name.
#include "platform/gui/window/SdlDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace tz::sdl_internal {

/** The descriptor of the connection the window belongs to (X11 or Wayland), or -1 (dummy and other
    drivers). */
int displayDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return -1;
    switch (info.subsystem) {
    case SDL_SYSWM_X11:
        return info.info.x11.display ? ConnectionNumber(info.info.x11.display) : -1;
    case SDL_SYSWM_WAYLAND: {
        // SDL loaded the client library itself; ask the loaded copy, never load one.
        void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!library || !info.info.wl.display) return -1;
        using GetFd = int (*)(struct wl_display*);
        auto getFd = reinterpret_cast<GetFd>(dlsym(library, "wl_display_get_fd"));
        const int fd = getFd ? getFd(info.info.wl.display) : -1;
        dlclose(library);
        return fd;
    }
    default:
        return -1;
    }
}

bool x11Of(SDL_Window* window, Display*& display, Window& xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return true;
}

namespace {

std::atomic<int> reported{0};

/** A request about a window that another program destroyed fails; the window is closed as soon as its
    destruction is heard, and the program goes on. Other errors are reported (a few) and go by too: Xlib's
    own handler ends the program on any. */
int onXError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    if (reported.fetch_add(1) < 8)
        std::fprintf(stderr, "warning: GUI: X error %d (request %d.%d) ignored\n", error->error_code,
                     error->request_code, error->minor_code);
    return 0;
}

} // namespace

namespace {

/** A function of the client library SDL loaded, or null; none is loaded here (the library stays while
    SDL's video runs). */
void* xFunction(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0) return nullptr;
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return nullptr;
    void* found = dlsym(library, name);
    dlclose(library);
    return found;
}

/** The window's root and parent, and its children, the bottom of the stacking order first; false when the
    window system cannot say. */
bool queryTree(Display* display, Window window, Window& root, Window& parent, std::vector<Window>& children) {
    using QueryTree = Status (*)(Display*, Window, Window*, Window*, Window**, unsigned int*);
    using Free = int (*)(void*);
    const auto query = reinterpret_cast<QueryTree>(xFunction("XQueryTree"));
    const auto release = reinterpret_cast<Free>(xFunction("XFree"));
    Window* listed = nullptr;
    unsigned int count = 0;
    if (!query || !release || !query(display, window, &root, &parent, &listed, &count)) return false;
    children.assign(listed, listed + (listed ? count : 0));
    if (listed) release(listed);
    return true;
}

/** Puts a notification of type (MapNotify or UnmapNotify) about the window at the head of Xlib's queue:
    a wait of SDL's for one finds it there at once. */
void putBackNotification(Display* display, Window window, int type) {
    using PutBack = int (*)(Display*, XEvent*);
    const auto putBack = reinterpret_cast<PutBack>(xFunction("XPutBackEvent"));
    if (!display || !putBack) return;
    XEvent notification{};
    notification.xany.type = type;
    notification.xany.send_event = True;
    notification.xany.display = display;
    notification.xany.window = window; // reported to the window itself
    if (type == MapNotify)
        notification.xmap.window = window;
    else
        notification.xunmap.window = window;
    putBack(display, &notification);
}

/** The one 32-bit item of the window's property of type, into word; false when it has none. */
bool propertyWord(Display* display, Window window, Atom property, Atom type, unsigned long& word) {
    using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    const auto get = reinterpret_cast<GetProperty>(xFunction("XGetWindowProperty"));
    const auto release = reinterpret_cast<Free>(xFunction("XFree"));
    if (!get || !release) return false;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = get(display, window, property, 0, 1, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
                       actual == type && format == 32 && count == 1 && data;
    if (found) SDL_memcpy(&word, data, sizeof word); // format 32 comes as longs
    if (data) release(data);
    return found;
}

} // namespace

void keepXErrorsNonFatal() {
    // SDL's own handler chains to Xlib's, which exits.
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(xFunction("XSetErrorHandler"))) set(&onXError);
}

void destroyWindow(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    x11Of(window, display, xWindow);
    // SDL hides a window it destroys, and when it takes the window for mapped it waits for its unmapping:
    // a window another program destroyed (whether heard of yet or not) is never unmapped, and a failed
    // question about it answers whatever SDL's stack held. The unmapping waited for is at the head of the
    // queue already; one SDL does not wait for is dropped as an event of no window it knows.
    putBackNotification(display, xWindow, UnmapNotify);
    SDL_DestroyWindow(window);
    // The errors of requests about a window that is gone come now, while the handler above hears them: not
    // when SDL's video ends and gives Xlib its own handler back.
    using Sync = int (*)(Display*, Bool);
    if (auto sync = reinterpret_cast<Sync>(xFunction("XSync")); sync && display) sync(display, False);
}

void showWindow(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    x11Of(window, display, xWindow);
    // SDL asks for the mapping of a window it shows and waits for its notification without a bound; a
    // window manager that drops the request never maps it. The notification waited for is at the head of
    // the queue already; the real one, when it comes, is an event like any other.
    putBackNotification(display, xWindow, MapNotify);
    SDL_ShowWindow(window);
}

bool mapAgainIfDropped(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11Of(window, display, xWindow)) return true;
    using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using Map = int (*)(Display*, Window);
    using Flush = int (*)(Display*);
    const auto attributesOf = reinterpret_cast<GetAttributes>(xFunction("XGetWindowAttributes"));
    const auto intern = reinterpret_cast<InternAtom>(xFunction("XInternAtom"));
    const auto map = reinterpret_cast<Map>(xFunction("XMapWindow"));
    const auto flush = reinterpret_cast<Flush>(xFunction("XFlush"));
    if (!attributesOf || !intern || !map || !flush) return true;
    XWindowAttributes attributes{};
    if (!attributesOf(display, xWindow, &attributes) || attributes.map_state != IsUnmapped) return true;
    // A window manager that took the window unmaps it to make it iconic, and says so in WM_STATE.
    const Atom wmState = intern(display, "WM_STATE", True);
    unsigned long state = 0;
    if (wmState != None && propertyWord(display, xWindow, wmState, wmState, state) && state == IconicState)
        return true;
    map(display, xWindow);
    flush(display);
    return false;
}

unsigned long systemWindowOf(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    return x11Of(window, display, xWindow) ? xWindow : 0;
}

unsigned long destroyedWindowOf(const SDL_SysWMmsg* message) {
    if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& event = message->msg.x11.event;
    return event.type == DestroyNotify ? event.xdestroywindow.window : 0;
}

/** For the window system's report that a window without a window manager's frame was moved or sized: the
    window, and its place on the screen in x and y; 0 for any other message. */
unsigned long unframedPlaceOf(const SDL_SysWMmsg* message, int& x, int& y) {
    if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& event = message->msg.x11.event;
    // The window system's own report (a window manager's is sent) about the window itself.
    if (event.type != ConfigureNotify || event.xconfigure.send_event ||
        event.xconfigure.event != event.xconfigure.window)
        return 0;
    Window root = 0;
    Window parent = 0;
    std::vector<Window> children;
    if (!queryTree(event.xconfigure.display, event.xconfigure.window, root, parent, children)) return 0;
    // In a window manager's frame its place is the frame's business.
    if (parent != root) return 0;
    x = event.xconfigure.x;
    y = event.xconfigure.y;
    return event.xconfigure.window;
}

/** Whether the window is on an X display where no window manager runs (none names itself as the common
    hints ask, _NET_SUPPORTING_WM_CHECK): there nobody raises or focuses a window but its program. */
bool lacksWindowManager(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11Of(window, display, xWindow)) return false;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    const auto intern = reinterpret_cast<InternAtom>(xFunction("XInternAtom"));
    if (!intern) return false;
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    // The window the root names, naming itself: a manager that went leaves the root's name behind.
    const auto named = [&](Window on) -> Window {
        unsigned long found = 0;
        return propertyWord(display, on, check, XA_WINDOW, found) ? found : 0;
    };
    const Window manager = named(DefaultRootWindow(display));
    return manager == 0 || named(manager) != manager;
}

bool keysWithNobody(SDL_Window* window) {
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11Of(window, display, xWindow)) return false;
    using GetFocus = int (*)(Display*, Window*, int*);
    const auto getFocus = reinterpret_cast<GetFocus>(xFunction("XGetInputFocus"));
    if (!getFocus) return false;
    Window focus = 0;
    int revert = 0;
    getFocus(display, &focus, &revert);
    return focus == None;
}

SDL_Window* topmostOf(const std::vector<SDL_Window*>& windows) {
    Display* display = nullptr;
    Window xWindow = 0;
    Window root = 0;
    Window parent = 0;
    std::vector<Window> stacked;
    if (windows.empty() || !x11Of(windows.front(), display, xWindow) ||
        !queryTree(display, DefaultRootWindow(display), root, parent, stacked))
        return nullptr;
    for (auto at = stacked.rbegin(); at != stacked.rend(); ++at) // from the top down
        for (SDL_Window* window : windows)
            if (systemWindowOf(window) == *at) return window;
    return nullptr;
}

} // namespace tz::sdl_internal
