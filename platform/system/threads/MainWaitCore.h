// The main thread's wait inside (MainWait.h gives its entry points): its waiters, sources and wake-up
// (MainWait.cpp), its reading ahead in the ring (MainWaitRing.cpp) and the sends held for its next wait
// (MainWaitSends.cpp). Only those files use it.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/MainWaitRing.h"

#include <poll.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tz {

class MainWait {
public:
    // The waiting thread's state, in one byte that a send asks in one look. kInRing: its last wait that
    // could sleep read in its ring, so its sends may go with its next wait (a thread whose waits poll, as
    // when a window's display connection is watched, sends at once: its next wait would gain nothing, and
    // may come only after it has drawn). kServing: it serves its sources, and a wake-up from there is the
    // wait's own end.
    static constexpr unsigned char kInRing = 1, kServing = 2;
    static thread_local unsigned char tWaitState;
    // True on the thread that made the wait's ring (the only one that uses it).
    static thread_local bool tRingThread;
    /** How waits sleep (ZorvSetMainWaitSleep; ZADAVU_MAIN_WAIT at start). */
    static std::atomic<MainWaitSleep> waitSleep;

    static bool serving() { return (tWaitState & kServing) != 0; }
    static void setServing(bool on) {
        tWaitState = static_cast<unsigned char>(on ? tWaitState | kServing : tWaitState & ~kServing);
    }
    static bool waitsInRing() { return (tWaitState & kInRing) != 0; }
    static void setWaitsInRing(bool on) {
        tWaitState = static_cast<unsigned char>(on ? tWaitState | kInRing : tWaitState & ~kInRing);
    }
    /** Whether this thread's sends may go with its next wait: it waits in the ring, is not serving, and the
        waits are to go on sleeping in the ring. */
    static bool ringSends() { return tWaitState == kInRing && waitSleep == MainWaitSleep::ring; }

    // The waiters, the sources and the wake-up (MainWait.cpp).
    MainWait();
    void add(IWaitSource* source);
    void remove(IWaitSource* source);

    /** Waits timeoutMs (as ZorvWaitOnMainThread), or until untilNs (CLOCK_MONOTONIC) where that is not
        negative: the time-out is then kUntil, and the milliseconds left are asked of the clock only where a
        wait needs them (it polls). */
    void wait(std::int64_t timeoutMs, std::int64_t untilNs = -1);

    /** Takes the sources as they are now, and what the waits need to know of them until they change,
        unless they did not change (waiting thread). */
    void takeSources();

    /** Whether this wait may read its descriptors itself: waits sleep in the ring, every source that
        watches some reads ahead, and this thread has a ring. */
    bool readsAhead();
    void waitPolling(int timeout);
    static std::int64_t monotonicNs();

    /** Whole milliseconds from now until deadline (ns, CLOCK_MONOTONIC), rounded up; 0 once it passed. */
    static int millisecondsUntil(std::int64_t deadline);
    void wake();

    // Reading ahead in the ring (MainWaitRing.cpp).
    /** Waits in the ring, reading the sources' descriptors into the buffers they lend; every read is
        over (done or cancelled) before this returns. False when the ring refused the wait: nothing was
        read nor waited for, and no buffer stays lent. again: the one source lent the kept reads again. */
    template <bool again>
    bool waitReadingAhead(int timeout);

    /** Queues a read of fd into size bytes at buffer, with the tag of lent entry lentCount. */
    void queueRead(int fd, std::uint8_t* buffer, std::size_t size);

    /** What the completions of a wait told so far. */
    struct Taken {
        std::size_t armed; // reads and sends that went out and are not over
        bool over = false; // input, a wake-up, or the timer at the deadline ends the wait
        bool timerFired = false;
    };

    /** Takes a completion of the wait (again: its reads were lent again). */
    template <bool again>
    void takeCompletion(std::uint64_t tag, std::int32_t result, Taken& taken);

    /** Cancels the reads that did not complete and awaits their ends: a buffer goes back only once nothing
        can come into it any more. So are the sends, though each completes as it goes out. */
    template <bool again>
    void cancelArmed(std::size_t armed);

    /** Queues what puts the kept timer at deadline (ns, CLOCK_MONOTONIC), unless it is there already or a
        little before it; false when nothing was queued. reports counts the completions that come at once. */
    bool queueTimer(std::int64_t deadline, unsigned& reports);
    void moveTimer(std::int64_t deadline, unsigned& reports);

    /** Serves every lent buffer with what came into it (main thread); again: the one source's, lent again. */
    template <bool again>
    void giveBack();

    // The sends held for the next wait (MainWaitSends.cpp).
    /** Takes up the held sends that were not taken back, in the order held (waiting thread). */
    void takeHeldSends() TZ_REQUIRES(theMainThread);

    /** Tells the senders of this wait's sends how they went; the sends are over then (waiting thread). */
    void finishSends();

    /** Holds a send for this thread's next wait (ringSends() is true: the caller looked). */
    bool hold(int fd, const std::uint8_t* data, std::size_t size, IWaitSend* sender);

    /** Takes back the sender's held sends (any thread, mutex held); whether there were any. underWay:
        whether a wait has taken up one of its sends and not yet told it how it went. */
    bool takeBackHeldLocked(IWaitSend* sender, bool& underWay);
    bool takeBack(IWaitSend* sender);
    void forget(IWaitSend* sender);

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

/** The one wait, made on first use and never destroyed. */
MainWait& mainWait();

} // namespace tz
