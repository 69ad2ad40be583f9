// MouseTracker: drives a control's mouse handler from the touches of one touch, with touch feedback.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"

#include <cstdint>
#include <vector>

namespace tz {

/** The part the touch handlers of controls share: the control's native view (retained) and a list of
    points that grows five at a time. */
class PointVectorOwner {
public:
    explicit PointVectorOwner(IView* view = nullptr) : view(view) {}

    IView* getView() const { return view.get(); }
    const std::vector<Point>& getPoints() const { return points; }
    void addPoint(const Point& point);
    void clearPoints() { points.clear(); }

protected:
    ObjectRef<IView> view;
    std::vector<Point> points;
};

/** An object with the shared part. */
class PointVectorObject : public Object, public PointVectorOwner {
public:
    explicit PointVectorObject(IView* view = nullptr) : PointVectorOwner(view) {}
};

/** A touch handler for one touch: the touch's begin, moves and end become begin, track and end of the
    mouse handler, which it releases when the touch ends. Handlers whose flags ask for touch feedback (any of
    0x30) get a feedback object, made once, shown at every taken event. */
class MouseTracker : public SimpleInterfaceObject<ITouchHandler>, public PointVectorOwner {
public:
    /** Retains the handler; keeps the control's view (control may be null). */
    MouseTracker(UserControl::MouseHandler* handler, UserControl* control);

    UserControl::MouseHandler* getMouseHandler() const { return handler.get(); }
    ITouchFeedback* getFeedback() const { return feedback.get(); }

    // ITouchHandler
    void begin(const TouchEvent& event) override;
    /** Types 3 to 5 are refused (false); others move the gesture, and type 2 ends it. */
    bool handleTouch(const TouchEvent& event) override;
    void end(bool canceled) override;

private:
    bool changed(const TouchEvent& event);
    void finish(const MouseEvent& up, bool canceled);
    void showFeedback(const MouseEvent& event, std::uint32_t flags);

    ObjectRef<UserControl::MouseHandler> handler;
    Point lastPosition;
    std::uint32_t lastKeys = 0;
    std::uint32_t lastInputSource = MouseEvent::kTouchInput;
    ObjectRef<ITouchFeedback> feedback;
    WeakRef<UserControl> control; // the view is kept, but it may let the control go
};

} // namespace tz
