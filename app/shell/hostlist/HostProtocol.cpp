/*
 * Turns a host's announced name and version into a protocol level and an icon name, from the text
 * alone. For the level, readNumber takes the leading major and an optional minor number off the
 * version, and calvantoLevel maps the pair to a step; the other known application skips the
 * parsing and gets a fixed level.
 */
#include "app/shell/hostlist/HostProtocol.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tz {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/** The decimal number at text[at...] (at least one digit), saturated far above any version; at moves past
    it. */
bool readNumber(std::string_view text, std::size_t& at, std::int32_t& value) {
    const std::size_t start = at;
    std::int64_t number = 0;
    // Digits past the 32-bit maximum are still consumed but no longer added, so the 64-bit sum
    // cannot overflow and the position still ends after the whole number.
    for (; at < text.size() && isDigit(text[at]); ++at)
        if (number < std::numeric_limits<std::int32_t>::max()) number = number * 10 + (text[at] - '0');
    if (at == start) return false;
    value =
        static_cast<std::int32_t>(std::min<std::int64_t>(number, std::numeric_limits<std::int32_t>::max()));
    return true;
}

// The steps lie at 3.0, 4.1 and 6.1: 4.0.5 gives 1, 4.1 gives 2, 6.0 still 2, and 10.0 gives 3.
std::int32_t calvantoLevel(std::int32_t major, std::int32_t minor) {
    if (major > 6) return 3;
    if (major == 6) return minor >= 1 ? 3 : 2;
    if (major == 5) return 2;
    if (major == 4) return minor >= 1 ? 2 : 1;
    if (major == 3) return 1;
    return 0;
}

} // namespace

std::int32_t getHostProtocolLevel(const char* name, const char* version) {
    const std::string_view application(name ? name : "");
    const std::string_view text(version ? version : "");
    if (text.size() < 3) return 0;
    if (application == kHostTessaro) return 4;
    if (application != kHostCalvanto) return 0;
    // Read as numbers: a character-by-character reading put "10.0" below "3.0".
    std::size_t at = 0;
    std::int32_t major = 0;
    if (!readNumber(text, at, major)) return 0;
    std::int32_t minor = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        // A dot without digits after it counts as minor 0, so "6.x" is read as 6.0.
        if (!readNumber(text, at, minor)) minor = 0;
    }
    return calvantoLevel(major, minor);
}

std::string getHostIconName(const char* name, const char* version) {
    const std::string_view text(version ? version : "");
    std::string icon = "DAWIcon:";
    icon += name ? name : "";
    if (text.find("OSX") != std::string_view::npos || text.find("macOS") != std::string_view::npos)
        icon += "-OSX";
    else if (text.find("Win") != std::string_view::npos)
        icon += "-Win";
    else if (text.find("Linux") != std::string_view::npos)
        icon += "-Linux";
    return icon;
}

} // namespace tz
