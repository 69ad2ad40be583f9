// The headless back end: windows in memory, injected input, presented pixels kept for reading back; and
// the rule that picks a back end.
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/Pixels.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/threads/MainWait.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tz {
namespace {

// Keeps windows as records in memory and stands in for a window system. present() copies the GUI's
// surface into a bitmap owned by the window, and renderWindow() hands out a copy of that. Input
// enters through inject(), waits in a queue guarded by the mutex, and is taken on the main thread
// by nextEvent(), which also updates the pointer, the keys and a window's scale. waitForEvents()
// sleeps until there is input, a wake() or the timeout. The free functions at the end choose
// between this back end and one made by a registered factory, and end the process when windows are
// required but none can open.
bool isSet(const char* value) { return value && *value; }

// Null until a program registers a factory; ZorvCreateGUIBackend() then has no window back end to
// try.
std::atomic<WindowBackendFactory> windowBackendFactory{nullptr};
/** How to run without windows, set when the program requires them (ZorvRequireWindows); null before. */
std::atomic<const char*> windowsRequired{nullptr};

/** A new ARGB32 bitmap of the window's pixel size, or null. */
IBitmap* makeSurface(const Rect& screenRect, float scale) {
    // At least 1 by 1, since setWindowRect() accepts an empty rectangle. The caller owns the
    // reference.
    return ZorvCreateBitmap(std::max(1, screenRect.width()), std::max(1, screenRect.height()), kBitmapARGB32,
                            scale);
}

/** Copies the pixels x in [left, right), y in [top, bottom) of from to the same place in to, each as its
    colour read and written back (opaque words as they are), without a virtual call, a flush and a damage
    mark per pixel. The area lies within both bitmaps. */
void copyPixels(IBitmap& from, IBitmap& to, std::int32_t left, std::int32_t top, std::int32_t right,
                std::int32_t bottom) {
    if (left >= right || top >= bottom) return;
    BitmapPixels source, target;
    if (!ZorvGetBitmapPixels(&from, source) || !ZorvGetBitmapPixels(&to, target)) {
        for (std::int32_t y = top; y < bottom; ++y) // a bitmap of another kind
            for (std::int32_t x = left; x < right; ++x)
                to.setPixel(x, y, from.getPixel(x, y));
        return;
    }
    for (std::int32_t y = top; y < bottom; ++y) {
        // The stride counts bytes, so the row is found by byte arithmetic before the cast to
        // 32-bit words, and only then is left added in pixels.
        const auto* in = reinterpret_cast<const std::uint32_t*>(source.data + y * source.stride) + left;
        auto* out = reinterpret_cast<std::uint32_t*>(target.data + y * target.stride) + left;
        for (std::int32_t x = 0; x < right - left; ++x) {
            std::uint32_t word = in[x];
            if (!source.alpha) {
                word |= 0xFF000000u; // the unused top byte of an opaque pixel
            } else if (word >> 24 != 0xFF) {
                // Partly transparent words are stored with the colour multiplied by alpha, so they
                // go through a plain colour before being stored in the target's form. Words with
                // full alpha skip this, as multiplying by it changes nothing.
                const Color color = pixels::unpremultiply(word);
                word = target.alpha ? pixels::premultiply(color) : pixels::toOpaque(color);
            }
            out[x] = word;
        }
    }
    // The loop writes past setPixel(), so the bitmap has to be told once that its pixels changed.
    ZorvBitmapPixelsChanged(&to);
}

} // namespace

// One screen of 1920 by 1080 at scale 1, until setScreens() replaces the list.
HeadlessBackend::HeadlessBackend() { screens.push_back({Rect(0, 0, 1920, 1080), 1.0f}); }

HeadlessBackend::~HeadlessBackend() = default;

WindowId HeadlessBackend::createWindow(const Rect& screenRect, float scale) {
    TZ_ASSERT_MAIN_THREAD();
    // Written as a negated range so that a scale that is not a number is refused too.
    if (screenRect.isEmpty() || !(scale >= 0.25f && scale <= 16.0f)) return 0;
    Window window;
    window.screenRect = screenRect;
    window.scale = scale;
    // Ids only count up, so destroying a window does not free its id for a later one.
    const WindowId id = nextWindow++;
    windows.emplace(id, std::move(window));
    return id;
}

void HeadlessBackend::destroyWindow(WindowId window) {
    TZ_ASSERT_MAIN_THREAD();
    windows.erase(window);
}

void HeadlessBackend::setWindowRect(WindowId window, const Rect& screenRect) {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    if (found == windows.end()) return;
    Window& w = found->second;
    // A mere move keeps the presented pixels.
    if (w.screenRect.width() != screenRect.width() || w.screenRect.height() != screenRect.height())
        w.shown.reset(); // a new size shows nothing until it is presented
    w.screenRect = screenRect;
}

void HeadlessBackend::raiseWindow(WindowId window) {
    TZ_ASSERT_MAIN_THREAD();
    if (windows.count(window)) raised = window;
}

bool HeadlessBackend::isWindowMaximized(WindowId window) const {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    return found != windows.end() && found->second.maximized;
}

void HeadlessBackend::setWindowMaximized(WindowId window, bool maximized) {
    TZ_ASSERT_MAIN_THREAD();
    if (auto found = windows.find(window); found != windows.end()) found->second.maximized = maximized;
}

void HeadlessBackend::setWindowTitle(WindowId window, const std::string& title) {
    TZ_ASSERT_MAIN_THREAD();
    if (auto found = windows.find(window); found != windows.end()) found->second.title = title;
}

void HeadlessBackend::present(WindowId window, IBitmap& surface, const Rect& area) {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    if (found == windows.end()) return;
    Window& w = found->second;
    // Made on the first present after the window was created, resized or given another scale, each
    // of which leaves shown empty.
    if (!w.shown) w.shown = adoptRef(makeSurface(w.screenRect, w.scale));
    if (!w.shown) return;
    // Copy the presented pixels: the surface is the GUI's back buffer and changes with the next pass.
    const float scale = w.scale;
    // The area comes in points and the bitmaps are addressed in pixels: 50 points at scale 1.5 are
    // pixel 75.
    const auto toPixels = [scale](std::int32_t points) {
        return static_cast<std::int32_t>(static_cast<float>(points) * scale);
    };
    // Clipped to both bitmaps, because copyPixels() does no bounds check and the surface may
    // differ in size from the window's bitmap.
    const std::int32_t right =
        std::min({toPixels(area.right), w.shown->getPixelWidth(), surface.getPixelWidth()});
    const std::int32_t bottom =
        std::min({toPixels(area.bottom), w.shown->getPixelHeight(), surface.getPixelHeight()});
    copyPixels(surface, *w.shown, std::max(0, toPixels(area.left)), std::max(0, toPixels(area.top)), right,
               bottom);
    ++w.presents;
    // Gathers the presented areas, in points, until takePresentedArea() collects them.
    w.presented.join(area);
}

IBitmap* HeadlessBackend::renderWindow(WindowId window) const {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    if (found == windows.end()) return nullptr;
    const Window& w = found->second;
    // The caller owns the copy. A window that has presented nothing gives the new bitmap without
    // any pixels copied into it.
    IBitmap* copy = makeSurface(w.screenRect, w.scale);
    if (!copy || !w.shown) return copy;
    copyPixels(*w.shown, *copy, 0, 0, std::min(copy->getPixelWidth(), w.shown->getPixelWidth()),
               std::min(copy->getPixelHeight(), w.shown->getPixelHeight()));
    return copy;
}

std::int64_t HeadlessBackend::countSeeThrough(IBitmap& picture) {
    std::int64_t seeThrough = 0;
    BitmapPixels pixels;
    if (!ZorvGetBitmapPixels(&picture, pixels)) {
        for (std::int32_t y = 0; y < picture.getPixelHeight(); ++y) // a bitmap of another kind
            for (std::int32_t x = 0; x < picture.getPixelWidth(); ++x)
                seeThrough += picture.getPixel(x, y).alpha != 255 ? 1 : 0;
        return seeThrough;
    }
    // A bitmap without alpha ends the loop at once and counts 0, as its top bytes carry no
    // meaning.
    for (std::int32_t y = 0; y < pixels.height && pixels.alpha; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
        for (std::int32_t x = 0; x < pixels.width; ++x)
            seeThrough += row[x] >> 24 != 0xFF ? 1 : 0;
    }
    return seeThrough;
}

std::int32_t HeadlessBackend::countPresents(WindowId window) const {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    return found == windows.end() ? 0 : found->second.presents;
}

Rect HeadlessBackend::takePresentedArea(WindowId window) {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    // Reading also empties the area, so each call reports what was presented since the one before.
    return found == windows.end() ? Rect() : std::exchange(found->second.presented, Rect());
}

bool HeadlessBackend::hasWindow(WindowId window) const {
    TZ_ASSERT_MAIN_THREAD();
    return windows.count(window) != 0;
}

Rect HeadlessBackend::getWindowRect(WindowId window) const {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    return found == windows.end() ? Rect() : found->second.screenRect;
}

std::string HeadlessBackend::getWindowTitle(WindowId window) const {
    TZ_ASSERT_MAIN_THREAD();
    auto found = windows.find(window);
    return found == windows.end() ? std::string() : found->second.title;
}

void HeadlessBackend::setScreens(std::vector<ScreenInfo> list) {
    TZ_ASSERT_MAIN_THREAD();
    screens = std::move(list);
}

bool HeadlessBackend::nextEvent(BackendEvent& out) {
    TZ_ASSERT_MAIN_THREAD();
    {
        // The lock covers only the queue. The rest of the state touched below belongs to the main
        // thread.
        MutexLock lock(mutex);
        if (queue.empty()) return false;
        out = std::move(queue.front());
        queue.pop_front();
    }
    // The pointer and keys as the window system would report them once it sent the event.
    auto found = windows.find(out.window);
    // Mouse events carry positions within their window, while the pointer is kept in screen
    // coordinates: (10, 20) in a window at (100, 50) becomes (110, 70). An unknown window counts
    // as lying at the origin.
    const Point origin = found == windows.end() ? Point() : found->second.screenRect.topLeft();
    if (out.kind == BackendEvent::kMouse) {
        pointer = Point(out.mouse.position).offset(origin);
        keyState = out.mouse.keys;
    } else if (out.kind == BackendEvent::kKey) {
        keyState = out.key.keys;
    } else if (out.kind == BackendEvent::kDisplayChanged && found != windows.end()) {
        // Snapped in the event itself, so the receiver and the window record work with the same
        // scale.
        out.scale = ZorvSnapContentScale(out.scale);
        found->second.scale = out.scale;
        found->second.shown.reset(); // pixels of the old scale
    }
    return true;
}

bool HeadlessBackend::setClipboardText(const std::string& text) {
    TZ_ASSERT_MAIN_THREAD();
    // The limit is in bytes of the text as given. A refused text leaves the clipboard as it was.
    if (text.size() > kMaxClipboardText) return false;
    clipboard = textcodec::toValidUtf8(text);
    return true;
}

void HeadlessBackend::setCursor(const ThemeCursor& next) {
    TZ_ASSERT_MAIN_THREAD();
    cursor = next.image ? kImageCursor : next.systemCursor;
}

void HeadlessBackend::waitForEvents(std::int64_t timeout) {
    // The process's main-thread wait, so that whatever else feeds the main thread (network links) is
    // read while it waits.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeout, 0));
    for (;;) {
        std::int64_t left = -1;
        {
            MutexLock lock(mutex);
            if (woken || !queue.empty()) break;
            if (timeout >= 0) {
                // Rounded up, because 0.4 ms left would otherwise become 0 and end the wait early.
                left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                           .count();
                if (left <= 0) break;
            }
        }
        // Called without the lock, or inject() and wake() could not get in while this thread
        // sleeps. Each return goes round the loop and looks at the flag and the queue again.
        ZorvWaitOnMainThread(left);
    }
    MutexLock lock(mutex);
    // One wait uses up the wake. Queued events stay for nextEvent().
    woken = false;
}

void HeadlessBackend::wake() {
    {
        MutexLock lock(mutex);
        // Set before the main thread is woken, so that its check in waitForEvents() finds the
        // flag.
        woken = true;
    }
    ZorvWakeMainThread();
}

void HeadlessBackend::inject(BackendEvent event) {
    {
        // The lock ends before the wake-up call, so the woken thread does not run into it.
        MutexLock lock(mutex);
        queue.push_back(std::move(event));
    }
    ZorvWakeMainThread();
}

bool HeadlessBackend::hasQueuedInput() const {
    MutexLock lock(mutex);
    return !queue.empty();
}

Point HeadlessBackend::getPointerPosition() const {
    TZ_ASSERT_MAIN_THREAD();
    return pointer;
}
std::uint32_t HeadlessBackend::getKeyState() const {
    TZ_ASSERT_MAIN_THREAD();
    return keyState;
}
std::int32_t HeadlessBackend::countScreens() const {
    TZ_ASSERT_MAIN_THREAD();
    return static_cast<std::int32_t>(screens.size());
}

bool HeadlessBackend::getScreen(std::int32_t index, ScreenInfo& out) const {
    TZ_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= countScreens()) return false;
    out = screens[static_cast<std::size_t>(index)];
    return true;
}

float ZorvSnapContentScale(float factor) {
    // Out of range, or not a number: scale 1.
    if (!(factor >= 0.25f && factor <= 16.0f)) return 1.0f;
    const float quarters = std::round(factor * 4.0f) / 4.0f;
    // 1.245 lies within 0.01 of 1.25 and becomes 1.25, while 1.1 is 0.1 away from 1.0 and stays as
    // it is.
    return std::fabs(factor - quarters) <= 0.01f ? quarters : factor;
}

// A recognised name wins over the displays. Any other value of the variable is ignored, and an
// empty string counts as not set.
const char* ZorvChooseGUIBackend(const char* guiVariable, const char* display, const char* waylandDisplay) {
    if (isSet(guiVariable) && std::strcmp(guiVariable, "headless") == 0) return "headless";
    if (isSet(guiVariable) && std::strcmp(guiVariable, "sdl") == 0) return "sdl";
    if (!isSet(display) && !isSet(waylandDisplay)) return "headless";
    return "sdl";
}

WindowBackendFactory ZorvSetWindowBackendFactory(WindowBackendFactory factory) {
    // Gives back the factory that was set before, so a caller can restore it.
    return windowBackendFactory.exchange(factory);
}

std::shared_ptr<GUIBackend> ZorvCreateGUIBackend() {
    const char* gui = std::getenv("ZADAVU_GUI");
    const bool headlessAsked = isSet(gui) && std::strcmp(gui, "headless") == 0;
    const bool sdlAsked = isSet(gui) && std::strcmp(gui, "sdl") == 0;
    const char* choice = ZorvChooseGUIBackend(gui, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    // Stands when headless was chosen for want of a display, and is replaced below once a window
    // back end was tried.
    std::string error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (std::strcmp(choice, "sdl") == 0) {
        std::string why = "this program has none linked";
        if (WindowBackendFactory factory = windowBackendFactory.load())
            if (auto window = factory(why)) return window;
        error = "the window back end does not start (" + why + ")";
    }
    // Windows asked for, by name or by a program that shows nothing else: running without them would
    // look like a start that hangs, and would hold what the program holds while it runs.
    const char* required = windowsRequired.load();
    // Asking for headless by name overrides a program's requirement, but asking for sdl ends the
    // process even without one.
    if (sdlAsked || (required && !headlessAsked)) {
        const char* without = required ? required : "To run without windows: ZADAVU_GUI=headless.";
        std::fprintf(stderr, "error: no window can open: %s. %s\n", error.c_str(), without);
        std::exit(1);
    }
    // Warns only when windows were tried and failed. Running headless by name or for want of a
    // display is silent.
    if (std::strcmp(choice, "sdl") == 0)
        ZorvDebugPrintCString(("warning: " + error + "; running headless\n").c_str());
    return std::make_shared<HeadlessBackend>();
}

void ZorvRequireWindows(const char* without) {
    TZ_ASSERT_MAIN_THREAD();
    // Stored before the back end is fetched, so one created by that call already sees the
    // requirement. Only the pointer is kept, so the text must stay alive, as a literal does.
    windowsRequired = without;
    ZorvGetGUI().getBackend();
}

} // namespace tz
