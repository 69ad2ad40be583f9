/*
 * Ties a control to a native view and routes the view's events to overridable handlers. The
 * constructor makes the view and installs the control as its controller; from then on the view's
 * reference keeps the control alive, until destroy takes that link away. handleEvent picks the
 * handler by event class and type, and some default handlers pass the event back to the view
 * through forwardToView. One drag handler serves a drag from enter to leave or drop. The mouse
 * handler part keeps the first, previous and current events of a gesture, and PackedOption carries
 * a view's two style words.
 */
#include "framework/application/gui/UserControl.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

DEFINE_CLASS_ABSTRACT(UserControl, Object, "UserControl");
DEFINE_CLASS(UserControl::MouseHandler, Object, "UserControl::MouseHandler");

// UserControl

UserControl::UserControl(const Rect& size, std::uint32_t style, std::uint32_t style2, const String& title) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IView> made = createView(kUserControlViewClass);
    ObjectRef<IViewControllerHost> host =
        made ? adoptRef(tz::queryInterface<IViewControllerHost>(made.get())) : nullptr;
    if (!host) return; // no view: the maker keeps this control's only reference
    host->setController(this);
    if (host->getController() != this) return; // the view keeps no reference: as without a view
    // The view's reference keeps the control from now on; the maker holds the view's first reference.
    view = made.detach();
    // This must follow setController: with the view's reference taken, dropping the one from
    // construction leaves the control alive. Done earlier, it could end the control inside its own
    // constructor.
    release();
    // Runs once view is set, so a handler reached through the setters has a view to forward to.
    // Virtual calls made from here still land in this class, because a derived constructor has not
    // run yet.
    setupView(*view, size, style, style2, title);
}

UserControl::~UserControl() = default;

IVisualStyle* UserControl::getVisualStyle() const {
    TZ_ASSERT_MAIN_THREAD();
    Variant value;
    // Null comes back for a control without a view, a view without the property, or an object that
    // does not answer IVisualStyle.
    if (!view || !view->getProperty(value, kViewVisualStyle)) return nullptr;
    IUnknown* object = value.asUnknown();
    ObjectRef<IVisualStyle> style = object ? adoptRef(tz::queryInterface<IVisualStyle>(object)) : nullptr;
    return style.get(); // the view keeps it
}

// The copy shares the attached object but does not take over the view, whose controller stays the
// original.
UserControl::UserControl(const UserControl& other) : Implements(other), attached(other.attached) {}

Object* UserControl::clone() const { return new UserControl(*this); }

void UserControl::setupView(IView& target, const Rect& size, std::uint32_t style, std::uint32_t style2,
                            const String& title) {
    if (ITheme* theme = getApplicationTheme()) {
        VariantData value;
        value.type = VariantData::kObject; // the view keeps its own reference
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(theme));
        target.setProperty(kViewTheme, value);
    }
    // Widened before subtracting, because the difference of two 32-bit edges can overflow:
    // -2000000000 to 2000000000 is 4000000000 wide.
    const std::int64_t width = std::int64_t{size.right} - size.left;
    const std::int64_t height = std::int64_t{size.bottom} - size.top;
    if (width >= 1 && height >= 1) {
        target.setSize(size, kSizeAnnounce);
    } else if (width >= 1) {
        // Only the width is usable, so the view keeps its position and height and the given left
        // edge serves only to work out the width. A size of (10, 0, 110, 0) turns a current (5, 5,
        // 25, 45) into (5, 5, 105, 45).
        Rect current = target.getSize();
        current.right = current.left + static_cast<std::int32_t>(width);
        target.setSize(current, kSizeAnnounce);
    } else if (height >= 1) {
        Rect current = target.getSize();
        current.bottom = current.top + static_cast<std::int32_t>(height);
        target.setSize(current, kSizeAnnounce);
    }
    // Two zero style words, like an empty title below, mean "leave what the view has", so neither
    // can be cleared through here.
    if (style != 0 || style2 != 0) View::setStyle(&target, style, style2);
    if (!title.isEmpty()) View::setTitle(&target, title);
}

bool UserControl::forwardToView(GUIEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    return view && view->handleDefault(event);
}

bool UserControl::handleEvent(GUIEvent& event) {
    // A class or type outside the GUI's table has no handler; its record may not even be of the class.
    if (!isKnownEvent(event)) return false;
    switch (event.eventClass) {
    case kKeyEvent:
        if (event.type == KeyEvent::kDown) return onKeyDown(static_cast<KeyEvent&>(event));
        if (event.type == KeyEvent::kUp) return onKeyUp(static_cast<KeyEvent&>(event));
        return false;
    case kMouseEvent: {
        auto& mouse = static_cast<MouseEvent&>(event);
        switch (event.type) {
        case MouseEvent::kDown:
            return onMouseDown(mouse);
        case MouseEvent::kUp:
            return onMouseUp(mouse);
        case MouseEvent::kEnter:
            return onMouseEnter(mouse);
        case MouseEvent::kMove:
            return onMouseMove(mouse);
        case MouseEvent::kLeave:
            return onMouseLeave(mouse);
        default:
            return false;
        }
    }
    case kWheelEvent:
        return onMouseWheel(static_cast<WheelEvent&>(event));
    case kGestureEvent:
        return onGesture(static_cast<GestureEvent&>(event));
    case kFocusEvent:
        return onFocus(event);
    case kDragEvent: {
        auto& drag = static_cast<DragEvent&>(event);
        switch (event.type) {
        case DragEvent::kEnter:
            return onDragEnter(drag);
        case DragEvent::kOver:
            return onDragOver(drag);
        case DragEvent::kLeave:
            return onDragLeave(drag);
        case DragEvent::kDrop:
            return onDrop(drag);
        default:
            return false;
        }
    }
    case kTooltipEvent:
        return onTooltip(event);
    case kContextMenuEvent:
        return onContextMenu(event);
    case kViewEvent: {
        auto& viewEvent = static_cast<ViewEvent&>(event);
        switch (event.type) {
        case ViewEvent::kDraw:
            draw(viewEvent);
            return true;
        case ViewEvent::kUpdate:
            // The update is only observed: the answer is false even though the handler has run,
            // unlike the other view events handled here.
            onViewUpdate(viewEvent);
            return false;
        case ViewEvent::kActivate:
            onActivate(true);
            return true;
        case ViewEvent::kDeactivate:
            onActivate(false);
            return true;
        case ViewEvent::kAttached:
            onAttached(viewEvent.object);
            return true;
        case ViewEvent::kRemoved:
            onRemoved(viewEvent.object);
            return true;
        case ViewEvent::kSized:
            onSize(viewEvent);
            return true;
        case ViewEvent::kRefresh:
            onRefresh(viewEvent);
            return true;
        case ViewEvent::kDisplayChanged:
            onDisplayChanged(viewEvent);
            return true;
        case ViewEvent::kStyleChanged:
            onStyleChanged(viewEvent);
            return true;
        default:
            return false;
        }
    }
    case kWindowEvent:
        onWindowEvent(event);
        return true;
    case kColorSchemeEvent:
        onColorSchemeChanged(static_cast<ColorSchemeEvent&>(event));
        return true;
    default:
        return false; // touch (5), command (10) and anything unknown
    }
}

IMouseHandler* UserControl::createMouseHandler(const MouseEvent&) { return nullptr; }
ITouchHandler* UserControl::createTouchHandler(const TouchEvent&) { return nullptr; }

IUnknown* UserControl::getAttachedController() {
    TZ_ASSERT_MAIN_THREAD();
    if (!attached) return nullptr;
    void* out = nullptr;
    if (attached->queryInterface(IViewController::iid, &out) != kResultOk || !out) return nullptr;
    auto* face = static_cast<IUnknown*>(out);
    face->release(); // the attached object keeps it
    return face;
}

void UserControl::destroy() {
    TZ_ASSERT_MAIN_THREAD();
    IView* owner = view;
    if (!owner) return;
    ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(owner));
    // If another controller has been installed meanwhile, the view is no longer this control's to
    // release and nothing is changed.
    if (!host || host->getController() != this) return;
    // Cleared before the controller is taken off, since this object may be gone afterwards and its
    // members must not be written then. It also makes a nested destroy return at once, while host
    // keeps the view alive until the end.
    view = nullptr;
    host->setController(nullptr); // may end this control: nothing may follow
}

void UserControl::onViewUpdate(const ViewEvent&) {}
void UserControl::onAttached(IUnknown*) {}
void UserControl::onRemoved(IUnknown*) {}
void UserControl::onActivate(bool) {}

void UserControl::onSize(const ViewEvent& event) {
    // The incoming event is const and forwardToView needs one that can be changed, so a new event
    // carries over the object, rectangle and value.
    ViewEvent sized(ViewEvent::kSized);
    sized.object = event.object;
    sized.rect = event.rect;
    sized.value = event.value;
    forwardToView(sized);
}

void UserControl::onRefresh(const ViewEvent&) {}
void UserControl::onDisplayChanged(const ViewEvent&) {}
void UserControl::onStyleChanged(const ViewEvent&) {}
void UserControl::onWindowEvent(const GUIEvent&) {}
void UserControl::onColorSchemeChanged(const ColorSchemeEvent&) {}

void UserControl::draw(const ViewEvent& event) {
    // A copy again, so anything the view writes into the event stays away from the caller's.
    ViewEvent copy = event;
    forwardToView(copy);
}

// Of the defaults below, mouse down, wheel and gesture go on to the view. Move, leave and focus
// simply count as handled, while mouse up, enter, tooltip, context menu and both key events are
// reported as not handled.
bool UserControl::onMouseDown(MouseEvent& event) { return forwardToView(event); }
bool UserControl::onMouseUp(MouseEvent&) { return false; }
bool UserControl::onMouseEnter(MouseEvent&) { return false; }
bool UserControl::onMouseMove(MouseEvent&) { return true; }
bool UserControl::onMouseLeave(MouseEvent&) { return true; }
bool UserControl::onMouseWheel(WheelEvent& event) { return forwardToView(event); }
bool UserControl::onTooltip(GUIEvent&) { return false; }
bool UserControl::onContextMenu(GUIEvent&) { return false; }
bool UserControl::onGesture(GestureEvent& event) { return forwardToView(event); }
bool UserControl::onFocus(GUIEvent&) { return true; }
bool UserControl::onKeyDown(KeyEvent&) { return false; }
bool UserControl::onKeyUp(KeyEvent&) { return false; }

bool UserControl::onDragEnter(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    endDrag(); // a drag that ended without a leave or a drop here
    dragHandler = createDragHandler(event);
    // The local reference keeps the handler alive during its own call, even if that call leads to
    // endDrag or to another drag replacing the member.
    ObjectRef<IDragHandler> handler = dragHandler;
    if (!handler) return false;
    if (handler->dragEnter(event)) return true;
    // A handler that refuses the drag still gets its dragEnd and is dropped, so a later drop finds
    // none and answers false.
    endDrag();
    return false;
}

bool UserControl::onDragOver(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IDragHandler> handler = dragHandler;
    // Without a handler the event counts as handled, although the enter before it answered false.
    return handler ? handler->dragOver(event) : true;
}

bool UserControl::onDragLeave(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (ObjectRef<IDragHandler> handler = dragHandler) {
        handler->dragLeave(event);
        endDrag();
    }
    return true;
}

bool UserControl::onDrop(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IDragHandler> handler = dragHandler;
    if (!handler) return false;
    // The handler hears drop before dragEnd, and its answer is kept across the cleanup.
    const bool taken = handler->drop(event);
    endDrag();
    return taken;
}

ObjectRef<IDragHandler> UserControl::createDragHandler(const DragEvent&) { return nullptr; }

void UserControl::endDrag() {
    // The member is emptied before dragEnd runs, so a nested endDrag finds nothing and each
    // handler is ended once.
    if (ObjectRef<IDragHandler> handler = std::move(dragHandler)) handler->dragEnd();
}

// UserControl::MouseHandler

UserControl::MouseHandler::MouseHandler(UserControl* control, std::uint32_t flags)
    : flags(flags), control(control) {}

// A copy made during a gesture carries the same three events, flags and control, while the base
// part starts fresh.
UserControl::MouseHandler::MouseHandler(const MouseHandler& other)
    : Implements(), flags(other.flags), first(other.first), previous(other.previous), current(other.current),
      control(other.control) {}

MouseEvent UserControl::MouseHandler::makeMouseEvent(const TouchEvent& touch, std::int32_t type,
                                                     const IView* view) {
    // The touch is looked up by its identifier; with no list or no match, the caller gets an event
    // with nothing but its type set.
    const TouchInfo* info = touch.touches ? touch.touches->find(touch.touchId) : nullptr;
    MouseEvent event(type);
    if (!info) return event; // the empty record
    // Scaled by a thousandth: a touch time of 1500 becomes 1.5.
    event.time = static_cast<double>(info->time) * 0.001;
    // A touch has no buttons, so it is presented as the left one held, in the up event too.
    // Between two found touches, a difference in keys therefore comes from the other bits.
    event.keys = touch.keys | kLeftButton;
    event.inputSource = touch.inputSource;
    event.clickCount = 1;
    // The length is that of the target array, so the touch's array must be at least as long.
    std::memcpy(event.inputData, touch.inputData, sizeof event.inputData);
    // Without a view the position stays in window coordinates.
    event.position = view ? view->windowToView(info->windowPosition) : info->windowPosition;
    event.finalWord = 0;
    return event;
}

bool UserControl::MouseHandler::getHelpInfo(IHelpInformation&) { return false; }

void UserControl::MouseHandler::begin(const MouseEvent& event) {
    // All three events start as the down event, so onBegin and the first onMove already find a
    // valid previous one.
    first = event;
    previous = event;
    current = event;
    onBegin();
    IHelpManager& help = ZorvGetHelpManager();
    // Help comes on top of the gesture, which has begun by now, and is shown only when getHelpInfo
    // answers true; the default answers false.
    if (!help.isHelpMode()) return;
    ObjectRef<IHelpInformation> information = createGuiObject<IHelpInformation>(kHelpInformationClass);
    if (information && getHelpInfo(*information)) help.showInformation(information.get());
}

bool UserControl::MouseHandler::track(const MouseEvent& event, std::int32_t moveFlags) {
    current = event;
    const bool going = onMove(moveFlags);
    // Moved on only after onMove, which can thus compare the two: with x at 10 before and 14 now,
    // it sees a step of 4. The next call starts from 14.
    previous = current;
    return going;
}

bool UserControl::MouseHandler::trackKeys(const MouseEvent& event) {
    // Only the keys are replaced; the position and the previous event stay those of the last move.
    current.keys = event.keys;
    return onKeys();
}

void UserControl::MouseHandler::end(const MouseEvent& event, bool canceled) {
    // A canceled gesture keeps the last tracked event as current, so onEnd does not see the
    // release position there.
    if (!canceled) current = event;
    onEnd(canceled);
}

// PackedOption

PackedOption PackedOption::read(IView* view) {
    PackedOption option;
    option.target = view;
    VariantData value;
    // With a null view, or a style that is missing or not an integer, both words keep their
    // initial values.
    if (view && view->getProperty(value, kViewStyle) && value.kind() == VariantData::kInt) {
        option.first = firstStyleWord(value.intValue);
        option.second = secondStyleWord(value.intValue);
    }
    return option;
}

// Both words are written together, so the one the caller left alone goes back as it was read. A
// style change made on the view between read and apply is overwritten.
void PackedOption::apply() const { View::setStyle(target, first, second); }

} // namespace tz
