// The song maps' shared constants and their start-up call: the open-end marks every map writes, the
// zone length, and the registration of the map classes that documents create by name.
#pragma once

#include <cstdint>

namespace tz {

class ClassFilter;

/** The end of an open segment or range: exponent 200, not the largest double, so sums with it stay finite. */
inline constexpr double kOpenEnd = 1.7976931348623156e200;
/** The end bar of an open segment. */
inline constexpr std::int32_t kOpenEndBar = 2147483647;
/** The longest time zone, in seconds (100 hours). */
inline constexpr double kTimeZoneLength = 360000.0;

/** Registers the classes of the song maps in the class list (the maps, their stored segments and zones,
    the key formatter and the musical scale) and builds the scale-kind table. Nothing registers itself as
    the program loads: start-up calls this once (later calls do nothing). Main thread. */
void registerSongMapClasses();

/** The classes a stored song map may create: the plain data classes and the maps' own. */
const ClassFilter& songMapClasses();

} // namespace tz
