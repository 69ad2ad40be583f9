// ScaleView: a drawn control showing one Scale; dragging across the axis zooms around the press, the wheel
// scrolls, and the wheel with the zoom key zooms; it describes these gestures in help mode.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/scales/Scale.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class IHelpInformation;

class ScaleView : public UserControl {
    DECLARE_CLASS(ScaleView, UserControl)
public:
    /** Zoom steps per pixel of a drag across the axis: 300 pixels are one step of 10 %. */
    static constexpr double kDragStepsPerPixel = 0.0033333334;
    /** Help input codes: a drag, the wheel, the wheel with the zoom key. */
    static constexpr std::int32_t kHelpDrag = 0x20008;
    static constexpr std::int32_t kHelpWheel = 0x100000;
    static constexpr std::int32_t kHelpZoomWheel = 0x100010;
    /** The string table of the help texts. */
    static constexpr const char* kStringTable = "Scale";

    /** Retains the scale (may be null) and observes it. */
    explicit ScaleView(const Rect& size = Rect(), std::uint32_t style = 0, const String& title = String(),
                       Scale* scale = nullptr);
    ~ScaleView() override;

    Scale* getScale() const { return scale.get(); }

    /** "Move, Zoom" for a drag when detailed, then "Move" for the wheel and "Zoom" for the zoom wheel;
        answers true. */
    virtual bool getHelp(IHelpInformation& information, bool detailed);
    /** Shows the view's help while help is shown; a leave clears the display. */
    void updateHelp(const MouseEvent& event);

    // IViewController
    /** A zoom drag handler, or null without a scale. */
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    bool onMouseEnter(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;
    /** Subclasses paint; the view's own drawing is not asked for. */
    void draw(const ViewEvent&) override {}

    /** Any signal of the scale redraws the whole view. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    ObjectRef<Scale> scale;
};

} // namespace tz
