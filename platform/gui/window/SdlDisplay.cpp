// What the back end asks of the display connection itself, apart from the back end: SDL's window-manager
// header brings Xlib's macros (None, Bool, Status, ...) along, which must not meet the rest of the code.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>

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

} // namespace

void keepXErrorsNonFatal() {
    // SDL's own handler chains to Xlib's, which exits.
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(xFunction("XSetErrorHandler"))) set(&onXError);
}

void destroyGoneWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Display* display = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11
                           ? info.info.x11.display
                           : nullptr;
    SDL_DestroyWindow(window);
    // The errors of requests about the window come now, while the handler above hears them: not when SDL's
    // video ends and gives Xlib its own handler back.
    using Sync = int (*)(Display*, Bool);
    if (auto sync = reinterpret_cast<Sync>(xFunction("XSync")); sync && display) sync(display, False);
}

unsigned long systemWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

unsigned long destroyedWindowOf(const SDL_SysWMmsg* message) {
    if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& event = message->msg.x11.event;
    return event.type == DestroyNotify ? event.xdestroywindow.window : 0;
}

} // namespace tz::sdl_internal
