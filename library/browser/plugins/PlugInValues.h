// What the plug-in presentation and snapshot services share: numbers read from their documents
// ("PluginPresentation.settings", "snapshots.json"), which may come as integers or floating-point values,
// and the hash of their indexes by class ID.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "platform/base/UID.h"

#include <cstddef>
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

/** Hashes class IDs for the indexes by class. */
struct UIDHasher {
    std::size_t operator()(const UID& uid) const {
        return static_cast<std::size_t>(uid.getHashCode(1 << 30));
    }
};

} // namespace tz
