// GUITouches: the touches on the windows — each one's handler, the gestures recognised from them, and
// where the latest one is down. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/GestureRecognizer.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace tz {

class GUIDrags;
class GUIPointer;

class GUITouches {
public:
    GUITouches(GUIPointer& pointer, GUIDrags& drags) : pointer(pointer), drags(drags) {}

    void handle(NativeView& root, const BackendEvent& input) TZ_REQUIRES(theMainThread);
    /** Polls the gesture recognition at now. */
    void poll(std::int64_t now) TZ_REQUIRES(theMainThread) { gestures.poll(now); }
    /** When the gesture recognition next wants a poll (system ticks), or GestureRecognizer::kNeverDue. */
    std::int64_t nextDue() const TZ_REQUIRES(theMainThread) { return gestures.nextDue(); }
    /** Cancels the gesture in within's tree (all of them for null). */
    void cancelGesture(NativeView* within) TZ_REQUIRES(theMainThread) { gestures.cancel(within); }
    /** Ends, as canceled, the handlers of the touches whose view ends says. */
    void endTouches(const std::function<bool(NativeView* view)>& ends) TZ_REQUIRES(theMainThread);
    /** The window the latest touch is down in (null when none is) and where it is down. */
    NativeView* touchDown(Point& at) const TZ_REQUIRES(theMainThread);
    /** The window closes: a touch down in it is forgotten. */
    void windowClosed(NativeView* root) TZ_REQUIRES(theMainThread);

private:
    struct TouchTracking {
        ObjectRef<NativeView> view;
        ObjectRef<ITouchHandler> handler;
    };
    struct TouchDown {
        ObjectRef<NativeView> root; // the window the touch is down in, or null
        std::int32_t id = 0;
        Point at; // window coordinates
    };

    void noteTouchDown(NativeView& root, const BackendEvent& input) TZ_REQUIRES(theMainThread);
    void releaseTouches(NativeView* winner, const std::vector<std::int32_t>& ids) TZ_REQUIRES(theMainThread);
    void track(NativeView& root, const BackendEvent& input) TZ_REQUIRES(theMainThread);

    GUIPointer& pointer;
    GUIDrags& drags;
    std::map<std::int32_t, TouchTracking> touches TZ_GUARDED_BY(theMainThread);
    // the latest touch, while it is down: where a touch drag starts
    TouchDown down TZ_GUARDED_BY(theMainThread);
    GestureRecognizer gestures{[this](NativeView* winner, const std::vector<std::int32_t>& ids) {
        TZ_ASSERT_MAIN_THREAD(); // the analysis checks a lambda apart from its function
        releaseTouches(winner, ids);
    }};
};

} // namespace tz
