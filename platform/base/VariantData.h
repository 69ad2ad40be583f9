// The binary layout of a Variant, shared by the text library (value parsing, formatting) and the framework.
#pragma once

#include <cstdint>

namespace tz {

class IString;
class IScriptable;

/** A 16-bit type word and an 8-byte payload. The framework's Variant adds the operations. */
struct VariantData {
    enum Kind : std::uint16_t { kEmpty = 0, kInt = 1, kFloat = 2, kString = 3, kObject = 4 };
    static constexpr std::uint16_t kKindMask = 0x0F;
    static constexpr std::uint16_t kOwned = 0x10;
    static constexpr std::uint16_t kMarksMask = 0xFF00;

    std::uint16_t type = 0;
    union {
        std::int64_t intValue;
        double floatValue;
        IString* string;
        IScriptable* object;
    };

    VariantData() : intValue(0) {}

    int kind() const { return type & kKindMask; }
    bool isOwned() const { return (type & kOwned) != 0; }
};

static_assert(sizeof(VariantData) == 16);

} // namespace tz
