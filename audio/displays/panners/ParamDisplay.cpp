// ParamDisplay: subscription while on screen, background, touch to mouse.
#include "audio/displays/panners/ParamDisplay.h"

#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Gestures.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS_ABSTRACT(ParamDisplay, UserControl, "ParamDisplay");

namespace {

/** Gesture kinds a display takes from a touch: two at the priority of its own view, then the two swipe
    directions at 1. */
constexpr std::uint32_t kTouchGestureKinds[] = {4, 3};
constexpr std::uint32_t kSwipeGestureKinds[] = {kGestureHorizontal, kGestureVertical};

} // namespace

// Entries keep the order of the calls, and a kind added twice is listed twice.
void ParamDisplay::TouchTracker::addRequiredGesture(std::uint32_t kind, std::int32_t priority) {
    gestures.emplace_back(kind, priority);
}

// The query hands over a reference, which is adopted without another retain. An object that
// doesn't answer leaves the subject null, and the display then simply isn't subscribed. A custom
// style of 10 sets both flags (2 and 8).
ParamDisplay::ParamDisplay(const Rect& size, IUnknown* subjectObject, std::uint32_t style,
                           std::uint32_t customStyle)
    : UserControl(size, style, customStyle),
      subject(subjectObject ? adoptRef(tz::queryInterface<IParamDisplaySubject>(subjectObject)) : nullptr),
      small((customStyle & kSmall) != 0), passive((customStyle & kPassive) != 0) {}

ParamDisplay::ParamDisplay(const ParamDisplay& other)
    : UserControl(other), subject(other.subject), backImage(other.backImage), displayBack(other.displayBack),
      small(other.small), passive(other.passive) {}

ParamDisplay::~ParamDisplay() = default;

Object* ParamDisplay::clone() const { return new ParamDisplay(*this); }

// Moves the view's rectangle to the origin and turns a negative width or height into 0, so callers
// can do arithmetic with it unchecked.
Rect ParamDisplay::bounds() const {
    const IView* view = getView();
    if (!view) return Rect();
    const Rect size = view->getSize();
    return Rect(0, 0, std::max(0, size.width()), std::max(0, size.height()));
}

void ParamDisplay::invalidateAll() {
    if (IView* view = getView()) view->invalidate(bounds());
}

// Typical result for a touch on the view itself: (4, 2), (3, 2), then horizontal and vertical at
// 1. If the window finds another view there, or there is no window or touch record, the first two
// drop to 1 as well.
ITouchHandler* ParamDisplay::createTouchHandler(const TouchEvent& event) {
    const MouseEvent press = UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kDown, getView());
    ObjectRef<IMouseHandler> made = adoptRef(createMouseHandler(press));
    // A handler of some other class can't be driven by the tracker; it is released on return and
    // the touch is refused.
    auto* handler = dynamic_cast<UserControl::MouseHandler*>(made.get());
    if (!handler) return nullptr;
    auto* tracker = new TouchTracker(handler, this);
    // Dropped only after the tracker has been given the handler; earlier, this could have been the
    // last reference.
    made = nullptr;
    std::int32_t priority = 1;
    const TouchInfo* touch = event.touches ? event.touches->find(event.touchId) : nullptr;
    if (IView* view = getView())
        if (IView* window = view->getWindow(); window && touch)
            if (window->findViewAt(touch->windowPosition, true) == view) priority = 2;
    for (const std::uint32_t kind : kTouchGestureKinds)
        tracker->addRequiredGesture(kind, priority);
    for (const std::uint32_t kind : kSwipeGestureKinds)
        tracker->addRequiredGesture(kind, 1);
    return tracker;
}

void ParamDisplay::onAttached(IUnknown* object) {
    // Guards against a second attach without a removal between, which would subscribe the display
    // twice. The style below is read again either way.
    if (!attached) {
        attached = true;
        if (subject) subject->addDisplayObserver(this);
    }
    if (IVisualStyle* style = getVisualStyle()) {
        backImage = style->getImage("backimage");
        // The current colour is the default, so a style without this key changes nothing.
        displayBack = style->getColor("displayback", displayBack);
    }
    UserControl::onAttached(object);
}

void ParamDisplay::onRemoved(IUnknown* object) {
    // Mirrors onAttached, so each subscription is taken back once and a removal without an attach
    // does nothing.
    if (attached) {
        attached = false;
        if (subject) subject->removeDisplayObserver(this);
    }
    UserControl::onRemoved(object);
}

void ParamDisplay::draw(const ViewEvent& event) {
    if (!event.port) return;
    const Rect size = bounds();
    if (backImage) {
        event.port->drawImage(backImage,
                              RectF(0, 0, static_cast<float>(backImage->getWidth()),
                                    static_cast<float>(backImage->getHeight())),
                              RectF(size), 0);
    } else {
        // Only the update area is filled, whereas the image above is laid over the whole control
        // whatever part needs painting.
        event.port->fillRect(RectF(event.rect), Brush(displayBack));
    }
}

} // namespace tz
