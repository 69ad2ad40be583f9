// System ticks: milliseconds of a monotonic clock that tests can replace.
#pragma once

#include <cstdint>
#include <functional>

namespace tz {

/** Milliseconds of a monotonic clock. */
std::int64_t ZorvGetSystemTicks();
/** The same clock read at the system's tick (a few milliseconds), much cheaper than the exact reading: for
    spans far longer than a tick, taken many times a second (the undo journal's merge window). Never ahead of
    ZorvGetSystemTicks; the exact reading where the tick is coarser than 10 ms. A replaced clock answers
    here too. */
std::int64_t ZorvGetCoarseSystemTicks();
/** Replaces the clock (tests install a fake one they advance by hand); an empty function restores the
    real clock. The listeners hear of it before this returns. */
void ZorvSetTickSource(std::function<std::int64_t()> source);
/** Whether a replaced clock is in use: it moves without time passing, so a thread that sleeps until a tick
    deadline looks at it again soon rather than sleeping the whole span. */
bool ZorvTickSourceReplaced();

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
