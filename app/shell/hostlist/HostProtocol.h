// What the host list reads from a host's announced application name and version: the protocol level the
// program can serve it at, and the name of its icon in the application theme.
#pragma once

#include <cstdint>
#include <string>

namespace tz {

/** The two applications the program can serve. */
inline constexpr const char* kHostTessaro = "Tessaro";
inline constexpr const char* kHostCalvanto = "Calvanto";

/** The protocol level (0 to 4) of a host from its application name and version text; null counts as
    empty. Names compare exactly. A version of fewer than three characters is level 0. Major and minor
    version are read as numbers, so "10.0" is newer than "9.0"; a version that does not start with a
    number is level 0. */
std::int32_t getHostProtocolLevel(const char* name, const char* version);

/** "DAWIcon:" + name + "-OSX" when the version names "OSX" or "macOS", else "-Win" when it names "Win",
    else "-Linux" when it names "Linux", else nothing. */
std::string getHostIconName(const char* name, const char* version);

} // namespace tz
