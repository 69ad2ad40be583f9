// The mouse: presses up the view tree, a press's mouse handler, enter and leave as the pointer moves.
#include "platform/gui/views/GUIPointer.h"

#include "platform/gui/views/GUIDrags.h"
#include "platform/gui/views/GUIFocus.h"
#include "platform/gui/views/GUITooltips.h"
#include "platform/gui/views/GUIWindows.h"

#include <utility>

namespace tz {

// Carries mouse input from a window to its views, turning window coordinates into the receiver's
// own before a dispatch. A drag in the window takes the input first; else a press goes up the tree
// until a view takes it, and the mouse handler it may begin through beginPress then gets the moves
// and the release in place of the view under the pointer. The shared state is tracking (the
// handler, its view and its last event), hover and pressed. A handler may cancel or start a
// gesture while it is called, so tracking is looked at again afterwards.
void GUIPointer::handleMouse(NativeView& root, const MouseEvent& input) {
    const Point at = input.position;
    if (drags.isDragIn(root)) {
        if (input.type == MouseEvent::kMove) drags.move(at, input.keys);
        if (input.type == MouseEvent::kUp) drags.drop(at, input.keys);
        return;
    }
    switch (input.type) {
    case MouseEvent::kDown:
        press(root, at, input);
        break;
    case MouseEvent::kMove:
        if (tracking.handler)
            trackMove(at, input);
        else
            hoverMove(root, at, input, true);
        break;
    case MouseEvent::kUp:
        if (tracking.handler) {
            MouseEvent event = input;
            event.position = tracking.view->windowToView(at);
            finishTracking(event, false);
        } else if (ObjectRef<NativeView> view{GUIPopups::hitTest(root, at)}) {
            MouseEvent event = input;
            event.position = view->windowToView(at);
            view->dispatch(event);
        }
        break;
    default:
        break;
    }
}

// Ends a gesture still under way as canceled, then lets popups claim the press before a view is
// offered it. The place is noted before the dispatch, so a view that opens a popup from its
// handler can already get it from pressWindow.
void GUIPointer::press(NativeView& root, Point at, const MouseEvent& input) {
    cancelTracking();
    tooltips.away(true);
    if (popups.closeOutside(root, at)) return; // the press closed a popup and goes no further
    hoverMove(root, at, input, false);
    notePress(root, at);
    ObjectRef<NativeView> view(GUIPopups::hitTest(root, at));
    focus.pressFocus(view.get());
    while (view && !tracking.handler) {
        MouseEvent event = input;
        event.position = view->windowToView(at);
        // Names the view being asked, so beginPress can mark it tried; a controller already asked
        // for a mouse handler is then not asked again through handleDefault.
        pressed = Press{view.get(), false};
        bool taken = view->dispatch(event);
        // A press the controller leaves goes to the view's standard handling, unless it ran.
        if (!taken && !pressed.tried && !tracking.handler) taken = view->handleDefault(event);
        pressed = Press();
        if (taken) break;
        view.assign(view->parentView());
    }
}

void GUIPointer::hoverMove(NativeView& root, Point at, const MouseEvent& input, bool move) {
    ObjectRef<NativeView> target(GUIPopups::hitTest(root, at));
    const auto send = [&](NativeView* view, std::int32_t type) TZ_REQUIRES(theMainThread) {
        MouseEvent event = input;
        event.type = type;
        event.position = view->windowToView(at);
        view->dispatch(event);
    };
    if (target.get() != hover.get()) {
        ObjectRef<NativeView> left = std::move(hover);
        // hover changes before either view is told, so code run by the leave or the enter already
        // finds the new state. The local references keep both views alive meanwhile.
        hover = target;
        if (left) send(left, MouseEvent::kLeave);
        if (target) send(target, MouseEvent::kEnter);
    }
    if (move && target) send(target, MouseEvent::kMove);
    if (move) tooltips.move(target.get(), at);
}

void GUIPointer::trackMove(Point at, const MouseEvent& input) {
    MouseEvent event = input;
    event.position = tracking.view->windowToView(at);
    const std::int32_t flags = (event.position != tracking.last.position ? kMoveMoved : 0) |
                               (event.keys != tracking.last.keys ? kMoveKeys : 0);
    if (flags == 0) return;
    // Stored before the call: if track cancels the gesture, end gets this newest event.
    tracking.last = event;
    ObjectRef<IMouseHandler> handler = tracking.handler;
    // False ends the gesture, unless track itself ended it or began another; the comparison keeps
    // end from being called twice or on the new handler.
    if (!handler->track(event, flags) && tracking.handler == handler) finishTracking(event, false);
}

void GUIPointer::finishTracking(MouseEvent event,
                                bool canceled) { // a copy: it may be the ended gesture's own
    Tracking ended = std::move(tracking);        // the handler may start another gesture from end
    tracking = Tracking();
    if (ended.handler) ended.handler->end(event, canceled);
}

bool GUIPointer::beginPress(NativeView* view, const MouseEvent& event) {
    if (pressed.view == view) pressed.tried = true;
    IViewController* controller = view->getController();
    if (!controller) return false;
    ObjectRef<IMouseHandler> handler = adoptRef(controller->createMouseHandler(event));
    if (!handler) return false;
    // The old gesture ends once the new handler exists, so a controller that offers none leaves it
    // running.
    cancelTracking();
    tracking.view.assign(view);
    tracking.handler = handler;
    tracking.last = event;
    handler->begin(event);
    return true;
}

void GUIPointer::cancelTracking() {
    if (tracking.handler) finishTracking(tracking.last, true);
}

void GUIPointer::cancelWithin(NativeView* within, bool outside) {
    if (!tracking.handler) return;
    // With outside set, within must not be null; without it, null matches whichever view is
    // tracked.
    if (outside ? !within->contains(tracking.view) : !within || within->contains(tracking.view))
        cancelTracking();
}

void GUIPointer::poll() {
    if (!wantsPeriodic()) return;
    ObjectRef<IMouseHandler> handler = tracking.handler;
    // Sends the last event again at its old position; the flag marks the call as periodic rather
    // than a real move.
    if (!handler->track(tracking.last, kMovePeriodic) && tracking.handler == handler)
        finishTracking(tracking.last, false);
}

bool GUIPointer::wantsPeriodic() const {
    return tracking.handler && (tracking.handler->getFlags() & kHandlerPeriodic);
}

void GUIPointer::keysChanged(std::uint32_t keys) {
    if (!tracking.handler || keys == tracking.last.keys) return;
    // Remembered first, so the next move with the same keys does not report them as changed again.
    tracking.last.keys = keys;
    MouseEvent event = tracking.last;
    ObjectRef<IMouseHandler> handler = tracking.handler;
    handler->trackKeys(event);
}

// position is written only when a window is returned; on null it keeps the caller's value.
NativeView* GUIPointer::pressWindow(Point& position) const {
    if (!lastPress.root || !windows.isOpen(lastPress.root.get())) return nullptr;
    position = lastPress.at;
    return lastPress.root.get();
}

void GUIPointer::windowClosing(NativeView* view) {
    if (hover && view->contains(hover)) {
        const ObjectRef<NativeView> left = std::move(hover);
        const Rect frame = view->getSize();
        const Point pointer = windows.backend().getPointerPosition();
        // The pointer less the window's corner gives window coordinates: a pointer at (300, 200)
        // over a window at (100, 50) becomes (200, 150).
        MouseEvent leave = MouseEvent::make(
            MouseEvent::kLeave, left->windowToView(Point(pointer.x - frame.left, pointer.y - frame.top)),
            windows.backend().getKeyState());
        left->dispatch(leave);
    }
}

void GUIPointer::viewDetached(NativeView* view) {
    if (hover && view->contains(hover)) hover.reset();
}

} // namespace tz
