// IMediaTimeFields: how a time display reads and edits a time parameter field by field.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** Fields are indexed from 0 (the most significant); arrays hold MediaTimeFieldCodec::kMaxFields. */
class IMediaTimeFields : public IUnknown {
public:
    static constexpr UID iid{0xD1FAA9EC, 0x8672, 0x4707, 0x8C, 0xA4, 0x16, 0x03, 0xD0, 0x9C, 0x0D, 0x22};

    /** The number of fields the display shows. */
    virtual std::int32_t countFields() = 0;
    /** Magnitudes and sign of the displayed time; answers what the codec's split answers. */
    virtual std::int32_t getFields(std::int32_t fields[], std::int32_t& sign) = 0;
    /** Takes the first count fields (the others 0), composes and stores; answers the codec's compose. */
    virtual std::int32_t setFields(const std::int32_t fields[], std::int32_t count, std::int32_t sign) = 0;
    /** The characters after fields 1 to 4 (0 for none); answers 1 for samples, else 4. */
    virtual std::int32_t getSeparators(char separators[4]) = 0;
    virtual std::int32_t getFieldLayout(std::int32_t widths[]) = 0;
    /** Adds steps units of the field to the time. */
    virtual void stepField(std::int32_t field, std::int32_t steps) = 0;
    /** The format, or 3 plus the frame type for time codes. */
    virtual std::int32_t getDisplayKind() = 0;

protected:
    ~IMediaTimeFields() = default;
};

} // namespace tz
