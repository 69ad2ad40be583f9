// DateTime: a calendar date and time of day as seven plain fields, shared by the platform (file times)
// and the framework (boxed values, alerts, logs).
#pragma once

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

} // namespace tz
