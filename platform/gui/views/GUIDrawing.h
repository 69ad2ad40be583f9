// GUIDrawing: the draw pass — the windows' invalid areas drawn into their surfaces and presented, at most
// once per refresh of the display. Main thread only.
#pragma once

#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/NativeView.h"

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
    void drawWindows();
    /** A view's redraw: at once when a frame may be shown now, else with the next frame. */
    void redrawWindow(NativeView* root);
    /** How long until an invalid window may be drawn (ms, possibly negative); -1 when none is invalid. */
    std::int64_t waitForFrame(std::int64_t now) const;
    /** The window's pixels per point changed: every view of it (layers too) hears the new scale, the
        window a size event, and all of it is drawn again at the new scale. */
    static void displayChanged(NativeView& root, float scale);
    void reset() { nextFrame = 0; }

    /** Draws view and its children and layers where they meet area (view coordinates). */
    static void drawTree(NativeView& view, const Rect& area, IGraphicsPort& port);

private:
    bool frameDue(std::int64_t now) const;
    bool drawWindow(NativeView* root);
    static void drawInside(NativeView& view, const Rect& area, IGraphicsPort& port);
    static void clearAreas(IBitmap& surface, const std::vector<Rect>& areas);

    GUIWindows& windows;
    bool drawing = false;
    std::int64_t nextFrame = 0; // the tick from which the next frame may be drawn
};

} // namespace tz
