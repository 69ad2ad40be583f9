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
    MainWait() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void add(IWaitSource* source) {
        {
            std::lock_guard lock(mutex_);
            if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
                sources_.push_back(source);
        }
        // A wait under way does not watch it yet.
        wake();
    }

    void remove(IWaitSource* source) {
        std::unique_lock lock(mutex_);
        std::erase(sources_, source);
        if (tServing) return;
        wake();
        idle_.wait(lock, [&] { return std::find(inWait_.begin(), inWait_.end(), source) == inWait_.end(); });
    }

    void wait(std::int64_t timeoutMs) {
        int timeout = timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, INT_MAX));
        bool second = false;
        {
            std::lock_guard lock(mutex_);
            second = waiting_ || wakeFd_ < 0;
            if (!second) {
                waiting_ = true;
                inWait_ = sources_;
            }
        }
        if (second) {
            // Not the one waiter: sleep a slice at most, without the wake-up or the sources.
            ::poll(nullptr, 0, timeout < 0 ? kSecondWaiterSliceMs : std::min(timeout, kSecondWaiterSliceMs));
            return;
        }
        descriptors_.clear();
        descriptors_.push_back({wakeFd_, POLLIN, 0});
        ends_.clear();
        for (IWaitSource* source : inWait_) {
            source->collectWaitDescriptors(descriptors_);
            ends_.push_back(descriptors_.size());
        }
        // A waker sets the pending flag, then looks whether anybody waits; this wait says it waits, then
        // looks at the flag: one of the two sees the other, so no wake-up is lost, and nobody writes to the
        // descriptor while nobody waits.
        waitingNow_ = true;
        if (wakePending_) timeout = 0;
        const int ready = ::poll(descriptors_.data(), descriptors_.size(), timeout);
        waitingNow_ = false;
        if (ready > 0 && descriptors_[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &count, sizeof(count));
        }
        // Cleared after the drain: a wake-up that found it set came before, and the caller's next look
        // sees what it announced.
        wakePending_ = false;
        if (ready > 0) {
            std::size_t begin = 1;
            tServing = true;
            for (std::size_t i = 0; i < inWait_.size(); ++i) {
                const std::size_t end = ends_[i];
                const bool any = std::any_of(descriptors_.begin() + static_cast<std::ptrdiff_t>(begin),
                                             descriptors_.begin() + static_cast<std::ptrdiff_t>(end),
                                             [](const pollfd& entry) { return entry.revents != 0; });
                if (any) inWait_[i]->serveWaitDescriptors(descriptors_.data() + begin, end - begin);
                begin = end;
            }
            tServing = false;
        }
        for (IWaitSource* source : inWait_)
            source->waitEnded();
        std::lock_guard lock(mutex_);
        inWait_.clear();
        waiting_ = false;
        idle_.notify_all();
    }

    void wake() {
        if (tServing || wakePending_.exchange(true) || !waitingNow_) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
    }

private:
    const int wakeFd_;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> waitingNow_{false}; // a wait is in poll, or about to be
    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<IWaitSource*> sources_;
    // The wait under way (its thread only, but for inWait_, read by remove under mutex_).
    bool waiting_ = false;
    std::vector<IWaitSource*> inWait_;
    std::vector<pollfd> descriptors_;
    std::vector<std::size_t> ends_;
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
