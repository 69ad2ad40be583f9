// The SDL2 back end: one SDL window per GUI window, presenting the GUI's cairo surface through the window
// surface (or a renderer's streaming texture when one is named), only what changed and at most once per
// refresh; SDL's events become the back-end events; waiting happens in the main thread's wait.
#include "platform/gui/window/SdlBackend.h"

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
constexpr std::size_t kMaxDropItems = 1024;

std::atomic<bool> running{false}; // one SDL back end at a time

void warn(const std::string& text) { ZorvDebugPrintCString(("warning: GUI: " + text + "\n").c_str()); }

std::uint32_t modifierFlags(std::uint16_t mod) {
    std::uint32_t keys = 0;
    if (mod & KMOD_SHIFT) keys |= kShiftKey;
    if (mod & KMOD_CTRL) keys |= kCommandKey;
    if (mod & KMOD_ALT) keys |= kOptionKey;
    if (mod & KMOD_GUI) keys |= kControlKey;
    return keys;
}

std::uint32_t buttonFlags(std::uint32_t state) {
    std::uint32_t keys = 0;
    if (state & SDL_BUTTON_LMASK) keys |= kLeftButton;
    if (state & SDL_BUTTON_MMASK) keys |= kMiddleButton;
    if (state & SDL_BUTTON_RMASK) keys |= kRightButton;
    return keys;
}

std::uint32_t buttonFlag(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return kLeftButton;
    case SDL_BUTTON_MIDDLE:
        return kMiddleButton;
    case SDL_BUTTON_RIGHT:
        return kRightButton;
    default:
        return 0;
    }
}

/** The event table's code of an SDL key (character keys give kKeyCharacter and their character),
    kKeyNone for a modifier alone, -1 for a key the table does not know. */
std::int32_t keyCodeOf(SDL_Keycode key, char32_t& character) {
    character = 0;
    switch (key) {
    case SDLK_BACKSPACE:
        return kKeyBackspace;
    case SDLK_TAB:
        return kKeyTab;
    case SDLK_RETURN:
        return kKeyReturn;
    case SDLK_KP_ENTER:
        return kKeyEnter;
    case SDLK_DELETE:
        return kKeyDelete;
    case SDLK_INSERT:
        return kKeyInsert;
    case SDLK_HOME:
        return kKeyHome;
    case SDLK_END:
        return kKeyEnd;
    case SDLK_ESCAPE:
        return kKeyEscape;
    case SDLK_SPACE:
        character = U' ';
        return kKeySpace;
    case SDLK_LEFT:
        return kKeyLeft;
    case SDLK_UP:
        return kKeyUp;
    case SDLK_RIGHT:
        return kKeyRight;
    case SDLK_DOWN:
        return kKeyDown;
    case SDLK_PAGEUP:
        return kKeyPageUp;
    case SDLK_PAGEDOWN:
        return kKeyPageDown;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
        return kKeyNone; // the modifiers change: a tracked drag hears it
    default:
        break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) return kKeyF1 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return kKeyF1 + 12 + (key - SDLK_F13);
    // Printable keys have their character as key code; scan-code keys and controls are unknown.
    if ((key & SDLK_SCANCODE_MASK) == 0 && key >= 0x20 && key != 0x7F && key < 0x110000) {
        character = static_cast<char32_t>(key);
        return kKeyCharacter;
    }
    return -1;
}

/** The byte offset of the character at index in UTF-8 text (the end when past it). */
std::int32_t byteOffset(const std::string& text, std::int32_t index) {
    std::size_t at = 0;
    for (std::int32_t i = 0; i < index && at < text.size(); ++i) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return static_cast<std::int32_t>(at);
}

class SdlBackendImpl final : public SdlBackend, private IWaitSource {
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
        if (textures && ((renderDriver && *renderDriver) || pixelsWide != unitsWide)) {
            w.renderer = SDL_CreateRenderer(sdl, -1, 0);
            if (!w.renderer)
                warn(std::string("no renderer, the window surface shows the window: ") + SDL_GetError());
        }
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
            BackendEvent changed;
            changed.kind = BackendEvent::kDisplayChanged;
            changed.window = id;
            changed.scale = actual;
            w.scale = actual;
            queue.push_back(std::move(changed));
        }
        return id;
    }

    void destroyWindow(WindowId window) override {
        auto found = windows.find(window);
        if (found == windows.end()) return;
        Window& w = found->second;
        if (w.texture) SDL_DestroyTexture(w.texture);
        if (w.renderer) SDL_DestroyRenderer(w.renderer);
        byWindowId.erase(SDL_GetWindowID(w.sdl));
        if (w.gone)
            sdl_internal::destroyGoneWindow(w.sdl);
        else
            SDL_DestroyWindow(w.sdl);
        windows.erase(found);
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
        auto found = windows.find(window);
        if (found == windows.end() || found->second.gone) return;
        Window& w = found->second;
        BitmapPixels pixels;
        if (!ZorvGetBitmapPixels(&surface, pixels)) return;
        const int width = std::min(pixels.width, kMaxPixels);
        const int height = std::min(pixels.height, kMaxPixels);
        if (!ensureTarget(w, width, height)) return;
        // The area in pixels, widened to whole pixels and kept inside both.
        const float scale = w.scale;
        const int left = std::max(0, static_cast<int>(std::floor(static_cast<float>(area.left) * scale)));
        const int top = std::max(0, static_cast<int>(std::floor(static_cast<float>(area.top) * scale)));
        const int right =
            std::min(width, static_cast<int>(std::ceil(static_cast<float>(area.right) * scale)));
        const int bottom =
            std::min(height, static_cast<int>(std::ceil(static_cast<float>(area.bottom) * scale)));
        if (left >= right || top >= bottom) return;
        const int stride = pixels.stride;
        const unsigned char* data = pixels.data;
        const SDL_Rect rect{left, top, right - left, bottom - top};
        const unsigned char* first = data + static_cast<std::ptrdiff_t>(top) * stride + left * 4;
        SDL_Rect changed = rect;
        if (w.texture) {
            if (SDL_UpdateTexture(w.texture, &rect, first, stride) != 0) return;
        } else if (SDL_Surface* target = SDL_GetWindowSurface(w.sdl)) {
            if (!copyChanged(first, stride, rect, *target, changed)) return; // it shows these pixels already
            w.changedRects.push_back(changed);
        } else {
            return;
        }
        ++w.uploads;
        w.uploaded.join(Rect::fromSize(changed.x, changed.y, changed.w, changed.h));
        w.dirty = true;
    }

    void presentDone(WindowId window) override {
        auto found = windows.find(window);
        if (found == windows.end() || found->second.gone || !found->second.dirty) return;
        show(found->second);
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
        if (queue.empty()) pump();
        if (queue.empty()) return false;
        out = std::move(queue.front());
        queue.pop_front();
        return true;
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
                if (woken || !queue.empty()) break;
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

    std::uint32_t getKeyState() const override {
        return buttonFlags(SDL_GetMouseState(nullptr, nullptr)) | modifierFlags(SDL_GetModState());
    }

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
        return !queue.empty();
    }

    std::int64_t getFrameInterval() const override { return frameInterval; }

    // For tests

    std::uint32_t getSdlWindowId(WindowId window) const override {
        auto found = windows.find(window);
        return found == windows.end() ? 0 : SDL_GetWindowID(found->second.sdl);
    }

    float getWindowScale(WindowId window) const override {
        auto found = windows.find(window);
        return found == windows.end() ? 0.0f : found->second.scale;
    }

    Rect takeUploadedArea(WindowId window, std::int32_t& count) override {
        auto found = windows.find(window);
        count = 0;
        if (found == windows.end()) return Rect();
        count = std::exchange(found->second.uploads, 0);
        return std::exchange(found->second.uploaded, Rect());
    }

    std::int32_t countFrames(WindowId window) const override {
        auto found = windows.find(window);
        return found == windows.end() ? 0 : found->second.frames;
    }

    IBitmap* readWindow(WindowId window) override {
        auto found = windows.find(window);
        if (found == windows.end()) return nullptr;
        Window& w = found->second;
        if (w.texture) {
            // The frame as shown: the texture copied to the target, read before a present swaps it.
            SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
            return readPixels(w.textureWidth, w.textureHeight, [&w](void* data, int pitch) {
                return SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, data, pitch) == 0;
            });
        }
        SDL_Surface* shown = SDL_GetWindowSurface(w.sdl);
        if (!shown) return nullptr;
        return readPixels(shown->w, shown->h, [shown](void* data, int pitch) {
            return SDL_ConvertPixels(shown->w, shown->h, shown->format->format, shown->pixels, shown->pitch,
                                     SDL_PIXELFORMAT_ARGB8888, data, pitch) == 0;
        });
    }

    bool hasWaitDescriptor() const override { return waitSource; }

    bool usesWindowSurface(WindowId window) const override {
        auto found = windows.find(window);
        return found != windows.end() && !found->second.texture;
    }

private:
    struct Window {
        SDL_Window* sdl = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        int textureWidth = 0;
        int textureHeight = 0;
        Rect screenRect; // points
        float unit = 1;  // window units per point
        float scale = 1; // pixels per point
        std::int32_t uploads = 0;
        Rect uploaded;
        std::int32_t frames = 0;
        bool dirty = false;
        std::vector<SDL_Rect> changedRects; // window surface pixels changed since it was last shown
        std::vector<std::string> drop;      // items of a drop under way
        bool dropping = false;
        Point pointer;            // the last pointer position over the window (points)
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

    /** A press on a window brings it forward where no window manager does. */
    static void pressed(Window& w) {
        if (!w.gone && sdl_internal::lacksWindowManager(w.sdl)) {
            SDL_RaiseWindow(w.sdl);
            SDL_SetWindowInputFocus(w.sdl);
        }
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
        if (!w.renderer || SDL_GetRendererOutputSize(w.renderer, &pixelWidth, &pixelHeight) != 0)
            SDL_GetWindowSizeInPixels(w.sdl, &pixelWidth, &pixelHeight);
        return contentScale(pixelWidth, windowWidth, std::getenv("ZADAVU_GUI_SCALE"));
    }

    /** A texture of the surface's pixel size; without one (it cannot be made) the window surface. */
    bool ensureTarget(Window& w, int width, int height) {
        if (w.texture && w.textureWidth == width && w.textureHeight == height) return true;
        if (w.texture) SDL_DestroyTexture(std::exchange(w.texture, nullptr));
        if (w.renderer) {
            if (textures)
                w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, width, height);
            if (w.texture) {
                SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE); // frames are opaque
                w.textureWidth = width;
                w.textureHeight = height;
                return true;
            }
            warn(std::string("no texture, the window surface shows the window: ") + SDL_GetError());
            SDL_DestroyRenderer(std::exchange(w.renderer, nullptr));
        }
        return SDL_GetWindowSurface(w.sdl) != nullptr;
    }

    /** Copies the rectangle of the drawn pixels (ARGB, opaque) into the window surface where they differ
        from what it holds; changed is the part that differed. False when nothing did. */
    static bool copyChanged(const unsigned char* first, int stride, const SDL_Rect& rect, SDL_Surface& target,
                            SDL_Rect& changed) {
        changed = rect;
        const std::uint32_t format = target.format->format;
        const bool direct = (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) &&
                            !SDL_MUSTLOCK(&target) && target.pixels && rect.x + rect.w <= target.w &&
                            rect.y + rect.h <= target.h;
        if (!direct) {
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<unsigned char*>(first), rect.w, rect.h, 32, stride, SDL_PIXELFORMAT_ARGB8888);
            if (!source) return false;
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_Rect to = rect;
            const bool copied = SDL_BlitSurface(source, nullptr, &target, &to) == 0;
            SDL_FreeSurface(source);
            return copied;
        }
        // Same layout: compare the colour (a window surface's fourth byte means nothing), then copy the
        // bounds of what differs.
        auto* const shown = static_cast<unsigned char*>(target.pixels) +
                            static_cast<std::ptrdiff_t>(rect.y) * target.pitch + rect.x * 4;
        int left = rect.w;
        int right = 0;
        int top = rect.h;
        int bottom = 0;
        for (int y = 0; y < rect.h; ++y) {
            const auto* from =
                reinterpret_cast<const std::uint32_t*>(first + static_cast<std::ptrdiff_t>(y) * stride);
            const auto* to =
                reinterpret_cast<const std::uint32_t*>(shown + static_cast<std::ptrdiff_t>(y) * target.pitch);
            int x = 0;
            while (x < rect.w && ((from[x] ^ to[x]) & 0xFFFFFFu) == 0)
                ++x;
            if (x == rect.w) continue;
            int end = rect.w;
            while (((from[end - 1] ^ to[end - 1]) & 0xFFFFFFu) == 0)
                --end;
            left = std::min(left, x);
            right = std::max(right, end);
            top = std::min(top, y);
            bottom = y + 1;
        }
        if (left >= right) return false;
        for (int y = top; y < bottom; ++y)
            std::memcpy(shown + static_cast<std::ptrdiff_t>(y) * target.pitch + left * 4,
                        first + static_cast<std::ptrdiff_t>(y) * stride + left * 4,
                        static_cast<std::size_t>(right - left) * 4);
        changed = {rect.x + left, rect.y + top, right - left, bottom - top};
        return true;
    }

    void show(Window& w) {
        w.dirty = false;
        if (w.texture) {
            SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
            SDL_RenderPresent(w.renderer);
        } else if (!w.renderer) {
            // Only what changed goes to the display; an expose (nothing changed) shows it all again.
            if (w.changedRects.empty())
                SDL_UpdateWindowSurface(w.sdl);
            else
                SDL_UpdateWindowSurfaceRects(w.sdl, w.changedRects.data(),
                                             static_cast<int>(w.changedRects.size()));
            w.changedRects.clear();
        } else {
            return;
        }
        ++w.frames;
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

    template <class Read>
    static IBitmap* readPixels(int width, int height, Read read) {
        if (width <= 0 || height <= 0) return nullptr;
        IBitmap* bitmap = ZorvCreateBitmap(width, height, kBitmapARGB32, 1);
        BitmapPixels pixels;
        if (!bitmap || !ZorvGetBitmapPixels(bitmap, pixels) || !read(pixels.data, pixels.stride)) {
            if (bitmap) bitmap->release();
            return nullptr;
        }
        ZorvBitmapPixelsChanged(bitmap);
        return bitmap;
    }

    // Events

    Window* windowFor(std::uint32_t sdlId, WindowId& id) {
        auto found = byWindowId.find(sdlId);
        if (found == byWindowId.end()) return nullptr;
        id = found->second;
        auto window = windows.find(id);
        return window == windows.end() ? nullptr : &window->second;
    }

    Point toPoints(const Window& w, float x, float y) const {
        return Point(static_cast<std::int32_t>(std::floor(x / w.unit)),
                     static_cast<std::int32_t>(std::floor(y / w.unit)));
    }

    /** Takes what SDL has (a bounded number) into the queue. */
    void pump() TZ_REQUIRES(theMainThread) {
        SDL_PumpEvents();
        // A frame the window manager announced in this pump moves the window's inside where it belongs;
        // the move comes back as an event of its own.
        for (auto& [id, w] : windows)
            if (w.placing && !w.gone) keepPlace(w);
        SDL_Event events[64];
        std::size_t taken = 0;
        while (taken < kMaxTakenPerPump) {
            const int count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (count <= 0) break;
            for (int i = 0; i < count; ++i)
                translate(events[i]);
            taken += static_cast<std::size_t>(count);
        }
    }

    void push(BackendEvent event) TZ_REQUIRES(theMainThread) {
        // Motion is coalesced: a move follows the last one of the same window and buttons.
        if (event.kind == BackendEvent::kMouse && event.mouse.type == MouseEvent::kMove && !queue.empty()) {
            BackendEvent& last = queue.back();
            if (last.kind == BackendEvent::kMouse && last.mouse.type == MouseEvent::kMove &&
                last.window == event.window && last.mouse.keys == event.mouse.keys) {
                last = std::move(event);
                return;
            }
        }
        queue.push_back(std::move(event));
    }

    void translate(SDL_Event& e) TZ_REQUIRES(theMainThread) {
        BackendEvent out;
        const std::uint32_t modifiers = modifierFlags(SDL_GetModState());
        switch (e.type) {
        case SDL_QUIT:
            out.kind = BackendEvent::kQuit;
            push(std::move(out));
            return;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool motion = e.type == SDL_MOUSEMOTION;
            if ((motion ? e.motion.which : e.button.which) == SDL_TOUCH_MOUSEID) return; // a finger's
            Window* w = windowFor(motion ? e.motion.windowID : e.button.windowID, out.window);
            if (!w) return;
            const double time = (motion ? e.motion.timestamp : e.button.timestamp) / 1000.0;
            out.kind = BackendEvent::kMouse;
            if (motion) {
                const Point at = toPoints(*w, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                out.mouse =
                    MouseEvent::make(MouseEvent::kMove, at, buttonFlags(e.motion.state) | modifiers, time);
            } else {
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                const std::uint32_t held = buttonFlags(SDL_GetMouseState(nullptr, nullptr));
                const Point at = toPoints(*w, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                out.mouse = MouseEvent::make(down ? MouseEvent::kDown : MouseEvent::kUp, at,
                                             held | buttonFlag(e.button.button) | modifiers, time);
                if (down) {
                    out.mouse.clickCount = std::max<std::int32_t>(1, e.button.clicks);
                    pressed(*w);
                }
                // A press keeps the pointer until its release, so a drag goes on outside the window.
                if (down || held == 0) SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
            }
            w->pointer = out.mouse.position;
            push(std::move(out));
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
            Window* w = windowFor(e.wheel.windowID, out.window);
            if (!w) return;
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            const float ys = e.wheel.preciseY * flip;
            const float xs = e.wheel.preciseX * flip;
            const Point at =
                toPoints(*w, static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY));
            const auto wheel = [&](float amount, std::int32_t positive, std::int32_t negative) {
                TZ_ASSERT_MAIN_THREAD(); // the analysis checks a lambda apart from its function
                if (amount == 0 || !std::isfinite(amount)) return;
                BackendEvent event;
                event.kind = BackendEvent::kWheel;
                event.window = out.window;
                event.wheel.time = e.wheel.timestamp / 1000.0;
                event.wheel.keys = getKeyState();
                event.wheel.direction = amount > 0 ? positive : negative;
                event.wheel.delta = std::fabs(amount);
                if (std::fabs(amount) != std::round(std::fabs(amount))) {
                    // A touch pad's fraction of a notch: its travel, at 40 points a notch.
                    event.wheel.flags = WheelEvent::kContinuous;
                    event.wheel.continuousDelta = std::fabs(amount) * 40.0f;
                }
                event.wheel.position = at;
                push(std::move(event));
            };
            wheel(ys, WheelEvent::kUp, WheelEvent::kDown);
            wheel(xs, WheelEvent::kRight, WheelEvent::kLeft);
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Window* w = windowFor(e.key.windowID, out.window);
            if (!w) return;
            char32_t character = 0;
            const std::int32_t code = keyCodeOf(e.key.keysym.sym, character);
            if (code < 0) return; // a key the event table does not know
            out.kind = BackendEvent::kKey;
            out.key.type = e.type == SDL_KEYDOWN ? KeyEvent::kDown : KeyEvent::kUp;
            out.key.time = e.key.timestamp / 1000.0;
            out.key.keys = buttonFlags(SDL_GetMouseState(nullptr, nullptr)) |
                           modifierFlags(e.key.keysym.mod) | (e.key.repeat ? std::uint32_t{kRepeatKey} : 0u);
            out.key.keyCode = code;
            out.key.character = character;
            push(std::move(out));
            return;
        }
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING: {
            if (!windowFor(e.type == SDL_TEXTINPUT ? e.text.windowID : e.edit.windowID, out.window)) return;
            out.kind = BackendEvent::kTextInput;
            if (e.type == SDL_TEXTINPUT) {
                out.textInput.type = TextInputEvent::kCommit;
                out.textInput.time = e.text.timestamp / 1000.0;
                out.text.assign(e.text.text, strnlen(e.text.text, sizeof e.text.text));
            } else {
                out.textInput.type = TextInputEvent::kCompose;
                out.textInput.time = e.edit.timestamp / 1000.0;
                out.text.assign(e.edit.text, strnlen(e.edit.text, sizeof e.edit.text));
                // SDL counts characters; the record counts bytes.
                const std::string valid = textcodec::toValidUtf8(out.text);
                out.text = valid;
                out.textInput.caret = byteOffset(valid, std::max(0, e.edit.start));
                out.textInput.selectionLength =
                    byteOffset(valid, std::max(0, e.edit.start) + std::max(0, e.edit.length)) -
                    out.textInput.caret;
            }
            push(std::move(out));
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            touch(e.tfinger, e.type);
            return;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE:
            dropped(e.drop, e.type);
            return;
        case SDL_WINDOWEVENT:
            windowEvent(e.window);
            return;
        case SDL_SYSWMEVENT: {
            Point at;
            if (const unsigned long moved = sdl_internal::unframedPlaceOf(e.syswm.msg, at.x, at.y))
                for (auto& [id, w] : windows)
                    if (w.system == moved && !w.gone) heardPlace(w, at);
            if (const unsigned long destroyed = sdl_internal::destroyedWindowOf(e.syswm.msg))
                for (auto& [id, w] : windows)
                    if (w.system == destroyed && !w.gone) {
                        // As if its user closed it: the GUI closes it.
                        w.gone = true;
                        BackendEvent closed;
                        closed.kind = BackendEvent::kWindowClosed;
                        closed.window = id;
                        push(std::move(closed));
                        // As SDL does when its user closes the last window: the program quits.
                        if (std::all_of(windows.begin(), windows.end(),
                                        [](const auto& each) { return each.second.gone; })) {
                            BackendEvent quit;
                            quit.kind = BackendEvent::kQuit;
                            push(std::move(quit));
                        }
                    }
            return;
        }
        default:
            return; // SDL's own gestures among them: the GUI recognises gestures from the touches
        }
    }

    void touch(const SDL_TouchFingerEvent& finger, std::uint32_t type) TZ_REQUIRES(theMainThread) {
        BackendEvent out;
        Window* w = windowFor(finger.windowID, out.window);
        // Fingers are tracked per device and finger; a small id stands for the pair.
        const auto key = std::make_pair(finger.touchId, finger.fingerId);
        auto found = fingers.find(key);
        if (!w) {
            if (found != fingers.end() && type == SDL_FINGERUP) fingers.erase(found);
            return;
        }
        if (type == SDL_FINGERDOWN) {
            if (found != fingers.end()) return;
            std::int32_t id = 1;
            for (bool used = true; used; ++id) {
                used = false;
                for (const auto& [other, info] : fingers)
                    used = used || info.id == id;
                if (!used) break;
            }
            found = fingers.emplace(key, TouchInfo{}).first;
            found->second.id = id;
            pressed(*w);
        } else if (found == fingers.end()) {
            return; // lifted or moved without a press
        }
        TouchInfo& info = found->second;
        info.state = type == SDL_FINGERDOWN ? TouchEvent::kBegin
                     : type == SDL_FINGERUP ? TouchEvent::kEnd
                                            : TouchEvent::kMove;
        info.time = finger.timestamp;
        const float x = std::clamp(std::isfinite(finger.x) ? finger.x : 0.0f, 0.0f, 1.0f);
        const float y = std::clamp(std::isfinite(finger.y) ? finger.y : 0.0f, 0.0f, 1.0f);
        info.windowPosition =
            Point(static_cast<std::int32_t>(x * static_cast<float>(w->screenRect.width())),
                  static_cast<std::int32_t>(y * static_cast<float>(w->screenRect.height())));
        out.kind = BackendEvent::kTouch;
        out.touch.type = info.state;
        out.touch.time = finger.timestamp / 1000.0;
        out.touch.touchId = info.id;
        out.touch.inputSource = MouseEvent::kTouchInput;
        for (const auto& [other, each] : fingers)
            out.touches.push_back(each);
        if (type == SDL_FINGERUP) fingers.erase(found);
        push(std::move(out));
    }

    void dropped(SDL_DropEvent& drop, std::uint32_t type) TZ_REQUIRES(theMainThread) {
        BackendEvent out;
        Window* w = windowFor(drop.windowID, out.window);
        if (!w) {
            if (drop.file) SDL_free(drop.file);
            return;
        }
        if (type == SDL_DROPBEGIN) {
            w->drop.clear();
            w->dropping = true;
        } else if (type == SDL_DROPFILE || type == SDL_DROPTEXT) {
            if (drop.file && w->drop.size() < kMaxDropItems)
                w->drop.emplace_back(drop.file, strnlen(drop.file, 65536));
            if (!w->dropping) type = SDL_DROPCOMPLETE; // a driver without begin and complete
        }
        if (drop.file) SDL_free(drop.file);
        if (type != SDL_DROPCOMPLETE) return;
        w->dropping = false;
        if (w->drop.empty()) return;
        // The GUI's drop event checks the texts: only existing local paths go on.
        out.kind = BackendEvent::kDrop;
        out.texts = std::move(w->drop);
        w->drop.clear();
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        out.position = SDL_GetMouseFocus() == w->sdl
                           ? toPoints(*w, static_cast<float>(x), static_cast<float>(y))
                           : w->pointer;
        push(std::move(out));
    }

    void windowEvent(const SDL_WindowEvent& event) TZ_REQUIRES(theMainThread) {
        BackendEvent out;
        Window* w = windowFor(event.windowID, out.window);
        if (!w) return;
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.kind = BackendEvent::kWindowClosed;
            push(std::move(out));
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.kind = BackendEvent::kPointerLost;
            push(std::move(out));
            return;
        case SDL_WINDOWEVENT_EXPOSED:
            if (!w->gone) show(*w); // the texture still holds the frame: shown again, nothing drawn
            return;
        case SDL_WINDOWEVENT_LEAVE:
            if (buttonFlags(SDL_GetMouseState(nullptr, nullptr)) == 0) {
                // The pointer left: the views under it hear it leave.
                out.kind = BackendEvent::kMouse;
                out.mouse =
                    MouseEvent::make(MouseEvent::kMove, Point(-1, -1), modifierFlags(SDL_GetModState()));
                push(std::move(out));
            }
            return;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
            if (event.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) measureRefresh(w->sdl);
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            SDL_GetWindowPosition(w->sdl, &x, &y);
            SDL_GetWindowSize(w->sdl, &width, &height);
            const float scale = measureScale(*w);
            if (scale != w->scale) {
                w->scale = scale;
                BackendEvent changed;
                changed.kind = BackendEvent::kDisplayChanged;
                changed.window = out.window;
                changed.scale = scale;
                push(std::move(changed));
            }
            // A minimised window (size 0) keeps its last size; storms of sizes are one event each pass.
            const Rect rect =
                width > 0 && height > 0
                    ? Rect::fromSize(x, y, std::max(1, static_cast<std::int32_t>(width / w->unit)),
                                     std::max(1, static_cast<std::int32_t>(height / w->unit)))
                    : Rect::fromSize(x, y, w->screenRect.width(), w->screenRect.height());
            if (rect == w->screenRect) return;
            w->screenRect = rect;
            if (!queue.empty() && queue.back().kind == BackendEvent::kWindowResized &&
                queue.back().window == out.window) {
                queue.back().rect = rect;
                return;
            }
            out.kind = BackendEvent::kWindowResized;
            out.rect = rect;
            push(std::move(out));
            return;
        }
        default:
            return;
        }
    }

    std::map<WindowId, Window> windows;
    std::map<std::uint32_t, WindowId> byWindowId;
    WindowId nextWindow = 1;
    std::deque<BackendEvent> queue TZ_GUARDED_BY(theMainThread);
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, TouchInfo> fingers;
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

} // namespace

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
