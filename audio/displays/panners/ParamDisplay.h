// ParamDisplay: the base of the drawn panner displays: the object shown (through its display subject),
// the background from the style, the small and passive flags, and touches turned into the mouse handling.
#pragma once

#include "framework/application/gui/MouseTracker.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/UID.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tz {

class IImage;
class IObserver;

/** An object that tells displays of its changes: the display itself is handed over as the observer. */
class IParamDisplaySubject : public IUnknown {
public:
    static constexpr UID iid{0x283F91A0, 0xB2EB, 0x4F33, 0x99, 0x7E, 0xBC, 0xAA, 0xA4, 0x11, 0x23, 0x48};

    virtual void addDisplayObserver(IObserver* observer) = 0;
    virtual void removeDisplayObserver(IObserver* observer) = 0;

protected:
    ~IParamDisplaySubject() = default;
};

class ParamDisplay : public UserControl {
    DECLARE_CLASS(ParamDisplay, UserControl)
public:
    /** Bits of the custom style word. */
    enum CustomFlags : std::uint32_t { kSmall = 2, kPassive = 8 };

    /** The touch handler a display makes: the mouse handler driven by the touch, with the gesture kinds
        the display registered on it (kind, priority) in order. */
    class TouchTracker : public MouseTracker {
    public:
        TouchTracker(UserControl::MouseHandler* handler, UserControl* control)
            : MouseTracker(handler, control) {}
        void addRequiredGesture(std::uint32_t kind, std::int32_t priority);
        const std::vector<std::pair<std::uint32_t, std::int32_t>>& getRequiredGestures() const {
            return gestures;
        }

    private:
        std::vector<std::pair<std::uint32_t, std::int32_t>> gestures;
    };

    /** subjectObject is asked for IParamDisplaySubject (kept, retained, when it answers). */
    ParamDisplay(const Rect& size, IUnknown* subjectObject, std::uint32_t style, std::uint32_t customStyle);
    ~ParamDisplay() override;

    /** A plain ParamDisplay without native view, whatever the class of this one: the same subject,
        background and flags. Subclasses that clone as their own class override it. */
    Object* clone() const override;

    // UserControl
    /** Builds the press of the touch, asks createMouseHandler for it and wraps the answer in a
        TouchTracker; null when there is no mouse handler. */
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    /** Subscribes once per attach; rereads "backimage" and "displayback" on every call. */
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    /** The background: "backimage" stretched over the control, else the update area in "displayback". */
    void draw(const ViewEvent& event) override;

    IParamDisplaySubject* getSubject() const { return subject.get(); }
    IImage* getBackImage() const { return backImage; }
    Color getDisplayBack() const { return displayBack; }
    bool isAttached() const { return attached; }
    bool isSmall() const { return small; }
    bool isPassive() const { return passive; }

protected:
    /** A copy without native view: the subject (retained), background and flags. It starts detached,
        as a control without view is, so that its first attach subscribes it. */
    ParamDisplay(const ParamDisplay& other);

    /** The control's own rectangle (0, 0, width, height); empty without a view. */
    Rect bounds() const;
    /** Redraws the whole control. */
    void invalidateAll();

    ObjectRef<IParamDisplaySubject> subject;
    IImage* backImage = nullptr; // borrowed from the style
    Color displayBack = kColorBlack;
    bool attached = false;
    bool small = false;
    bool passive = false;
};

} // namespace tz
