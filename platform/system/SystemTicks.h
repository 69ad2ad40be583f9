// System ticks: milliseconds of a monotonic clock that tests can replace.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <time.h>

namespace tz {

namespace ticks_detail {
using ClockReader = int (*)(clockid_t, timespec*);
/** The kernel's own reader of the coarse clock while that clock answers ZorvGetCoarseSystemTicks (the real
    clock in use, ticking finely enough); null otherwise. Called directly, as the undo journal reads the
    ticks once per step and the C library's wrapper is a good share of that. */
extern constinit std::atomic<ClockReader> coarseReader;
extern constinit std::atomic<bool> replaced;
std::int64_t coarseTicksOtherwise();
inline std::int64_t millisecondsOf(const timespec& time) {
    return std::int64_t(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}
} // namespace ticks_detail

/** Milliseconds of a monotonic clock. */
std::int64_t ZorvGetSystemTicks();
/** The same clock read at the system's tick (a few milliseconds), much cheaper than the exact reading: for
    spans far longer than a tick, taken many times a second (the undo journal's merge window). Never ahead of
    ZorvGetSystemTicks; the exact reading where the tick is coarser than 10 ms. A replaced clock answers
    here too. */
inline std::int64_t ZorvGetCoarseSystemTicks() {
    if (const ticks_detail::ClockReader reader = ticks_detail::coarseReader.load(std::memory_order_acquire)) {
        timespec now;
        if (reader(CLOCK_MONOTONIC_COARSE, &now) == 0) [[likely]]
            return ticks_detail::millisecondsOf(now);
    }
    return ticks_detail::coarseTicksOtherwise();
}
/** Replaces the clock (tests install a fake one they advance by hand); an empty function restores the
    real clock. The listeners hear of it before this returns. */
void ZorvSetTickSource(std::function<std::int64_t()> source);
/** Whether a replaced clock is in use: it moves without time passing, so a thread that sleeps until a tick
    deadline looks at it again soon rather than sleeping the whole span. */
inline bool ZorvTickSourceReplaced() { return ticks_detail::replaced.load(std::memory_order_acquire); }

/** Told when the clock is replaced or the real one restored: a deadline taken on the clock before means
    nothing on the new one, so whoever sleeps until one arms it again. */
class ITickSourceListener {
public:
    /** On the thread that swapped the clock, with no lock of the ticks held; keep it short. */
    virtual void tickSourceReplaced() = 0;

protected:
    ~ITickSourceListener() = default;
};

/** Any thread. Removal returns once no call to the listener is under way (unless called from inside one),
    so it may go right after. */
void ZorvAddTickSourceListener(ITickSourceListener* listener);
void ZorvRemoveTickSourceListener(ITickSourceListener* listener);

} // namespace tz
