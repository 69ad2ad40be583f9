// GUIWindows: the GUI's open windows and the back end they are made by (made when first needed).
// Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tz {

class GUIWindows {
public:
    /** The back end, made by the back-end rule when none was set. */
    GUIBackend& backend() const TZ_REQUIRES(theMainThread);
    /** Uses next from now on (null: made again when next needed); the windows must be closed. */
    void setBackend(std::shared_ptr<GUIBackend> next) TZ_REQUIRES(theMainThread);
    /** Lets a signal posted from any thread wake the back end's wait, when there is a back end. */
    void wakeOnSignals() const TZ_REQUIRES(theMainThread);

    /** A new window at a place on the screen (points), retained for the caller; null when none is made. */
    IView* create(const Rect& screenRect, float scale);
    /** Takes the window out of the open ones (kept alive by the answer); null when it is not open. */
    ObjectRef<NativeView> remove(NativeView* view) TZ_REQUIRES(theMainThread);
    /** Lets the back end's window go, keeping whether it was maximized. */
    void destroy(NativeView& view) TZ_REQUIRES(theMainThread);
    /** The window moved or took another size. */
    void resized(NativeView& root, WindowId id, const Rect& rect) TZ_REQUIRES(theMainThread);

    const std::vector<ObjectRef<NativeView>>& list() const TZ_REQUIRES(theMainThread) { return windows; }
    NativeView* windowOf(WindowId id) const TZ_REQUIRES(theMainThread);
    bool isOpen(const NativeView* root) const TZ_REQUIRES(theMainThread);
    /** Whether the view belongs to an open window's tree. */
    bool isInOpen(NativeView* view) const TZ_REQUIRES(theMainThread);
    std::int32_t count() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(windows.size());
    }
    IView* get(std::int32_t index) const TZ_REQUIRES(theMainThread);

    void raise(IView* window);
    bool isMaximized(IView* window) const TZ_REQUIRES(theMainThread);
    Rect normalRect(IView* window) const TZ_REQUIRES(theMainThread);
    void setMaximized(IView* window, bool maximized);

    GUIWindows() = default;
    GUIWindows(const GUIWindows&) = delete;
    GUIWindows& operator=(const GUIWindows&) = delete;
    ~GUIWindows() { waker->point(nullptr); }

private:
    /** What the signal wake hook calls on the posting thread: the back end in use, under a lock, so that a
        back end the main thread lets go is left by every wake first and goes on the main thread. */
    class Waker {
    public:
        void wake() {
            MutexLock lock(mutex);
            if (target) target->wake();
        }
        void point(GUIBackend* next) {
            MutexLock lock(mutex);
            target = next;
        }

    private:
        Mutex mutex;
        GUIBackend* target TZ_GUARDED_BY(mutex) = nullptr;
    };

    mutable std::shared_ptr<GUIBackend>
        made TZ_GUARDED_BY(theMainThread); // made by backend() when first needed
    const std::shared_ptr<Waker> waker = std::make_shared<Waker>();
    std::vector<ObjectRef<NativeView>> windows TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
