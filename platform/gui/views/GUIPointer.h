// GUIPointer: the mouse over the windows — presses offered to the views up the tree, the mouse handler
// a press began, the view under the pointer, and where the last press was. Main thread only.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUIPopups.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class GUIDrags;
class GUIFocus;
class GUITooltips;
class GUIWindows;

class GUIPointer {
public:
    GUIPointer(GUIWindows& windows, GUIPopups& popups, GUITooltips& tooltips, GUIFocus& focus,
               GUIDrags& drags)
        : windows(windows), popups(popups), tooltips(tooltips), focus(focus), drags(drags) {}

    void handleMouse(NativeView& root, const MouseEvent& input) TZ_REQUIRES(theMainThread);

    /** Offers a positional event to the view under the point, then to its parents until one takes it. */
    template <class Event>
    static void bubble(NativeView& root, Point at, Event event) TZ_REQUIRES(theMainThread) {
        ObjectRef<NativeView> view(GUIPopups::hitTest(root, at));
        while (view) {
            event.position = view->windowToView(at);
            if (view->dispatch(event)) return;
            view.assign(view->parentView());
        }
    }

    /** A view's controller may take the press with a mouse handler, which then follows the mouse. */
    bool beginPress(NativeView* view, const MouseEvent& event) TZ_REQUIRES(theMainThread);
    void cancelTracking() TZ_REQUIRES(theMainThread);
    /** Cancels the mouse handler when it follows a view of within's tree (any for null); with outside,
        when it follows one outside it. */
    void cancelWithin(NativeView* within, bool outside = false) TZ_REQUIRES(theMainThread);
    /** A handler whose flags ask for it gets a move call on every pass, so that it can act on time alone,
        such as a touch delay running out without a move. */
    void poll() TZ_REQUIRES(theMainThread);
    /** Whether the mouse handler wants a call on every pass. */
    bool wantsPeriodic() const TZ_REQUIRES(theMainThread);
    /** The modifier keys changed while a handler follows the mouse: it hears so. */
    void keysChanged(std::uint32_t keys) TZ_REQUIRES(theMainThread);

    /** A press or touch at a window point: where a popup asked by it opens. */
    void notePress(NativeView& root, Point at) TZ_REQUIRES(theMainThread) {
        lastPress = PressPlace{ObjectRef<NativeView>(&root), at};
    }
    /** The open window of the last press or touch and where it was (window coordinates), or null. */
    NativeView* pressWindow(Point& position) const TZ_REQUIRES(theMainThread);
    /** The window closes while its layers still show: the view under the pointer hears it leave. */
    void windowClosing(NativeView* view) TZ_REQUIRES(theMainThread);
    /** The view leaves its window: the pointer is no longer over it. */
    void viewDetached(NativeView* view) TZ_REQUIRES(theMainThread);
    /** The window closed: a press in it is forgotten. */
    void forgetPress(NativeView* root) TZ_REQUIRES(theMainThread) {
        if (lastPress.root.get() == root) lastPress = PressPlace{};
    }
    void reset() TZ_REQUIRES(theMainThread) { hover.reset(); }

private:
    // A mouse handler's flag bit 1 asks for periodic move calls, which carry move flag bit 2.
    static constexpr std::uint32_t kHandlerPeriodic = 2;
    static constexpr std::int32_t kMovePeriodic = 4;

    struct Tracking {
        ObjectRef<NativeView> view;
        ObjectRef<IMouseHandler> handler;
        MouseEvent last;
    };
    struct Press {
        NativeView* view = nullptr;
        bool tried = false;
    };
    struct PressPlace {
        ObjectRef<NativeView> root;
        Point at; // window coordinates
    };

    void press(NativeView& root, Point at, const MouseEvent& input) TZ_REQUIRES(theMainThread);
    void hoverMove(NativeView& root, Point at, const MouseEvent& input, bool move) TZ_REQUIRES(theMainThread);
    void trackMove(Point at, const MouseEvent& input) TZ_REQUIRES(theMainThread);
    void finishTracking(MouseEvent event, bool canceled) TZ_REQUIRES(theMainThread);

    GUIWindows& windows;
    GUIPopups& popups;
    GUITooltips& tooltips;
    GUIFocus& focus;
    GUIDrags& drags;
    Tracking tracking TZ_GUARDED_BY(theMainThread);
    Press pressed TZ_GUARDED_BY(theMainThread);
    ObjectRef<NativeView> hover TZ_GUARDED_BY(theMainThread);
    PressPlace lastPress TZ_GUARDED_BY(theMainThread); // the window and place of the last press or touch
};

} // namespace tz
