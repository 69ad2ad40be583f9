// The descriptor of SDL's display connection, apart from the back end: SDL's window-manager header brings
// Xlib's macros (None, Bool, Status, ...) along, which must not meet the rest of the code.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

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

} // namespace tz::sdl_internal
