// The draw pass: invalid areas cleared, the view trees drawn into the windows' surfaces, presented.
#include "platform/gui/views/GUIDrawing.h"

#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUIWindows.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/system/core/SystemTicks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace tz {

bool GUIDrawing::frameDue(std::int64_t now) const {
    return windows.backend().getFrameInterval() <= 0 || now >= nextFrame;
}

void GUIDrawing::drawWindows() {
    const std::int64_t now = ZorvGetSystemTicks();
    if (!frameDue(now)) return;
    bool drew = false;
    const auto list = windows.list();
    for (const auto& window : list)
        drew = drawWindow(window.get()) || drew;
    if (drew) nextFrame = now + windows.backend().getFrameInterval();
}

void GUIDrawing::redrawWindow(NativeView* root) {
    const std::int64_t now = ZorvGetSystemTicks();
    if (frameDue(now) && drawWindow(root)) nextFrame = now + windows.backend().getFrameInterval();
}

std::int64_t GUIDrawing::waitForFrame(std::int64_t now) const {
    // Invalid areas wait for the next frame: a display's next refresh, else (areas invalidated while
    // drawing) the next frame interval, not at once: no spinning.
    const std::int64_t refresh = windows.backend().getFrameInterval();
    for (const auto& window : windows.list())
        if (!window->windowState()->invalid.empty())
            return refresh > 0 ? std::max<std::int64_t>(nextFrame - now, 0) : kFrameInterval;
    return -1;
}

/** Draws and presents the window's invalid areas; false when it had none to draw. */
bool GUIDrawing::drawWindow(NativeView* root) {
    WindowState* state = root->windowState();
    if (!state || state->invalid.empty() || drawing) return false; // drawn by the pass under way
    if (!windows.isOpen(root)) return false;                       // closed
    std::vector<Rect> areas = std::move(state->invalid);
    state->invalid.clear();
    const Rect size = root->getSize();
    if (!state->surface) {
        state->surface = adoptRef(ZorvCreateBitmap(size.width(), size.height(), kBitmapARGB32, state->scale));
        if (!state->surface) return false;
        areas.assign(1, Rect(0, 0, size.width(), size.height()));
    }
    clearAreas(*state->surface, areas);
    ObjectRef<IGraphicsPort> port = adoptRef(state->surface->createPort());
    if (!port) return false;
    ObjectRef<NativeView> keep(root);
    drawing = true;
    for (const Rect& area : areas) {
        port->saveState();
        port->clipRect(RectF(area));
        drawTree(*root, area, *port);
        port->restoreState();
    }
    drawing = false;
    for (const Rect& area : areas)
        windows.backend().present(state->id, *state->surface, area);
    windows.backend().presentDone(state->id);
    return true;
}

/** Makes the areas (points) of a window's surface transparent before they are drawn again, so that
    what no view paints any more goes and translucent paint does not pile up on its last frame. */
void GUIDrawing::clearAreas(IBitmap& surface, const std::vector<Rect>& areas) {
    BitmapPixels pixels;
    if (!ZorvGetBitmapPixels(&surface, pixels)) return;
    const float scale = surface.getScale();
    for (const Rect& area : areas) {
        const auto edge = [scale](std::int32_t point, std::int32_t limit, bool up) {
            const float at = static_cast<float>(point) * scale;
            const auto pixel = static_cast<std::int32_t>(up ? std::ceil(at) : std::floor(at));
            return std::clamp(pixel, 0, limit);
        };
        const std::int32_t left = edge(area.left, pixels.width, false);
        const std::int32_t right = edge(area.right, pixels.width, true);
        const std::int32_t top = edge(area.top, pixels.height, false);
        const std::int32_t bottom = edge(area.bottom, pixels.height, true);
        if (left >= right) continue;
        for (std::int32_t y = top; y < bottom; ++y)
            std::memset(pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride + 4 * left, 0,
                        static_cast<std::size_t>(4 * (right - left)));
    }
    ZorvBitmapPixelsChanged(&surface);
}

/** Draws a visible child or layer where it meets area (its parent's coordinates). */
void GUIDrawing::drawInside(NativeView& view, const Rect& area, IGraphicsPort& port) {
    if (!view.isVisible()) return;
    const Rect frame = view.getSize();
    Rect part = area;
    if (!part.intersect(frame)) return;
    port.saveState();
    port.clipRect(RectF(part));
    port.addTransform(Transform::translation(static_cast<float>(frame.left), static_cast<float>(frame.top)));
    drawTree(view, part.offsetBy(-frame.left, -frame.top), port);
    port.restoreState();
}

void GUIDrawing::drawTree(NativeView& view, const Rect& area, IGraphicsPort& port) {
    ViewEvent event(ViewEvent::kDraw);
    event.port = &port;
    event.rect = area;
    view.dispatch(event);
    const auto children = view.childViews(); // drawing may change the tree
    for (const auto& child : children)
        drawInside(*child, area, port);
    view.drawOverChildren(port);
    if (const WindowState* state = view.windowState()) {
        std::vector<ObjectRef<NativeView>> layers;
        for (const PopupLayer& layer : state->layers)
            layers.push_back(layer.view);
        for (const auto& layer : layers)
            drawInside(*layer, area, port);
    }
}

void GUIDrawing::displayChanged(NativeView& root, float scale) {
    WindowState* state = root.windowState();
    if (!state || state->scale == scale) return;
    state->scale = scale;
    state->surface.reset();
    ViewEvent changed(ViewEvent::kDisplayChanged);
    changed.value = std::lround(static_cast<double>(scale) * 1000.0);
    std::vector<ObjectRef<NativeView>> views{ObjectRef<NativeView>(&root)};
    for (std::size_t i = 0; i < views.size(); ++i) {
        for (const auto& child : views[i]->childViews())
            views.push_back(child);
        if (const WindowState* window = views[i]->windowState())
            for (const PopupLayer& layer : window->layers)
                views.push_back(layer.view);
    }
    for (const auto& view : views)
        view->dispatch(changed);
    ViewEvent sized(ViewEvent::kSized);
    sized.rect = root.getSize();
    root.dispatch(sized);
    root.invalidate(Rect(0, 0, sized.rect.width(), sized.rect.height()));
}

} // namespace tz
