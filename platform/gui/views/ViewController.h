// The faces a view's controller offers the GUI (IViewController, its mouse and touch handlers) and the
// view's face for setting its controller (IViewControllerHost).
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/views/Events.h"

#include <cstdint>

namespace tz {

class IMouseHandler;
class ITouchHandler;

/** What a controller answers to the native view, operation by operation in this order. The view hands
    every event to handleEvent; the rest are the controller's handlers per event class and type. */
class IViewController : public IUnknown {
public:
    static constexpr UID iid{0x039CA430, 0x93AD, 0x45D1, 0x95, 0x19, 0x95, 0xA4, 0x81, 0x0A, 0x66, 0xB5};

    /** 1. The dispatcher: answers whether the event was taken. */
    virtual bool handleEvent(GUIEvent& event) = 0;
    /** 2. A new handler for the gesture a press begins (count 1, the GUI releases it), or null. */
    virtual IMouseHandler* createMouseHandler(const MouseEvent& event) = 0;
    /** 3. A new handler for the touch that begins (count 1, the GUI releases it), or null. */
    virtual ITouchHandler* createTouchHandler(const TouchEvent& event) = 0;
    /** 4., 5. Objects the controller stands for (not retained), or null. */
    virtual IUnknown* getControllerObject() = 0;
    virtual IUnknown* getControllerObserver() = 0;
    /** 6. The attached object's controller-side face (not retained), or null. */
    virtual IUnknown* getAttachedController() = 0;
    /** 7. The controller ends (called by its owner, never by the view, which only releases it). */
    virtual void destroy() = 0;

    // 8.-34. One handler per event class and type.
    virtual void onViewUpdate(const ViewEvent& event) = 0;                // 11, 1
    virtual void onAttached(IUnknown* object) = 0;                        // 11, 4
    virtual void onRemoved(IUnknown* object) = 0;                         // 11, 5
    virtual void onActivate(bool active) = 0;                             // 11, 2 (true) and 11, 3 (false)
    virtual void onSize(const ViewEvent& event) = 0;                      // 11, 6
    virtual void onRefresh(const ViewEvent& event) = 0;                   // 11, 7
    virtual void onDisplayChanged(const ViewEvent& event) = 0;            // 11, 8
    virtual void onStyleChanged(const ViewEvent& event) = 0;              // 11, 9
    virtual void onWindowEvent(const GUIEvent& event) = 0;                // 12
    virtual void onColorSchemeChanged(const ColorSchemeEvent& event) = 0; // 13
    virtual void draw(const ViewEvent& event) = 0;                        // 11, 0
    virtual bool onMouseDown(MouseEvent& event) = 0;                      // 2, 0
    virtual bool onMouseUp(MouseEvent& event) = 0;                        // 2, 1
    virtual bool onMouseEnter(MouseEvent& event) = 0;                     // 2, 2
    virtual bool onMouseMove(MouseEvent& event) = 0;                      // 2, 3
    virtual bool onMouseLeave(MouseEvent& event) = 0;                     // 2, 4
    virtual bool onMouseWheel(WheelEvent& event) = 0;                     // 3
    virtual bool onTooltip(GUIEvent& event) = 0;                          // 8
    virtual bool onContextMenu(GUIEvent& event) = 0;                      // 9
    virtual bool onGesture(GestureEvent& event) = 0;                      // 4
    virtual bool onFocus(GUIEvent& event) = 0;                            // 6
    virtual bool onKeyDown(KeyEvent& event) = 0;                          // 1, 0
    virtual bool onKeyUp(KeyEvent& event) = 0;                            // 1, 1
    virtual bool onDragEnter(DragEvent& event) = 0;                       // 7, 0
    virtual bool onDragOver(DragEvent& event) = 0;                        // 7, 1
    virtual bool onDragLeave(DragEvent& event) = 0;                       // 7, 2
    virtual bool onDrop(DragEvent& event) = 0;                            // 7, 3

protected:
    ~IViewController() = default;
};

/** The view's face for its controller: the view retains the controller it is given until it goes (or is
    given another). */
class IViewControllerHost : public IUnknown {
public:
    static constexpr UID iid{0x4003F312, 0x1C59, 0x46F8, 0x92, 0xC0, 0x54, 0xEC, 0xCD, 0x45, 0xD4, 0xEF};

    virtual void setController(IViewController* controller) = 0;
    /** The controller (not retained), or null. */
    virtual IViewController* getController() const = 0;

protected:
    ~IViewControllerHost() = default;
};

/** Move flags of IMouseHandler::track. */
enum MoveFlags : std::int32_t { kMoveMoved = 1, kMoveKeys = 2 };

/** Follows one press from begin to end. The GUI calls begin, then track for every move or key change
    (until it answers false), trackKeys when only keys changed, and end (canceled when the view went or
    lost the pointer); then it releases the handler. */
class IMouseHandler : public IUnknown {
public:
    static constexpr UID iid{0x046FE558, 0x669C, 0x4CF4, 0xA3, 0x85, 0x2D, 0xB6, 0xD2, 0xA0, 0xB2, 0x58};

    /** Flags given to the GUI; 0x30 asks for touch feedback. */
    virtual std::uint32_t getFlags() const = 0;
    virtual void begin(const MouseEvent& event) = 0;
    /** move flags are MoveFlags; false stops the tracking. */
    virtual bool track(const MouseEvent& event, std::int32_t moveFlags) = 0;
    virtual bool trackKeys(const MouseEvent& event) = 0;
    virtual void end(const MouseEvent& event, bool canceled) = 0;
    virtual void destroy() = 0;
    // Hooks of the handler's own class.
    virtual void onBegin() = 0;
    virtual bool onMove(std::int32_t moveFlags) = 0;
    virtual void onEnd(bool canceled) = 0;
    virtual bool onKeys() = 0;

protected:
    ~IMouseHandler() = default;
};

/** Follows one touch: begin with its first event, handleTouch for each later one (types 3 to 5 are
    refused), end when it is cancelled or its view goes. The GUI releases it afterwards. */
class ITouchHandler : public IUnknown {
public:
    static constexpr UID iid{0x30D0BC8C, 0x84EB, 0x48FE, 0xA9, 0xE4, 0x18, 0x54, 0xAD, 0xA2, 0x40, 0xAA};

    virtual void begin(const TouchEvent& event) = 0;
    virtual bool handleTouch(const TouchEvent& event) = 0;
    virtual void end(bool canceled) = 0;

protected:
    ~ITouchHandler() = default;
};

} // namespace tz
