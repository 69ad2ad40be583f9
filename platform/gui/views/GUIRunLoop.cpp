// The run loop: passes over input, timers, signals, idle tasks and drawing, and the waits between them.
#include "platform/gui/views/GUIRunLoop.h"

#include "platform/base/Subject.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIDrags.h"
#include "platform/gui/views/GUIDrawing.h"
#include "platform/gui/views/GUIFocus.h"
#include "platform/gui/views/GUIPointer.h"
#include "platform/gui/views/GUIPopups.h"
#include "platform/gui/views/GUITooltips.h"
#include "platform/gui/views/GUITouches.h"
#include "platform/gui/views/GUIWindows.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <utility>

namespace tz {

// Drives the GUI from the main thread: a pass handles queued input, then timed work, signals and
// idle tasks, and draws last, and between passes the loop sleeps until input comes or the nearest
// due time. Modal popups turn the same passes through runNested, so a pass can run inside a
// handler called by another pass. Events are sent by window to the pointer, focus, touch, drag and
// window parts. Closing a window also goes through here, because those parts must let go of its
// views in a set order.
bool GUIRunLoop::startup(IUnknown* app) {
    TZ_ASSERT_MAIN_THREAD();
    ZorvRegisterViewClasses();
    parts.windows.wakeOnSignals();
    application.assign(app);
    return true;
}

// Input is canceled and the hover, tooltip and focus state dropped before the windows close, so
// closing them sends no leave event for a view the pointer was over.
void GUIRunLoop::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    cancelInput(nullptr);
    parts.tooltips.reset();
    parts.pointer.reset();
    parts.focus.reset();
    closeAllWindows();
    application.reset();
    ZorvGetIdleTasks().clear();
}

std::int32_t GUIRunLoop::run() {
    TZ_ASSERT_MAIN_THREAD();
    quitting = false;
    announceReady();
    for (;;) {
        runPass();
        // Tested before the wait, so a quit during the pass does not sleep until the next event.
        if (quitting) break;
        parts.windows.backend().waitForEvents(getWaitTime());
    }
    return exitCode;
}

// Drawing comes after input, timers, signals and idle tasks, so what they invalidate can show in
// the same pass. A quit does not cut the pass short; it makes the answer false.
bool GUIRunLoop::runPass() {
    TZ_ASSERT_MAIN_THREAD();
    // Input queued now, not what arrives while it is handled: a flood cannot hold the pass.
    // Input held back by a drag detection comes first: it is older than what the back end has.
    for (int i = 0; i < kMaxEventsPerPass; ++i) {
        BackendEvent event;
        if (!held.empty()) {
            event = std::move(held.front());
            held.pop_front();
        } else if (!parts.windows.backend().nextEvent(event)) {
            break;
        }
        handle(event);
    }
    parts.touches.poll(ZorvGetSystemTicks());
    parts.pointer.poll();
    parts.tooltips.poll(ZorvGetSystemTicks());
    ZorvGetSignalHandler().pump();
    runIdleTasks();
    parts.drawing.drawWindows();
    // Text input (and the input method's window) only while an editor holds the focus.
    const bool wantText = parts.focus.wantsText();
    if (parts.windows.backend().isTextInputOn() != wantText) parts.windows.backend().setTextInput(wantText);
    return !quitting;
}

void GUIRunLoop::runIdleTasks() {
    TZ_ASSERT_MAIN_THREAD();
    if (ZorvGetIdleTasks().isEmpty()) return;
    const std::int64_t now = ZorvGetSystemTicks();
    // A pass with no task due calls none, but keeps the passes' rhythm as if it had.
    if (now >= nextIdle) {
        // Moved on before the tasks run: a task that opens a modal popup turns passes inside this
        // one, and those must not start the idle tasks again at once.
        nextIdle = now + IGUI::kIdleInterval;
        if (ZorvGetIdleTasks().earliestDue() <= now) ZorvGetIdleTasks().runPass();
    }
}

// Sets the flag and the code but stops nothing by itself; the loops look at the flag after their
// current pass.
void GUIRunLoop::quit(std::int32_t code) {
    TZ_ASSERT_MAIN_THREAD();
    quitting = true;
    exitCode = code;
}

// Gives the shortest time until something is due, in ms; a negative result means that nothing is
// and the wait has no limit.
std::int64_t GUIRunLoop::getWaitTime() const {
    // Held input lies in this object and not in the back end's queue, so the wait must not depend
    // on the back end noticing it.
    if (!held.empty()) return 0;
    std::int64_t wait = ZorvGetSignalHandler().nextDueIn();
    // A negative wait counts as no limit yet: from -1, a due time in 16 gives 16 and a later one
    // in 4 gives 4. Times already past count as 0.
    const auto consider = [&wait](std::int64_t until) {
        until = std::max<std::int64_t>(until, 0);
        wait = wait < 0 ? until : std::min(wait, until);
    };
    // No wake for the passes before the earliest task is due: the first pass on the rhythm at or after
    // it.
    if (const std::int64_t due = ZorvGetIdleTasks().earliestDue(); due != IIdleTask::kNeverDue) {
        std::int64_t pass = nextIdle;
        // Rounds up to whole intervals from nextIdle. Were the interval 10, with nextIdle 100 and
        // a task due at 125, (25 + 9) / 10 gives 3 intervals and the pass falls at 130.
        if (due > pass)
            pass += (due - pass + IGUI::kIdleInterval - 1) / IGUI::kIdleInterval * IGUI::kIdleInterval;
        consider(pass - ZorvGetSystemTicks());
    }
    if (const std::int64_t due = parts.touches.nextDue(); due != GestureRecognizer::kNeverDue)
        consider(due - ZorvGetSystemTicks());
    if (parts.tooltips.due() != GUITooltips::kNoTooltipDue)
        consider(parts.tooltips.due() - ZorvGetSystemTicks());
    if (parts.pointer.wantsPeriodic()) consider(GUIDrawing::kFrameInterval);
    if (const std::int64_t frame = parts.drawing.waitForFrame(ZorvGetSystemTicks()); frame >= 0)
        consider(frame);
    return wait;
}

bool GUIRunLoop::setUpdateFlag(bool flag) { return std::exchange(updateFlag, flag); }

// terminate comes first, while the back end is still there for closing the windows. Clearing
// announced lets the next run announce itself again, and nextIdle at 0 makes the first idle pass
// due at once.
void GUIRunLoop::reset() {
    terminate();
    quitting = false;
    exitCode = 0;
    updateFlag = false;
    parts.focus.setKeyHook(nullptr);
    held.clear();
    announced = false;
    nextIdle = 0;
    parts.drawing.reset();
    setBackend(nullptr);
}

void GUIRunLoop::setBackend(std::shared_ptr<GUIBackend> next) {
    TZ_ASSERT_MAIN_THREAD();
    // The windows close while their own back end is still set, since closing asks it for the
    // pointer and the keys.
    closeAllWindows();
    parts.windows.setBackend(std::move(next));
}

// done is asked before the first pass, so a finished condition costs none, while goOn is asked
// after a pass. With countHeld, held input also keeps a loop without a user going.
void GUIRunLoop::runNested(const std::function<bool()>& done, const std::function<bool()>& goOn,
                           bool countHeld) {
    GUIBackend& backend = parts.windows.backend();
    while (!done()) {
        runPass();
        if (done() || !goOn()) break;
        if (!backend.hasUser()) {
            // Without a user no new input is to be waited for, so the loop ends once the queue is
            // used up instead of sleeping for good.
            if (!backend.hasQueuedInput() && (!countHeld || held.empty())) break;
            continue;
        }
        backend.waitForEvents(getWaitTime());
    }
}

void GUIRunLoop::handle(BackendEvent& event) {
    // Handled before the window is looked up, as quitting concerns the whole program and not one
    // window.
    if (event.kind == BackendEvent::kQuit) {
        quit(0);
        return;
    }
    // The reference keeps the view alive while its own handlers run, even when one of them closes
    // the window. An event for a window no longer known is dropped.
    ObjectRef<NativeView> root(parts.windows.windowOf(event.window));
    if (!root) return;
    switch (event.kind) {
    case BackendEvent::kMouse:
        parts.pointer.handleMouse(*root, event.mouse);
        break;
    case BackendEvent::kWheel:
        GUIPointer::bubble(*root, event.wheel.position, event.wheel);
        break;
    case BackendEvent::kGesture:
        GUIPointer::bubble(*root, event.gesture.position, event.gesture);
        break;
    case BackendEvent::kKey:
        parts.focus.handleKey(*root, event.key);
        break;
    case BackendEvent::kTouch:
        parts.touches.handle(*root, event);
        break;
    case BackendEvent::kWindowResized:
        parts.windows.resized(*root, event.window, event.rect);
        break;
    case BackendEvent::kWindowClosed:
        closeWindow(root.get());
        break;
    case BackendEvent::kPointerLost:
        cancelInput(root.get());
        break;
    case BackendEvent::kTextInput:
        parts.focus.handleTextInput(*root, event);
        break;
    case BackendEvent::kDrop:
        parts.drags.handleDrop(*root, event);
        break;
    case BackendEvent::kDisplayChanged:
        GUIDrawing::displayChanged(*root, ZorvSnapContentScale(event.scale));
        break;
    default:
        break;
    }
}

void GUIRunLoop::announceReady() {
    if (announced || !application) return;
    // Set before the observer is looked for, so an application without one is not asked again on
    // the next run. With no application the flag stays clear and a later run can still announce.
    announced = true;
    ObjectRef<IObserver> observer = adoptRef(queryInterface<IObserver>(application.get()));
    IMessage* message = observer ? ZorvCreateMessage("uiInitialized") : nullptr;
    if (message) ZorvGetSignalHandler().postMessage(observer, message, 0);
}

void GUIRunLoop::closeWindow(NativeView* view) {
    TZ_ASSERT_MAIN_THREAD();
    // The window leaves the list first, and the returned reference keeps the view alive through
    // the steps below until destroy.
    ObjectRef<NativeView> keep = parts.windows.remove(view);
    if (!keep) return;
    // While its layers still show: the view under the pointer hears it leave, and the view of a shown
    // tooltip the hide, so that what a control keeps for them (its own tooltip, the GUI's) goes now.
    parts.pointer.windowClosing(view);
    // Must follow windowClosing: it clears hover without a leave event, so the other order would
    // lose the leave.
    viewDetached(view);
    parts.popups.closeLayers(*view);
    parts.touches.windowClosed(view);
    parts.pointer.forgetPress(view);
    parts.windows.destroy(*view);
}

void GUIRunLoop::closeAllWindows() {
    // The list is read anew each time, since closing a window runs view code that may change it.
    while (!parts.windows.list().empty())
        closeWindow(parts.windows.list().back().get());
}

// Gestures and touches are ended first, then the tooltip, hover and focus let go of the views in
// this tree.
void GUIRunLoop::viewDetached(NativeView* view) {
    cancelInput(view);
    parts.tooltips.viewDetached(view);
    parts.pointer.viewDetached(view);
    parts.focus.viewDetached(view);
}

// Null cancels input in all windows; otherwise what follows a view in within's tree ends, and the
// rest goes on.
void GUIRunLoop::cancelInput(NativeView* within) {
    parts.touches.cancelGesture(within);
    parts.pointer.cancelWithin(within);
    parts.touches.endTouches([within](NativeView* view)
                                 TZ_REQUIRES(theMainThread) { return !within || within->contains(view); });
}

// Called before the popup joins the window, so input that follows a view of the window counts as
// outside it and ends.
void GUIRunLoop::endBelowModal(NativeView* popup) {
    parts.pointer.cancelWithin(popup, true);
    parts.touches.endTouches([popup](NativeView* view)
                                 TZ_REQUIRES(theMainThread) { return !popup->contains(view); });
}

} // namespace tz
