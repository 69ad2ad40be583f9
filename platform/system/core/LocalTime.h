// The local time of day, as logs and journals stamp it.
#pragma once

#include "platform/base/DateTime.h"

namespace tz {

/** The current local date and time to the millisecond; an empty DateTime when the clock cannot be
    converted. Any thread. */
DateTime ZorvGetLocalTime();
/** The same, as of the system's last tick (a few milliseconds ago) and much cheaper to read: for stamps
    taken many times a second where a few milliseconds do not matter (the undo journal's). The exact
    reading where the tick is coarser than 10 ms. Any thread. */
DateTime ZorvGetCoarseLocalTime();

} // namespace tz
