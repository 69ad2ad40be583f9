/*
 * Turns the events of one touch into mouse events for a control's mouse handler. The touch's begin
 * sends the down event, moves pass through changed to the handler's track, and an end event
 * becomes the up event. The last position, keys and input source are kept between calls, to
 * compare moves and to build a release when no touch event comes with it. Both ways of ending go
 * through finish, which gives up the handler, so later calls find none.
 */
#include "framework/application/gui/MouseTracker.h"

#include "framework/application/gui/GuiServices.h"
#include "platform/gui/views/GUI.h"

namespace tz {

namespace {

constexpr std::uint32_t kFeedbackFlags = 0x30;

} // namespace

void PointVectorOwner::addPoint(const Point& point) {
    if (points.size() == points.capacity()) points.reserve(points.size() + 5);
    points.push_back(point);
}

MouseTracker::MouseTracker(UserControl::MouseHandler* handler, UserControl* control)
    : PointVectorOwner(control ? control->getView() : nullptr), handler(handler), control(control) {}

void MouseTracker::begin(const TouchEvent& event) {
    if (!handler) return;
    const MouseEvent down = UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kDown, getView());
    lastInputSource = event.inputSource;
    lastPosition = down.position;
    lastKeys = down.keys;
    handler->begin(down);
}

bool MouseTracker::handleTouch(const TouchEvent& event) {
    if (event.type >= TouchEvent::kCancel && event.type <= TouchEvent::kLeave) return false;
    // Read before the touch may end and release the handler.
    const std::uint32_t flags = handler ? handler->getFlags() : 0;
    const bool taken = changed(event);
    if (taken && (flags & kFeedbackFlags) != 0)
        showFeedback(UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kMove, getView()), flags);
    return taken;
}

// Without a handler the answer is true, so events after the gesture's end still count as taken.
bool MouseTracker::changed(const TouchEvent& event) {
    if (!handler || event.type >= TouchEvent::kCancel) return true;
    const MouseEvent move = UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kMove, getView());
    std::int32_t moveFlags = 0;
    if (move.position != lastPosition) moveFlags |= kMoveMoved;
    if (move.keys != lastKeys) moveFlags |= kMoveKeys;
    lastPosition = move.position;
    lastKeys = move.keys;
    // The end event gets no track call of its own: a last change of position reaches the handler
    // only with the up event.
    if (event.type == TouchEvent::kEnd) {
        finish(UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kUp, getView()), false);
        return true;
    }
    return handler->track(move, moveFlags);
}

void MouseTracker::end(bool canceled) {
    if (!handler) return;
    // No touch event comes with it: the release happens where the touch was last seen.
    MouseEvent up(MouseEvent::kUp);
    up.position = lastPosition;
    up.keys = lastKeys;
    up.inputSource = lastInputSource;
    up.clickCount = 1;
    up.finalWord = 0;
    finish(up, canceled);
}

void MouseTracker::finish(const MouseEvent& up, bool canceled) {
    // Moving the handler out first means a nested end call returns at once, while the local
    // reference keeps the handler alive until its own end has returned.
    ObjectRef<UserControl::MouseHandler> ending = std::move(handler);
    ending->end(up, canceled);
}

void MouseTracker::showFeedback(const MouseEvent& event, std::uint32_t flags) {
    IView* target = getView();
    if (!target) return;
    // Made at the first taken event that asks for it; if that fails, the next such event tries
    // again.
    if (!feedback) {
        feedback = createGuiObject<ITouchFeedback>(kTouchFeedbackClass);
        if (!feedback) return;
        feedback->attach(target);
    }
    feedback->show(target->viewToScreen(event.position), flags);
}

} // namespace tz
