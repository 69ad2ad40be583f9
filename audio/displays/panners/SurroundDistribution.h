// ISurroundDistribution: a surround model in which every input channel has its own direction, elevation
// and size, can be switched off, soloed and dragged. No part of the program supplies one yet.
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/base/UID.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class ISurroundDistribution : public IUnknown {
public:
    static constexpr UID iid{0x3B7C51E2, 0x94A6, 0x4D0F, 0x8B, 0x2E, 0x61, 0xC4, 0x0F, 0x9A, 0x73, 0x5D};

    // The first twelve as ISurroundPanner's, with their meaning there.
    virtual std::int32_t countInputChannels() = 0;
    virtual std::int32_t countSpeakers() = 0;
    virtual float getSpeakerAzimuth(std::int32_t speaker) = 0;
    virtual float getSpeakerElevation(std::int32_t speaker) = 0;
    virtual bool isSpeakerEnabled(std::int32_t speaker) = 0;
    virtual String getSpeakerTitle(std::int32_t speaker) = 0;
    virtual String getChannelLabel(std::int32_t channel) = 0;
    virtual String getChannelTitle(std::int32_t channel) = 0;
    virtual float getChannelAzimuth(std::int32_t channel) = 0;
    virtual float getChannelElevation(std::int32_t channel) = 0;
    virtual void selectChannel(std::int32_t channel) = 0;
    virtual bool isSnapEnabled() = 0;
    /** As ISurroundPanner's; the display never calls it. */
    virtual void setSnapEnabled(bool state) = 0;
    /** Radians. */
    virtual void setChannelAzimuth(std::int32_t channel, float azimuth) = 0;
    virtual void setChannelElevation(std::int32_t channel, float elevation) = 0;
    virtual float getChannelSize(std::int32_t channel) = 0;
    virtual void setChannelSize(std::int32_t channel, float size) = 0;
    virtual bool isChannelEnabled(std::int32_t channel) = 0;
    virtual void setChannelEnabled(std::int32_t channel, bool enabled) = 0;
    /** Begins (true) or ends an edit gesture on the channel's parameters. */
    virtual void setChannelEditing(std::int32_t channel, bool begin) = 0;
    virtual void soloChannel(std::int32_t channel) = 0;

protected:
    ~ISurroundDistribution() = default;
};

} // namespace tz
