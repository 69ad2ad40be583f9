// GUIPopups: the popup layers over the windows — shown, closed, run modally, and which of them takes a
// point, a press outside or the keys. Main thread only.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class GUIRunLoop;
class GUIWindows;

class GUIPopups {
public:
    GUIPopups(GUIRunLoop& loop, const GUIWindows& windows) : loop(loop), windows(windows) {}

    bool show(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags)
        TZ_REQUIRES(theMainThread);
    bool close(NativeView* popup, std::int32_t code) TZ_REQUIRES(theMainThread);
    std::int32_t run(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags)
        TZ_REQUIRES(theMainThread);
    /** Closes every layer of the window. */
    void closeLayers(NativeView& root) TZ_REQUIRES(theMainThread);
    /** Closes the topmost layers that close on a press outside them, down to the first the point is
        in or that is modal; answers whether one closed. */
    bool closeOutside(NativeView& root, Point at) TZ_REQUIRES(theMainThread);
    /** Modal runs under way. */
    std::int32_t depth() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(modalRuns.size());
    }

    /** The view that takes pointer input at a window point: the deepest view of the topmost layer that
        is not passive and contains the point, else of the tree; null below a modal layer. */
    static NativeView* hitTest(NativeView& root, Point at) TZ_REQUIRES(theMainThread);
    /** The topmost layer that takes input, when it closes on a press outside and is not modal (a menu). */
    static NativeView* topTransient(NativeView& root) TZ_REQUIRES(theMainThread);
    static NativeView* topModal(NativeView& root) TZ_REQUIRES(theMainThread);

private:
    struct ModalRun {
        NativeView* popup = nullptr;
        bool closed = false;
        std::int32_t code = 0;
    };

    GUIRunLoop& loop;
    const GUIWindows& windows;
    std::vector<ModalRun*> modalRuns TZ_GUARDED_BY(theMainThread); // innermost last
};

} // namespace tz
