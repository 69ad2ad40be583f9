// ZorvGetGUI: the GUI object — start-up, the run loop and its idle list, quitting, windows — and the
// class identifiers of the views it registers with the plug-in manager.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/uibase/IdleTasks.h"

#include <cstdint>
#include <memory>

namespace tz {

class GUIBackend;
class IView;
struct KeyEvent;

/** Class identifiers of the objects the GUI registers at start-up (tests may register fakes first). */
inline constexpr UID kUserControlViewClass{0x6C6A508A, 0x4629, 0x4DCE, 0xB4, 0xB4, 0x13,
                                           0x98,       0xDF,   0xB0,   0xD6, 0x12};
inline constexpr UID kPlainViewClass{0xF5B09F71, 0x6F3F, 0x4F03, 0xA5, 0x4A, 0xB2,
                                     0x49,       0xB8,   0x29,   0x62, 0xD6};
inline constexpr UID kTouchFeedbackClass{0x2A38F2E9, 0x2AD2, 0x4C3F, 0x9C, 0x46, 0xA6,
                                         0xDD,       0xE5,   0xBF,   0x5A, 0xE6};
inline constexpr UID kScrollViewClass{0xB1641082, 0x7C04, 0x41F2, 0x8D, 0x20, 0x5D,
                                      0xB8,       0x81,   0x7D,   0xF7, 0x37};

/** The GUI object. Main thread only (debug builds check); other threads reach the main thread by posting
    messages to the signal handler, which wakes the run loop.

    A pass of the run loop: the back end's queued input goes to the views; the signal handler is pumped;
    when idle tasks exist and their interval (kIdleInterval) has passed since the last idle pass, an idle
    pass comes: when at least one task is due (getNextDue), they all run in the order they were added (one
    removed meanwhile is skipped, one added waits for the next pass), else none runs; then the invalid
    areas of every window are drawn and presented. Between passes run() waits for input, a wake-up, the
    next due message or the first idle pass at or after the earliest task's due tick, whichever comes
    first. */
class IGUI {
public:
    static constexpr std::int64_t kIdleInterval = 20; // ms between idle passes

    /** Registers the view classes (keeping any registered before), installs the wake hook and keeps the
        application (retained): its observer face gets "uiInitialized" once, posted when run() first
        starts. Answers true. */
    virtual bool startup(IUnknown* application) = 0;
    /** Closes the windows, forgets the application and the idle list. */
    virtual void terminate() = 0;

    /** Runs passes until quit; answers the code given to quit. A new run forgets a quit of the last one. */
    virtual std::int32_t run() = 0;
    /** One pass (never waits); answers false when quitting. */
    virtual bool runPass() = 0;
    /** Asks the run loop to end after the current pass, answering code. */
    virtual void quit(std::int32_t code) = 0;
    /** Whether quit was asked (mode 0: the only mode). */
    virtual bool isQuitting(std::int32_t mode) const = 0;
    /** How long run() would wait now (ms; -1: until input or a wake-up). */
    virtual std::int64_t getWaitTime() const = 0;

    /** Hands arguments to the instance already running (mode 1, the only mode): the one holding the lock
        of the name this process's single-instance semaphore last asked for, through its hand-over socket
        (ArgumentHandOver.h). What that instance answered (a HandOverAnswer: not zero when it took them);
        0 with no such instance, another mode, or no answer within 5 s. */
    virtual std::int32_t forwardArguments(std::int32_t count, const char* const* arguments,
                                          std::int32_t mode) = 0;

    /** The process's idle task list (ZorvGetIdleTasks), which the run loop runs. The task is not retained:
        it removes itself before it goes. Adding one already there changes nothing (false). */
    virtual bool addIdleTask(IIdleTask* task) = 0;
    virtual bool removeIdleTask(IIdleTask* task) = 0;
    virtual std::int32_t countIdleTasks() const = 0;

    /** The update flag: raised while views restore a saved state. setUpdateFlag answers the old value. */
    virtual bool getUpdateFlag() const = 0;
    virtual bool setUpdateFlag(bool flag) = 0;

    /** A new window (count 1): a view whose coordinates are the window's, at a place on the screen with
        pixels per point. Null when the back end makes none. Closing it is releasing it after
        closeWindow. */
    virtual IView* createWindow(const Rect& screenRect, float scale) = 0;
    virtual void closeWindow(IView* window) = 0;
    /** The open windows in the order they were made; getWindow answers null outside 0..count-1 and hands
        out no reference. */
    virtual std::int32_t countWindows() const = 0;
    virtual IView* getWindow(std::int32_t index) const = 0;
    /** Brings the window in front of the others. */
    virtual void raiseWindow(IView* window) = 0;
    /** Whether the window is maximized (for a closed window: whether it was as it closed), and making it
        so. */
    virtual bool isWindowMaximized(IView* window) const = 0;
    virtual void setWindowMaximized(IView* window, bool maximized) = 0;
    /** Where the window was last while it was not maximized (screen coordinates): where it goes when its
        user restores it. */
    virtual Rect getWindowNormalRect(IView* window) const = 0;
    /** The pointer in screen coordinates. */
    virtual Point getPointerPosition() const = 0;
    /** The open window that took the last press (a button or a touch; not retained), with where it was in
        the window's coordinates; null when that window is closed, or before any press. */
    virtual IView* getPressWindow(Point& position) const = 0;

    virtual GUIBackend& getBackend() = 0;
    /** Replaces the back end (closing every window first); null takes a new one by the usual rule. */
    virtual void setBackend(std::shared_ptr<GUIBackend> backend) = 0;

protected:
    ~IGUI() = default;
};

IGUI& ZorvGetGUI();

/** Registers the view classes with the plug-in manager; a class registered already keeps its factory.
    Answers true. */
bool ZorvRegisterViewClasses();

/** Where key events go that neither the focused view nor its parents take (the command library installs
    its key routing here at start-up; views sit below the command table). Answers whether the key was
    taken. Not called while a modal popup is open. */
using UnhandledKeyHook = bool (*)(const KeyEvent& event);
/** Installs the hook (null removes it); answers the one it replaces. Main thread only. */
UnhandledKeyHook ZorvSetUnhandledKeyHook(UnhandledKeyHook hook);

/** The view that gets key and text-input events (not retained for the caller), or null for the window
    under the input. A press moves the focus to the view it lands on. */
IView* ZorvGetFocusView();
/** Moves the focus to a view in an open window (null clears it): the view that had it gets a focus
    event of type 1, the new one of type 0. False, nothing changed, for a view outside every window. */
bool ZorvSetFocusView(IView* view);

/** Brings the GUI back to its state before start-up (tests): no windows, idle tasks, application or
    quit, the update flag down, no key hook, a new headless back end. Main thread only. */
void ZorvResetGUI();

} // namespace tz
