// A window's popup layer: views shown above the window's view tree (popups, menus, alerts, dialog
// forms, tooltips, sprites), placed inside the window, and the modal run that waits for one to close.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IView;

/** Flags of a popup layer. */
enum PopupFlags : std::uint32_t {
    /** Input outside the layer reaches nothing below it; keys go to the focus inside the layer (or the
        layer itself), an Escape it leaves closes it with code 0, and no key reaches the unhandled-key
        hook while it is open. */
    kPopupModal = 0x1,
    /** A press outside the layer closes it with code 0 and goes no further. Topmost and not modal (a
        menu), it takes an Escape first: one that its focus leaves closes it with 0, and only it. */
    kPopupCloseOutside = 0x2,
    /** The layer only shows: the pointer passes through it (tooltips, sprites). */
    kPopupPassive = 0x4,
    /** The layer keeps its place even where it leaves the window (drawing clips it): sprites. */
    kPopupUnclamped = 0x8,
};

/** Codes a popup is closed with by the GUI itself. */
inline constexpr std::int32_t kPopupClosedByGUI = 0;

/** The most modal runs in progress at once; a deeper one is refused (answers 0 at once). */
inline constexpr std::int32_t kMaxModalDepth = 32;

/** Shows popup (a view made by the GUI, without parent) as the top layer of window, at place (window
    coordinates), moved into the window and shrunk to it where it does not fit. The layer belongs to the
    window's tree for coordinates, invalidation and drawing but is none of its children; the GUI keeps a
    reference until it closes. A modal layer cancels the gestures under way in the window. False for a
    view that cannot be shown (null, foreign, with a parent, shown already, a window) or a window that is
    not open. Main thread only, as all below. */
bool ZorvShowPopup(IView* window, IView* popup, const Rect& place, std::uint32_t flags);

/** Closes the layer of popup with code (the answer of a modal run waiting for it); false when popup is
    not shown. The view gets the removed event and the GUI drops its reference. */
bool ZorvClosePopup(IView* popup, std::int32_t code);

/** Shows popup with kPopupModal added and runs passes of the run loop until it closes; answers its code.
    With the headless back end the run reads the input queued (before it or by its own handlers) and,
    once the queue is empty and the popup still open, closes it with 0. A quit, a closed window, or a
    refused popup end it with 0. */
std::int32_t ZorvRunPopup(IView* window, IView* popup, const Rect& place, std::uint32_t flags);

/** The layers of a window, bottom first; null outside 0..count-1 (no reference for the caller). */
std::int32_t ZorvCountPopups(IView* window);
IView* ZorvGetPopup(IView* window, std::int32_t index);

/** place moved into a window of the given size and shrunk to it where it does not fit. */
Rect ZorvClampPopupRect(const Rect& place, std::int32_t windowWidth, std::int32_t windowHeight);

} // namespace tz
