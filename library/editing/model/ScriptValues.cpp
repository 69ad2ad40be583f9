/*
 * Turns script variants into flags, integers and text; floating-point numbers go through one
 * clamp-and-truncate helper, so scriptFlag and scriptInt agree on which of them count as zero.
 */
#include "library/editing/model/ScriptValues.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"

#include <cmath>
#include <limits>

namespace tz {

namespace {

std::int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    // Clamping first keeps the cast defined: 3e9 gives 2147483647 and -0.9 gives 0. NaN has to
    // leave earlier, because fmax would turn it into lowest.
    constexpr double lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int64_t>(std::trunc(std::fmin(std::fmax(value, lowest), highest)));
}

} // namespace

bool scriptFlag(const Variant& value) {
    if (value.isInt()) return value.asInt64() != 0;
    if (value.isFloat()) return truncated(value.asDouble()) != 0;
    return false;
}

std::int32_t scriptInt(const Variant& value) {
    if (value.isInt()) return value.asInt();
    if (value.isFloat()) return static_cast<std::int32_t>(truncated(value.asDouble()));
    return 0;
}

String scriptText(const Variant& value) { return value.isString() ? value.asString() : String(); }

} // namespace tz
