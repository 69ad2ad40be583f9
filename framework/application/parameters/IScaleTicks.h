// IScaleTicks: the marks of a scale (a fader's or a meter's) with their positions and labels.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class String;

class IScaleTicks : public IUnknown {
public:
    static constexpr UID iid{0x32762611, 0x58F4, 0x4168, 0x80, 0xD7, 0xF2, 0x8C, 0x55, 0x3A, 0xD8, 0xAB};

    /** Mode 1: one mark per whole decibel; other modes: the labelled main marks. */
    static constexpr std::int32_t kEveryDecibel = 1;

    virtual std::int32_t countTicks(std::int32_t mode) const = 0;
    /** The position (0 to 1) and, when label is given, the text of a mark. False, and nothing written,
        for an index outside the marks. */
    virtual bool getTick(double& position, String* label, std::int32_t mode, std::int32_t index) const = 0;
    /** Whether the mark is the one of unity gain (0 dB); false outside the marks. */
    virtual bool isUnityTick(std::int32_t mode, std::int32_t index) const = 0;

protected:
    ~IScaleTicks() = default;
};

} // namespace tz
