// The local time of day, as logs and journals stamp it.
#pragma once

#include "platform/base/DateTime.h"

namespace tz {

/** The current local date and time to the millisecond; an empty DateTime when the clock cannot be
    converted. Any thread. */
DateTime ZorvGetLocalTime();

} // namespace tz
