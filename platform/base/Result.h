// Result codes of interface operations, shared by the platform libraries and the framework.
#pragma once

#include <cstdint>

namespace tz {

using tresult = std::int32_t;

inline constexpr tresult kResultOk = 0;
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultFailed = static_cast<tresult>(0x80004005u);
inline constexpr tresult kClassNotRegistered = static_cast<tresult>(0x80040154u);

/** A four-character code held in a 32-bit word, first letter in the highest byte ('UTF8'). */
constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

} // namespace tz
