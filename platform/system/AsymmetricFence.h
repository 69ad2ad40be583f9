// A fence split in two: a light side for one thread's frequent path, a heavy side for the rare path of
// another thread that pairs with it.
#pragma once

#include <atomic>

namespace tz {

namespace fence_detail {
/** Whether the heavy side is the system's barrier on every running thread of the process. */
extern constinit std::atomic<bool> systemBarrier;
} // namespace fence_detail

/** Readies the heavy side once per process (any thread; the first call makes a system call): a thread
    that relies on the pair calls it before the other side may look. */
void ZorvReadyAsymmetricFence();

/** The frequent side: only the compiler is kept from moving accesses across it once the heavy side is the
    system's barrier, a full fence otherwise. */
inline void ZorvLightFence() {
    if (fence_detail::systemBarrier.load(std::memory_order_relaxed))
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

/** The rare side: every thread of the process that runs meanwhile passes a full barrier before this
    returns (some 20 us, with threads on other CPUs), so a light fence anywhere orders as a full one against
    it; a full fence where the system offers no such barrier. */
void ZorvHeavyFence();

} // namespace tz
