// GUIBackend: what a window system gives the GUI (windows, input with waiting and waking, presenting a
// drawn surface, pointer and key state, screens), and the headless back end that keeps it all in memory.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {

using WindowId = std::int32_t;
struct ThemeCursor;

/** An input or window event of the window system. Positions are window coordinates (points). */
struct BackendEvent {
    enum Kind : std::int32_t {
        kNone,
        kMouse,         // mouse: type down, up or move (enter and leave are the GUI's)
        kWheel,         // wheel
        kKey,           // key
        kGesture,       // gesture
        kTouch,         // touch: the record's touchId and type; touches holds every touch down
        kWindowResized, // rect: the window's new place on the screen
        kWindowClosed,
        kPointerLost, // the window lost the pointer: a gesture under way is cancelled
        kTextInput,   // textInput's type with text (outside input: the GUI checks it)
        kDrop,        // texts dropped from another program at position (outside input: the GUI checks them)
        kDisplayChanged, // the window's content scale became scale (pixels per point)
        kQuit,           // the window system asks the program to quit (window: 0)
    };

    Kind kind = kNone;
    WindowId window = 0;
    MouseEvent mouse;
    WheelEvent wheel;
    KeyEvent key;
    GestureEvent gesture;
    TouchEvent touch;
    std::vector<TouchInfo> touches;
    Rect rect;
    TextInputEvent textInput; // type, caret and selection; the text is in text
    std::string text;
    std::vector<std::string> texts; // kDrop: one entry per dropped item (paths, URLs or plain text)
    Point position;                 // kDrop
    float scale = 1;                // kDisplayChanged
};

/** A screen: its place in screen coordinates, the part of it windows may take (without the desktop's
    panels; empty: all of it) and its pixels per point. */
struct ScreenInfo {
    Rect bounds;
    float scale = 1;
    Rect usable = Rect();

    Rect usableArea() const { return usable.isEmpty() ? bounds : usable; }
};

/** The window system under the GUI. Everything runs on the main thread except wake, which any thread may
    call. */
class GUIBackend {
public:
    virtual ~GUIBackend() = default;

    virtual const char* getName() const = 0;

    /** A new window at a place on the screen (points) with pixels per point; 0 when none can be made. */
    virtual WindowId createWindow(const Rect& screenRect, float scale) = 0;
    virtual void destroyWindow(WindowId window) = 0;
    virtual void setWindowRect(WindowId window, const Rect& screenRect) = 0;
    /** The title the window system shows for the window (valid UTF-8). */
    virtual void setWindowTitle(WindowId window, const std::string& title) { (void)window, (void)title; }
    /** Brings the window in front of the others. */
    virtual void raiseWindow(WindowId window) { (void)window; }
    /** Whether the window fills the screen's usable area as the user maximized it, and making it so. */
    virtual bool isWindowMaximized(WindowId window) const { return (void)window, false; }
    virtual void setWindowMaximized(WindowId window, bool maximized) { (void)window, (void)maximized; }
    /** Shows the area (points) of the window's drawn surface. */
    virtual void present(WindowId window, IBitmap& surface, const Rect& area) = 0;

    /** The next queued event without waiting; false when none is queued. */
    virtual bool nextEvent(BackendEvent& out) = 0;
    /** Waits until an event is queued, wake is called, or timeout ms pass (-1: no timeout). A wake that
        came since the last wait ends the next wait at once. */
    virtual void waitForEvents(std::int64_t timeout) = 0;
    /** Ends a wait under way or the next one. Any thread. */
    virtual void wake() = 0;

    /** Where the pointer is (screen coordinates) and which buttons and modifiers are down (KeyFlags). */
    virtual Point getPointerPosition() const = 0;
    virtual std::uint32_t getKeyState() const = 0;

    virtual std::int32_t countScreens() const = 0;
    virtual bool getScreen(std::int32_t index, ScreenInfo& out) const = 0;

    /** Whether a user can still bring input while none is queued. False for a back end whose input is
        only what was injected: a modal run ends once its queue is empty, and no one sees its windows, so
        nothing of them is saved as seen (their places, a welcome shown once). */
    virtual bool hasUser() const { return true; }
    /** Whether input is queued (asked only where hasUser answers false). */
    virtual bool hasQueuedInput() const { return false; }

    /** The run loop presented everything of this pass: a back end that shows frames shows one now. */
    virtual void presentDone(WindowId) {}
    /** The least time between two frames (ms): the display's refresh period, so that changes coming in
        between are drawn together in one frame. 0 draws at every pass. */
    virtual std::int64_t getFrameInterval() const { return 0; }
    /** Text input (and the input method) is wanted only while an editor has the focus. */
    virtual void setTextInput(bool on) = 0;
    virtual bool isTextInputOn() const = 0;
    /** The clipboard's text (valid UTF-8, at most kMaxClipboardText bytes; longer text is refused with
        false, text read from it is cut there). */
    static constexpr std::size_t kMaxClipboardText = 16 * 1024 * 1024;
    virtual bool setClipboardText(const std::string& text) = 0;
    virtual std::string getClipboardText() = 0;
    /** The pointer's shape: the theme cursor's image with its hot spot, else its system cursor (a number
        outside the known ones gives the arrow). */
    virtual void setCursor(const ThemeCursor& cursor) = 0;
};

/** The content scale the GUI uses for a factor: one within 0.01 of a multiple of 0.25 becomes that
    multiple (window systems report 1.7500001 for 1.75); outside 0.25 .. 16 or not a number gives 1. */
float ZorvSnapContentScale(float factor);

/** The back end used when there is no display: windows in memory, input injected by whoever drives the
    program (tests), and each window's presented pixels kept so they can be read back. */
class HeadlessBackend : public GUIBackend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;

    const char* getName() const override { return "headless"; }
    WindowId createWindow(const Rect& screenRect, float scale) override;
    void destroyWindow(WindowId window) override;
    void setWindowRect(WindowId window, const Rect& screenRect) override;
    void setWindowTitle(WindowId window, const std::string& title) override;
    void raiseWindow(WindowId window) override;
    bool isWindowMaximized(WindowId window) const override;
    void setWindowMaximized(WindowId window, bool maximized) override;
    void present(WindowId window, IBitmap& surface, const Rect& area) override;
    bool nextEvent(BackendEvent& out) override;
    void waitForEvents(std::int64_t timeout) override;
    void wake() override;
    Point getPointerPosition() const override;
    std::uint32_t getKeyState() const override;
    std::int32_t countScreens() const override;
    bool getScreen(std::int32_t index, ScreenInfo& out) const override;
    bool hasUser() const override { return false; }
    bool hasQueuedInput() const override;
    void setTextInput(bool on) override {
        TZ_ASSERT_MAIN_THREAD();
        textInput = on;
    }
    bool isTextInputOn() const override {
        TZ_ASSERT_MAIN_THREAD();
        return textInput;
    }
    bool setClipboardText(const std::string& text) override;
    std::string getClipboardText() override {
        TZ_ASSERT_MAIN_THREAD();
        return clipboard;
    }
    void setCursor(const ThemeCursor& cursor) override;
    std::int64_t getFrameInterval() const override {
        TZ_ASSERT_MAIN_THREAD();
        return frameInterval;
    }
    /** Makes the back end refresh like a display every interval ms (0, the default: no refresh rate). */
    void setFrameInterval(std::int64_t interval) {
        TZ_ASSERT_MAIN_THREAD();
        frameInterval = interval;
    }
    /** The last cursor asked for: a system cursor's number, or kImageCursor. */
    static constexpr std::int32_t kImageCursor = -1;
    std::int32_t getCursor() const {
        TZ_ASSERT_MAIN_THREAD();
        return cursor;
    }

    /** Queues an event as if the window system had sent it; pointer and key state follow mouse and key
        events when they are taken. Any thread. */
    void inject(BackendEvent event);
    /** A copy of what the window presented so far (count 1), at the window's pixel size; null for an
        unknown window. Pixels never presented are transparent. */
    IBitmap* renderWindow(WindowId window) const;
    /** How many pixels of a picture (such a copy) are not opaque. */
    static std::int64_t countSeeThrough(IBitmap& picture);
    /** How many times the window presented, and the union of the areas presented since the last call. */
    std::int32_t countPresents(WindowId window) const;
    Rect takePresentedArea(WindowId window);
    bool hasWindow(WindowId window) const;
    Rect getWindowRect(WindowId window) const;
    std::string getWindowTitle(WindowId window) const;
    /** The window raised last (0: none since it was made). */
    WindowId getRaisedWindow() const {
        TZ_ASSERT_MAIN_THREAD();
        return raised;
    }
    void setScreens(std::vector<ScreenInfo> screens);

private:
    struct Window {
        Rect screenRect;
        float scale = 1;
        std::string title;
        ObjectRef<IBitmap> shown;
        std::int32_t presents = 0;
        Rect presented;
        bool maximized = false;
    };

    std::map<WindowId, Window> windows TZ_GUARDED_BY(theMainThread);
    WindowId nextWindow TZ_GUARDED_BY(theMainThread) = 1;
    WindowId raised TZ_GUARDED_BY(theMainThread) = 0;
    std::vector<ScreenInfo> screens TZ_GUARDED_BY(theMainThread);
    Point pointer TZ_GUARDED_BY(theMainThread);
    std::uint32_t keyState TZ_GUARDED_BY(theMainThread) = 0;
    bool textInput TZ_GUARDED_BY(theMainThread) = false;
    std::string clipboard TZ_GUARDED_BY(theMainThread);
    std::int32_t cursor TZ_GUARDED_BY(theMainThread) = 0;
    std::int64_t frameInterval TZ_GUARDED_BY(theMainThread) = 0;

    mutable Mutex mutex;
    std::deque<BackendEvent> queue TZ_GUARDED_BY(mutex);
    bool woken TZ_GUARDED_BY(mutex) = false;
};

/** The back end the rule picks: "headless" when guiVariable is "headless", or when neither display nor
    waylandDisplay is set (null or empty) and guiVariable is not "sdl"; otherwise "sdl". */
const char* ZorvChooseGUIBackend(const char* guiVariable, const char* display, const char* waylandDisplay);
/** A new back end for this process by ZADAVU_GUI, DISPLAY and WAYLAND_DISPLAY. The "sdl" choice falls
    back to the headless back end with one warning line when SDL's video does not start. Where windows
    were asked for (ZADAVU_GUI=sdl, or ZorvRequireWindows) and none can open, there is no fallback: one
    line on stderr, "error: no window can open: <why>. <how to run without>", and the process ends with
    exit code 1. */
std::shared_ptr<GUIBackend> ZorvCreateGUIBackend();
/** For a program whose user sees only its windows: makes the GUI's back end now, so that a start where no
    window can open (no display, or the window back end does not start on it) ends as
    ZorvCreateGUIBackend says before the program takes or writes anything, the line ending with without
    (how to run this program without windows). ZADAVU_GUI=headless still runs it headless. Main thread,
    before the GUI starts and before the back end is made. */
void ZorvRequireWindows(const char* without);

/** Makes the window back end, or answers null with the reason in error. */
using WindowBackendFactory = std::shared_ptr<GUIBackend> (*)(std::string& error);
/** Installs the maker of the "sdl" choice (the window library does at start-up, so a program without it
    has no window back end and nothing of SDL on its link line); answers the one it replaces. */
WindowBackendFactory ZorvSetWindowBackendFactory(WindowBackendFactory factory);

} // namespace tz
