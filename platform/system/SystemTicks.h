// System ticks: milliseconds of a monotonic clock that tests can replace.
#pragma once

#include <cstdint>
#include <functional>

namespace tz {

/** Milliseconds of a monotonic clock. */
std::int64_t ZorvGetSystemTicks();
/** Replaces the clock (tests install a fake one they advance by hand); an empty function restores the
    real clock. */
void ZorvSetTickSource(std::function<std::int64_t()> source);

} // namespace tz
