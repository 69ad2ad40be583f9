// DateTime: a calendar date and time of day as seven plain fields, and the face through which objects
// that hold one hand it out and take it back.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

struct DateTime {
    std::int32_t year = 1900;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;

    /** 1900-01-01 00:00:00.000, which also stands for "no time". */
    constexpr DateTime() = default;
    constexpr DateTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                       std::int32_t minute = 0, std::int32_t second = 0, std::int32_t millisecond = 0)
        : year(year), month(month), day(day), hour(hour), minute(minute), second(second),
          millisecond(millisecond) {}

    /** All seven fields equal. */
    constexpr bool operator==(const DateTime& other) const = default;
};

/** The value face of an object that holds a DateTime. */
class IDateTimeValue : public IUnknown {
public:
    static constexpr UID iid{0x1BB2EF84, 0xF2FC, 0x4C79, 0xB2, 0x19, 0xC6, 0xE7, 0xE8, 0xA2, 0x55, 0x2F};

    virtual void setDateTime(const DateTime& value) = 0;
    virtual void getDateTime(DateTime& value) const = 0;

protected:
    ~IDateTimeValue() = default;
};

} // namespace tz
