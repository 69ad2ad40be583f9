// GUIRunLoop: the passes of the run loop — input taken from the back end (held input first) and handed
// to the part it concerns, timers, signals, idle tasks and drawing — the waits between them, nested runs
// for modal popups and drags, and the windows' closing. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/base/Unknown.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace tz {

class GUIDrags;
class GUIDrawing;
class GUIFocus;
class GUIPointer;
class GUITooltips;
class GUITouches;
class GUIWindows;
class GUIPopups;

class GUIRunLoop {
public:
    struct Parts {
        GUIWindows& windows;
        GUIDrawing& drawing;
        GUIPointer& pointer;
        GUIFocus& focus;
        GUITouches& touches;
        GUITooltips& tooltips;
        GUIDrags& drags;
        GUIPopups& popups;
    };

    explicit GUIRunLoop(const Parts& parts) : parts(parts) {}

    bool startup(IUnknown* app);
    void terminate();
    std::int32_t run();
    bool runPass();
    void quit(std::int32_t code);
    bool isQuitting() const TZ_REQUIRES(theMainThread) { return quitting; }
    std::int64_t getWaitTime() const TZ_REQUIRES(theMainThread);
    bool getUpdateFlag() const TZ_REQUIRES(theMainThread) { return updateFlag; }
    bool setUpdateFlag(bool flag) TZ_REQUIRES(theMainThread);
    /** Back to the state of a fresh start, without a back end. */
    void reset() TZ_REQUIRES(theMainThread);
    void setBackend(std::shared_ptr<GUIBackend> next);

    /** Runs passes, waiting between them, until done, or until goOn says no more; without a user (the
        headless back end) also once no input is queued (nor held, with countHeld). */
    void runNested(const std::function<bool()>& done, const std::function<bool()>& goOn, bool countHeld)
        TZ_REQUIRES(theMainThread);
    /** Input a drag detection read, which the next passes handle first. */
    std::deque<BackendEvent>& heldInput() TZ_REQUIRES(theMainThread) { return held; }

    void closeWindow(NativeView* view);
    /** The view leaves its window: what pointed at its tree lets it go. */
    void viewDetached(NativeView* view) TZ_REQUIRES(theMainThread);
    /** Cancels the gesture, the mouse handler and the touches in within's tree (all of them for null). */
    void cancelInput(NativeView* within) TZ_REQUIRES(theMainThread);
    /** A modal popup opens: what went on below it ends, it gets no more input. */
    void endBelowModal(NativeView* popup) TZ_REQUIRES(theMainThread);

private:
    static constexpr int kMaxEventsPerPass = 256;

    void handle(BackendEvent& event) TZ_REQUIRES(theMainThread);
    void announceReady() TZ_REQUIRES(theMainThread);
    void runIdleTasks();
    void closeAllWindows() TZ_REQUIRES(theMainThread);

    Parts parts;
    ObjectRef<IUnknown> application TZ_GUARDED_BY(theMainThread);
    std::int64_t nextIdle TZ_GUARDED_BY(theMainThread) = 0;
    bool quitting TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t exitCode TZ_GUARDED_BY(theMainThread) = 0;
    bool updateFlag TZ_GUARDED_BY(theMainThread) = false;
    bool announced TZ_GUARDED_BY(theMainThread) = false;
    // input a drag detection read, for the run loop
    std::deque<BackendEvent> held TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
