#include "platform/system/MainWait.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/MainThreadRole.h"
#include "platform/system/MainWaitRing.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

namespace tz {
namespace {

/** A thread waiting beside the main thread cannot share its wake-up; it looks again this often. */
constexpr int kSecondWaiterSliceMs = 10;

// The waiting thread's state, in one byte that a send asks in one look. kInRing: its last wait that could
// sleep read in its ring, so its sends may go with its next wait (a thread whose waits poll, as when a
// window's display connection is watched, sends at once: its next wait would gain nothing, and may come
// only after it has drawn). kServing: it serves its sources, and a wake-up from there is the wait's own end.
constexpr unsigned char kInRing = 1, kServing = 2;
thread_local unsigned char tWaitState = 0;

bool serving() { return (tWaitState & kServing) != 0; }
void setServing(bool on) {
    tWaitState = static_cast<unsigned char>(on ? tWaitState | kServing : tWaitState & ~kServing);
}
bool waitsInRing() { return (tWaitState & kInRing) != 0; }
void setWaitsInRing(bool on) {
    tWaitState = static_cast<unsigned char>(on ? tWaitState | kInRing : tWaitState & ~kInRing);
}
// True on the thread that made the wait's ring (the only one that uses it).
thread_local bool tRingThread = false;

/** The process's switch: ZADAVU_MAIN_WAIT=poll forces the poll road, as where the system refuses a ring.
    Read once, at start. */
MainWaitSleep sleepAtStart() {
    const char* const road = std::getenv("ZADAVU_MAIN_WAIT");
    return road && std::strcmp(road, "poll") == 0 ? MainWaitSleep::poll : MainWaitSleep::ring;
}

std::atomic<MainWaitSleep> waitSleep{sleepAtStart()};

/** Whether this thread's sends may go with its next wait: it waits in the ring, is not serving, and the
    waits are to go on sleeping in the ring. */
bool ringSends() { return tWaitState == kInRing && waitSleep == MainWaitSleep::ring; }

class MainWait {
public:
    MainWait() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        descriptors.push_back({wakeFd, POLLIN, 0});
    }

    void add(IWaitSource* source) {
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

    void remove(IWaitSource* source) {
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

    /** Waits timeoutMs (as ZorvWaitOnMainThread), or until untilNs (CLOCK_MONOTONIC) where that is not
        negative: the time-out is then kUntil, and the milliseconds left are asked of the clock only where a
        wait needs them (it polls, or the ring keeps no timer). */
    void wait(std::int64_t timeoutMs, std::int64_t untilNs = -1) {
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
                TZ_ON_MAIN_THREAD();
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

    /** Takes the sources as they are now, and what the waits need to know of them until they change,
        unless they did not change (waiting thread). */
    void takeSources() {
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

    /** Whether this wait may read its descriptors itself: waits sleep in the ring, every source that
        watches some reads ahead, and this thread has a ring. */
    bool readsAhead() {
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
            TZ_ON_MAIN_THREAD();
            ringTried = true;
            tRingThread = true;
            auto made = std::make_unique<WaitRing>();
            if (made->open()) ring = std::move(made);
            return ring != nullptr;
        }
        return false;
    }

    void waitPolling(int timeout) {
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

    /** Waits in the ring, reading the sources' descriptors into the buffers they lend; every read is
        over (done or cancelled) before this returns. False when the ring refused the wait: nothing was
        read nor waited for, and no buffer stays lent. again: the one source lent the kept reads again. */
    template <bool again>
    bool waitReadingAhead(int timeout) {
        // The time-out is a timer kept in the ring from wait to wait (the call that sleeps then arms and
        // cancels none): the deadline moves on a little with every wait, and the timer is moved only once
        // it is more than kTimerSlackNs before the deadline, or after it. Queued first, it goes out unless
        // the whole call was refused.
        std::int64_t deadline = -1;
        unsigned timerReports = 0; // completions the timer's entry makes at once (an update)
        bool timerQueued = false;
        if (timeout > 0) {
            // A caller's deadline spares the clock (see queueTimer).
            deadline = timeout == kUntil ? waitUntil : monotonicNs() + std::int64_t{timeout} * 1000000;
            timerQueued = queueTimer(deadline, timerReports);
        }
        // The sends go first: they go out as the call submits them, before it waits. Each completes then
        // (it does not wait for room), so its completion is there when the wait begins.
        for (std::size_t i = 0; i < sendCount; ++i) {
            const HeldSend& send = heldSends[sending[i].slot];
            ring->queueSend(send.fd, send.data, send.size, kFirstSendTag + i);
        }
        lentCount = 0;
        if constexpr (again) {
            for (; lentCount < keptCount; ++lentCount) {
                const WaitRead& read = kept[lentCount];
                queueRead(read.fd, read.buffer, read.size);
                kept[lentCount].result = -ECANCELED;
                // Whose and which it is go unasked: the reads lent again are given back together.
                lent[lentCount].done = false;
                lent[lentCount].cancelling = false;
            }
        } else {
            std::size_t begin = 1;
            for (std::size_t i = 0; i < inWait.size(); ++i) {
                IWaitSource* const source = inWait[i];
                const std::size_t end = ends[i];
                for (std::size_t d = begin; d < end; ++d) {
                    std::size_t size = 0;
                    std::uint8_t* const buffer = source->readAheadBuffer(d - begin, size);
                    if (!buffer) continue;
                    queueRead(descriptors[d].fd, buffer, size);
                    if (lentCount < kMostKept) kept[lentCount] = {descriptors[d].fd, buffer, size, 0};
                    lent[lentCount++] = {source, d - begin, -ECANCELED, false, false};
                }
                begin = end;
            }
            // The one source lent a buffer for each of its descriptors: the next wait may ask it to lend
            // them again (a wait the ring refuses keeps none).
            if (inWait.size() == 1 && lentCount == descriptors.size() - 1 && lentCount <= kMostKept)
                keptCount = lentCount;
        }
        const bool armingWake = !wakeArmed;
        if (armingWake) {
            // Stays armed across waits until a wake-up completes it; the wake-up is drained by it.
            ring->queueRead(wakeFd, &wakeCount, sizeof(wakeCount), kWakeTag);
            wakeArmed = true;
        }
        unsigned unsent = 0;
        // Its end (input, a wake-up, the time, a signal) shows in what completed besides the sends.
        int result = ring->enter(unsent, 1 + static_cast<unsigned>(sendCount) + timerReports);
        // Cut short (short of resources): the call did not wait.
        bool cutShort = unsent > 0;
        if (cutShort) [[unlikely]] {
            const std::size_t sent = sendCount + lentCount + (armingWake ? 1 : 0) + (timerQueued ? 1 : 0);
            if (unsent == sent) {
                // Refused before anything went out: this thread polls from now on (and sends there).
                if (armingWake) wakeArmed = false;
                ring.reset();
                timerArmed = false;
                setWaitsInRing(false);
                giveBack<again>();
                keptCount = 0;
                return false;
            }
            // Short of resources: what did not go out (the last entries) is not waited for.
            if (armingWake) {
                wakeArmed = false;
                --unsent;
            }
            const std::size_t readsUnsent = std::min<std::size_t>(unsent, lentCount);
            for (std::size_t i = lentCount - readsUnsent; i < lentCount; ++i)
                lent[i].done = true;
            for (std::size_t i = sendCount - (unsent - readsUnsent); i < sendCount; ++i)
                sending[i].done = true; // its result stays -ECANCELED: it did not go out
        }
        // Those that went out and are not over yet; kept in this frame alone (the cancels have their own), so
        // that it stays in registers.
        Taken taken{sendCount + lentCount - unsent};
        const auto take = [&](std::uint64_t tag, std::int32_t result) {
            takeCompletion<again>(tag, result, taken);
        };
        for (;;) {
            ring->reap(take);
            // Woken by the kept timer before the deadline (one set for an earlier wait, or no deadline), or
            // by nothing that ends it: the wait goes on, with the timer at the deadline.
            if (result != 0 || cutShort || taken.over) break;
            if (taken.timerFired && deadline >= 0 && monotonicNs() >= deadline) break;
            timerReports = 0;
            if (deadline >= 0) {
                // A ring that refused its timer keeps no time: the wait ends early, and the next polls.
                if (!keptTimer) break;
                queueTimer(deadline, timerReports);
            }
            taken.timerFired = false;
            result = ring->enter(unsent, 1 + timerReports);
            // Cut short: the wait ends (early); a timer set anew goes with the next.
            cutShort = unsent > 0;
            if (cutShort) timerArmed = false;
        }
        if (taken.armed > 0) [[unlikely]]
            cancelArmed<again>(taken.armed);
        finishSends();
        giveBack<again>();
        if (!keptTimer) [[unlikely]] {
            // Nothing is read or sent in it any more: later waits poll, and sends go at once.
            keptCount = 0;
            setWaitsInRing(false);
        }
        return true;
    }

    /** Queues a read of fd into size bytes at buffer, with the tag of lent entry lentCount. */
    void queueRead(int fd, std::uint8_t* buffer, std::size_t size) {
        ring->queueReceive(fd, buffer, size, kFirstReadTag + lentCount);
    }

    /** What the completions of a wait told so far. */
    struct Taken {
        std::size_t armed; // reads and sends that went out and are not over
        bool over = false; // input, a wake-up, or the timer at the deadline ends the wait
        bool timerFired = false;
    };

    /** Takes a completion of the wait (again: its reads were lent again). */
    template <bool again>
    void takeCompletion(std::uint64_t tag, std::int32_t result, Taken& taken) {
        // The reads and the sends first: they come with every wait. (A cancel's tag, WaitRing::kSilentTag, is
        // below both.)
        if (const std::uint64_t read = tag - kFirstReadTag; read < lentCount) {
            if (!lent[read].done) {
                if constexpr (again)
                    kept[read].result = result;
                else
                    lent[read].result = result;
                lent[read].done = true;
                --taken.armed;
                taken.over = true;
            }
        } else if (const std::uint64_t send = tag - kFirstSendTag; send < sendCount) {
            if (!sending[send].done) {
                sending[send].result = result;
                sending[send].done = true;
                --taken.armed;
            }
        } else if (tag == kWakeTag) {
            wakeArmed = false;
            taken.over = true;
        } else if (tag == kTimerUpdateTag) {
            // Not there any more (it went off meanwhile; its own completion says so), or no such update on
            // this system.
            if (result < 0) timerArmed = false;
            if (result < 0 && result != -ENOENT) keptTimer = false;
        } else if (tag >= kFirstTimerTag && tag < kTimerUpdateTag) {
            // One that was moved on since reports nothing that matters.
            if (tag - kFirstTimerTag != timerGeneration) return;
            timerArmed = false;
            taken.timerFired = true;
            if (result != -ETIME) keptTimer = false;
        }
    }

    /** Cancels the reads that did not complete and awaits their ends: a buffer goes back only once nothing
        can come into it any more. So are the sends, though each completes as it goes out. */
    template <bool again>
    void cancelArmed(std::size_t armed) {
        Taken taken{armed};
        const auto cancel = [&](auto& entry, std::uint64_t tag) {
            if (entry.done || entry.cancelling || ring->room() == 0) return;
            ring->queueCancel(tag);
            entry.cancelling = true;
        };
        while (taken.armed > 0) {
            for (std::size_t i = 0; i < lentCount; ++i)
                cancel(lent[i], kFirstReadTag + i);
            for (std::size_t i = 0; i < sendCount; ++i)
                cancel(sending[i], kFirstSendTag + i);
            unsigned unsent = 0;
            const int result = ring->enter(unsent, 1);
            // A buffer the kernel may still write into cannot go back; with the ring refused, no way on is
            // safe. Otherwise the cancels that did not go out go again (one more for a read gone is
            // harmless).
            if (result == -EBADF || result == -EFAULT || result == -EINVAL || result == -EOPNOTSUPP ||
                result == -EEXIST)
                std::abort();
            if (unsent > 0) {
                for (std::size_t i = 0; i < lentCount; ++i)
                    if (!lent[i].done) lent[i].cancelling = false;
                for (std::size_t i = 0; i < sendCount; ++i)
                    if (!sending[i].done) sending[i].cancelling = false;
            }
            ring->reap(
                [&](std::uint64_t tag, std::int32_t result) { takeCompletion<again>(tag, result, taken); });
        }
    }

    static std::int64_t monotonicNs() {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    }

    /** Whole milliseconds from now until deadline (ns, CLOCK_MONOTONIC), rounded up; 0 once it passed. */
    static int millisecondsUntil(std::int64_t deadline) {
        const std::int64_t leftNs = deadline - monotonicNs();
        return leftNs <= 0 ? 0
                           : static_cast<int>(std::min<std::int64_t>((leftNs + 999999) / 1000000, INT_MAX));
    }

    /** Queues what puts the kept timer at deadline (ns, CLOCK_MONOTONIC), unless it is there already or a
        little before it; false when nothing was queued. reports counts the completions that come at once. */
    bool queueTimer(std::int64_t deadline, unsigned& reports) {
        // At or up to kTimerSlackNs before it (one comparison, as unsigned).
        if (timerArmed && static_cast<std::uint64_t>(deadline - timerAt) <= kTimerSlackNs) return false;
        moveTimer(deadline, reports);
        return true;
    }

    void moveTimer(std::int64_t deadline, unsigned& reports) {
        timerSpec.tv_sec = deadline / 1000000000;
        timerSpec.tv_nsec = deadline % 1000000000;
        if (timerArmed) {
            ring->queueTimerUpdate(&timerSpec, kFirstTimerTag + timerGeneration, kTimerUpdateTag);
            ++reports;
        } else {
            ring->queueTimer(&timerSpec, kFirstTimerTag + ++timerGeneration);
        }
        timerArmed = true;
        timerAt = deadline;
    }

    /** Takes up the held sends that were not taken back, in the order held (waiting thread). */
    void takeHeldSends() TZ_REQUIRES(theMainThread) {
        MutexLock lock(mutex);
        for (std::size_t i = 0; i < heldCount; ++i) {
            HeldSend& held = heldSends[i];
            if ((held.word & kSendState) != kSendHeld) continue;
            held.word = (held.word & ~kSendState) | kSendTaken;
            // Its bytes stay in the slot: no send is held there until this one is over.
            sending[sendCount++] = {senderOf(held.word), i, -ECANCELED, false, false};
        }
        heldCount = 0;
    }

    /** Tells the senders of this wait's sends how they went; the sends are over then (waiting thread). */
    void finishSends() {
        if (sendCount == 0) return;
        setServing(true);
        // By index: a sender that hears may let another go (forget clears it here). Each send is over as
        // its sender has heard, not at the wait's end: what the sources do meanwhile may let a sender go,
        // even on this thread (a link's last holder), and its forgetting must not wait for this wait.
        for (std::size_t i = 0; i < sendCount; ++i) {
            if (IWaitSend* const sender = sending[i].sender) sender->waitSendDone(sending[i].result);
            MutexLock lock(mutex);
            heldSends[sending[i].slot].word = 0;
            sendsOver.notifyAll();
        }
        setServing(false);
        sendCount = 0;
    }

    /** Holds a send for this thread's next wait (ringSends() is true: the caller looked). */
    bool hold(int fd, const std::uint8_t* data, std::size_t size, IWaitSend* sender) {
        TZ_ON_MAIN_THREAD();
        // Only the thread that waits in its ring holds sends, and only its waits take them up.
        if (!sender || fd < 0 || heldCount == kMostSends) return false;
        MutexLock lock(mutex);
        HeldSend& held = heldSends[heldCount];
        // Still the wait's under way (a send from inside a wait, which its senders have not heard of yet).
        if (held.word != 0) return false;
        ++heldCount;
        held.fd = fd;
        held.data = data;
        held.size = size;
        held.word = wordOf(sender, kSendHeld);
        return true;
    }

    /** Takes back the sender's held sends (any thread, mutex held); whether there were any. underWay:
        whether a wait has taken up one of its sends and not yet told it how it went. */
    bool takeBackHeldLocked(IWaitSend* sender, bool& underWay) {
        const std::uintptr_t held = wordOf(sender, kSendHeld), taken = wordOf(sender, kSendTaken);
        bool any = false;
        underWay = false;
        for (HeldSend& send : heldSends) {
            if (send.word == held) {
                send.word = 0;
                any = true;
            } else if (send.word == taken) {
                underWay = true;
            }
        }
        return any;
    }

    bool takeBack(IWaitSend* sender) {
        MutexLock lock(mutex);
        bool underWay = false;
        return takeBackHeldLocked(sender, underWay);
    }

    void forget(IWaitSend* sender) {
        MutexLock lock(mutex);
        bool underWay = false;
        takeBackHeldLocked(sender, underWay);
        if (serving()) {
            // The waiting thread itself: its sends are over or not begun, or their senders hear now (one
            // let go meanwhile hears nothing more).
            for (std::size_t i = 0; i < sendCount; ++i)
                if (sending[i].sender == sender) sending[i].sender = nullptr;
            return;
        }
        if (!underWay) return;
        // The wait that made it hears how it went only as it ends: it ends now.
        lock.unlock();
        wake();
        lock.lock();
        const std::uintptr_t taken = wordOf(sender, kSendTaken);
        sendsOver.wait(lock, [&] {
            return std::none_of(heldSends.begin(), heldSends.end(),
                                [&](const HeldSend& send) { return send.word == taken; });
        });
    }

    /** Serves every lent buffer with what came into it (main thread); again: the one source's, lent again. */
    template <bool again>
    void giveBack() {
        setServing(true);
        if constexpr (again) {
            // The reads' results are there already (or -ECANCELED, as queued).
            inWait[0]->serveLentAgain(kept.data(), lentCount);
        } else {
            for (std::size_t i = 0; i < lentCount; ++i)
                lent[i].source->serveReadAhead(lent[i].index, lent[i].result);
        }
        setServing(false);
        lentCount = 0;
    }

    void wake() {
        if (serving()) return;
        // Only the one that makes it pending while a wait is under way writes (see wait()).
        if (state.fetch_or(kWakePending) != kWaiting) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof(one));
    }

private:
    // The time-out of a wait until a deadline (longer than any asked for, which stop short of it).
    static constexpr int kUntil = INT_MAX;
    const int wakeFd;
    // kWaiting: a wait is under way, set and cleared by the thread that waits; kWakePending: a wake-up came
    // since the last wait ended.
    static constexpr unsigned kWaiting = 1, kWakePending = 2;
    std::atomic<unsigned> state{0};
    Mutex mutex;
    ConditionVariable idle;
    std::vector<IWaitSource*> sources TZ_GUARDED_BY(mutex);
    // The wait under way's (its thread's, but for inWait: written under mutex, where remove reads it while
    // kWaiting is set). inWait is copied again only when the sources changed (their version, bumped under
    // mutex).
    std::vector<IWaitSource*> inWait;
    std::uint64_t sourcesVersion TZ_GUARDED_BY(mutex) = 0;
    std::uint64_t inWaitVersion = 0;
    std::int64_t waitUntil = -1;     // the deadline of the wait under way, or -1
    std::vector<pollfd> descriptors; // the wake-up's first
    std::vector<std::size_t> ends;   // where each source's descriptors end, one per source
    bool allReadAhead = false;       // every source reads ahead (asked as they are taken)

    // Reading ahead (the waiting thread only).
    static constexpr std::uint64_t kWakeTag = 1;
    static constexpr std::uint64_t kFirstReadTag = 2;
    struct Lent {
        IWaitSource* source;
        std::size_t index;
        std::ptrdiff_t result;
        bool done;
        bool cancelling = false;
    };
    std::array<Lent, WaitRing::kEntries> lent;
    std::size_t lentCount = 0;
    // The reads of the last wait that read all of its one source's descriptors in the ring (keptCount of
    // them, 0: none), which the next may lend again.
    static constexpr std::size_t kMostKept = 8;
    std::array<WaitRead, kMostKept> kept;
    std::size_t keptCount = 0;
    std::unique_ptr<WaitRing> ring;
    bool ringTried = false;

    // Sends handed to the next wait: held until a wait takes them up (any thread may take one back), then
    // the waiting thread's until their senders hear how they went. A held send's word is its sender with
    // its state in the low bits; 0 when free.
    static constexpr std::size_t kMostSends = 32;
    static constexpr std::uintptr_t kSendHeld = 1, kSendTaken = 2, kSendState = 3;
    static_assert(alignof(IWaitSend) > kSendState);
    static std::uintptr_t wordOf(IWaitSend* sender, std::uintptr_t state) {
        return reinterpret_cast<std::uintptr_t>(sender) | state;
    }
    static IWaitSend* senderOf(std::uintptr_t word) {
        return reinterpret_cast<IWaitSend*>(word & ~kSendState);
    }
    struct HeldSend {
        std::uintptr_t word = 0; // under mutex (the array is guarded)
        int fd = -1;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    static constexpr std::uint64_t kFirstSendTag = std::uint64_t{1} << 32;
    struct Send {
        IWaitSend* sender;
        std::size_t slot; // in heldSends
        std::ptrdiff_t result = -ECANCELED;
        bool done = false;
        bool cancelling = false;
    };
    ConditionVariable sendsOver;
    std::array<HeldSend, kMostSends> heldSends;
    // Those filled since a wait last took them up.
    std::size_t heldCount TZ_GUARDED_BY(theMainThread) = 0;
    // The wait under way's (its thread).
    std::array<Send, kMostSends> sending;
    std::size_t sendCount = 0;
    bool wakeArmed = false;
    std::uint64_t wakeCount = 0;

    // The time-out kept in the ring across waits (the waiting thread's). It may go off up to kTimerSlackNs
    // before a wait's deadline, which then goes on; a deadline before it moves it.
    static constexpr std::int64_t kTimerSlackNs = 2000000;
    static constexpr std::uint64_t kFirstTimerTag = std::uint64_t{1} << 40; // and its generation
    static constexpr std::uint64_t kTimerUpdateTag = std::uint64_t{1} << 62;
    bool keptTimer = true; // false once the system refused one: the ring is left for polling
    bool timerArmed = false;
    std::int64_t timerAt = 0;
    std::uint64_t timerGeneration = 0;
    __kernel_timespec timerSpec{};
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

void ZorvWaitOnMainThreadUntil(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC, which the ring's timers keep too; one before it began is its
    // beginning (a wait already over).
    mainWait().wait(
        0, std::max<std::int64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count(), 0));
}

void ZorvWakeMainThread() { mainWait().wake(); }

void ZorvSetMainWaitSleep(MainWaitSleep sleep) { waitSleep = sleep; }

MainWaitSleep ZorvGetMainWaitSleep() { return waitSleep; }

bool ZorvMaySendWithNextWait() { return ringSends(); }

bool ZorvSendWithNextWait(int fd, const std::uint8_t* data, std::size_t size, IWaitSend* sender) {
    return ringSends() && mainWait().hold(fd, data, size, sender);
}

bool ZorvTakeBackWaitSend(IWaitSend* sender) { return sender && mainWait().takeBack(sender); }

void ZorvForgetWaitSend(IWaitSend* sender) {
    if (sender) mainWait().forget(sender);
}

} // namespace tz
