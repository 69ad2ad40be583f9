// GUIPopups: the popup layers over the windows — shown, closed, run modally, and which of them takes a
// point, a press outside or the keys. Main thread only.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/NativeView.h"

#include <cstdint>
#include <vector>

namespace tz {

class GUIRunLoop;
class GUIWindows;

class GUIPopups {
public:
    GUIPopups(GUIRunLoop& loop, const GUIWindows& windows) : loop(loop), windows(windows) {}

    bool show(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags);
    bool close(NativeView* popup, std::int32_t code);
    std::int32_t run(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags);
    /** Closes every layer of the window. */
    void closeLayers(NativeView& root);
    /** Closes the topmost layers that close on a press outside them, down to the first the point is
        in or that is modal; answers whether one closed. */
    bool closeOutside(NativeView& root, Point at);
    /** Modal runs under way. */
    std::int32_t depth() const { return static_cast<std::int32_t>(modalRuns.size()); }

    /** The view that takes pointer input at a window point: the deepest view of the topmost layer that
        is not passive and contains the point, else of the tree; null below a modal layer. */
    static NativeView* hitTest(NativeView& root, Point at);
    /** The topmost layer that takes input, when it closes on a press outside and is not modal (a menu). */
    static NativeView* topTransient(NativeView& root);
    static NativeView* topModal(NativeView& root);

private:
    struct ModalRun {
        NativeView* popup = nullptr;
        bool closed = false;
        std::int32_t code = 0;
    };

    GUIRunLoop& loop;
    const GUIWindows& windows;
    std::vector<ModalRun*> modalRuns; // innermost last
};

} // namespace tz
