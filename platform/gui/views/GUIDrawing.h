// GUIDrawing: the draw pass — the windows' invalid areas drawn into their surfaces and presented, at most
// once per refresh of the display. Main thread only.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class GUIWindows;

class GUIDrawing {
public:
    /** Ms between frames where the display tells no refresh: the wait of areas invalidated while drawing,
        and of mouse handlers that want periodic calls. */
    static constexpr std::int64_t kFrameInterval = 16;

    explicit GUIDrawing(GUIWindows& windows) : windows(windows) {}

    /** Draws what became invalid, at most once per refresh of the display: changes that come within one
        refresh (meters of many strips, each on its own packet) are drawn together at its end. */
    void drawWindows() TZ_REQUIRES(theMainThread);
    /** A view's redraw: at once when a frame may be shown now, else with the next frame. */
    void redrawWindow(NativeView* root) TZ_REQUIRES(theMainThread);
    /** How long until an invalid window may be drawn (ms, possibly negative); -1 when none is invalid. */
    std::int64_t waitForFrame(std::int64_t now) const TZ_REQUIRES(theMainThread);
    /** The window's pixels per point changed: every view of it (layers too) hears the new scale, the
        window a size event, and all of it is drawn again at the new scale. */
    static void displayChanged(NativeView& root, float scale) TZ_REQUIRES(theMainThread);
    void reset() TZ_REQUIRES(theMainThread) { nextFrame = 0; }

    /** Draws view and its children and layers where they meet area (view coordinates). */
    static void drawTree(NativeView& view, const Rect& area, IGraphicsPort& port) TZ_REQUIRES(theMainThread);

private:
    bool frameDue(std::int64_t now) const TZ_REQUIRES(theMainThread);
    bool drawWindow(NativeView* root) TZ_REQUIRES(theMainThread);
    static void drawInside(NativeView& view, const Rect& area, IGraphicsPort& port)
        TZ_REQUIRES(theMainThread);
    static void clearAreas(IBitmap& surface, const std::vector<Rect>& areas);

    GUIWindows& windows;
    bool drawing TZ_GUARDED_BY(theMainThread) = false;
    std::int64_t
        nextFrame TZ_GUARDED_BY(theMainThread) = 0; // the tick from which the next frame may be drawn
};

} // namespace tz
