// Whether a coarse clock of the system can stand in for its exact one.
#pragma once

#include <time.h>

namespace tz {

/** Whether `coarse` exists and ticks at least every 10 ms. */
inline bool coarseClockUsable(clockid_t coarse) {
    constexpr long kCoarsestTickNs = 10'000'000;
    timespec resolution{};
    return clock_getres(coarse, &resolution) == 0 && resolution.tv_sec == 0 &&
           resolution.tv_nsec <= kCoarsestTickNs;
}

} // namespace tz
