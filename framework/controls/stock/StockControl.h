// StockControl: the base of the stock controls that show and edit one parameter; IParameterControl, the
// face through which a control is given its parameter.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IParameter;
class IView;
class IVisualStyle;

/** The face of a control that shows a parameter. */
class IParameterControl : public IUnknown {
public:
    static constexpr UID iid{0x8186D4BB, 0x76B6, 0x46F6, 0x88, 0x9F, 0x9A, 0xD0, 0xEF, 0x50, 0x19, 0x81};

    /** Binds the control to parameter (retained), or unbinds it (null). A parameter the control cannot
        show is refused: the control is left unbound and answers false. */
    virtual bool setParameter(IParameter* parameter) = 0;
    /** The bound parameter (not retained), or null. */
    virtual IParameter* getParameter() const = 0;

protected:
    ~IParameterControl() = default;
};

/** The parameter face of the control behind a native view (its controller's), not retained; null when the
    view's controller is no parameter control. */
IParameterControl* getParameterControl(IView* view);

/** A drawn control bound to one parameter through a ParamAttachment. It follows the parameter's "changed"
    by redrawing and never writes back what it was told; it edits only in gestures (one beginEdit, any
    number of sets with update, one endEdit), and only while the parameter is enabled and not read-only.
    A finished edit that set a value is reported to the parameter's controller as IParamNotify code 2, a
    context-menu request as code 4. Presses and touches make the same mouse handler (touch through a
    MouseTracker), so both make exactly the same calls. Main thread only. */
class StockControl : public Implements<UserControl, IParameterControl> {
    DECLARE_CLASS(StockControl, UserControl)
public:
    /** Style bit 8: the control lies horizontally (else vertically). */
    static constexpr std::uint32_t kHorizontal = 0x8;
    /** The key that makes drags and steps finer. */
    static constexpr std::uint32_t kFineKey = kShiftKey;
    /** How much finer. */
    static constexpr double kFineFactor = 10.0;

    explicit StockControl(const Rect& size = Rect(), std::uint32_t style = 0, std::uint32_t style2 = 0,
                          const String& title = String());
    ~StockControl() override;

    // IParameterControl
    bool setParameter(IParameter* parameter) override;
    IParameter* getParameter() const override {
        TZ_ASSERT_MAIN_THREAD();
        return param.get();
    }

    /** Whether the control can show this parameter (all by default). */
    virtual bool accepts(IParameter& parameter) const;

    bool isBound() const TZ_REQUIRES(theMainThread) { return static_cast<bool>(param); }
    /** Drawn as usable: bound and enabled. */
    bool isActive() const TZ_REQUIRES(theMainThread);
    /** Takes edits: bound, enabled and not read-only. */
    bool canEdit() const TZ_REQUIRES(theMainThread);

    /** The parameter's control position, held to 0..1 (0 without a parameter or for a value that is no
        number). */
    double getPosition() const TZ_REQUIRES(theMainThread);

    // Gestures. Each gesture has its own number, so a handler can tell that its gesture ended under it
    // (the parameter went or was replaced) and stop.

    /** Begins an edit when the control can edit and none runs; the gesture's number, or 0 when none
        began. */
    std::uint32_t beginGesture();
    /** Whether the gesture of that number is still running. */
    bool inGesture(std::uint32_t gesture) const TZ_REQUIRES(theMainThread) {
        return gesture != 0 && gesture == currentGesture;
    }
    /** Sets the control position (held to 0..1; a value that is no number is ignored) with update. */
    void setPosition(std::uint32_t gesture, double position) TZ_REQUIRES(theMainThread);
    /** Sets a plain value with update. */
    void setPlainValue(std::uint32_t gesture, const Variant& value) TZ_REQUIRES(theMainThread);
    /** Sets the parameter from a text (its fromString) with update. */
    void setText(std::uint32_t gesture, const String& text) TZ_REQUIRES(theMainThread);
    /** Ends the edit; a gesture that set a value is reported (code 2, with the value when it is a
        number). */
    void endGesture(std::uint32_t gesture);

    /** The default value in one edit. */
    void setDefaultValue();
    /** count steps of the parameter (its increment or decrement) in one edit. */
    void step(std::int32_t count);
    /** Tells the parameter's controller that a menu of the parameter is asked for (code 4). */
    void requestMenu();

    // UserControl
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    bool onContextMenu(GUIEvent& event) override;
    void draw(const ViewEvent& event) override;

protected:
    /** The handler of a press (touch: made for a touch); null takes no gesture. */
    virtual UserControl::MouseHandler* makeHandler(bool touch) TZ_REQUIRES(theMainThread);
    /** Whether wheel and arrow keys step the parameter (true by default). */
    virtual bool stepsOnInput() const { return true; }
    /** Draws the control into port over (0, 0, width, height). */
    virtual void drawControl(IGraphicsPort& port, const Rect& bounds) TZ_REQUIRES(theMainThread);
    /** The parameter announced "changed" (or was bound or unbound): redraws by default. */
    virtual void parameterChanged() TZ_REQUIRES(theMainThread);

    /** The view's first style word. */
    std::uint32_t getStyleWord() const;
    bool isHorizontal() const { return (getStyleWord() & kHorizontal) != 0; }
    /** (0, 0, width, height) of the view. */
    Rect getBounds() const;
    /** The style's colour for key, faded when the control is not active. */
    Color styleColor(const char* key, Color defaultColor) const TZ_REQUIRES(theMainThread);
    void invalidateAll();
    /** The view's title (property 1). */
    String getTitle() const;

    ParamAttachment param TZ_GUARDED_BY(theMainThread);

private:
    void report(std::int32_t code, const Variant& value) TZ_REQUIRES(theMainThread);

    std::uint32_t currentGesture TZ_GUARDED_BY(theMainThread) = 0;
    std::uint32_t gestureCount TZ_GUARDED_BY(theMainThread) = 0;
    bool gestureSet TZ_GUARDED_BY(theMainThread) = false;
};

/** The press handler of a stock control: keeps whether it follows a touch and the gesture it began. */
class StockHandler : public UserControl::MouseHandler {
public:
    StockHandler(StockControl* control, bool touch) : MouseHandler(control), touch(touch) {}

    StockControl* getStockControl() const { return static_cast<StockControl*>(getControl()); }
    bool isTouch() const { return touch; }
    /** The travel's scale: 1, or a tenth while the fine key is held. */
    double fineScale() const;

protected:
    bool touch = false;
    std::uint32_t gesture TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz
