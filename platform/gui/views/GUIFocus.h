// GUIFocus: the view with the keyboard focus, and the keys and text input it is offered first; what no
// view takes goes to the program's key hook. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"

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

    void handleKey(NativeView& root, const KeyEvent& input);
    void handleTextInput(NativeView& root, const BackendEvent& input);

    NativeView* view() const { return focus.get(); }
    /** Gives view the focus (null: none); false for a view outside the open windows. */
    bool set(NativeView* view);
    /** A press moves the focus quietly; only a view that took the focus (set) hears that it lost it. */
    void pressFocus(NativeView* view);
    /** Whether an editor holds the focus: text input (and the input method's window) only then. */
    bool wantsText() const { return focus && focusTaken; }
    UnhandledKeyHook setKeyHook(UnhandledKeyHook hook) { return std::exchange(keyHook, hook); }
    /** The view leaves its window: the focus goes when it was in its tree. */
    void viewDetached(NativeView* view);
    void reset();

private:
    /** Offers a key or text event to the focused view in root's tree (root itself without one), then to
        its parents until one takes it. */
    template <class Event>
    bool offerToFocus(NativeView& root, Event& event);
    /** The focus goes to view; the view losing it and the one gaining it are told. */
    void moveFocus(NativeView* view);

    const GUIWindows& windows;
    GUIPointer& pointer;
    GUIPopups& popups;
    GUITooltips& tooltips;
    ObjectRef<NativeView> focus;
    bool focusTaken = false; // the focus was given by set, not by a press
    UnhandledKeyHook keyHook = nullptr;
};

} // namespace tz
