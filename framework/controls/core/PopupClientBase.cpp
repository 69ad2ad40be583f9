/*
 * Decides for each event whether a popup stays, is accepted or is cancelled. The handlers weigh
 * the event against the flag bits, and an accepting answer also needs acceptsCurrent to agree.
 * They share one piece of state: a press can set kReleaseIgnored, which silences onRelease until
 * popupOpened clears it.
 */
#include "framework/controls/core/PopupClientBase.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/views/View.h"

namespace tz {
namespace {

// All the bits must be set, not just one: flags of 2 fail a test for kCloseOnRelease | kPressTest,
// which is 6.
bool has(std::uint32_t flags, std::uint32_t bits) { return (flags & bits) == bits; }

} // namespace

// A right-button press or release never closes a popup by itself.
std::int32_t PopupClientBase::onPress(const MouseEvent& event) {
    if (has(flags, kCloseOnPress) && acceptsCurrent(event) && (event.keys & kRightButton) == 0)
        return kAccept;
    // With flags of 6, a press that does not close turns them into 22, and the release that
    // follows passes.
    if (has(flags, kCloseOnRelease | kPressTest)) flags |= kReleaseIgnored;
    return kPass;
}

std::int32_t PopupClientBase::onRelease(const MouseEvent& event, IUnknown* /*target*/) {
    if ((flags & kReleaseIgnored) == 0 && has(flags, kCloseOnRelease) && acceptsCurrent(event))
        return (event.keys & kRightButton) != 0 ? kPass : kAccept;
    return kPass;
}

std::int32_t PopupClientBase::onKey(const KeyEvent& event) {
    switch (event.keyCode) {
    case kKeyReturn:
    case kKeyEnter:
        return acceptsCurrent(event) ? kAccept : kPass;
    case kKeyEscape:
        return kCancel;
    default:
        return kPass;
    }
}

std::int32_t PopupClientBase::onGesture(const GUIEvent& event, IUnknown* view, IUnknown* target) {
    if (event.eventClass == kMouseEvent) {
        if (!has(flags, kPressTest) || event.type != MouseEvent::kDown || !acceptsCurrent(event))
            return kPass;
        // Without an IView there is no content to test the press against, so the event passes.
        ObjectRef<IView> popupView = adoptRef(tz::queryInterface<IView>(view));
        return popupView && popupView->isPressInsideContent(static_cast<const MouseEvent&>(event)) ? kAccept
                                                                                                   : kPass;
    }
    if (event.eventClass != kGestureEvent) return kPass;
    const auto& gesture = static_cast<const GestureEvent&>(event);
    const std::uint32_t kind = gesture.kind();
    const std::uint32_t phase = gesture.phase();
    if ((phase == 0 || phase == GestureEvent::kChange) && kind == GestureEvent::kSwipe &&
        has(flags, kCloseOnSwipe) && acceptsCurrent(event)) {
        // A swipe over something that scrolls belongs to it.
        ObjectRef<IScrollView> scrolling = adoptRef(tz::queryInterface<IScrollView>(target));
        return scrolling ? kPass : kAccept;
    }
    // A swipe whose flag is not set also gets here, matches neither tap case and passes.
    if (kind == GestureEvent::kTap && ((phase == GestureEvent::kEnd && has(flags, kCloseOnPress)) ||
                                       (phase == GestureEvent::kCancel && has(flags, kPressTest))))
        return acceptsCurrent(event) ? kAccept : kPass;
    return kPass;
}

} // namespace tz
