// The SDL back end's windows: made, placed, sized, scaled, presented, and heard of from the window system.
#include "platform/gui/window/SdlWindows.h"

#include "platform/gui/window/SdlBackend.h"
#include "platform/gui/window/SdlDisplay.h"
#include "platform/system/core/DebugOutput.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tz {
namespace {

/** How long a new window waits for its window manager's frame (ms): one that comes later is the user's
    doing, or no window manager frames the window. */
constexpr std::uint64_t kPlacingMs = 2000;
/** How often a shown window that is not mapped yet is looked at, and asked again to be mapped (ms). */
constexpr std::uint64_t kMapCheckMs = 250;

void warnOfWindow(const std::string& text) {
    ZorvDebugPrintCString(("warning: GUI: " + text + "\n").c_str());
}

int windowUnits(std::int32_t points, float unit) {
    return std::clamp(static_cast<int>(std::lround(points * unit)), 1, kMaxBitmapSide);
}

void placed(SdlWindow& w) TZ_REQUIRES(theMainThread) {
    w.placing = false;
    if (std::exchange(w.maximizeWhenPlaced, false)) SDL_MaximizeWindow(w.sdl);
}

/** Places and sizes are those of the window's inside, but a window is made with its frame where its
    inside is asked to be: once its window manager says how large the frame is, the inside moves
    there (without a window manager there is no frame and nothing moves). */
void keepPlace(SdlWindow& w) TZ_REQUIRES(theMainThread) {
    if (!w.placing) return;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetTicks64() > w.placingUntil ||
        SDL_GetWindowBordersSize(w.sdl, &top, &left, &bottom, &right) != 0) {
        placed(w); // no frame came, or the driver knows none
        return;
    }
    if (top == 0 && left == 0) return;
    // The frame stays on the screen too: the inside moves in, and shrinks where it cannot.
    Point at = w.asked;
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(w.sdl);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(w.sdl, &width, &height);
        const int fitWidth = std::clamp(width, 1, std::max(1, usable.w - left - right));
        const int fitHeight = std::clamp(height, 1, std::max(1, usable.h - top - bottom));
        if (fitWidth != width || fitHeight != height) SDL_SetWindowSize(w.sdl, fitWidth, fitHeight);
        at.x = std::clamp(at.x, usable.x + left,
                          std::max(usable.x + left, usable.x + usable.w - right - fitWidth));
        at.y = std::clamp(at.y, usable.y + top,
                          std::max(usable.y + top, usable.y + usable.h - bottom - fitHeight));
    }
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    if (x != at.x || y != at.y) SDL_SetWindowPosition(w.sdl, at.x, at.y);
    placed(w);
}

float measureScale(const SdlWindow& w) TZ_REQUIRES(theMainThread) {
    int windowWidth = 0;
    int windowHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSize(w.sdl, &windowWidth, &windowHeight);
    SDL_Renderer* renderer = w.presenter.getRenderer();
    if (!renderer || SDL_GetRendererOutputSize(renderer, &pixelWidth, &pixelHeight) != 0)
        SDL_GetWindowSizeInPixels(w.sdl, &pixelWidth, &pixelHeight);
    return SdlBackend::contentScale(pixelWidth, windowWidth, std::getenv("ZADAVU_GUI_SCALE"));
}

} // namespace

void SdlWindows::configure(bool withTextures, bool withRefreshes) {
    textures = withTextures;
    refreshes = withRefreshes;
}

WindowId SdlWindows::create(const Rect& screenRect, float scale) {
    if (screenRect.isEmpty() || !(scale >= 0.25f && scale <= 16.0f)) return 0;
    const char* scaleVariable = std::getenv("ZADAVU_GUI_SCALE");
    // Window units per point: 1 where the window system scales (high-DPI drawables), else the scale
    // asked by ZADAVU_GUI_SCALE, so that points keep their size.
    const float forced = SdlBackend::contentScale(1, 1, scaleVariable);
    SDL_Window* sdl =
        SDL_CreateWindow("", screenRect.left, screenRect.top, windowUnits(screenRect.width(), forced),
                         windowUnits(screenRect.height(), forced),
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!sdl) {
        warnOfWindow(std::string("no window: ") + SDL_GetError());
        return 0;
    }
    const WindowId id = nextWindow++;
    SdlWindow& w = windows[id];
    w.sdl = sdl;
    w.screenRect = screenRect;
    w.unit = forced;
    w.scale = scale;
    byWindowId[SDL_GetWindowID(sdl)] = id;
    int unitsWide = 0;
    int unitsHigh = 0;
    int pixelsWide = 0;
    int pixelsHigh = 0;
    SDL_GetWindowSize(sdl, &unitsWide, &unitsHigh);
    SDL_GetWindowSizeInPixels(sdl, &pixelsWide, &pixelsHigh);
    // The window surface shows the window, only its changed rectangles sent at each frame; a renderer
    // (its texture copied whole to the drawable and presented) when SDL_RENDER_DRIVER names one, or
    // where the window system scales the drawable, whose pixels the window surface does not have.
    const char* renderDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    w.presenter.attach(sdl, textures && ((renderDriver && *renderDriver) || pixelsWide != unitsWide),
                       textures);
    if (pixelsWide != unitsWide && w.unit != 1) {
        // The window system scales the drawable itself: ZADAVU_GUI_SCALE must not enlarge it again.
        w.unit = 1;
        SDL_SetWindowSize(sdl, std::clamp(screenRect.width(), 1, kMaxBitmapSide),
                          std::clamp(screenRect.height(), 1, kMaxBitmapSide));
    }
    w.system = sdl_internal::systemWindowOf(sdl);
    w.placing = true;
    w.asked = screenRect.topLeft();
    w.placingUntil = SDL_GetTicks64() + kPlacingMs;
    sdl_internal::showWindow(sdl);
    w.mapCheckAt = SDL_GetTicks64() + kMapCheckMs;
    measureRefresh(sdl);
    // The scale the window system gives wins over the one asked for: the GUI hears of it.
    const float actual = measureScale(w);
    if (actual != scale) {
        w.scale = actual;
        scaleChanged(id, actual);
    }
    return id;
}

void SdlWindows::destroy(WindowId window) {
    if (!forget(window)) return;
    // Where no window manager is, the window system gives the keys of a window that goes to nobody (SDL
    // asks that of it): the window now on top takes them, as the user would find them.
    std::vector<SDL_Window*> open;
    for (const auto& [id, w] : windows)
        if (!w.gone) open.push_back(w.sdl);
    if (open.empty() || !sdl_internal::lacksWindowManager(open.front()) ||
        !sdl_internal::keysWithNobody(open.front()))
        return;
    if (SDL_Window* top = sdl_internal::topmostOf(open)) SDL_SetWindowInputFocus(top);
}

void SdlWindows::destroyAll() {
    while (!windows.empty())
        forget(windows.begin()->first);
}

bool SdlWindows::forget(WindowId window) {
    auto found = windows.find(window);
    if (found == windows.end()) return false;
    SdlWindow& w = found->second;
    w.presenter.detach();
    byWindowId.erase(SDL_GetWindowID(w.sdl));
    sdl_internal::destroyWindow(w.sdl);
    windows.erase(found);
    events.forget(window);
    return true;
}

void SdlWindows::setRect(WindowId window, const Rect& screenRect) {
    auto found = windows.find(window);
    if (found == windows.end() || screenRect.isEmpty()) return;
    SdlWindow& w = found->second;
    const bool moved = screenRect.topLeft() != w.screenRect.topLeft();
    const bool sized =
        screenRect.width() != w.screenRect.width() || screenRect.height() != w.screenRect.height();
    w.screenRect = screenRect;
    w.asked = screenRect.topLeft(); // a frame still to come moves it there
    if (moved) SDL_SetWindowPosition(w.sdl, screenRect.left, screenRect.top);
    if (sized)
        SDL_SetWindowSize(w.sdl, windowUnits(screenRect.width(), w.unit),
                          windowUnits(screenRect.height(), w.unit));
}

void SdlWindows::setTitle(WindowId window, const std::string& title) {
    if (auto found = windows.find(window); found != windows.end())
        SDL_SetWindowTitle(found->second.sdl, title.c_str());
}

void SdlWindows::raise(WindowId window) {
    auto found = windows.find(window);
    if (found == windows.end() || found->second.gone) return;
    // In front, with the keys: on an X display without a window manager nobody else gives a window the
    // keyboard.
    SDL_RaiseWindow(found->second.sdl);
    if (sdl_internal::lacksWindowManager(found->second.sdl)) SDL_SetWindowInputFocus(found->second.sdl);
}

bool SdlWindows::isMaximized(WindowId window) const {
    auto found = windows.find(window);
    return found != windows.end() && ((SDL_GetWindowFlags(found->second.sdl) & SDL_WINDOW_MAXIMIZED) ||
                                      found->second.maximizeWhenPlaced);
}

void SdlWindows::setMaximized(WindowId window, bool maximized) {
    auto found = windows.find(window);
    if (found == windows.end() || found->second.gone) return;
    SdlWindow& w = found->second;
    // Maximized before its inside went where it was asked, the window manager would restore it with
    // its frame there, the inside moved by the frame's size.
    if (w.placing) {
        w.maximizeWhenPlaced = maximized;
        return;
    }
    if (maximized)
        SDL_MaximizeWindow(w.sdl);
    else
        SDL_RestoreWindow(w.sdl);
}

void SdlWindows::present(WindowId window, IBitmap& surface, const Rect& area) {
    if (auto found = windows.find(window); found != windows.end() && !found->second.gone)
        found->second.presenter.present(surface, area, found->second.scale);
}

void SdlWindows::presentDone(WindowId window) {
    if (auto found = windows.find(window); found != windows.end() && !found->second.gone)
        found->second.presenter.showChanged();
}

SDL_Window* SdlWindows::sdlOf(WindowId window) const {
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.sdl;
}

SdlPresenter* SdlWindows::presenterOf(WindowId window) {
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : &found->second.presenter;
}

void SdlWindows::keepPlaces() {
    for (auto& [id, w] : windows)
        if (w.placing && !w.gone) keepPlace(w);
}

void SdlWindows::keepShown() {
    const std::uint64_t now = SDL_GetTicks64();
    for (auto& [id, w] : windows)
        if (w.mapCheckAt != 0 && now >= w.mapCheckAt && !w.gone)
            w.mapCheckAt = sdl_internal::mapAgainIfDropped(w.sdl) ? 0 : now + kMapCheckMs;
}

std::int64_t SdlWindows::msUntilShownCheck() const {
    const std::uint64_t now = SDL_GetTicks64();
    std::int64_t until = -1;
    for (const auto& [id, w] : windows) {
        if (w.mapCheckAt == 0 || w.gone) continue;
        const auto left = static_cast<std::int64_t>(w.mapCheckAt > now ? w.mapCheckAt - now : 0);
        until = until < 0 ? left : std::min(until, left);
    }
    return until;
}

void SdlWindows::windowEvent(const SDL_WindowEvent& event) {
    WindowId id = 0;
    SdlWindow* w = windowFor(event.windowID, id);
    if (!w) return;
    BackendEvent out;
    out.window = id;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        out.kind = BackendEvent::kWindowClosed;
        events.push(std::move(out));
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.kind = BackendEvent::kPointerLost;
        events.push(std::move(out));
        return;
    case SDL_WINDOWEVENT_EXPOSED:
        if (!w->gone) w->presenter.show(); // the texture still holds the frame: shown again, nothing drawn
        return;
    case SDL_WINDOWEVENT_LEAVE:
        events.pointerLeft(id);
        return;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        if (event.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) measureRefresh(w->sdl);
        placeChanged(id, *w);
        return;
    default:
        return;
    }
}

void SdlWindows::systemEvent(const SDL_SysWMmsg* message) {
    Point at;
    if (const unsigned long moved = sdl_internal::unframedPlaceOf(message, at.x, at.y))
        for (auto& [id, w] : windows)
            if (w.system == moved && !w.gone) heardPlace(w, at);
    if (const unsigned long destroyed = sdl_internal::destroyedWindowOf(message))
        for (auto& [id, w] : windows)
            if (w.system == destroyed && !w.gone) {
                // As if its user closed it: the GUI closes it.
                w.gone = true;
                BackendEvent closed;
                closed.kind = BackendEvent::kWindowClosed;
                closed.window = id;
                events.push(std::move(closed));
                // As SDL does when its user closes the last window: the program quits.
                if (std::all_of(windows.begin(), windows.end(),
                                [](const auto& each)
                                    TZ_REQUIRES(theMainThread) { return each.second.gone; })) {
                    BackendEvent quit;
                    quit.kind = BackendEvent::kQuit;
                    events.push(std::move(quit));
                }
            }
}

/** The window moved, changed size or went to another display: the GUI hears of its new place and scale. */
void SdlWindows::placeChanged(WindowId id, SdlWindow& w) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    SDL_GetWindowSize(w.sdl, &width, &height);
    const float scale = measureScale(w);
    if (scale != w.scale) {
        w.scale = scale;
        scaleChanged(id, scale);
    }
    // A minimised window (size 0) keeps its last size; storms of sizes are one event each pass.
    const Rect rect = width > 0 && height > 0
                          ? Rect::fromSize(x, y, std::max(1, static_cast<std::int32_t>(width / w.unit)),
                                           std::max(1, static_cast<std::int32_t>(height / w.unit)))
                          : Rect::fromSize(x, y, w.screenRect.width(), w.screenRect.height());
    if (rect == w.screenRect) return;
    w.screenRect = rect;
    events.pushResized(id, rect);
}

/** Where the window system says a window without a frame now is. SDL misses a window's first move when it
    goes to 0,0, where its record of the last one starts: told, it keeps the place, and the GUI hears of it.
 */
void SdlWindows::heardPlace(SdlWindow& w, Point at) {
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(w.sdl, &x, &y);
    if (x == at.x && y == at.y) return;
    SDL_SetWindowPosition(w.sdl, at.x, at.y); // where it is: nothing moves
    SDL_WindowEvent moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.event = SDL_WINDOWEVENT_MOVED;
    moved.windowID = SDL_GetWindowID(w.sdl);
    windowEvent(moved);
}

void SdlWindows::scaleChanged(WindowId window, float scale) {
    BackendEvent changed;
    changed.kind = BackendEvent::kDisplayChanged;
    changed.window = window;
    changed.scale = scale;
    events.push(std::move(changed));
}

/** The refresh period of the window's display (ms, rounded up); 60 Hz where it says none. */
void SdlWindows::measureRefresh(SDL_Window* sdl) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(sdl);
    const int rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                         ? mode.refresh_rate
                         : 60;
    frameInterval = refreshes ? (1000 + rate - 1) / rate : 0;
}

bool SdlWindows::findWindow(std::uint32_t sdlId, Found& out) const {
    auto id = byWindowId.find(sdlId);
    if (id == byWindowId.end()) return false;
    auto found = windows.find(id->second);
    if (found == windows.end()) return false;
    out.id = id->second;
    out.sdl = found->second.sdl;
    out.screenRect = found->second.screenRect;
    out.unit = found->second.unit;
    return true;
}

void SdlWindows::windowPressed(WindowId window) {
    // A press on a window brings it forward where no window manager does.
    auto found = windows.find(window);
    if (found == windows.end()) return;
    SdlWindow& w = found->second;
    if (!w.gone && sdl_internal::lacksWindowManager(w.sdl)) {
        SDL_RaiseWindow(w.sdl);
        SDL_SetWindowInputFocus(w.sdl);
    }
}

SdlWindow* SdlWindows::windowFor(std::uint32_t sdlId, WindowId& id) {
    auto found = byWindowId.find(sdlId);
    if (found == byWindowId.end()) return nullptr;
    id = found->second;
    auto window = windows.find(id);
    return window == windows.end() ? nullptr : &window->second;
}

} // namespace tz
