// SdlEventTranslator: SDL's input events (mouse, wheel, keys, text input, touches, desktop drops, quit)
// become the back end's events, in the queue the GUI takes them from.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;
struct SDL_Window;
struct SDL_TouchFingerEvent;
struct SDL_DropEvent;

namespace tz {

/** What translating asks of the windows. */
class SdlEventWindows {
public:
    struct Found {
        WindowId id = 0;
        SDL_Window* sdl = nullptr;
        Rect screenRect; // points
        float unit = 1;  // window units per point
    };

    /** The window of SDL's window id; false for one not known. */
    virtual bool findWindow(std::uint32_t sdlId, Found& out) const TZ_REQUIRES(theMainThread) = 0;
    /** A press on the window: it comes forward where no window manager brings it. */
    virtual void windowPressed(WindowId window) TZ_REQUIRES(theMainThread) = 0;

protected:
    ~SdlEventWindows() = default;
};

class SdlEventTranslator {
public:
    explicit SdlEventTranslator(SdlEventWindows& windows) : windows(windows) {}

    /** Queues what an input event means; other events are not its own and change nothing. */
    void translate(SDL_Event& e) TZ_REQUIRES(theMainThread);
    /** Queues an event; a move follows the last one of the same window and buttons. */
    void push(BackendEvent event) TZ_REQUIRES(theMainThread);
    /** The window took rect: a resize of it still queued last takes it, else one is queued. */
    void pushResized(WindowId window, const Rect& rect) TZ_REQUIRES(theMainThread);
    /** The pointer left the window: with no button held, the views under it hear it leave. */
    void pointerLeft(WindowId window) TZ_REQUIRES(theMainThread);
    /** Takes the first queued event; false when none waits. */
    bool take(BackendEvent& out) TZ_REQUIRES(theMainThread);
    bool isEmpty() const TZ_REQUIRES(theMainThread) { return queue.empty(); }
    /** Forgets what it keeps of a window that goes. */
    void forget(WindowId window) TZ_REQUIRES(theMainThread);

    /** The buttons held and the modifiers, as the event records have them. */
    static std::uint32_t keyState();

private:
    struct Pointer {
        Point position;                 // the last pointer position over the window (points)
        std::vector<std::string> items; // items of a drop under way
        bool dropping = false;
    };

    void mouse(SDL_Event& e) TZ_REQUIRES(theMainThread);
    void wheel(SDL_Event& e) TZ_REQUIRES(theMainThread);
    void key(SDL_Event& e) TZ_REQUIRES(theMainThread);
    void text(SDL_Event& e) TZ_REQUIRES(theMainThread);
    void touch(const SDL_TouchFingerEvent& finger, std::uint32_t type) TZ_REQUIRES(theMainThread);
    void dropped(SDL_DropEvent& drop, std::uint32_t type) TZ_REQUIRES(theMainThread);

    SdlEventWindows& windows;
    std::deque<BackendEvent> queue TZ_GUARDED_BY(theMainThread);
    std::map<std::pair<std::int64_t, std::int64_t>, TouchInfo>
        fingers TZ_GUARDED_BY(theMainThread); // by device and finger
    std::map<WindowId, Pointer> pointers TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
