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
    SDL_Window* sdl = nullptr;
    SdlPresenter presenter;
    Rect screenRect;          // points
    float unit = 1;           // window units per point
    float scale = 1;          // pixels per point
    unsigned long system = 0; // the window system's id of the window (X's), 0 where unknown
    bool gone = false;        // another program destroyed it: nothing more is sent to it
    // A new window's inside goes where it was asked once its window manager has framed it.
    bool placing = false;
    Point asked;
    std::uint64_t placingUntil = 0;  // SDL ticks
    bool maximizeWhenPlaced = false; // maximized while placing: once placed
};

class SdlWindows final : public SdlEventWindows {
public:
    explicit SdlWindows(SdlEventTranslator& events) : events(events) {}
    ~SdlWindows() { destroyAll(); }
    SdlWindows(const SdlWindows&) = delete;
    SdlWindows& operator=(const SdlWindows&) = delete;

    /** textures: whether windows may show through a renderer's texture; refreshes: whether the driver
        has a display that refreshes. */
    void configure(bool textures, bool refreshes);

    WindowId create(const Rect& screenRect, float scale) TZ_REQUIRES(theMainThread);
    void destroy(WindowId window);
    void destroyAll();
    void setRect(WindowId window, const Rect& screenRect);
    void setTitle(WindowId window, const std::string& title);
    void raise(WindowId window);
    bool isMaximized(WindowId window) const;
    void setMaximized(WindowId window, bool maximized);
    void present(WindowId window, IBitmap& surface, const Rect& area);
    void presentDone(WindowId window);
    /** Ms between frames: the refresh period of the last window's display (0 without a display). */
    std::int64_t getFrameInterval() const { return frameInterval; }

    /** A frame the window manager announced moves a new window's inside where it belongs. */
    void keepPlaces();
    void windowEvent(const SDL_WindowEvent& event) TZ_REQUIRES(theMainThread);
    /** The window system's own word on a window: where one without a frame went, or that another program
        destroyed it. */
    void systemEvent(const SDL_SysWMmsg* message) TZ_REQUIRES(theMainThread);

    SDL_Window* sdlOf(WindowId window) const;
    SdlPresenter* presenterOf(WindowId window);

    // SdlEventWindows
    bool findWindow(std::uint32_t sdlId, Found& out) const override;
    void windowPressed(WindowId window) override;

private:
    SdlWindow* windowFor(std::uint32_t sdlId, WindowId& id);
    void scaleChanged(WindowId window, float scale) TZ_REQUIRES(theMainThread);
    void heardPlace(SdlWindow& w, Point at) TZ_REQUIRES(theMainThread);
    void placeChanged(WindowId id, SdlWindow& w) TZ_REQUIRES(theMainThread);
    void measureRefresh(SDL_Window* sdl);

    SdlEventTranslator& events;
    std::map<WindowId, SdlWindow> windows;
    std::map<std::uint32_t, WindowId> byWindowId;
    WindowId nextWindow = 1;
    bool textures = true;
    bool refreshes = true;          // whether the driver has a display that refreshes
    std::int64_t frameInterval = 0; // ms between frames: the refresh period of the last window's display
};

} // namespace tz
