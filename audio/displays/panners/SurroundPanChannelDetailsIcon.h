// SurroundPanChannelDetailsIcon: the round badge of one input channel of a surround panner (a filled
// circle, a ring in the channel's speaker colour and its label).
#pragma once

#include "audio/displays/panners/SurroundPanner.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/UID.h"

#include <cstdint>

namespace tz {

class SurroundPanChannelDetailsIcon : public UserControl {
    DECLARE_CLASS(SurroundPanChannelDetailsIcon, UserControl)
public:
    static constexpr UID kClassID{0x9D4B7E61, 0x2F0A, 0x4C3B, 0x8E, 0x57, 0x16, 0xB2, 0xD9, 0x4A, 0x73, 0x0C};
    static constexpr const char* kFormClass = "SurroundPanChannelDetailsIcon";

    /** The panner is held weakly: once it is gone the icon draws only its background. */
    explicit SurroundPanChannelDetailsIcon(ISurroundPanner* model = nullptr, std::int32_t channel = 0);
    /** A copy without native view, showing the same channel of the same panner. */
    SurroundPanChannelDetailsIcon(const SurroundPanChannelDetailsIcon& other) = default;

    /** A SurroundPanChannelDetailsIcon copy. */
    Object* clone() const override;
    void draw(const ViewEvent& event) override;

    ISurroundPanner* getModel() const { return model.get(); }
    std::int32_t getChannel() const { return channel; }

private:
    WeakRef<ISurroundPanner> model;
    std::int32_t channel;
};

} // namespace tz
