// Touch gestures: views register the gesture kinds they take with a priority; the GUI recognises tap,
// long press, swipe, zoom and rotate from the touches on the run loop's clock and sends each recognised
// gesture, as gesture events, to one view: the highest priority among the views under the touch that
// registered the kind, the innermost of equal ones.
#pragma once

#include <cstdint>

namespace tz {

class IView;

/** Flags beside a gesture kind in a registration: the swipe directions a view takes. A swipe runs
    vertically when its vertical travel is larger than its horizontal one. With neither flag (or both) a
    swipe registration takes every direction; a direction flag registered without a kind means a swipe in
    that direction. */
enum GestureFlags : std::uint32_t {
    kGestureHorizontal = 0x200000,
    kGestureVertical = 0x400000,
};

/** How the recognition decides (points and milliseconds on the run loop's clock). */
struct GestureTuning {
    /** A touch that moves less stays a tap or a long press; one that moves more is a swipe. */
    static constexpr std::int32_t kSlop = 10;
    /** A touch held without moving this long is a long press. */
    static constexpr std::int64_t kLongPressDelay = 500;
    /** Two touches zoom once their distance changes by this share, rotate once their angle turns by
        this many degrees. */
    static constexpr double kZoomThreshold = 0.1;
    static constexpr double kRotateThreshold = 15;
    /** The most gesture registrations a view keeps. */
    static constexpr std::int32_t kMaxRegistrations = 32;
};

/** Registers a gesture kind (GestureEvent's kind, with GestureFlags) with a priority for a view made by the
    GUI. A kind already registered takes the new priority. False for a foreign view, an unknown kind, or a
    view with kMaxRegistrations kinds. Main thread only, as below. */
bool ZorvAddGesture(IView* view, std::uint32_t kind, std::int32_t priority);
/** Forgets the view's registrations. */
void ZorvRemoveGestures(IView* view);

/** The GestureEvent kind of a gesture as touch handlers number them: swipe 0, zoom 1, rotate 2, long press
    3, tap 4, double tap 5; 0 for another number. */
std::uint32_t ZorvGestureKindOf(std::int32_t number);

} // namespace tz
