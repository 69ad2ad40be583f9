// GUIWindows: the GUI's open windows and the back end they are made by (made when first needed).
// Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tz {

class GUIWindows {
public:
    /** The back end, made by the back-end rule when none was set. */
    GUIBackend& backend() const;
    /** Uses next from now on (null: made again when next needed); the windows must be closed. */
    void setBackend(std::shared_ptr<GUIBackend> next);
    /** Lets a signal posted from any thread wake the back end's wait, when there is a back end. */
    void wakeOnSignals() const;

    /** A new window at a place on the screen (points), retained for the caller; null when none is made. */
    IView* create(const Rect& screenRect, float scale);
    /** Takes the window out of the open ones (kept alive by the answer); null when it is not open. */
    ObjectRef<NativeView> remove(NativeView* view);
    /** Lets the back end's window go, keeping whether it was maximized. */
    void destroy(NativeView& view);
    /** The window moved or took another size. */
    void resized(NativeView& root, WindowId id, const Rect& rect);

    const std::vector<ObjectRef<NativeView>>& list() const { return windows; }
    NativeView* windowOf(WindowId id) const;
    bool isOpen(const NativeView* root) const;
    /** Whether the view belongs to an open window's tree. */
    bool isInOpen(NativeView* view) const;
    std::int32_t count() const { return static_cast<std::int32_t>(windows.size()); }
    IView* get(std::int32_t index) const;

    void raise(IView* window);
    bool isMaximized(IView* window) const;
    Rect normalRect(IView* window) const;
    void setMaximized(IView* window, bool maximized);

private:
    mutable std::shared_ptr<GUIBackend> made; // made by backend() when first needed
    std::vector<ObjectRef<NativeView>> windows;
};

} // namespace tz
