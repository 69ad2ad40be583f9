// UserControl: the base of the system's own drawn controls, the controller of a native view made by class
// identifier; its mouse handlers and the record that changes a view's style words.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <utility>

namespace tz {

class IVisualStyle;

class IHelpInformation;

/** A drawn control. The constructor makes the native view (class kUserControlViewClass) and becomes its
    controller: the view keeps the control alive, and the control ends when its view drops it. The view's
    first reference belongs to whoever made the control (take it over with adoptRef(control->getView()),
    or use make). When no view can be made the control has none, skips every view step, and its own first
    reference stays with its maker. Main thread only. */
class UserControl : public Implements<Object, IViewController> {
    DECLARE_CLASS(UserControl, Object)
public:
    class MouseHandler;

    /** A zero rectangle, zero style words and an empty title keep the view's own. */
    explicit UserControl(const Rect& size = Rect(), std::uint32_t style = 0, std::uint32_t style2 = 0,
                         const String& title = String());
    /** Releases the attached object; the view is not the control's to release. */
    ~UserControl() override;

    /** Makes a control of class T and answers its view (the maker's reference), or null when no view
        could be made (the control is then released). */
    template <class T, class... Args>
    static ObjectRef<IView> make(Args&&... args) {
        auto* control = new T(std::forward<Args>(args)...);
        if (IView* view = control->getView()) return adoptRef(view);
        ObjectRef<T> dropped = adoptRef(control);
        return nullptr;
    }

    /** The native view (not retained), or null. */
    IView* getView() const {
        TZ_ASSERT_MAIN_THREAD();
        return view;
    }
    /** The view's visual style (property 5; the view keeps it), or null. */
    IVisualStyle* getVisualStyle() const;
    /** The attached object (retained), whose controller-side face getAttachedController answers. */
    void setAttachedObject(IUnknown* object) {
        TZ_ASSERT_MAIN_THREAD();
        attached.assign(object);
    }
    IUnknown* getAttachedObject() const {
        TZ_ASSERT_MAIN_THREAD();
        return attached.get();
    }

    /** The set-up of a new native view: the application theme as kViewTheme (no reference of its own);
        the size (a width or height below 1 keeps the view's, set with flag 1); property 3 when a style
        word is not zero; property 1 when the title is not empty. */
    static void setupView(IView& view, const Rect& size, std::uint32_t style, std::uint32_t style2,
                          const String& title);

    /** A new control without a native view that shares the attached object. */
    Object* clone() const override;

    // IViewController
    bool handleEvent(GUIEvent& event) override;
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    IUnknown* getControllerObject() override { return nullptr; }
    IUnknown* getControllerObserver() override { return nullptr; }
    IUnknown* getAttachedController() override;
    /** Leaves the view, which drops its reference (ending the control when it was the last). */
    void destroy() override;

    void onViewUpdate(const ViewEvent& event) override;
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    void onActivate(bool active) override;
    void onSize(const ViewEvent& event) override;
    void onRefresh(const ViewEvent& event) override;
    void onDisplayChanged(const ViewEvent& event) override;
    void onStyleChanged(const ViewEvent& event) override;
    void onWindowEvent(const GUIEvent& event) override;
    void onColorSchemeChanged(const ColorSchemeEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseUp(MouseEvent& event) override;
    bool onMouseEnter(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;
    bool onTooltip(GUIEvent& event) override;
    bool onContextMenu(GUIEvent& event) override;
    bool onGesture(GestureEvent& event) override;
    bool onFocus(GUIEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    bool onKeyUp(KeyEvent& event) override;
    /** A drag that enters takes the handler createDragHandler makes (none: the drag is not taken); it
        gets the drag's events over the control and its end at the leave or the drop. */
    bool onDragEnter(DragEvent& event) override;
    bool onDragOver(DragEvent& event) override;
    bool onDragLeave(DragEvent& event) override;
    bool onDrop(DragEvent& event) override;

    /** The handler of a drag that enters the control, or null (here) to leave the drag to others. */
    virtual ObjectRef<IDragHandler> createDragHandler(const DragEvent& event);

protected:
    /** A copy without a native view that shares the attached object: the start of a subclass's clone.
        Its maker holds its only reference. */
    UserControl(const UserControl& other);
    UserControl& operator=(const UserControl&) = delete;

    /** The native view's own handling of the event: what it answers; false without a view. */
    bool forwardToView(GUIEvent& event);

private:
    IView* view TZ_GUARDED_BY(theMainThread) = nullptr; // not owned: the view owns this control
    ObjectRef<IUnknown> attached TZ_GUARDED_BY(theMainThread);
    // Of the drag over the control, while it lasts.
    ObjectRef<IDragHandler> dragHandler TZ_GUARDED_BY(theMainThread);

    /** The drag handler's end, when one is held. */
    void endDrag() TZ_REQUIRES(theMainThread);
};

/** Follows one press of a control: keeps the first, previous and current mouse records. The GUI releases
    it after end. */
class UserControl::MouseHandler : public Implements<Object, IMouseHandler> {
    DECLARE_CLASS(MouseHandler, Object)
public:
    /** control is not retained: the view that owns it may let it go during a gesture, and getControl
        then answers null. Flags 0x30 ask for touch feedback. */
    explicit MouseHandler(UserControl* control = nullptr, std::uint32_t flags = 0);
    MouseHandler(const MouseHandler& other);
    MouseHandler& operator=(const MouseHandler&) = delete;

    /** A mouse record of the type from a touch event (MouseTracker): the touch's time in seconds, the
        event's keys with the left button, its input source and data, one click, the touch's window position
       in the view's coordinates, final word 0; the empty record of the type when the touch is not found. */
    static MouseEvent makeMouseEvent(const TouchEvent& touch, std::int32_t type, const IView* view);

    const MouseEvent& getFirst() const { return first; }
    const MouseEvent& getPrevious() const { return previous; }
    const MouseEvent& getCurrent() const { return current; }
    /** The control, or null once it is gone. */
    UserControl* getControl() const { return control.get(); }

    /** Fills the help information shown in help mode at a press; false (nothing shown) by default. */
    virtual bool getHelpInfo(IHelpInformation& information);

    // IMouseHandler
    std::uint32_t getFlags() const override { return flags; }
    void begin(const MouseEvent& event) override;
    bool track(const MouseEvent& event, std::int32_t moveFlags) override;
    bool trackKeys(const MouseEvent& event) override;
    void end(const MouseEvent& event, bool canceled) override;
    /** Nothing: the GUI's release ends the handler. */
    void destroy() override {}
    void onBegin() override {}
    bool onMove(std::int32_t) override { return true; }
    void onEnd(bool) override {}
    bool onKeys() override { return false; }

protected:
    std::uint32_t flags = 0;
    MouseEvent first;
    MouseEvent previous;
    MouseEvent current;
    WeakRef<UserControl> control;
};

/** The two style words of a view, read, changed bit by bit and applied back. */
struct PackedOption {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    IView* target = nullptr; // not retained

    /** The view's style words (0, 0 for a null view). */
    static PackedOption read(IView* view);
    /** Sets the target's property 3 from the two words, packed unsigned (the first in the low half). */
    void apply() const;
};

} // namespace tz
