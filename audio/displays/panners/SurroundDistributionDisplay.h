// SurroundDistributionDisplay: a top view in which every input channel of a surround distribution is
// placed, sized, switched, soloed and dragged on its own, over the plane, grid, mask and speakers of the
// surround displays; it has no main handle.
#pragma once

#include "audio/displays/panners/SurroundDisplayBase.h"
#include "audio/displays/panners/SurroundDistribution.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/UID.h"

#include <cstdint>

namespace tz {

class SurroundDistributionDisplay : public SurroundDisplayBase {
    DECLARE_CLASS(SurroundDistributionDisplay, SurroundDisplayBase)
public:
    static constexpr UID kClassID{0x5E21A9C7, 0x6B3D, 0x4F18, 0x9A, 0x05, 0xD2, 0x7E, 0x41, 0xB8, 0x3C, 0x96};
    static constexpr const char* kFormClass = "SurroundDistributionDisplay";

    /** What hitTest found. */
    enum HitKind : std::int32_t { kHitNothing = -1, kHitChannel = 0, kHitSpeaker = 1 };
    struct Hit {
        std::int32_t kind = kHitNothing;
        std::int32_t index = -1;
    };

    class ChannelDragHandler;

    /** model is asked for both ISurroundPanner (the plane's geometry) and ISurroundDistribution: one
        object, so the two cannot differ; one lacking either leaves the display without a model. Both
        are held weakly. Made by name: no model. */
    SurroundDistributionDisplay(const Rect& size = Rect(), IUnknown* model = nullptr, std::uint32_t style = 0,
                                std::uint32_t customStyle = 0);
    /** A copy without native view; see SurroundDisplayBase. */
    SurroundDistributionDisplay(const SurroundDistributionDisplay& other) = default;

    /** A SurroundDistributionDisplay copy. */
    Object* clone() const override;

    void drawSpeaker(IGraphicsPort& port, std::int32_t speaker) override;

    // UserControl
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;

    /** Channels from the last to the first, then the enabled speakers: strictly nearest within the
        channel handle radius. */
    Hit hitTest(Point point) const;

    ISurroundDistribution* getDistribution() const { return distribution.get(); }

private:
    static ISurroundPanner* planeOf(IUnknown* model);

    WeakRef<ISurroundDistribution> distribution;
};

class SurroundDistributionDisplay::ChannelDragHandler : public UserControl::MouseHandler {
public:
    ChannelDragHandler(SurroundDistributionDisplay* display, std::int32_t channel, float startAzimuth,
                       float startElevation);
    void onBegin() override;
    bool onMove(std::int32_t moveFlags) override;
    void onEnd(bool canceled) override;

private:
    SurroundDistributionDisplay* display() const;
    ObjectRef<ISurroundDistribution> model; // kept so that the edit gesture ends even when the display goes
    std::int32_t channel;
    float startAzimuth;
    float startElevation;
};

} // namespace tz
