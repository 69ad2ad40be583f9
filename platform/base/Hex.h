// Hexadecimal digits, read the one way every reader of the system reads them.
#pragma once

#include <cstdint>
#include <string_view>

namespace tz {

/** The value of a hexadecimal digit of either case, or -1 for any other character. */
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/** Reads one to eight hexadecimal digits as a 32-bit word; false, value unchanged, for anything else. */
constexpr bool parseHexWord(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    std::uint32_t word = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return false;
        word = word << 4 | static_cast<std::uint32_t>(digit);
    }
    value = word;
    return true;
}

} // namespace tz
