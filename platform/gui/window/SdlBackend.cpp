// The SDL2 back end: one SDL window per GUI window, presenting the GUI's cairo surface through the window
// surface (or a renderer's streaming texture when one is named), only what changed and at most once per
// refresh; SDL's events become the back-end events; waiting happens in the main thread's wait.
#include "platform/gui/window/SdlBackend.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/window/SdlCursors.h"
#include "platform/gui/window/SdlDisplay.h"
#include "platform/gui/window/SdlEventTranslator.h"
#include "platform/gui/window/SdlPresenter.h"
#include "platform/gui/window/SdlWait.h"
#include "platform/gui/window/SdlWindows.h"
#include "platform/gui/window/testing/SdlBackendTesting.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Utf.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace tz {
namespace {

constexpr std::size_t kMaxTakenPerPump = 256; // SDL events translated per pump: a flood cannot hold it

std::atomic<bool> running{false}; // one SDL back end at a time

/** Whether SDL's video driver hint names driver: a list separated by commas, each name compared without
    case, as SDL reads it. */
bool namesDriver(const char* hint, std::string_view driver) {
    for (std::string_view rest = hint ? hint : ""; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (name.size() == driver.size() &&
            std::equal(name.begin(), name.end(), driver.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

/** The back end: its parts are the windows, the event translation, the wait and the cursors; it keeps
    SDL's video started, the text input switch and the clipboard. */
class SdlBackendImpl final : public SdlBackend {
public:
    ~SdlBackendImpl() override {
        wait.stop();
        windows.destroyAll();
        cursors.release();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // SDL's process-wide parts (its D-Bus connection) go only with SDL_Quit; nothing else of SDL is used.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        running = false;
    }

    bool start(std::string& error, bool textures) {
        TZ_ASSERT_MAIN_THREAD();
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
        const char* driver = SDL_GetCurrentVideoDriver();
        // Where no display answers, SDL takes its offscreen driver unless another was named: windows that
        // show nowhere.
        const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (driver && std::strcmp(driver, "offscreen") == 0 && !namesDriver(named, driver)) {
            const char* display = std::getenv("DISPLAY");
            error = std::string("no display answers") +
                    (display && *display ? std::string(" at DISPLAY=") + display : std::string()) +
                    "; SDL found no video driver but its offscreen one";
            return false; // the destructor quits what SDL started
        }
        // X's own window surface (a shared image, changed rectangles put to the server) rather than one SDL
        // shows through an OpenGL texture, which presents the whole window at each frame; unless the user
        // says otherwise (the variable wins over this).
        if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The dummy driver stands for no display: nothing refreshes, every pass may draw.
        windows.configure(textures, !(driver && std::strcmp(driver, "dummy") == 0));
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
        const WindowId id = windows.create(screenRect, scale);
        if (id != 0) wait.watch(windows.sdlOf(id));
        return id;
    }

    void destroyWindow(WindowId window) override {
        TZ_ASSERT_MAIN_THREAD();
        windows.destroy(window);
    }
    void setWindowRect(WindowId window, const Rect& screenRect) override {
        TZ_ASSERT_MAIN_THREAD();
        windows.setRect(window, screenRect);
    }
    void setWindowTitle(WindowId window, const std::string& title) override {
        TZ_ASSERT_MAIN_THREAD();
        windows.setTitle(window, title);
    }
    void raiseWindow(WindowId window) override {
        TZ_ASSERT_MAIN_THREAD();
        windows.raise(window);
    }
    bool isWindowMaximized(WindowId window) const override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.isMaximized(window);
    }
    void setWindowMaximized(WindowId window, bool maximized) override {
        TZ_ASSERT_MAIN_THREAD();
        windows.setMaximized(window, maximized);
    }
    void present(WindowId window, IBitmap& surface, const Rect& area) override {
        TZ_ASSERT_MAIN_THREAD();
        windows.present(window, surface, area);
    }
    void presentDone(WindowId window) override {
        TZ_ASSERT_MAIN_THREAD();
        windows.presentDone(window);
    }

    void setTextInput(bool on) override {
        TZ_ASSERT_MAIN_THREAD();
        if (on == textInput) return;
        textInput = on;
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    bool isTextInputOn() const override {
        TZ_ASSERT_MAIN_THREAD();
        return textInput;
    }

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
        TZ_ASSERT_MAIN_THREAD();
        cursors.set(cursor);
    }

    bool nextEvent(BackendEvent& out) override {
        TZ_ASSERT_MAIN_THREAD();
        if (events.isEmpty()) pump();
        return events.take(out);
    }

    void waitForEvents(std::int64_t timeout) override {
        TZ_ASSERT_MAIN_THREAD();
        // A window not mapped yet is looked at again in time, whatever else the loop waits for.
        if (const std::int64_t check = windows.msUntilShownCheck();
            check >= 0 && (timeout < 0 || check < timeout))
            timeout = check;
        wait.wait(timeout, [this] {
            TZ_ASSERT_MAIN_THREAD(); // the analysis checks a lambda apart from its function
            pump();
            return !events.isEmpty();
        });
    }

    void wake() override { wait.wake(); }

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

    std::int64_t getFrameInterval() const override {
        TZ_ASSERT_MAIN_THREAD();
        return windows.getFrameInterval();
    }

    // The parts; the test hooks below look into them.
    SdlWindows windows{events};
    SdlEventTranslator events{windows};
    SdlWait wait;

private:
    /** Takes what SDL has (a bounded number) into the queue. */
    void pump() TZ_REQUIRES(theMainThread) {
        SDL_PumpEvents();
        // A frame the window manager announced in this pump moves the window's inside where it belongs;
        // the move comes back as an event of its own.
        windows.keepPlaces();
        windows.keepShown();
        SDL_Event taken[64];
        std::size_t count = 0;
        while (count < kMaxTakenPerPump) {
            const int got = SDL_PeepEvents(taken, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (got <= 0) break;
            for (int i = 0; i < got; ++i) {
                if (taken[i].type == SDL_WINDOWEVENT)
                    windows.windowEvent(taken[i].window);
                else if (taken[i].type == SDL_SYSWMEVENT)
                    windows.systemEvent(taken[i].syswm.msg);
                else
                    events.translate(taken[i]);
            }
            count += static_cast<std::size_t>(got);
        }
    }

    SdlCursors cursors;
    bool textInput TZ_GUARDED_BY(theMainThread) = false;
};

SdlBackendImpl& implOf(SdlBackend& backend) { return static_cast<SdlBackendImpl&>(backend); }

} // namespace

std::uint32_t sdlWindowIdForTesting(SdlBackend& backend, WindowId window) {
    TZ_ASSERT_MAIN_THREAD();
    SDL_Window* sdl = implOf(backend).windows.sdlOf(window);
    return sdl ? SDL_GetWindowID(sdl) : 0;
}

Rect sdlTakeUploadedAreaForTesting(SdlBackend& backend, WindowId window, std::int32_t& count) {
    TZ_ASSERT_MAIN_THREAD();
    count = 0;
    SdlPresenter* presenter = implOf(backend).windows.presenterOf(window);
    return presenter ? presenter->takeUploadedArea(count) : Rect();
}

std::int32_t sdlCountFramesForTesting(SdlBackend& backend, WindowId window) {
    TZ_ASSERT_MAIN_THREAD();
    const SdlPresenter* presenter = implOf(backend).windows.presenterOf(window);
    return presenter ? presenter->countFrames() : 0;
}

IBitmap* sdlReadWindowForTesting(SdlBackend& backend, WindowId window) {
    TZ_ASSERT_MAIN_THREAD();
    SdlPresenter* presenter = implOf(backend).windows.presenterOf(window);
    return presenter ? presenter->read() : nullptr;
}

bool sdlHasWaitDescriptorForTesting(SdlBackend& backend) {
    TZ_ASSERT_MAIN_THREAD();
    return implOf(backend).wait.hasDescriptor();
}

bool sdlUsesWindowSurfaceForTesting(SdlBackend& backend, WindowId window) {
    TZ_ASSERT_MAIN_THREAD();
    const SdlPresenter* presenter = implOf(backend).windows.presenterOf(window);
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
    if (!backend->start(error, textures)) {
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
