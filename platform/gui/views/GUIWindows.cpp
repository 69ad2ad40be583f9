// The open windows and their back end.
#include "platform/gui/views/GUIWindows.h"

#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <utility>

namespace tz {

GUIBackend& GUIWindows::backend() const {
    // Any method that goes through backend() can be the one that makes it, also after
    // setBackend(nullptr).
    if (!made) {
        made = ZorvCreateGUIBackend();
        waker->point(made.get());
        wakeOnSignals();
    }
    return *made;
}

void GUIWindows::setBackend(std::shared_ptr<GUIBackend> next) {
    // The waker holds a plain pointer, so old has to live until point has replaced it; released
    // earlier, a wake on another thread could reach a destroyed back end.
    const std::shared_ptr<GUIBackend> old = std::exchange(made, std::move(next));
    waker->point(made.get()); // waits for a wake under way: the old one goes here, on the main thread
    wakeOnSignals();
}

void GUIWindows::wakeOnSignals() const {
    if (!made) return;
    // The hook shares ownership of the waker, so it may outlast this object; the destructor clears
    // the target, and a later wake then does nothing.
    ZorvSetSignalWakeHook([waker = waker] { waker->wake(); });
}

IView* GUIWindows::create(const Rect& screenRect, float scale) {
    TZ_ASSERT_MAIN_THREAD();
    const WindowId id = backend().createWindow(screenRect, scale);
    // An id of 0 means the back end made no window; no view exists yet, so there is nothing to
    // undo.
    if (id == 0) return nullptr;
    auto view = makeRef<NativeView>();
    view->makeWindow(id, scale);
    view->setSize(screenRect, 0);
    view->windowState()->normal = screenRect;
    windows.push_back(view);
    // Two references exist by now: the list's and this one, which passes to the caller.
    return static_cast<IView*>(view.detach());
}

ObjectRef<NativeView> GUIWindows::remove(NativeView* view) {
    auto found = std::find_if(windows.begin(), windows.end(),
                              [view](const ObjectRef<NativeView>& w) { return w.get() == view; });
    if (!view || found == windows.end()) return {};
    // Taken before the erase, which could otherwise drop the last reference and destroy the view.
    ObjectRef<NativeView> keep = *found;
    windows.erase(found);
    return keep;
}

// The back end is asked first, while the id still names a window. The list of open windows is left
// alone; that is remove's work.
void GUIWindows::destroy(NativeView& view) {
    // Kept, so that the window opens again as the user left it.
    view.windowState()->maximized = backend().isWindowMaximized(view.windowState()->id);
    backend().destroyWindow(view.windowState()->id);
    view.windowState()->invalid.clear();
}

void GUIWindows::resized(NativeView& root, WindowId id, const Rect& rect) {
    root.setSize(rect, kSizeAnnounce);
    // A maximized size is not kept as the normal one: a window of 800 by 600 that reports 1920 by
    // 1080 while maximized still has 800 by 600 as its normal size.
    if (!backend().isWindowMaximized(id)) root.windowState()->normal = rect;
}

NativeView* GUIWindows::windowOf(WindowId id) const {
    for (const auto& window : windows)
        if (window->windowState()->id == id) return window.get();
    return nullptr;
}

bool GUIWindows::isOpen(const NativeView* root) const {
    return std::any_of(windows.begin(), windows.end(), [root](const auto& w) { return w.get() == root; });
}

bool GUIWindows::isInOpen(NativeView* view) const { return isOpen(view->rootView()); }

IView* GUIWindows::get(std::int32_t index) const {
    if (index < 0 || index >= count()) return nullptr;
    // Unlike create, this adds no reference for the caller.
    return static_cast<IView*>(windows[static_cast<std::size_t>(index)].get());
}

void GUIWindows::raise(IView* window) {
    TZ_ASSERT_MAIN_THREAD();
    // Only the back end is told; the list keeps the order of creation, so the indexes get takes
    // don't shift.
    if (NativeView* view = NativeView::from(window); view && isOpen(view))
        backend().raiseWindow(view->windowState()->id);
}

bool GUIWindows::isMaximized(IView* window) const {
    const NativeView* view = NativeView::from(window);
    if (!view || !view->windowState()) return false;
    // Once the window is closed the back end can't be asked, so the state destroy kept answers.
    return isOpen(view) ? backend().isWindowMaximized(view->windowState()->id)
                        : view->windowState()->maximized;
}

Rect GUIWindows::normalRect(IView* window) const {
    const NativeView* view = NativeView::from(window);
    return view && view->windowState() ? view->windowState()->normal : Rect();
}

void GUIWindows::setMaximized(IView* window, bool maximized) {
    TZ_ASSERT_MAIN_THREAD();
    // A closed window is ignored, and its kept state stays as it was.
    if (NativeView* view = NativeView::from(window); view && isOpen(view))
        backend().setWindowMaximized(view->windowState()->id, maximized);
}

} // namespace tz
