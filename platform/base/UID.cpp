/*
 * Turns a UID into braced hexadecimal text and back; both patterns name the same eleven fields in
 * the same order, so they have to change together.
 */
#include "platform/base/UID.h"

#include <cinttypes>
#include <cstdio>

namespace tz {

void UID::format(char* buffer, std::size_t size) const {
    std::snprintf(buffer, size, "{%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                  unsigned{data2}, unsigned{data3}, unsigned{data4[0]}, unsigned{data4[1]},
                  unsigned{data4[2]}, unsigned{data4[3]}, unsigned{data4[4]}, unsigned{data4[5]},
                  unsigned{data4[6]}, unsigned{data4[7]});
}

bool UID::fromCString(const char* text) {
    if (!text || !*text) return false;
    // sscanf's %x stores a whole unsigned int, wider than data2 or a byte of data4, so the fields
    // land in locals and reach the members only once all eleven are read.
    unsigned int d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    const int fields = std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0],
                                   &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    if (fields != 11) return false;
    data1 = d1;
    data2 = static_cast<std::uint16_t>(d2 & 0xFFFF);
    data3 = static_cast<std::uint16_t>(d3 & 0xFFFF);
    for (int i = 0; i < 8; ++i)
        data4[i] = static_cast<std::uint8_t>(b[i] & 0xFF);
    return true;
}

} // namespace tz
