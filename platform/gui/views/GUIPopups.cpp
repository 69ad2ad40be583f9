// Popup layers: placed inside their window, closed with a code, run modally in passes of the run loop.
#include "platform/gui/views/GUIPopups.h"

#include "platform/gui/views/GUIRunLoop.h"
#include "platform/gui/views/GUIWindows.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/system/core/DebugOutput.h"

#include <algorithm>

namespace tz {

// Stacks popups as layers over a window and decides which layer gets a point or the keys. The
// layers lie in the root's WindowState with the topmost last, so searches run backwards. A modal
// run shows its popup and turns passes of the run loop until close marks its ModalRun as closed;
// that record lives on the stack of run and is listed in modalRuns for as long as the loop turns.
// Layers that no run waits for go through the same show and close.
bool GUIPopups::show(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags) {
    if (!root || !windows.isOpen(root) || !popup) return false;
    const Rect size = root->getSize();
    const Rect placed =
        (flags & kPopupUnclamped) ? place : ZorvClampPopupRect(place, size.width(), size.height());
    if (popup->parentView() || popup->windowState()) return false;
    popup->setSize(placed, 0);
    // Mouse and touch input under way outside the popup ends before the new layer covers it.
    if (flags & kPopupModal) loop.endBelowModal(popup);
    return root->addLayer(popup, flags);
}

bool GUIPopups::close(NativeView* popup, std::int32_t code) {
    if (!popup || !popup->isLayer()) return false;
    ObjectRef<NativeView> keep(popup);
    // The first code stays: a run already marked is left alone, even if removing the layer leads
    // to another close.
    for (ModalRun* run : modalRuns)
        if (run->popup == popup && !run->closed) {
            run->closed = true;
            run->code = code;
        }
    return popup->parentView()->removeLayer(popup);
}

std::int32_t GUIPopups::run(NativeView* root, NativeView* popup, const Rect& place, std::uint32_t flags) {
    if (depth() >= kMaxModalDepth) {
        ZorvDebugPrintCString("GUI: too many modal runs at once; the popup is refused\n");
        return kPopupClosedByGUI;
    }
    if (!show(root, popup, place, flags | kPopupModal)) return kPopupClosedByGUI;
    ObjectRef<NativeView> keepRoot(root);
    ObjectRef<NativeView> keep(popup);
    ModalRun run;
    run.popup = popup;
    modalRuns.push_back(&run);
    // A run begun while the loop is already quitting still goes on; a change of the flag is what
    // ends it.
    const bool quitBefore = loop.isQuitting();
    loop.runNested([&run] { return run.closed; },
                   [&]() TZ_REQUIRES(theMainThread) {
                       return loop.isQuitting() == quitBefore && windows.isOpen(root) && popup->isLayer();
                   },
                   true);
    modalRuns.erase(std::find(modalRuns.begin(), modalRuns.end(), &run));
    // The run has left modalRuns by now, so this close cannot set its code and the answer is
    // kPopupClosedByGUI.
    if (!run.closed) close(popup, kPopupClosedByGUI);
    return run.closed ? run.code : kPopupClosedByGUI;
}

void GUIPopups::closeLayers(NativeView& root) {
    // Read anew each time round, since a close changes the layers.
    while (WindowState* state = root.windowState()) {
        if (state->layers.empty()) return;
        close(state->layers.back().view.get(), kPopupClosedByGUI);
    }
}

// With two menus open and a press in the lower one, the upper closes and the answer is true, so
// the press goes no further; a press outside both closes both.
bool GUIPopups::closeOutside(NativeView& root, Point at) {
    bool closed = false;
    for (;;) {
        const WindowState* state = root.windowState();
        if (!state) return closed;
        const PopupLayer* top = nullptr;
        for (auto it = state->layers.rbegin(); it != state->layers.rend() && !top; ++it)
            if (!(it->flags & kPopupPassive)) top = &*it;
        if (!top || !(top->flags & kPopupCloseOutside) || top->view->getSize().contains(at)) return closed;
        // Read before the close, which takes away the layer that top points at.
        const bool modal = top->flags & kPopupModal;
        close(top->view.get(), kPopupClosedByGUI);
        closed = true;
        if (modal) return closed;
    }
}

NativeView* GUIPopups::hitTest(NativeView& root, Point at) {
    if (const WindowState* state = root.windowState()) {
        for (auto it = state->layers.rbegin(); it != state->layers.rend(); ++it) {
            if (it->flags & kPopupPassive) continue;
            NativeView* layer = it->view.get();
            const Rect frame = layer->getSize();
            if (layer->isVisible() && frame.contains(at))
                return NativeView::from(layer->findViewAt(Point(at.x - frame.left, at.y - frame.top), true));
            // A modal layer, even a hidden one, stops the search, so nothing beneath it gets the
            // point.
            if (it->flags & kPopupModal) return nullptr;
        }
    }
    return NativeView::from(root.findViewAt(at, true));
}

NativeView* GUIPopups::topTransient(NativeView& root) {
    const WindowState* state = root.windowState();
    if (!state) return nullptr;
    for (auto it = state->layers.rbegin(); it != state->layers.rend(); ++it) {
        if (it->flags & kPopupPassive) continue;
        // The first layer that is not passive decides; a menu further down is not looked for.
        return (it->flags & kPopupCloseOutside) && !(it->flags & kPopupModal) ? it->view.get() : nullptr;
    }
    return nullptr;
}

NativeView* GUIPopups::topModal(NativeView& root) {
    const WindowState* state = root.windowState();
    if (!state) return nullptr;
    for (auto it = state->layers.rbegin(); it != state->layers.rend(); ++it)
        if (it->flags & kPopupModal) return it->view.get();
    return nullptr;
}

} // namespace tz
