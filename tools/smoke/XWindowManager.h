// What the smoke tests ask of X apart from the tests (XWindowManager.cpp): whether a window manager runs,
// where windows lie and whether they are mapped, moving a window as another program does, and a window
// manager of the test's own. Xlib's macros must not meet the tests.
#pragma once

#include <atomic>
#include <thread>

struct SDL_Window;
struct _XDisplay; // Xlib's Display

namespace tz::smoke {

/** Whether a window manager runs on the window's X display and names itself as the common hints ask. */
bool windowManagerRuns(SDL_Window* window);
/** Whether upper lies above lower among the root's children (windows without a window manager's frame). */
bool isAbove(SDL_Window* upper, SDL_Window* lower);
/** Moves the window on the screen as another program (xdotool's windowmove) does. */
bool moveWindow(SDL_Window* window, int x, int y);
/** Whether the window is mapped and viewable. */
bool isMapped(SDL_Window* window);

/** A window manager of the test's own on the display, as one that is starting up may be: it takes the map
    requests of the root's children, as every window manager does, but drops the first one it receives; it
    maps the windows of later ones, and moves and sizes windows as they ask. It serves on a thread and a
    display connection of its own until it goes. */
class DroppingWindowManager {
public:
    DroppingWindowManager();
    ~DroppingWindowManager();
    DroppingWindowManager(const DroppingWindowManager&) = delete;
    DroppingWindowManager& operator=(const DroppingWindowManager&) = delete;

    /** False when there is no display, or another window manager runs on it. */
    bool running() const { return display != nullptr; }
    /** The map requests it dropped. */
    int dropped() const { return droppedRequests.load(); }

private:
    void serve();

    _XDisplay* display = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<int> droppedRequests{0};
    std::thread thread;
};

} // namespace tz::smoke
