// System ticks: milliseconds of the monotonic clock, replaceable by a fake clock in tests.

#include "platform/system/SystemTicks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

namespace tz {
namespace {

using TickSource = std::function<std::int64_t()>;

std::mutex& sourceMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Null while the real clock is in use. Shared, so a caller keeps the source alive while it runs it even if
// another thread replaces it meanwhile.
std::shared_ptr<const TickSource>& currentSource() {
    static auto* source = new std::shared_ptr<const TickSource>;
    return *source;
}

std::int64_t realTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

constexpr long kCoarsestTickNs = 10'000'000;

/** Whether the coarse clock exists and ticks finely enough to stand in for the exact one. */
bool coarseClockUsable() {
    timespec resolution{};
    return clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 && resolution.tv_sec == 0 &&
           resolution.tv_nsec <= kCoarsestTickNs;
}

/** The kernel's clock reader mapped into the process (the vDSO), or the C library's wrapper where there is
    none; null where the coarse clock cannot stand in for the exact one. */
ticks_detail::ClockReader findCoarseReader() {
    if (!coarseClockUsable()) return nullptr;
    if (void* vdso = dlopen("linux-vdso.so.1", RTLD_LAZY | RTLD_NOLOAD))
        if (void* reader = dlsym(vdso, "__vdso_clock_gettime"))
            return reinterpret_cast<ticks_detail::ClockReader>(reader);
    return &clock_gettime;
}

ticks_detail::ClockReader coarseReaderOfTheRealClock() {
    static const ticks_detail::ClockReader reader = findCoarseReader();
    return reader;
}

/** Arms the inline reading once the program starts; until then, and whenever a replaced clock serves,
    ZorvGetCoarseSystemTicks goes the long way. */
const bool coarseReaderArmed = [] {
    std::lock_guard lock(sourceMutex());
    if (!ticks_detail::replaced.load(std::memory_order_relaxed))
        ticks_detail::coarseReader.store(coarseReaderOfTheRealClock(), std::memory_order_release);
    return true;
}();

/** The listeners, and the calls to them under way (a removal waits for those). */
class Listeners {
public:
    void add(ITickSourceListener* listener) {
        std::lock_guard lock(mutex);
        if (std::find(all.begin(), all.end(), listener) == all.end()) all.push_back(listener);
    }

    void remove(ITickSourceListener* listener) {
        std::unique_lock lock(mutex);
        std::erase(all, listener);
        // From inside its own call the caller is the call: waiting for it would never end.
        idle.wait(lock, [&] { return calling != listener || caller == std::this_thread::get_id(); });
    }

    /** One swap's calls at a time, each listener called without the lock. */
    void tellAll() {
        std::lock_guard swaps(swapMutex);
        std::unique_lock lock(mutex);
        const std::vector<ITickSourceListener*> now = all;
        for (ITickSourceListener* listener : now) {
            if (std::find(all.begin(), all.end(), listener) == all.end()) continue; // removed meanwhile
            calling = listener;
            caller = std::this_thread::get_id();
            lock.unlock();
            listener->tickSourceReplaced();
            lock.lock();
            calling = nullptr;
            idle.notify_all();
        }
    }

private:
    std::mutex swapMutex;
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<ITickSourceListener*> all;
    ITickSourceListener* calling = nullptr;
    std::thread::id caller;
};

Listeners& listeners() {
    static auto* instance = new Listeners;
    return *instance;
}

} // namespace

namespace ticks_detail {
// Whether a source replaces the real clock: the real clock, read on every packet, needs no lock.
constinit std::atomic<bool> replaced{false};
constinit std::atomic<ClockReader> coarseReader{nullptr};

std::int64_t coarseTicksOtherwise() {
    if (replaced.load(std::memory_order_acquire)) return ZorvGetSystemTicks();
    timespec now{};
    const ClockReader reader = coarseReaderOfTheRealClock();
    // steady_clock reads CLOCK_MONOTONIC: the coarse one is the same clock, as of the last tick.
    if (!reader || reader(CLOCK_MONOTONIC_COARSE, &now) != 0) return realTicks();
    return millisecondsOf(now);
}
} // namespace ticks_detail

std::int64_t ZorvGetSystemTicks() {
    if (!ticks_detail::replaced.load(std::memory_order_acquire)) return realTicks();
    std::shared_ptr<const TickSource> source;
    {
        std::lock_guard lock(sourceMutex());
        source = currentSource();
    }
    return source ? (*source)() : realTicks();
}

void ZorvSetTickSource(std::function<std::int64_t()> source) {
    std::shared_ptr<const TickSource> replacement;
    if (source) replacement = std::make_shared<const TickSource>(std::move(source));
    {
        std::lock_guard lock(sourceMutex());
        currentSource().swap(replacement);
        const bool nowReplaced = currentSource() != nullptr;
        ticks_detail::replaced.store(nowReplaced, std::memory_order_release);
        ticks_detail::coarseReader.store(nowReplaced ? nullptr : coarseReaderOfTheRealClock(),
                                         std::memory_order_release);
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
