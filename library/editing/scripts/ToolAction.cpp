/*
 * Turns touches and recognized gestures into work for edit handlers and tool actions. A touch
 * begin registers the needed gestures, looks for an action that wants the bare touch, and may
 * start a mouse handler that then gets the moves and the release. A GUI gesture is translated to a
 * ToolGesture and, when it begins, offered to the actions in list order until one makes a handler
 * or follows it. Both paths share the handler, the touch positions and the chosen actions.
 * collectRequiredGestures has to run after the actions are added and before the first touch, since
 * registration reads the list it fills.
 */
#include "library/editing/scripts/ToolAction.h"

#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/gui/UserControl.h"
#include "library/editing/view/EditView.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/Gestures.h"
#include "platform/gui/views/View.h"

#include <cmath>
#include <cstring>

namespace tz {

DEFINE_CLASS(ToolAction, Object, "ToolAction");
DEFINE_CLASS_ABSTRACT(ActionTool, EditTool, "ActionTool");
DEFINE_CLASS_ABSTRACT(ToolTouchHandler, Object, "ToolTouchHandler");

// Without a view the position stays in window coordinates. A long press gives finalWord 1, a
// kind-5 gesture 1 << 32, that is 4294967296, and other kinds 0.
MouseEvent makeMouseEventFromTouch(const ToolGesture& gesture, const IView* view) {
    MouseEvent event(MouseEvent::kDown);
    event.time = gesture.time;
    event.keys = gesture.keys | kLeftButton;
    event.inputSource = MouseEvent::kTouchInput;
    event.clickCount = 1;
    event.position = view ? view->windowToView(gesture.position) : gesture.position;
    // The last two words: a long press (kind 3) and a kind-5 gesture leave their mark.
    const std::int64_t longPress = gesture.kind() == 3 ? 1 : 0;
    const std::int64_t kindFive = gesture.kind() == 5 ? 1 : 0;
    event.finalWord = longPress | (kindFive << 32);
    return event;
}

// ---- ToolAction -----------------------------------------------------------------------------------------

ObjectRef<IMouseHandler> ToolAction::createHandler(EditView&, const GUIEvent&, Point) { return nullptr; }

bool ToolAction::acceptsKeys(std::uint32_t) { return true; }

void ToolAction::onGesture(EditView&, const ToolGesture&, Point) {}

// The base answer neither allows nor refuses, so competingGesture leaves the decision to the other
// actions.
tresult ToolAction::allowGesture(std::int32_t) { return kNotImplemented; }

bool ToolAction::getHelp(IHelpInformation& help) {
    if (!helpText.isEmpty()) help.addEntry(0, 0, helpText.getText());
    return false;
}

std::uint32_t guiGestureKindOf(std::int32_t toolKind) { return ZorvGestureKindOf(toolKind); }

// Tries all six tool kinds against the GUI's kind, since the lookup only goes the other way. out
// is written once both kind and phase are known, so a false answer leaves it untouched. With
// origin (20, 30) and a window position of (50, 10) the amounts are 30 and -20.
bool toolGestureOf(const GestureEvent& event, const IView* view, Point origin, ToolGesture& out) {
    std::int32_t kind = -1;
    for (std::int32_t index = 0; index < 6; ++index)
        if (ZorvGestureKindOf(index) == event.kind()) kind = index;
    if (kind < 0) return false;
    std::uint32_t phase = 0;
    switch (event.phase()) {
    case GestureEvent::kBegin:
        phase = ToolGesture::kBegins;
        break;
    case GestureEvent::kChange:
        phase = ToolGesture::kChanges;
        break;
    case GestureEvent::kEnd:
        // As kEnds a tap would reach only an action already following a gesture, and would start
        // nothing.
        phase = kind == 4 || kind == 5 ? ToolGesture::kBegins : ToolGesture::kEnds;
        break;
    case GestureEvent::kCancel:
        phase = ToolGesture::kCanceled;
        break;
    default:
        return false;
    }
    out.time = event.time;
    out.state = phase | static_cast<std::uint32_t>(kind);
    out.keys = event.keys;
    out.position = view ? view->viewToWindow(event.position) : event.position;
    out.amountX = out.position.x - origin.x;
    out.amountY = out.position.y - origin.y;
    return true;
}

// ---- ToolTouchHandler -----------------------------------------------------------------------------------

ToolTouchHandler::ToolTouchHandler(EditView& view) : view(view) { actions.setOwnsItems(true); }

ToolTouchHandler::~ToolTouchHandler() = default;

// detach passes the caller's reference on to the owning list. Null is dropped here, so the loops
// over the list need no check for it.
void ToolTouchHandler::addAction(ObjectRef<ToolAction> action) {
    if (action) actions.add(action.detach());
}

ToolAction* ToolTouchHandler::actionAt(std::int32_t index) const {
    return static_cast<ToolAction*>(actions.at(index));
}

IView* ToolTouchHandler::nativeView() const { return view.getView(); }

void ToolTouchHandler::setMouseHandler(ObjectRef<IMouseHandler> handler) {
    mouseHandler = std::move(handler);
}

// A mask of 0x800008 with priority 3 takes kind 3 only and gives the pair (0x800003, 3).
void ToolTouchHandler::collectRequiredGestures() {
    for (std::int32_t index = 0; index < actions.count(); ++index) {
        const ToolAction* action = actionAt(index);
        for (std::int32_t kind = 0; kind <= 5; ++kind)
            if (action->takesKind(kind))
                requiredGestures.emplace_back(
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(kind) |
                                              (action->gestureMask & ToolAction::kRequiredBits)),
                    action->gesturePriority);
    }
}

// A caller can count up from 0 until the answer is false. kind still carries the required bits
// above its low three.
bool ToolTouchHandler::getRequiredGesture(std::int32_t index, std::int32_t& kind,
                                          std::int32_t& priority) const {
    if (index < 0 || index >= static_cast<std::int32_t>(requiredGestures.size())) return false;
    kind = requiredGestures[static_cast<std::size_t>(index)].first;
    priority = requiredGestures[static_cast<std::size_t>(index)].second;
    return true;
}

// Only touches from the device that began the sequence count, and none is added once three
// positions are held, the first touch included. Order matters: the front position is the origin of
// gesture travel, and the first two give the direction of a zoom.
bool ToolTouchHandler::touchAdded(const TouchEvent& event) {
    if (event.inputSource == inputDevice &&
        touchPositions.size() < static_cast<std::size_t>(kMaxAddedPositions))
        if (const TouchInfo* touch = event.touches ? event.touches->find(event.touchId) : nullptr)
            touchPositions.push_back(touch->windowPosition);
    return true;
}

bool ToolTouchHandler::handleTouch(const TouchEvent& event) {
    switch (event.type) {
    case TouchEvent::kBegin:
        return touchAdded(event);
    case TouchEvent::kCancel:
    case TouchEvent::kEnter:
    case TouchEvent::kLeave:
        return hoverSwitch; // hover is not handled while the switch is off
    default:
        return onTouchMove(event);
    }
}

// Without a touch position the origin is (0, 0), so the amounts equal the gesture's position.
bool ToolTouchHandler::handleGesture(const GestureEvent& event) {
    ToolGesture gesture;
    const Point origin = touchPositions.empty() ? Point() : touchPositions.front();
    if (!toolGestureOf(event, nativeView(), origin, gesture)) return false;
    ObjectRef<ToolTouchHandler> keep(this); // actions may end the sequence
    return onGesture(gesture);
}

// Removing first makes each begin replace the set instead of adding to it. The mask with 7 strips
// the required bits, which are no part of the kind, and a kind that maps to 0 is skipped.
void ToolTouchHandler::registerGestures() {
    IView* native = nativeView();
    if (!native) return;
    ZorvRemoveGestures(native);
    for (const auto& [kind, priority] : requiredGestures)
        if (const std::uint32_t guiKind = guiGestureKindOf(kind & 7))
            ZorvAddGesture(native, guiKind, priority);
}

// Chooses in two rounds. The first action with kTouchAction becomes the touch action even if it
// makes no handler; while there is still no handler, the kHandlerAtBegin actions are asked and the
// first to return one wins. The handler gets its press last, after the position and keys are
// stored for onTouchMove to compare with.
void ToolTouchHandler::onTouchBegin(const TouchEvent& event) {
    registerGestures();
    const TouchInfo* touch = event.touches ? event.touches->find(event.touchId) : nullptr;
    if (touch) {
        touchPositions.push_back(touch->windowPosition);
        // 0 stands for no touch yet.
        if (firstTouchId == 0) firstTouchId = touch->id;
    }
    IView* native = nativeView();
    const Point point = native ? native->windowToView(Point(0, 0)) : Point(0, 0);
    if (!touchAction && !mouseHandler) {
        for (std::int32_t index = 0; index < actions.count() && !touchAction; ++index)
            if (actionAt(index)->gestureMask & ToolAction::kTouchAction) touchAction = actionAt(index);
        if (touchAction)
            if (ObjectRef<IMouseHandler> handler = touchAction->createHandler(view, event, point))
                setMouseHandler(std::move(handler));
    }
    if (!mouseHandler)
        for (std::int32_t index = 0; index < actions.count(); ++index) {
            ToolAction* action = actionAt(index);
            if (!(action->gestureMask & ToolAction::kHandlerAtBegin)) continue;
            if (ObjectRef<IMouseHandler> handler = action->createHandler(view, event, point)) {
                setMouseHandler(std::move(handler));
                // Makes onGesture swallow gestures, unless a touch action is still waiting for its
                // first one.
                handlerFromTouchBegin = true;
                break;
            }
        }
    MouseEvent down(MouseEvent::kDown);
    if (touch) {
        down = UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kDown, native);
    } else {
        down.inputSource = MouseEvent::kMouseInput;
        down.finalWord = -1;
    }
    inputDevice = event.inputSource;
    lastPosition = down.position;
    lastKeys = down.keys;
    lastEvent = down;
    if (mouseHandler) {
        // The local reference keeps the handler alive through begin even if the member changes
        // meanwhile.
        ObjectRef<IMouseHandler> handler = mouseHandler;
        handler->begin(down);
    }
}

// While a handler runs, only the first touch drives it: lifting a second finger does not release
// it.
bool ToolTouchHandler::onTouchMove(const TouchEvent& event) {
    if (mouseHandler && event.touchId != firstTouchId) return true;
    if (event.type == TouchEvent::kEnd) {
        onTouchEnd(&event, false);
        return true;
    }
    if (!mouseHandler || event.type >= TouchEvent::kCancel) return true;
    MouseEvent move = UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kMove, nativeView());
    // 1 says the position changed and 2 the keys, so both give 3; a repeat gives 0 and is still
    // tracked.
    const std::int32_t flags = (move.position != lastPosition ? 1 : 0) | (move.keys != lastKeys ? 2 : 0);
    lastPosition = move.position;
    lastKeys = move.keys;
    lastEvent = move;
    ObjectRef<IMouseHandler> handler = mouseHandler;
    return handler->track(move, flags);
}

// The member is emptied before end is called, so a kEnd touch followed by the sequence's own end
// releases the handler once. With no touch to read, the last press or move is reused with its type
// set to kUp.
void ToolTouchHandler::onTouchEnd(const TouchEvent* event, bool canceled) {
    ObjectRef<IMouseHandler> handler = std::move(mouseHandler);
    if (!handler) return;
    MouseEvent up = lastEvent;
    if (event && event->touches && event->touches->find(event->touchId))
        up = UserControl::MouseHandler::makeMouseEvent(*event, MouseEvent::kUp, nativeView());
    up.type = MouseEvent::kUp;
    handler->end(up, canceled);
}

// A zoom is judged by the line between two fingers: from (10, 10) to (20, 40) the slope is 3,
// above 2, hence vertical, while exactly 2 is not. Equal x values are answered first because the
// slope would divide by zero. Other gestures compare travel, and a tie counts as horizontal.
bool ToolTouchHandler::runsVertically(const ToolGesture& gesture) const {
    if (gesture.kind() == 1 && touchPositions.size() >= 2) {
        const Point first = touchPositions[0];
        const Point second = touchPositions[1];
        if (first.x == second.x) return true;
        const double slope =
            static_cast<double>(first.y - second.y) / static_cast<double>(first.x - second.x);
        return std::fabs(slope) > 2.0;
    }
    return std::fabs(gesture.amountY) > std::fabs(gesture.amountX);
}

// False means only that the view is missing or in no window; a gesture that no action wants still
// gives true.
bool ToolTouchHandler::onGesture(const ToolGesture& gesture) {
    IView* native = nativeView();
    if (!native || !native->getWindow()) return false;
    if (handlerFromTouchBegin && !touchAction) return true;
    const Point point = native->windowToView(gesture.position);
    const std::int32_t kind = gesture.kind();
    switch (gesture.phase()) {
    case ToolGesture::kBegins: {
        if (touchAction) {
            // The touch action gets one chance, at the first gesture that begins. If it takes the
            // kind, a handler made at the touch goes on; if not, that handler is canceled and the
            // whole list is asked.
            ToolAction* action = std::exchange(touchAction, nullptr);
            if (action->takesKind(kind)) {
                if (action->gestureMask & ToolAction::kActiveKinds) {
                    activeGestureAction = action;
                    action->onGesture(view, gesture, point);
                }
                return true;
            }
            if (ObjectRef<IMouseHandler> handler = std::move(mouseHandler))
                handler->end(makeMouseEventFromTouch(gesture, native), true);
        }
        // Actions may be added or removed by the ones asked: each is held while it is asked.
        for (std::int32_t index = 0; index < actions.count(); ++index) {
            ObjectRef<ToolAction> action(actionAt(index));
            if (!action->takesKind(kind)) continue;
            if (action->gestureMask & (ToolAction::kHorizontal | ToolAction::kVertical)) {
                const bool wantsVertical = action->gestureMask & ToolAction::kVertical;
                if (runsVertically(gesture) != wantsVertical) continue;
            }
            if (!action->acceptsKeys(gesture.keys)) continue;
            if (ObjectRef<IMouseHandler> handler = action->createHandler(view, gesture, point)) {
                setMouseHandler(handler);
                MouseEvent down = makeMouseEventFromTouch(gesture, native);
                handler->begin(down);
                // No end will follow for these kinds, so press and release come together at one
                // position. The member is cleared only if it still holds this handler, as begin
                // may have led to another.
                if (kind == 4 || kind == 5) {
                    down.type = MouseEvent::kUp;
                    if (mouseHandler == handler) mouseHandler.reset();
                    handler->end(down, false);
                }
                return true;
            }
            if (action->gestureMask & ToolAction::kActiveKinds) {
                activeGestureAction = action.get();
                action->onGesture(view, gesture, point);
                return true;
            }
        }
        return true;
    }
    case ToolGesture::kChanges:
        if (activeGestureAction) activeGestureAction->onGesture(view, gesture, point);
        return true;
    case ToolGesture::kEnds:
    case ToolGesture::kCanceled:
        // Cleared before the last call, so a second end or cancel finds no action to notify.
        if (ToolAction* action = std::exchange(activeGestureAction, nullptr))
            action->onGesture(view, gesture, point);
        return true;
    case ToolGesture::kToAll:
        for (std::int32_t index = 0; index < actions.count(); ++index)
            ObjectRef<ToolAction>(actionAt(index))->onGesture(view, gesture, point);
        return true;
    default:
        return true;
    }
}

// An action that follows a gesture decides alone. Otherwise one refusal outweighs every allowance,
// and at least one allowance is needed: an empty list gives false.
bool ToolTouchHandler::competingGesture(std::int32_t kind) {
    if (activeGestureAction) return activeGestureAction->allowGesture(kind) == kResultOk;
    bool allowed = false;
    for (std::int32_t index = 0; index < actions.count(); ++index) {
        const tresult answer = actionAt(index)->allowGesture(kind);
        if (answer == 1) return false;
        if (answer == kResultOk) allowed = true;
    }
    return allowed;
}

} // namespace tz
