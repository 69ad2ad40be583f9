#include "platform/system/MainWait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace tz {
namespace {

/** A thread waiting beside the main thread cannot share its wake-up; it looks again this often. */
constexpr int kSecondWaiterSliceMs = 10;

// True on the waiting thread while it serves its sources: a wake-up from there is the wait's own end.
thread_local bool tServing = false;

class MainWait {
public:
    MainWait() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void add(IWaitSource* source) {
        {
            std::lock_guard lock(mutex);
            if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
        }
        // A wait under way does not watch it yet.
        wake();
    }

    void remove(IWaitSource* source) {
        std::unique_lock lock(mutex);
        std::erase(sources, source);
        if (tServing) return;
        wake();
        idle.wait(lock, [&] { return std::find(inWait.begin(), inWait.end(), source) == inWait.end(); });
    }

    void wait(std::int64_t timeoutMs) {
        int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, INT_MAX));
        bool second = false;
        {
            std::lock_guard lock(mutex);
            second = waiting || wakeFd < 0;
            if (!second) {
                waiting = true;
                inWait = sources;
            }
        }
        if (second) {
            // Not the one waiter: sleep a slice at most, without the wake-up or the sources.
            ::poll(nullptr, 0, timeout < 0 ? kSecondWaiterSliceMs : std::min(timeout, kSecondWaiterSliceMs));
            return;
        }
        descriptors.clear();
        descriptors.push_back({wakeFd, POLLIN, 0});
        ends.clear();
        for (IWaitSource* source : inWait) {
            source->collectWaitDescriptors(descriptors);
            ends.push_back(descriptors.size());
        }
        // A waker sets the pending flag, then looks whether anybody waits; this wait says it waits, then
        // looks at the flag: one of the two sees the other, so no wake-up is lost, and nobody writes to the
        // descriptor while nobody waits.
        waitingNow = true;
        if (wakePending) timeout = 0;
        const int ready = ::poll(descriptors.data(), descriptors.size(), timeout);
        waitingNow = false;
        if (ready > 0 && descriptors[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &count, sizeof(count));
        }
        // Cleared after the drain: a wake-up that found it set came before, and the caller's next look
        // sees what it announced.
        wakePending = false;
        if (ready > 0) {
            std::size_t begin = 1;
            tServing = true;
            for (std::size_t i = 0; i < inWait.size(); ++i) {
                const std::size_t end = ends[i];
                const bool any = std::any_of(descriptors.begin() + static_cast<std::ptrdiff_t>(begin),
                                             descriptors.begin() + static_cast<std::ptrdiff_t>(end),
                                             [](const pollfd& entry) { return entry.revents != 0; });
                if (any) inWait[i]->serveWaitDescriptors(descriptors.data() + begin, end - begin);
                begin = end;
            }
            tServing = false;
        }
        for (IWaitSource* source : inWait)
            source->waitEnded();
        std::lock_guard lock(mutex);
        inWait.clear();
        waiting = false;
        idle.notify_all();
    }

    void wake() {
        if (tServing || wakePending.exchange(true) || !waitingNow) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof(one));
    }

private:
    const int wakeFd;
    std::atomic<bool> wakePending{false};
    std::atomic<bool> waitingNow{false}; // a wait is in poll, or about to be
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<IWaitSource*> sources;
    // The wait under way (its thread only, but for inWait, read by remove under mutex).
    bool waiting = false;
    std::vector<IWaitSource*> inWait;
    std::vector<pollfd> descriptors;
    std::vector<std::size_t> ends;
};

MainWait& mainWait() {
    static MainWait* const instance = new MainWait;
    return *instance;
}

} // namespace

void ZorvAddWaitSource(IWaitSource* source) {
    if (source) mainWait().add(source);
}

void ZorvRemoveWaitSource(IWaitSource* source) {
    if (source) mainWait().remove(source);
}

void ZorvWaitOnMainThread(std::int64_t timeoutMs) { mainWait().wait(timeoutMs); }

void ZorvWakeMainThread() { mainWait().wake(); }

} // namespace tz
