// Waiting for a worker thread's posts in tests: the signal handler's wake hook counts them, and the main
// thread sleeps between pumps until the next one comes, instead of spinning.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/SignalHandler.h"

#include <chrono>
#include <cstdint>

namespace tz::test {

/** Counts the signal handler's wake-ups, so that a test sleeps until a worker posts. Install it as the
    hook (ZorvSetSignalWakeHook([this] { posts.wake(); })) and remove the hook before it goes. */
class PostWatch {
public:
    /** The hook: any thread. */
    void wake() TZ_EXCLUDES(mutex) {
        MutexLock guard(mutex);
        ++wakes;
        woken.notifyAll();
    }
    std::uint64_t seen() TZ_EXCLUDES(mutex) {
        MutexLock guard(mutex);
        return wakes;
    }
    /** Waits until a wake-up came after seen; false at the deadline. */
    bool waitPast(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) TZ_EXCLUDES(mutex) {
        MutexLock guard(mutex);
        const auto left = deadline - std::chrono::steady_clock::now();
        return woken.waitFor(guard, left, [&]() TZ_REQUIRES(mutex) { return wakes != seen; });
    }
    /** Pumps the signal handler until done answers true, sleeping between pumps until a worker posts
        again; false when nothing makes it true within patience. Main thread. */
    template <class Done>
    bool pumpUntil(Done done, std::chrono::steady_clock::duration patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const std::uint64_t before = seen();
            ZorvGetSignalHandler().pump();
            if (done()) return true;
            if (ZorvGetSignalHandler().nextDueIn() == 0) continue; // posted during the pump
            if (!waitPast(before, deadline)) return done();
        }
    }

private:
    Mutex mutex;
    ConditionVariable woken;
    std::uint64_t wakes TZ_GUARDED_BY(mutex) = 0;
};

} // namespace tz::test
