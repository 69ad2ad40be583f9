// Reading the song maps' stored numbers: a key counts only when it holds a number (an integer or a
// double), so a missing or wrong-typed key leaves the default, and conversions to integers saturate.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"

#include <cmath>
#include <cstdint>

namespace tz::storedvalue {

/** The number under name as a double; false (out unchanged) when the key is missing or holds no number. */
inline bool readDouble(const IAttributes& list, const char* name, double& out) {
    Variant value;
    if (!list.getAttribute(value, name) || !value.isNumeric()) return false;
    out = value.asDouble();
    return true;
}

/** A double truncated toward zero and held to the 32-bit range; not a number gives 0. */
inline std::int32_t saturatedInt32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

/** The number under name as an integer (a double truncated, both held to the 32-bit range); false (out
    unchanged) when the key is missing or holds no number. */
inline bool readInt32(const IAttributes& list, const char* name, std::int32_t& out) {
    Variant value;
    if (!list.getAttribute(value, name) || !value.isNumeric()) return false;
    if (value.isFloat()) {
        out = saturatedInt32(value.asDouble());
    } else {
        const std::int64_t n = value.asInt64();
        out = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(n);
    }
    return true;
}

/** floor(x) as an integer held to the 32-bit range (bar numbers of far positions stay defined). */
inline std::int32_t floorToInt32(double x) { return saturatedInt32(std::floor(x)); }

} // namespace tz::storedvalue
