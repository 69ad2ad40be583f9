// Values read from the plug-in documents ("PluginPresentation.settings", "snapshots.json"): numbers that
// may come as integers or floating-point values.
#pragma once

#include "foundation/objects/core/Variant.h"

#include <cstdint>

namespace tz {

/** An integer value; a floating-point value truncated (0 beyond the 64-bit range), anything else 0. */
inline std::int64_t storedInteger(const Variant& value) {
    if (value.isInt()) return value.asInt64();
    if (value.isFloat()) {
        const double number = value.asDouble();
        if (number >= -9.2e18 && number <= 9.2e18) return static_cast<std::int64_t>(number);
    }
    return 0;
}

} // namespace tz
