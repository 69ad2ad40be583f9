// INoteInput: where played keys go — the note input a pitch scale sends its notes to.
#pragma once

#include "platform/base/Counted.h"

#include <cstdint>

namespace tz {

class INoteInput : public IUnknown {
public:
    static constexpr UID iid{0xBDF2AE75, 0xF5D0, 0x4E1D, 0xA0, 0xA4, 0x7F, 0xBC, 0xFD, 0x83, 0xAA, 0x4C};
    /** Only pitch & 0x7F counts; source is the caller's note tag. */
    virtual void noteOn(std::int32_t pitch, std::int32_t source, float velocity) = 0;
    virtual void noteOff(std::int32_t pitch, std::int32_t source) = 0;
    /** 128 bytes, one per pitch: non-zero while the note sounds. */
    virtual const std::uint8_t* getKeyStates() const = 0;
    /** The velocity of keys played on a pitch scale. */
    virtual float getDefaultVelocity() const = 0;

protected:
    ~INoteInput() = default;
};

} // namespace tz
