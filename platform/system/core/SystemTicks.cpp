// System ticks: milliseconds of the monotonic clock, replaceable by a fake clock in tests.

#include "platform/system/core/SystemTicks.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/CoarseClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

namespace tz {
namespace {

using TickSource = std::function<std::int64_t()>;

Mutex& sourceMutex() {
    static Mutex* mutex = new Mutex;
    return *mutex;
}

// Null while the real clock is in use. Shared, so a caller keeps the source alive while it runs it even if
// another thread replaces it meanwhile.
std::shared_ptr<const TickSource>& currentSource() TZ_REQUIRES(sourceMutex()) {
    static auto* source = new std::shared_ptr<const TickSource>;
    return *source;
}

std::int64_t realTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

bool coarseTicksUsable() {
    static const bool usable = coarseClockUsable(CLOCK_MONOTONIC_COARSE);
    return usable;
}

// Whether a source replaces the real clock: the real clock needs no lock.
std::atomic<bool> replaced{false};

/** The listeners, and the calls to them under way (a removal waits for those). */
class Listeners {
public:
    void add(ITickSourceListener* listener) {
        MutexLock lock(mutex);
        if (std::find(all.begin(), all.end(), listener) == all.end()) all.push_back(listener);
    }

    void remove(ITickSourceListener* listener) {
        MutexLock lock(mutex);
        std::erase(all, listener);
        // From inside its own call the caller is the call: waiting for it would never end.
        idle.wait(lock, [&]() TZ_REQUIRES(mutex) {
            return calling != listener || caller == std::this_thread::get_id();
        });
    }

    /** One swap's calls at a time, each listener called without the lock. */
    void tellAll() {
        MutexLock swaps(swapMutex);
        MutexLock lock(mutex);
        const std::vector<ITickSourceListener*> now = all;
        for (ITickSourceListener* listener : now) {
            if (std::find(all.begin(), all.end(), listener) == all.end()) continue; // removed meanwhile
            calling = listener;
            caller = std::this_thread::get_id();
            lock.unlock();
            listener->tickSourceReplaced();
            lock.lock();
            calling = nullptr;
            idle.notifyAll();
        }
    }

private:
    Mutex swapMutex;
    Mutex mutex;
    ConditionVariable idle;
    std::vector<ITickSourceListener*> all TZ_GUARDED_BY(mutex);
    ITickSourceListener* calling TZ_GUARDED_BY(mutex) = nullptr;
    std::thread::id caller TZ_GUARDED_BY(mutex);
};

Listeners& listeners() {
    static auto* instance = new Listeners;
    return *instance;
}

} // namespace

std::int64_t ZorvGetCoarseSystemTicks() {
    if (replaced) return ZorvGetSystemTicks();
    // steady_clock reads CLOCK_MONOTONIC: the coarse one is the same clock, as of the last tick.
    timespec now{};
    if (!coarseTicksUsable() || clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return realTicks();
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool ZorvTickSourceReplaced() { return replaced; }

std::int64_t ZorvGetSystemTicks() {
    if (!replaced) return realTicks();
    std::shared_ptr<const TickSource> source;
    {
        MutexLock lock(sourceMutex());
        source = currentSource();
    }
    return source ? (*source)() : realTicks();
}

void ZorvSetTickSource(std::function<std::int64_t()> source) {
    std::shared_ptr<const TickSource> replacement;
    if (source) replacement = std::make_shared<const TickSource>(std::move(source));
    {
        MutexLock lock(sourceMutex());
        currentSource().swap(replacement);
        replaced = currentSource() != nullptr;
    }
    // The old source is released after the lock, when replacement goes out of scope.
    listeners().tellAll();
}

void ZorvAddTickSourceListener(ITickSourceListener* listener) {
    if (listener) listeners().add(listener);
}

void ZorvRemoveTickSourceListener(ITickSourceListener* listener) {
    if (listener) listeners().remove(listener);
}

} // namespace tz
