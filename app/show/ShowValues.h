// Reading the host's numbers: the show's index and count parameters hold integers, but a value that
// arrives as a floating-point number counts by its integer part.
#pragma once

#include "foundation/objects/core/Variant.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tz {

/** An integer as it is (cut to 32 bits by saturation), a floating-point value truncated toward zero and
    saturated (not a number reads 0), any other kind 0. */
inline std::int32_t truncatedInteger(const Variant& value) {
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    if (value.isInt()) {
        const std::int64_t number = value.asInt64();
        return static_cast<std::int32_t>(number < kLow ? kLow : number > kHigh ? kHigh : number);
    }
    if (value.isFloat()) {
        const double number = value.asDouble();
        if (std::isnan(number)) return 0;
        if (number <= static_cast<double>(kLow)) return static_cast<std::int32_t>(kLow);
        if (number >= static_cast<double>(kHigh)) return static_cast<std::int32_t>(kHigh);
        return static_cast<std::int32_t>(number);
    }
    return 0;
}

} // namespace tz
