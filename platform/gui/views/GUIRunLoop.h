// GUIRunLoop: the passes of the run loop — input taken from the back end (held input first) and handed
// to the part it concerns, timers, signals, idle tasks and drawing — the waits between them, nested runs
// for modal popups and drags, and the windows' closing. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"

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
    bool isQuitting() const { return quitting; }
    std::int64_t getWaitTime() const;
    bool getUpdateFlag() const { return updateFlag; }
    bool setUpdateFlag(bool flag);
    /** Back to the state of a fresh start, without a back end. */
    void reset();
    void setBackend(std::shared_ptr<GUIBackend> next);

    /** Runs passes, waiting between them, until done, or until goOn says no more; without a user (the
        headless back end) also once no input is queued (nor held, with countHeld). */
    void runNested(const std::function<bool()>& done, const std::function<bool()>& goOn, bool countHeld);
    /** Input a drag detection read, which the next passes handle first. */
    std::deque<BackendEvent>& heldInput() { return held; }

    void closeWindow(NativeView* view);
    /** The view leaves its window: what pointed at its tree lets it go. */
    void viewDetached(NativeView* view);
    /** Cancels the gesture, the mouse handler and the touches in within's tree (all of them for null). */
    void cancelInput(NativeView* within);
    /** A modal popup opens: what went on below it ends, it gets no more input. */
    void endBelowModal(NativeView* popup);

private:
    static constexpr int kMaxEventsPerPass = 256;

    void handle(BackendEvent& event);
    void announceReady();
    void runIdleTasks();
    void closeAllWindows();

    Parts parts;
    ObjectRef<IUnknown> application;
    std::int64_t nextIdle = 0;
    bool quitting = false;
    std::int32_t exitCode = 0;
    bool updateFlag = false;
    bool announced = false;
    std::deque<BackendEvent> held; // input a drag detection read, for the run loop
};

} // namespace tz
