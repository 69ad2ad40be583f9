// Touch input for edit tools: a ToolAction says which touches and gestures it takes and makes an edit
// handler for one; the ToolTouchHandler picks the action for each touch or gesture, drives the chosen
// handler with mouse events made from the touch, and hands later gesture updates to the action that took
// the gesture.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "library/editing/tools/EditTool.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/ViewController.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tz {

class EditView;
class IHelpInformation;

/** A gesture as touch actions see it (event class kGestureEvent, type 4). The state word's bits 0x1F0000
    give the phase and its low three bits the kind (0 to 5); amounts are the travel across and down. The
    position is in window coordinates. */
struct ToolGesture : GUIEvent {
    enum Phase : std::uint32_t {
        kBegins = 0x10000,
        kChanges = 0x20000,
        kEnds = 0x40000,
        kCanceled = 0x80000,
        kToAll = 0x100000,
        kPhaseMask = 0x1F0000,
        kKindMask = 0x7,
    };

    double time = 0;
    std::uint32_t state = 0;
    std::uint32_t keys = 0;
    Point position;
    double amountX = 0;
    double amountY = 0;

    ToolGesture() : GUIEvent(kGestureEvent, 4) {}
    std::uint32_t phase() const { return state & kPhaseMask; }
    std::int32_t kind() const { return static_cast<std::int32_t>(state & kKindMask); }
};

/** The tool gesture kinds (the low three bits of ToolGesture's state) of the GUI's gesture kinds: swipe 0,
    zoom 1, rotate 2, long press 3, tap 4 and double tap 5. */
std::uint32_t guiGestureKindOf(std::int32_t toolKind);
/** The GUI's gesture as tool actions see it: the kind (above), the phase (a tap or double tap, which the GUI
    sends as one end, begins), the position in window coordinates and the amounts as the travel from
    origin (window coordinates); false for a kind or phase without one. */
bool toolGestureOf(const GestureEvent& event, const IView* view, Point origin, ToolGesture& out);

/** A pointer-down record made from a gesture: its time, its keys with the left button, input source 1
    (touch), the position in the view's coordinates, and the last two fields 1 when the kind is 3,
    respectively 5, else 0. */
MouseEvent makeMouseEventFromTouch(const ToolGesture& gesture, const IView* view);

/** What a touch or gesture does in a tool: the mask says which it takes; the operations are asked in
    this order. */
class ToolAction : public Object {
    DECLARE_CLASS(ToolAction, Object)
public:
    enum Mask : std::uint32_t {
        kActiveKinds = 0x07,    // kinds 0 to 2: the action follows the gesture's updates
        kHorizontal = 0x200000, // only a gesture that runs across
        kVertical = 0x400000,   // only a gesture that runs down
        kRequiredBits = 0x800000 | 0x1000000,
        kHandlerAtBegin = 0x40000000,
        kTouchAction = 0x80000000,
    };

    ToolAction() = default;
    ToolAction(const ToolAction&) = delete;
    ToolAction& operator=(const ToolAction&) = delete;

    std::uint32_t gestureMask = 0;
    std::int32_t gesturePriority = 3;
    String text;
    String helpText;
    MutableCString name;
    ObjectRef<Object> reference;

    /** Whether the mask takes gesture kind (0 to 5). */
    bool takesKind(std::int32_t kind) const {
        return kind >= 0 && kind <= 5 && (gestureMask & (1u << static_cast<std::uint32_t>(kind)));
    }

    /** A new edit handler for the touch or gesture at point (view coordinates), or null. */
    virtual ObjectRef<IMouseHandler> createHandler(EditView& view, const GUIEvent& event, Point point);
    virtual bool acceptsKeys(std::uint32_t keys);
    virtual void onGesture(EditView& view, const ToolGesture& gesture, Point point);
    /** 0 allows the competing gesture, 1 refuses it; the base answers not implemented. */
    virtual tresult allowGesture(std::int32_t kind);
    /** Adds the help text to the description when there is one; answers false. */
    virtual bool getHelp(IHelpInformation& help);
};

/** An edit tool made of actions (a class record only). */
class ActionTool : public EditTool {
    DECLARE_CLASS(ActionTool, EditTool)
public:
    using EditTool::EditTool;
};

/** Follows one touch sequence in an edit view for a tool's actions. */
class ToolTouchHandler : public Implements<Object, ITouchHandler, IToolGestureHandler> {
    DECLARE_CLASS(ToolTouchHandler, Object)
public:
    explicit ToolTouchHandler(EditView& view);
    ToolTouchHandler(const ToolTouchHandler&) = delete;
    ToolTouchHandler& operator=(const ToolTouchHandler&) = delete;
    ~ToolTouchHandler() override;

    static constexpr std::int32_t kMaxAddedPositions = 3;

    /** Appends an action; the list owns it. */
    void addAction(ObjectRef<ToolAction> action);
    const ObjectList& getActions() const { return actions; }
    std::uint32_t getGestureKinds() const { return gestureKinds; }

    /** For each action and each kind it takes, the pair (kind with the action's required bits, its
        priority) appended to the required gestures; twice lists them twice. */
    void collectRequiredGestures();
    /** The required gesture at index; false outside the list. */
    bool getRequiredGesture(std::int32_t index, std::int32_t& kind, std::int32_t& priority) const;

    // The touch tracking's operations.
    bool touchAdded(const TouchEvent& event);
    void onTouchBegin(const TouchEvent& event);
    bool onTouchMove(const TouchEvent& event);
    void onTouchEnd(const TouchEvent* event, bool canceled);
    bool onGesture(const ToolGesture& gesture);
    bool competingGesture(std::int32_t kind);

    // ITouchHandler
    void begin(const TouchEvent& event) override { onTouchBegin(event); }
    /** A further touch of the sequence is added; enter and leave are hover, not handled; the rest moves. */
    bool handleTouch(const TouchEvent& event) override;
    void end(bool canceled) override { onTouchEnd(nullptr, canceled); }

    /** The GUI's gesture as a ToolGesture (toolGestureOf) to onGesture; false for kinds and phases that
        have none. */
    bool handleGesture(const GestureEvent& event) override;
    /** Registers the kinds of the required gestures with the native view, in place of earlier ones, so
        that the GUI sends them; begin does it for each touch sequence. */
    void registerGestures();

    IMouseHandler* getMouseHandler() const { return mouseHandler.get(); }
    ToolAction* getTouchAction() const { return touchAction; }
    ToolAction* getActiveGestureAction() const { return activeGestureAction; }
    const std::vector<Point>& getTouchPositions() const { return touchPositions; }

private:
    EditView& view;
    bool hoverSwitch = false;
    std::uint32_t gestureKinds = 63;
    ObjectList actions;
    ToolAction* activeGestureAction = nullptr;
    ToolAction* touchAction = nullptr;
    std::vector<Point> touchPositions;
    std::int64_t firstTouchId = 0;
    bool handlerFromTouchBegin = false;
    // The touch adapter's part.
    std::vector<std::pair<std::int32_t, std::int32_t>> requiredGestures;
    ObjectRef<IMouseHandler> mouseHandler;
    std::uint32_t inputDevice = 0;
    Point lastPosition;
    std::uint32_t lastKeys = 0;
    MouseEvent lastEvent;

    IView* nativeView() const;
    ToolAction* actionAt(std::int32_t index) const;
    bool runsVertically(const ToolGesture& gesture) const;
    void setMouseHandler(ObjectRef<IMouseHandler> handler);
};

} // namespace tz
