// GUIDrags: drag and drop inside the windows and from other programs — a drag's run of passes, the
// views it enters, passes over and drops on, and the detection of a drag from a press. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/DragSession.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class GUIPointer;
class GUIPopups;
class GUIRunLoop;
class GUITouches;
class GUIWindows;

class GUIDrags {
public:
    GUIDrags(GUIRunLoop& loop, GUIWindows& windows, const GUIPopups& popups, const GUITouches& touches,
             GUIPointer& pointer)
        : loop(loop), windows(windows), popups(popups), touches(touches), pointer(pointer) {}

    /** Runs passes of the run loop until the drag ends; answers how it was dropped. */
    std::int32_t run(DragSession& session) TZ_REQUIRES(theMainThread);
    /** Follows the pointer after a press until it leaves the press's square of kDragDistance points
        (true) or the press ends (false). What it reads stays queued for the run loop, in order. */
    bool detect(NativeView* view, const MouseEvent& press) TZ_REQUIRES(theMainThread);
    /** Whether a drag runs in the window: its pointer and touch input go to the drag. */
    bool isDragIn(const NativeView& root) const TZ_REQUIRES(theMainThread) {
        return drag && drag->root.get() == &root;
    }
    /** The pointer of the drag moved to a window point: leave and enter as the view under it changes,
        then over; the source's handler moves its sprite. */
    void move(Point at, std::uint32_t keys) TZ_REQUIRES(theMainThread);
    void drop(Point at, std::uint32_t keys) TZ_REQUIRES(theMainThread);
    /** A touch of the drag's window moved, lifted or was canceled. */
    void touch(const BackendEvent& input) TZ_REQUIRES(theMainThread);
    /** Texts dropped from another program: only existing local paths become a session, which the view
        under the point gets as enter, over and drop. */
    void handleDrop(NativeView& root, const BackendEvent& input) TZ_REQUIRES(theMainThread);

private:
    // A press becomes a drag once the pointer is further than this from it on either axis (points).
    static constexpr std::int32_t kDragDistance = 4;
    static constexpr std::uint32_t kPressButtons = kLeftButton | kMiddleButton | kRightButton;

    struct DragRun {
        ObjectRef<NativeView> root;
        ObjectRef<DragSession> session;
        ObjectRef<NativeView> over; // the view that took the drag's enter, or null
        bool ended = false;
        std::int32_t dropped = IDragSession::kDropNone;
    };

    /** The window and window point a drag starts at; null when there is none. */
    NativeView* startOf(DragSession& session, Point& start) const TZ_REQUIRES(theMainThread);
    void end(bool dropped) TZ_REQUIRES(theMainThread);

    GUIRunLoop& loop;
    GUIWindows& windows;
    const GUIPopups& popups;
    const GUITouches& touches;
    GUIPointer& pointer;
    DragRun* drag TZ_GUARDED_BY(theMainThread) = nullptr; // the drag under way
    bool detecting TZ_GUARDED_BY(theMainThread) = false;  // a drag detection follows the pointer
};

} // namespace tz
