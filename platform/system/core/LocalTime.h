// The local time of day, as logs and journals stamp it.
#pragma once

#include "platform/base/DateTime.h"

#include <cstdint>

namespace tz {

/** The current local date and time to the millisecond; an empty DateTime when the clock cannot be
    converted. Any thread. */
DateTime ZorvGetLocalTime();
/** The same, as of the system's last tick (a few milliseconds ago) and much cheaper to read: for stamps
    taken many times a second where a few milliseconds do not matter (the undo journal's). The exact
    reading where the tick is coarser than 10 ms. Any thread. */
DateTime ZorvGetCoarseLocalTime();
/** The system service's current time: seconds since 1970-01-01 UTC. While the system ticks are replaced
    (ZorvSetTickSource: a test's fake clock), the replaced clock's milliseconds divided by 1000, so that
    what is stamped with it can be checked. Any thread. */
std::int64_t ZorvGetSystemTime();

} // namespace tz
