// The lock of a link's read and write sides: taken a few times a frame, almost never contended.
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <atomic>

namespace tz::trunnel {

/** A mutex for short critical sections that are seldom contended: one atomic exchange to take it and one to
    give it back while nobody waits (a pthread mutex spends some sixty instructions a pair on its kinds and
    owners); a thread that finds it taken sleeps until it is given back. Not recursive. */
class TZ_CAPABILITY("mutex") LinkMutex {
public:
    [[gnu::always_inline]] void lock() TZ_ACQUIRE() {
        int free = kFree;
        if (!state.compare_exchange_strong(free, kTaken, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            lockContended(free);
    }
    [[gnu::always_inline]] void unlock() TZ_RELEASE() {
        // A thread that found it taken said so (kWaited) before it slept: it is woken.
        if (state.exchange(kFree, std::memory_order_release) == kWaited) wakeOne();
    }

    /** For the analysis only: the caller has what the mutex guards by another right (a read side lent
        to the main thread's wait), without the mutex. */
    void heldByOtherRight() const TZ_ASSERT_CAPABILITY(this) {}

private:
    enum : int { kFree, kTaken, kWaited };
    // Out of line, so that the uncontended lock and unlock stay a few instructions where they are used.
    [[gnu::noinline]] void wakeOne() { state.notify_one(); }
    [[gnu::noinline]] void lockContended(int seen) {
        // From here on it is marked as waited for, so whoever gives it back wakes a sleeper.
        if (seen != kWaited) seen = state.exchange(kWaited, std::memory_order_acquire);
        while (seen != kFree) {
            state.wait(kWaited, std::memory_order_relaxed);
            seen = state.exchange(kWaited, std::memory_order_acquire);
        }
    }

    std::atomic<int> state{kFree};
};

/** Holds a LinkMutex for its scope; it may be given back and taken again meanwhile. */
class TZ_SCOPED_CAPABILITY LinkLock {
public:
    [[gnu::always_inline]] explicit LinkLock(LinkMutex& mutex) TZ_ACQUIRE(mutex) : mutex(mutex) {
        mutex.lock();
    }
    [[gnu::always_inline]] ~LinkLock() TZ_RELEASE() {
        if (held) mutex.unlock();
    }
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;
    void unlock() TZ_RELEASE() {
        held = false;
        mutex.unlock();
    }
    void lock() TZ_ACQUIRE() {
        mutex.lock();
        held = true;
    }

private:
    LinkMutex& mutex;
    bool held = true;
};

} // namespace tz::trunnel
