// The main wait's waiters: its sources, its wake-up, the wait itself and its poll road.
#include "platform/system/threads/MainWait.h"

#include "platform/system/threads/MainWaitCore.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace tz {
namespace {

/** A thread waiting beside the main thread cannot share its wake-up; it looks again this often. */
constexpr int kSecondWaiterSliceMs = 10;

/** The process's switch: ZADAVU_MAIN_WAIT=poll forces the poll road, as where the system refuses a ring.
    Read once, at start. */
MainWaitSleep sleepAtStart() {
    const char* const road = std::getenv("ZADAVU_MAIN_WAIT");
    return road && std::strcmp(road, "poll") == 0 ? MainWaitSleep::poll : MainWaitSleep::ring;
}

} // namespace

thread_local unsigned char MainWait::tWaitState = 0;
thread_local bool MainWait::tRingThread = false;
std::atomic<MainWaitSleep> MainWait::waitSleep{sleepAtStart()};

MainWait& mainWait() {
    static MainWait* const instance = new MainWait;
    return *instance;
}

MainWait::MainWait() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    descriptors.push_back({wakeFd, POLLIN, 0});
}

void MainWait::add(IWaitSource* source) {
    {
        MutexLock lock(mutex);
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
            sources.push_back(source);
            ++sourcesVersion;
        }
    }
    // A wait under way does not watch it yet.
    wake();
}

void MainWait::remove(IWaitSource* source) {
    MutexLock lock(mutex);
    if (std::erase(sources, source) > 0) ++sourcesVersion;
    if (serving()) return;
    wake();
    // A wait that began without seeing the change watches it still (see wait()); its end notifies.
    idle.wait(lock, [&] {
        return (state.load() & kWaiting) == 0 ||
               std::find(inWait.begin(), inWait.end(), source) == inWait.end();
    });
}

void MainWait::wait(std::int64_t timeoutMs, std::int64_t untilNs) {
    int timeout = untilNs >= 0    ? kUntil
                  : timeoutMs < 0 ? -1
                                  : static_cast<int>(std::min<std::int64_t>(timeoutMs, kUntil - 1));
    // A waker marks the wake-up pending and learns in the same step whether a wait is under way; this
    // wait marks itself under way and learns in the same step whether a wake-up is pending: one of the
    // two sees the other, so no wake-up is lost, and nobody writes to the descriptor while nobody waits.
    // A wake-up that comes once this wait has drained the descriptor (as it serves) writes again: the
    // next wait ends at once.
    const unsigned before = wakeFd < 0 ? kWaiting : state.fetch_or(kWaiting);
    const bool second = (before & kWaiting) != 0;
    if (!second) {
        // The sources are copied only when they changed. This wait says it waits, then looks for a
        // change under the lock; a remover changes them under it, then looks whether a wait is under way
        // (and then waits for its end).
        takeSources();
        // The sends held so far go with this wait, any held later (none from this thread before it
        // serves) with the next. Only a thread that waits in its ring holds any.
        if (waitsInRing()) {
            // The thread with the ring: the main thread (see readsAhead).
            TZ_ASSERT_MAIN_THREAD();
            if (heldCount > 0) takeHeldSends();
        }
    }
    if (second) {
        // Not the one waiter: sleep a slice at most, without the wake-up or the sources.
        if (timeout == kUntil) timeout = millisecondsUntil(untilNs);
        ::poll(nullptr, 0, timeout < 0 ? kSecondWaiterSliceMs : std::min(timeout, kSecondWaiterSliceMs));
        return;
    }
    waitUntil = untilNs;
    if (before & kWakePending) timeout = 0;
    // Mostly the one source watches what it watched in the wait before, which read all of it in the
    // ring: it lends the same reads again, and nothing is collected (the descriptors stay those of
    // the last collection, which the poll falls back on).
    if (timeout != 0 && keptCount > 0 && waitsInRing() && waitSleep.load() == MainWaitSleep::ring &&
        inWait[0]->lendAgain(kept.data(), keptCount)) {
        if (!waitReadingAhead<true>(timeout)) waitPolling(timeout);
    } else {
        keptCount = 0;
        // The wake-up's entry stays first; the sources append theirs after it.
        descriptors.resize(1);
        for (std::size_t i = 0; i < inWait.size(); ++i) {
            inWait[i]->collectWaitDescriptors(descriptors);
            ends[i] = descriptors.size();
        }
        if (timeout != 0) setWaitsInRing(readsAhead());
        if (timeout == 0 || !waitsInRing() || !waitReadingAhead<false>(timeout)) waitPolling(timeout);
    }
    if (inWait.size() == 1) [[likely]]
        inWait[0]->waitEnded();
    else
        for (IWaitSource* source : inWait)
            source->waitEnded();
    // Clears the pending mark too: the caller's next look then sees what a wake-up that came before
    // announced. A remover looks under the lock, which is taken to notify it.
    state.exchange(0);
    MutexLock lock(mutex);
    idle.notifyAll();
}

void MainWait::takeSources() {
    {
        MutexLock lock(mutex);
        if (sourcesVersion == inWaitVersion) return;
        inWait = sources;
        inWaitVersion = sourcesVersion;
    }
    ends.resize(inWait.size());
    keptCount = 0;
    allReadAhead = std::all_of(inWait.begin(), inWait.end(),
                               [](const IWaitSource* source) { return source->readsAhead(); });
}

bool MainWait::readsAhead() {
    if (waitSleep.load() != MainWaitSleep::ring) return false;
    if (descriptors.size() < 2 || descriptors.size() + sendCount + 1 > WaitRing::kEntries) return false;
    if (!allReadAhead) {
        std::size_t begin = 1;
        for (std::size_t i = 0; i < inWait.size(); ++i) {
            if (ends[i] > begin && !inWait[i]->readsAhead()) return false;
            begin = ends[i];
        }
    }
    if (tRingThread) [[likely]]
        return ring != nullptr && keptTimer;
    if (!ringTried) {
        // Sends held for the next wait are the main thread's (heldCount).
        TZ_ASSERT_MAIN_THREAD();
        ringTried = true;
        tRingThread = true;
        auto made = std::make_unique<WaitRing>();
        if (made->open()) ring = std::move(made);
        return ring != nullptr;
    }
    return false;
}

void MainWait::waitPolling(int timeout) {
    // The sends go first, each in a call of its own.
    for (std::size_t i = 0; i < sendCount; ++i) {
        const HeldSend& held = heldSends[sending[i].slot];
        const ssize_t done = ::send(held.fd, held.data, held.size, MSG_DONTWAIT | MSG_NOSIGNAL);
        sending[i].result = done >= 0 ? done : -errno;
    }
    finishSends();
    if (timeout == kUntil) timeout = millisecondsUntil(waitUntil);
    const int ready = ::poll(descriptors.data(), descriptors.size(), timeout);
    if (ready > 0 && descriptors[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &count, sizeof(count));
    }
    if (ready > 0) {
        std::size_t begin = 1;
        setServing(true);
        for (std::size_t i = 0; i < inWait.size(); ++i) {
            const std::size_t end = ends[i];
            const bool any = std::any_of(descriptors.begin() + static_cast<std::ptrdiff_t>(begin),
                                         descriptors.begin() + static_cast<std::ptrdiff_t>(end),
                                         [](const pollfd& entry) { return entry.revents != 0; });
            if (any) inWait[i]->serveWaitDescriptors(descriptors.data() + begin, end - begin);
            begin = end;
        }
        setServing(false);
    }
}

std::int64_t MainWait::monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int MainWait::millisecondsUntil(std::int64_t deadline) {
    const std::int64_t leftNs = deadline - monotonicNs();
    return leftNs <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>((leftNs + 999999) / 1000000, INT_MAX));
}

void MainWait::wake() {
    if (serving()) return;
    // Only the one that makes it pending while a wait is under way writes (see wait()).
    if (state.fetch_or(kWakePending) != kWaiting) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof(one));
}

void ZorvAddWaitSource(IWaitSource* source) {
    if (source) mainWait().add(source);
}

void ZorvRemoveWaitSource(IWaitSource* source) {
    if (source) mainWait().remove(source);
}

void ZorvWaitOnMainThread(std::int64_t timeoutMs) { mainWait().wait(timeoutMs); }

void ZorvWaitOnMainThreadUntil(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC, which the ring's timers keep too; one before it began is its
    // beginning (a wait already over).
    mainWait().wait(
        0, std::max<std::int64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count(), 0));
}

void ZorvWakeMainThread() { mainWait().wake(); }

void ZorvSetMainWaitSleep(MainWaitSleep sleep) { MainWait::waitSleep = sleep; }

MainWaitSleep ZorvGetMainWaitSleep() { return MainWait::waitSleep; }

} // namespace tz
