// The SDL2 back end: one SDL window per GUI window, presenting the GUI's cairo surface through the window
// surface (or a renderer's streaming texture when one is named), only what changed and at most once per
// refresh; SDL's events become the back-end events; waiting happens in the main thread's wait.
#include "platform/gui/window/SdlBackend.h"

#include "platform/gui/window/SdlEventTranslator.h"
#include "platform/gui/window/SdlPresenter.h"
#include "platform/gui/window/testing/SdlBackendTesting.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"
#include "platform/text/Utf.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace tz {
namespace sdl_internal {
int displayDescriptor(SDL_Window* window);
void keepXErrorsNonFatal();
void destroyGoneWindow(SDL_Window* window);
unsigned long systemWindowOf(SDL_Window* window);
unsigned long destroyedWindowOf(const SDL_SysWMmsg* message);
unsigned long unframedPlaceOf(const SDL_SysWMmsg* message, int& x, int& y);
bool lacksWindowManager(SDL_Window* window);
} // namespace sdl_internal

namespace {

constexpr std::int32_t kMaxPixels = kMaxBitmapSide;
constexpr std::int64_t kSlice = 10;           // ms a wait lasts at most without a display descriptor
constexpr std::size_t kMaxTakenPerPump = 256; // SDL events translated per pump: a flood cannot hold it

std::atomic<bool> running{false}; // one SDL back end at a time

void warn(const std::string& text) { ZorvDebugPrintCString(("warning: GUI: " + text + "\n").c_str()); }

class SdlBackendImpl final : public SdlBackend, private IWaitSource, private SdlEventWindows {
public:
    SdlBackendImpl() = default;

    ~SdlBackendImpl() override {
        if (waitSource) ZorvRemoveWaitSource(this);
        while (!windows.empty())
            destroyWindow(windows.begin()->first);
        for (SDL_Cursor* cursor : cursors)
            if (cursor) SDL_FreeCursor(cursor);
        if (imageCursor) SDL_FreeCursor(imageCursor);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // SDL's process-wide parts (its D-Bus connection) go only with SDL_Quit; nothing else of SDL is used.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        running = false;
    }

    bool textures = true;

    bool start(std::string& error) {
        // One stream per finger: no mice made from touches, no touches made from the mouse; and the
        // process's signals stay its own.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        // X's own window surface (a shared image, changed rectangles put to the server) rather than one SDL
        // shows through an OpenGL texture, which presents the whole window at each frame; unless the user
        // says otherwise (the variable wins over this).
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The dummy driver stands for no display: nothing refreshes, every pass may draw.
        refreshes = !(driver && std::strcmp(driver, "dummy") == 0);
        SDL_StopTextInput(); // SDL starts with it on; only an editor with the focus wants it
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_ENABLE);
        SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
        SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
        // A window another program destroys is heard of (X's DestroyNotify), and requests about it that
        // were under way fail without ending the program.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        sdl_internal::keepXErrorsNonFatal();
        return true;
    }

    const char* getName() const override { return "sdl"; }

    WindowId createWindow(const Rect& screenRect, float scale) override {
        TZ_ASSERT_MAIN_THREAD();
        if (screenRect.isEmpty() || !(scale >= 0.25f && scale <= 16.0f)) return 0;
        const char* scaleVariable = std::getenv("ZADAVU_GUI_SCALE");
        // Window units per point: 1 where the window system scales (high-DPI drawables), else the scale
        // asked by ZADAVU_GUI_SCALE, so that points keep their size.
        const float forced = contentScale(1, 1, scaleVariable);
        const int width =
            std::clamp(static_cast<int>(std::lround(screenRect.width() * forced)), 1, kMaxPixels);
        const int height =
            std::clamp(static_cast<int>(std::lround(screenRect.height() * forced)), 1, kMaxPixels);
        SDL_Window* sdl =
            SDL_CreateWindow("", screenRect.left, screenRect.top, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!sdl) {
            warn(std::string("no window: ") + SDL_GetError());
            return 0;
        }
        const WindowId id = nextWindow++;
        Window& w = windows[id];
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
            SDL_SetWindowSize(sdl, std::clamp(screenRect.width(), 1, kMaxPixels),
                              std::clamp(screenRect.height(), 1, kMaxPixels));
        }
        w.system = sdl_internal::systemWindowOf(sdl);
        w.placing = true;
        w.asked = screenRect.topLeft();
        w.placingUntil = SDL_GetTicks64() + kPlacingMs;
        SDL_ShowWindow(sdl);
        measureRefresh(sdl);
        if (!waitSource) {
            descriptor = sdl_internal::displayDescriptor(sdl);
            if (descriptor >= 0) {
                waitSource = true;
                ZorvAddWaitSource(this);
            }
        }
        // The scale the window system gives wins over the one asked for: the GUI hears of it.
        const float actual = measureScale(w);
        if (actual != scale) {
            w.scale = actual;
            scaleChanged(id, actual);
        }
        return id;
    }

    void destroyWindow(WindowId window) override {
        auto found = windows.find(window);
        if (found == windows.end()) return;
        Window& w = found->second;
        w.presenter.detach();
        byWindowId.erase(SDL_GetWindowID(w.sdl));
        if (w.gone)
            sdl_internal::destroyGoneWindow(w.sdl);
        else
            SDL_DestroyWindow(w.sdl);
        windows.erase(found);
        events.forget(window);
    }

    void setWindowRect(WindowId window, const Rect& screenRect) override {
        auto found = windows.find(window);
        if (found == windows.end() || screenRect.isEmpty()) return;
        Window& w = found->second;
        const bool moved = screenRect.topLeft() != w.screenRect.topLeft();
        const bool sized =
            screenRect.width() != w.screenRect.width() || screenRect.height() != w.screenRect.height();
        w.screenRect = screenRect;
        w.asked = screenRect.topLeft(); // a frame still to come moves it there
        if (moved) SDL_SetWindowPosition(w.sdl, screenRect.left, screenRect.top);
        if (sized)
            SDL_SetWindowSize(
                w.sdl, std::clamp(static_cast<int>(std::lround(screenRect.width() * w.unit)), 1, kMaxPixels),
                std::clamp(static_cast<int>(std::lround(screenRect.height() * w.unit)), 1, kMaxPixels));
    }

    void setWindowTitle(WindowId window, const std::string& title) override {
        if (auto found = windows.find(window); found != windows.end())
            SDL_SetWindowTitle(found->second.sdl, title.c_str());
    }

    void raiseWindow(WindowId window) override {
        if (auto found = windows.find(window); found != windows.end() && !found->second.gone)
            bringForward(found->second);
    }

    bool isWindowMaximized(WindowId window) const override {
        auto found = windows.find(window);
        return found != windows.end() && ((SDL_GetWindowFlags(found->second.sdl) & SDL_WINDOW_MAXIMIZED) ||
                                          found->second.maximizeWhenPlaced);
    }

    void setWindowMaximized(WindowId window, bool maximized) override {
        auto found = windows.find(window);
        if (found == windows.end() || found->second.gone) return;
        Window& w = found->second;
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

    void present(WindowId window, IBitmap& surface, const Rect& area) override {
        if (auto found = windows.find(window); found != windows.end() && !found->second.gone)
            found->second.presenter.present(surface, area, found->second.scale);
    }

    void presentDone(WindowId window) override {
        if (auto found = windows.find(window); found != windows.end() && !found->second.gone)
            found->second.presenter.showChanged();
    }

    void setTextInput(bool on) override {
        if (on == textInput) return;
        textInput = on;
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    bool isTextInputOn() const override { return textInput; }

    bool setClipboardText(const std::string& text) override {
        if (text.size() > kMaxClipboardText) return false;
        // Text leaves in UTF-8 only, made valid first.
        return SDL_SetClipboardText(textcodec::toValidUtf8(text).c_str()) == 0;
    }

    std::string getClipboardText() override {
        char* raw = SDL_GetClipboardText();
        if (!raw) return {};
        // Another program's text is outside input: bounded, then made valid (a cut sequence too).
        std::string text(raw, strnlen(raw, kMaxClipboardText));
        SDL_free(raw);
        return textcodec::toValidUtf8(text);
    }

    void setCursor(const ThemeCursor& cursor) override {
        SDL_Cursor* next = nullptr;
        if (cursor.image) next = makeImageCursor(*cursor.image, cursor.hotSpot);
        if (!next) {
            const int system = SdlBackend::systemCursorOf(cursor.systemCursor);
            if (!cursors[static_cast<std::size_t>(system)])
                cursors[static_cast<std::size_t>(system)] =
                    SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(system));
            SDL_SetCursor(cursors[static_cast<std::size_t>(system)]);
            if (imageCursor) SDL_FreeCursor(std::exchange(imageCursor, nullptr));
            return;
        }
        SDL_SetCursor(next);
        if (imageCursor) SDL_FreeCursor(imageCursor);
        imageCursor = next;
    }

    bool nextEvent(BackendEvent& out) override {
        TZ_ASSERT_MAIN_THREAD();
        if (events.isEmpty()) pump();
        return events.take(out);
    }

    void waitForEvents(std::int64_t timeout) override {
        TZ_ASSERT_MAIN_THREAD();
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeout, 0));
        for (;;) {
            // Nothing SDL read already may stay in its buffers while the thread sleeps on the descriptor.
            pump();
            std::int64_t left = -1;
            {
                MutexLock lock(mutex);
                if (woken || !events.isEmpty()) break;
            }
            if (timeout >= 0) {
                left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                           .count();
                if (left <= 0) break;
            }
            if (!waitSource) left = left < 0 ? kSlice : std::min(left, kSlice);
            ZorvWaitOnMainThread(left);
        }
        MutexLock lock(mutex);
        woken = false;
    }

    void wake() override {
        {
            MutexLock lock(mutex);
            woken = true;
        }
        ZorvWakeMainThread();
    }

    Point getPointerPosition() const override {
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return Point(x, y);
    }

    std::uint32_t getKeyState() const override { return SdlEventTranslator::keyState(); }

    std::int32_t countScreens() const override { return std::max(0, SDL_GetNumVideoDisplays()); }

    bool getScreen(std::int32_t index, ScreenInfo& out) const override {
        SDL_Rect bounds;
        if (index < 0 || index >= countScreens() || SDL_GetDisplayBounds(index, &bounds) != 0) return false;
        out.bounds = Rect::fromSize(bounds.x, bounds.y, bounds.w, bounds.h);
        SDL_Rect usable;
        out.usable = SDL_GetDisplayUsableBounds(index, &usable) == 0 && usable.w > 0 && usable.h > 0
                         ? Rect::fromSize(usable.x, usable.y, usable.w, usable.h)
                         : out.bounds;
        out.scale = contentScale(1, 1, std::getenv("ZADAVU_GUI_SCALE"));
        return true;
    }

    bool hasQueuedInput() const override {
        TZ_ASSERT_MAIN_THREAD();
        return !events.isEmpty();
    }

    std::int64_t getFrameInterval() const override { return frameInterval; }

    /** The window's presenter, or null (for tests). */
    SdlPresenter* presenterOf(WindowId window) {
        auto found = windows.find(window);
        return found == windows.end() ? nullptr : &found->second.presenter;
    }

    std::uint32_t sdlWindowIdOf(WindowId window) const {
        auto found = windows.find(window);
        return found == windows.end() ? 0 : SDL_GetWindowID(found->second.sdl);
    }

    bool hasWaitDescriptor() const { return waitSource; }

private:
    struct Window {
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

    /** How long a new window waits for its window manager's frame (ms): one that comes later is the
        user's doing, or no window manager frames the window. */
    static constexpr std::uint64_t kPlacingMs = 2000;

    /** Places and sizes are those of the window's inside, but a window is made with its frame where its
        inside is asked to be: once its window manager says how large the frame is, the inside moves
        there (without a window manager there is no frame and nothing moves). */
    static void keepPlace(Window& w) {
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
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 &&
            usable.h > 0) {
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

    static void placed(Window& w) {
        w.placing = false;
        if (std::exchange(w.maximizeWhenPlaced, false)) SDL_MaximizeWindow(w.sdl);
    }

    /** In front, with the keys: on an X display without a window manager nobody else gives a window the
        keyboard. */
    static void bringForward(Window& w) {
        SDL_RaiseWindow(w.sdl);
        if (sdl_internal::lacksWindowManager(w.sdl)) SDL_SetWindowInputFocus(w.sdl);
    }

    // SdlEventWindows
    bool findWindow(std::uint32_t sdlId, Found& out) const override {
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

    void windowPressed(WindowId window) override {
        auto found = windows.find(window);
        if (found == windows.end()) return;
        Window& w = found->second;
        if (!w.gone && sdl_internal::lacksWindowManager(w.sdl)) {
            SDL_RaiseWindow(w.sdl);
            SDL_SetWindowInputFocus(w.sdl);
        }
    }

    Window* windowFor(std::uint32_t sdlId, WindowId& id) {
        auto found = byWindowId.find(sdlId);
        if (found == byWindowId.end()) return nullptr;
        id = found->second;
        auto window = windows.find(id);
        return window == windows.end() ? nullptr : &window->second;
    }

    void scaleChanged(WindowId window, float scale) TZ_REQUIRES(theMainThread) {
        BackendEvent changed;
        changed.kind = BackendEvent::kDisplayChanged;
        changed.window = window;
        changed.scale = scale;
        events.push(std::move(changed));
    }

    /** Where the window system says a window without a frame now is. SDL misses a window's first move
        when it goes to 0,0, where its record of the last one starts: told, it keeps the place, and the
        GUI hears of it. */
    void heardPlace(Window& w, Point at) TZ_REQUIRES(theMainThread) {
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

    // IWaitSource: the display connection. SDL reads it itself when pumped after the wait.
    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
        if (descriptor >= 0) descriptors.push_back({descriptor, POLLIN, 0});
    }
    void serveWaitDescriptors(const pollfd*, std::size_t) override {}

    /** The refresh period of the window's display (ms, rounded up); 60 Hz where it says none. */
    void measureRefresh(SDL_Window* sdl) {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(sdl);
        const int rate =
            display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                ? mode.refresh_rate
                : 60;
        frameInterval = refreshes ? (1000 + rate - 1) / rate : 0;
    }

    float measureScale(const Window& w) const {
        int windowWidth = 0;
        int windowHeight = 0;
        int pixelWidth = 0;
        int pixelHeight = 0;
        SDL_GetWindowSize(w.sdl, &windowWidth, &windowHeight);
        SDL_Renderer* renderer = w.presenter.getRenderer();
        if (!renderer || SDL_GetRendererOutputSize(renderer, &pixelWidth, &pixelHeight) != 0)
            SDL_GetWindowSizeInPixels(w.sdl, &pixelWidth, &pixelHeight);
        return contentScale(pixelWidth, windowWidth, std::getenv("ZADAVU_GUI_SCALE"));
    }

    SDL_Cursor* makeImageCursor(IImage& image, Point hotSpot) {
        const std::int32_t width = std::clamp(image.getWidth(), 1, 256);
        const std::int32_t height = std::clamp(image.getHeight(), 1, 256);
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(width, height, kBitmapARGB32, 1));
        if (!bitmap) return nullptr;
        if (ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort()))
            port->drawImage(
                &image,
                RectF(0, 0, static_cast<float>(image.getWidth()), static_cast<float>(image.getHeight())),
                RectF(0, 0, static_cast<float>(width), static_cast<float>(height)), 0);
        BitmapPixels pixels;
        if (!ZorvGetBitmapPixels(bitmap.get(), pixels)) return nullptr;
        SDL_Surface* sdl = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data, pixels.width, pixels.height, 32,
                                                              pixels.stride, SDL_PIXELFORMAT_ARGB8888);
        if (!sdl) return nullptr;
        SDL_Cursor* cursor = SDL_CreateColorCursor(sdl, std::clamp(hotSpot.x, 0, width - 1),
                                                   std::clamp(hotSpot.y, 0, height - 1));
        SDL_FreeSurface(sdl);
        return cursor;
    }

    /** Takes what SDL has (a bounded number) into the queue. */
    void pump() TZ_REQUIRES(theMainThread) {
        SDL_PumpEvents();
        // A frame the window manager announced in this pump moves the window's inside where it belongs;
        // the move comes back as an event of its own.
        for (auto& [id, w] : windows)
            if (w.placing && !w.gone) keepPlace(w);
        SDL_Event taken[64];
        std::size_t count = 0;
        while (count < kMaxTakenPerPump) {
            const int got = SDL_PeepEvents(taken, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (got <= 0) break;
            for (int i = 0; i < got; ++i) {
                if (taken[i].type == SDL_WINDOWEVENT)
                    windowEvent(taken[i].window);
                else if (taken[i].type == SDL_SYSWMEVENT)
                    systemEvent(taken[i].syswm.msg);
                else
                    events.translate(taken[i]);
            }
            count += static_cast<std::size_t>(got);
        }
    }

    /** The window system's own word on a window: where one without a frame went, or that another program
        destroyed it. */
    void systemEvent(const SDL_SysWMmsg* message) TZ_REQUIRES(theMainThread) {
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
                                    [](const auto& each) { return each.second.gone; })) {
                        BackendEvent quit;
                        quit.kind = BackendEvent::kQuit;
                        events.push(std::move(quit));
                    }
                }
    }

    void windowEvent(const SDL_WindowEvent& event) TZ_REQUIRES(theMainThread) {
        BackendEvent out;
        Window* w = windowFor(event.windowID, out.window);
        if (!w) return;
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
            if (!w->gone)
                w->presenter.show(); // the texture still holds the frame: shown again, nothing drawn
            return;
        case SDL_WINDOWEVENT_LEAVE:
            events.pointerLeft(out.window);
            return;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            if (event.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) measureRefresh(w->sdl);
            placeChanged(out.window, *w);
            return;
        default:
            return;
        }
    }

    /** The window moved, changed size or went to another display: the GUI hears of its new place and
        scale. */
    void placeChanged(WindowId id, Window& w) TZ_REQUIRES(theMainThread) {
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

    std::map<WindowId, Window> windows;
    std::map<std::uint32_t, WindowId> byWindowId;
    WindowId nextWindow = 1;
    SdlEventTranslator events{*this};
    bool textInput = false;
    SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
    SDL_Cursor* imageCursor = nullptr;
    int descriptor = -1;
    bool waitSource = false;
    bool refreshes = true;          // whether the driver has a display that refreshes
    std::int64_t frameInterval = 0; // ms between frames: the refresh period of the last window's display

    Mutex mutex;
    bool woken TZ_GUARDED_BY(mutex) = false;
};

SdlBackendImpl& implOf(SdlBackend& backend) { return static_cast<SdlBackendImpl&>(backend); }

} // namespace

std::uint32_t sdlWindowIdForTesting(SdlBackend& backend, WindowId window) {
    return implOf(backend).sdlWindowIdOf(window);
}

Rect sdlTakeUploadedAreaForTesting(SdlBackend& backend, WindowId window, std::int32_t& count) {
    count = 0;
    SdlPresenter* presenter = implOf(backend).presenterOf(window);
    return presenter ? presenter->takeUploadedArea(count) : Rect();
}

std::int32_t sdlCountFramesForTesting(SdlBackend& backend, WindowId window) {
    const SdlPresenter* presenter = implOf(backend).presenterOf(window);
    return presenter ? presenter->countFrames() : 0;
}

IBitmap* sdlReadWindowForTesting(SdlBackend& backend, WindowId window) {
    SdlPresenter* presenter = implOf(backend).presenterOf(window);
    return presenter ? presenter->read() : nullptr;
}

bool sdlHasWaitDescriptorForTesting(SdlBackend& backend) { return implOf(backend).hasWaitDescriptor(); }

bool sdlUsesWindowSurfaceForTesting(SdlBackend& backend, WindowId window) {
    const SdlPresenter* presenter = implOf(backend).presenterOf(window);
    return presenter && presenter->usesWindowSurface();
}

int SdlBackend::systemCursorOf(std::int32_t themeNumber) {
    // SDL's order but for 3: themes give their pointing hand ("Hand" of the built-in theme) the number 3,
    // where SDL has its crosshair, which no view asks for (edit views draw their own cross-hair).
    static constexpr SDL_SystemCursor kCursors[] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_WAIT,
        SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_HAND};
    static_assert(static_cast<int>(std::size(kCursors)) == SDL_NUM_SYSTEM_CURSORS);
    return themeNumber >= 0 && themeNumber < static_cast<std::int32_t>(std::size(kCursors))
               ? kCursors[themeNumber]
               : SDL_SYSTEM_CURSOR_ARROW;
}

float SdlBackend::contentScale(std::int32_t pixelWidth, std::int32_t windowWidth, const char* scaleVariable) {
    if (pixelWidth > 0 && windowWidth > 0 && pixelWidth != windowWidth)
        return ZorvSnapContentScale(static_cast<float>(pixelWidth) / static_cast<float>(windowWidth));
    if (scaleVariable && *scaleVariable) {
        char* end = nullptr;
        const float factor = std::strtof(scaleVariable, &end);
        if (end && *end == '\0') return ZorvSnapContentScale(factor);
    }
    return 1.0f;
}

std::shared_ptr<SdlBackend> SdlBackend::create(std::string& error, bool textures) {
    if (running.exchange(true)) {
        error = "an SDL back end is running already";
        return nullptr;
    }
    auto backend = std::make_shared<SdlBackendImpl>();
    backend->textures = textures;
    if (!backend->start(error)) {
        // ~SdlBackendImpl quits the subsystem SDL did not start: harmless, and it clears running.
        return nullptr;
    }
    return backend;
}

std::shared_ptr<GUIBackend> ZorvCreateSdlBackend(std::string& error) {
    TZ_ASSERT_MAIN_THREAD();
    return SdlBackend::create(error);
}

namespace {
// A program that links this library has the window back end.
const bool factoryInstalled = (ZorvSetWindowBackendFactory(&ZorvCreateSdlBackend), true);
} // namespace

} // namespace tz
