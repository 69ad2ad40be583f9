// GUIFocus: the view with the keyboard focus, and the keys and text input it is offered first; what no
// view takes goes to the program's key hook. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"

#include <utility>

namespace tz {

class GUIPointer;
class GUIPopups;
class GUITooltips;
class GUIWindows;

class GUIFocus {
public:
    GUIFocus(const GUIWindows& windows, GUIPointer& pointer, GUIPopups& popups, GUITooltips& tooltips)
        : windows(windows), pointer(pointer), popups(popups), tooltips(tooltips) {}

    void handleKey(NativeView& root, const KeyEvent& input) TZ_REQUIRES(theMainThread);
    void handleTextInput(NativeView& root, const BackendEvent& input) TZ_REQUIRES(theMainThread);

    NativeView* view() const TZ_REQUIRES(theMainThread) { return focus.get(); }
    /** Gives view the focus (null: none); false for a view outside the open windows. */
    bool set(NativeView* view) TZ_REQUIRES(theMainThread);
    /** A press moves the focus quietly; only a view that took the focus (set) hears that it lost it. */
    void pressFocus(NativeView* view) TZ_REQUIRES(theMainThread);
    /** Whether an editor holds the focus: text input (and the input method's window) only then. */
    bool wantsText() const TZ_REQUIRES(theMainThread) { return focus && focusTaken; }
    UnhandledKeyHook setKeyHook(UnhandledKeyHook hook) TZ_REQUIRES(theMainThread) {
        return std::exchange(keyHook, hook);
    }
    /** The view leaves its window: the focus goes when it was in its tree. */
    void viewDetached(NativeView* view) TZ_REQUIRES(theMainThread);
    void reset() TZ_REQUIRES(theMainThread);

private:
    /** Offers a key or text event to the focused view in root's tree (root itself without one), then to
        its parents until one takes it. */
    template <class Event>
    bool offerToFocus(NativeView& root, Event& event) TZ_REQUIRES(theMainThread);
    /** The focus goes to view; the view losing it and the one gaining it are told. */
    void moveFocus(NativeView* view) TZ_REQUIRES(theMainThread);

    const GUIWindows& windows;
    GUIPointer& pointer;
    GUIPopups& popups;
    GUITooltips& tooltips;
    ObjectRef<NativeView> focus TZ_GUARDED_BY(theMainThread);
    bool focusTaken TZ_GUARDED_BY(theMainThread) = false; // the focus was given by set, not by a press
    UnhandledKeyHook keyHook TZ_GUARDED_BY(theMainThread) = nullptr;
};

} // namespace tz
