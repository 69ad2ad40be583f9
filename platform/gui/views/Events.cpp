// The GUI's event table: which classes and types exist.
#include "platform/gui/views/Events.h"

namespace tz {

// Tests the class first and then the type against what that class allows, so one type number can
// pass for one class and fail for another: 4 is a known mouse event (kLeave), while drag events
// stop at 3.
bool isKnownEvent(const GUIEvent& event) {
    switch (event.eventClass) {
    case kKeyEvent:
        return event.type == KeyEvent::kDown || event.type == KeyEvent::kUp;
    case kMouseEvent:
        // The range tests need each enum's values to stay contiguous; a type added past the last
        // one is refused until its bound here moves too.
        return event.type >= MouseEvent::kDown && event.type <= MouseEvent::kLeave;
    case kTouchEvent:
        return event.type >= TouchEvent::kBegin && event.type <= TouchEvent::kLeave;
    case kDragEvent:
        return event.type >= DragEvent::kEnter && event.type <= DragEvent::kDrop;
    case kTooltipEvent:
        return event.type >= TooltipEvent::kShow && event.type <= TooltipEvent::kUpdate;
    case kFocusEvent:
        return event.type == FocusEvent::kGained || event.type == FocusEvent::kLost;
    case kTextInputEvent:
        return event.type == TextInputEvent::kCommit || event.type == TextInputEvent::kCompose;
    case kViewEvent:
        return event.type >= ViewEvent::kDraw && event.type <= ViewEvent::kStyleChanged;
    case kWheelEvent:
    case kGestureEvent:
    case kContextMenuEvent:
    case kCommandEvent:
    case kWindowEvent:
    case kColorSchemeEvent:
        return event.type == 0;
    default:
        return false;
    }
}

} // namespace tz
