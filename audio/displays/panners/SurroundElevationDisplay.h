// SurroundElevationDisplay: the surround panner seen from behind the listener (the upper half circle, the
// speakers on its arc, a chord per channel and for the altitude); a drag anywhere sets the altitude.
#pragma once

#include "audio/displays/panners/SurroundPanDisplay.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/UID.h"

#include <cstdint>

namespace tz {

class SurroundElevationDisplay : public SurroundPanDisplayBase {
    DECLARE_CLASS(SurroundElevationDisplay, SurroundPanDisplayBase)
public:
    static constexpr UID kClassID{0x2E7A9C14, 0x58D3, 0x4F62, 0xB0, 0x4E, 0x91, 0x3C, 0x7F, 0x25, 0xAD, 0x68};
    static constexpr const char* kFormClass = "SurroundElevationDisplay";

    class AltitudeDragHandler;

    SurroundElevationDisplay(const Rect& size = Rect(), ISurroundPanner* model = nullptr,
                             std::uint32_t style = 0, std::uint32_t customStyle = 0);
    /** A copy without native view; see SurroundDisplayBase. */
    SurroundElevationDisplay(const SurroundElevationDisplay& other) = default;

    /** A SurroundElevationDisplay copy. */
    Object* clone() const override;

    /** "headBackOverlayImage", then the keys of the base. */
    void readStyle() override;
    /** Each elevation run of speakers once, as a pair of icons on the arc. */
    void drawSpeakers(IGraphicsPort& port) override;
    void drawSpeaker(IGraphicsPort& port, std::int32_t speaker) override;

    // UserControl
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;

    /** The point of a direction in the view from behind. */
    PointF project(float azimuth, float elevation) const;

private:
    IImage* headBackOverlayImage = nullptr;
};

class SurroundElevationDisplay::AltitudeDragHandler : public UserControl::MouseHandler {
public:
    AltitudeDragHandler(SurroundElevationDisplay* display, float radius);
    void onBegin() override;
    bool onMove(std::int32_t moveFlags) override;
    void onEnd(bool canceled) override;

    bool isFineMode() const { return fineMode; }

private:
    SurroundElevationDisplay* display() const;
    ObjectRef<ISurroundPanner> panner;
    bool fineMode = false;
    float startAltitude = 0;
    float radius;
};

} // namespace tz
