// SdlWindows: the SDL back end's windows — one SDL window per GUI window, its place (its inside where it
// was asked once a window manager framed it), size and scale, what it shows, and what the window system
// says of it. Main thread only.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/window/SdlEventTranslator.h"
#include "platform/gui/window/SdlPresenter.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <map>
#include <string>

struct SDL_Window;
struct SDL_WindowEvent;
struct SDL_SysWMmsg;

namespace tz {

/** What the back end keeps of one of its windows. */
struct SdlWindow {
    SDL_Window* sdl TZ_GUARDED_BY(theMainThread) = nullptr;
    SdlPresenter presenter;
    Rect screenRect TZ_GUARDED_BY(theMainThread); // points
    float unit TZ_GUARDED_BY(theMainThread) = 1;  // window units per point
    float scale TZ_GUARDED_BY(theMainThread) = 1; // pixels per point
    // the window system's id of the window (X's), 0 where unknown
    unsigned long system TZ_GUARDED_BY(theMainThread) = 0;
    // another program destroyed it: nothing more is sent to it
    bool gone TZ_GUARDED_BY(theMainThread) = false;
    // A new window's inside goes where it was asked once its window manager has framed it.
    bool placing TZ_GUARDED_BY(theMainThread) = false;
    Point asked TZ_GUARDED_BY(theMainThread);
    std::uint64_t placingUntil TZ_GUARDED_BY(theMainThread) = 0;  // SDL ticks
    bool maximizeWhenPlaced TZ_GUARDED_BY(theMainThread) = false; // maximized while placing: once placed
    // When to look whether the shown window is mapped (SDL ticks); 0 once it is.
    std::uint64_t mapCheckAt TZ_GUARDED_BY(theMainThread) = 0;
};

class SdlWindows final : public SdlEventWindows {
public:
    explicit SdlWindows(SdlEventTranslator& events) : events(events) {}
    ~SdlWindows() { destroyAll(); }
    SdlWindows(const SdlWindows&) = delete;
    SdlWindows& operator=(const SdlWindows&) = delete;

    /** textures: whether windows may show through a renderer's texture; refreshes: whether the driver
        has a display that refreshes. */
    void configure(bool textures, bool refreshes) TZ_REQUIRES(theMainThread);

    WindowId create(const Rect& screenRect, float scale) TZ_REQUIRES(theMainThread);
    void destroy(WindowId window) TZ_REQUIRES(theMainThread);
    void destroyAll() TZ_REQUIRES(theMainThread);
    void setRect(WindowId window, const Rect& screenRect) TZ_REQUIRES(theMainThread);
    void setTitle(WindowId window, const std::string& title) TZ_REQUIRES(theMainThread);
    void raise(WindowId window) TZ_REQUIRES(theMainThread);
    bool isMaximized(WindowId window) const TZ_REQUIRES(theMainThread);
    void setMaximized(WindowId window, bool maximized) TZ_REQUIRES(theMainThread);
    void present(WindowId window, IBitmap& surface, const Rect& area) TZ_REQUIRES(theMainThread);
    void presentDone(WindowId window) TZ_REQUIRES(theMainThread);
    /** Ms between frames: the refresh period of the last window's display (0 without a display). */
    std::int64_t getFrameInterval() const TZ_REQUIRES(theMainThread) { return frameInterval; }

    /** A frame the window manager announced moves a new window's inside where it belongs. */
    void keepPlaces() TZ_REQUIRES(theMainThread);
    /** A shown window that is not mapped yet is asked again to be mapped: a window manager that is starting
        up may drop the request of a window made in that moment. */
    void keepShown() TZ_REQUIRES(theMainThread);
    /** Ms until keepShown has a window to look at, or -1 for none. */
    std::int64_t msUntilShownCheck() const TZ_REQUIRES(theMainThread);
    void windowEvent(const SDL_WindowEvent& event) TZ_REQUIRES(theMainThread);
    /** The window system's own word on a window: where one without a frame went, or that another program
        destroyed it. */
    void systemEvent(const SDL_SysWMmsg* message) TZ_REQUIRES(theMainThread);

    SDL_Window* sdlOf(WindowId window) const TZ_REQUIRES(theMainThread);
    SdlPresenter* presenterOf(WindowId window) TZ_REQUIRES(theMainThread);

    // SdlEventWindows
    bool findWindow(std::uint32_t sdlId, Found& out) const override TZ_REQUIRES(theMainThread);
    void windowPressed(WindowId window) override TZ_REQUIRES(theMainThread);

private:
    /** Destroys the window; false when there is none. */
    bool forget(WindowId window) TZ_REQUIRES(theMainThread);
    SdlWindow* windowFor(std::uint32_t sdlId, WindowId& id) TZ_REQUIRES(theMainThread);
    void scaleChanged(WindowId window, float scale) TZ_REQUIRES(theMainThread);
    void heardPlace(SdlWindow& w, Point at) TZ_REQUIRES(theMainThread);
    void placeChanged(WindowId id, SdlWindow& w) TZ_REQUIRES(theMainThread);
    void measureRefresh(SDL_Window* sdl) TZ_REQUIRES(theMainThread);

    SdlEventTranslator& events;
    std::map<WindowId, SdlWindow> windows TZ_GUARDED_BY(theMainThread);
    std::map<std::uint32_t, WindowId> byWindowId TZ_GUARDED_BY(theMainThread);
    WindowId nextWindow TZ_GUARDED_BY(theMainThread) = 1;
    bool textures TZ_GUARDED_BY(theMainThread) = true;
    bool refreshes TZ_GUARDED_BY(theMainThread) = true; // whether the driver has a display that refreshes
    // ms between frames: the refresh period of the last window's display
    std::int64_t frameInterval TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz
