#include "platform/system/threads/MainWaitRing.h"

#include "platform/system/threads/MainWaitCore.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace tz {

WaitRing::~WaitRing() {
    if (opened) io_uring_queue_exit(&ring);
}

bool WaitRing::open() {
    io_uring_params params{};
    // Every entry goes out even when one of them fails (that one completes with its error).
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_SUBMIT_ALL;
    if (io_uring_queue_init_params(kEntries, &ring, &params) < 0) return false;
    opened = true;
    if ((params.features & IORING_FEAT_NODROP) == 0) return false;
    // Entered by its index among this thread's registered rings, the call spares looking the descriptor up
    // on every wait. A system without them takes the descriptor.
    io_uring_register_ring_fd(&ring);
    return true;
}

io_uring_sqe& WaitRing::next() {
    // The caller looked at room(), and every enter takes up or silences all that was queued.
    io_uring_sqe* const entry = io_uring_get_sqe(&ring);
    queuedEntries[queued++] = entry;
    return *entry;
}

void WaitRing::queueSend(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_send(&entry, fd, data, std::min<std::size_t>(size, UINT32_MAX),
                       MSG_DONTWAIT | MSG_NOSIGNAL);
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueReceive(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_recv(&entry, fd, buffer, std::min<std::size_t>(size, UINT32_MAX), 0);
    // The thread sent, then waits for the answer: the ring watches the socket at once rather than first
    // trying a read that finds nothing.
    entry.ioprio |= IORING_RECVSEND_POLL_FIRST;
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueRead(int fd, void* buffer, std::size_t size, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_read(&entry, fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, UINT32_MAX)), 0);
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueCancel(std::uint64_t cancelled) {
    io_uring_sqe& entry = next();
    io_uring_prep_cancel64(&entry, cancelled, 0);
    io_uring_sqe_set_data64(&entry, kSilentTag);
}

void WaitRing::queueTimer(__kernel_timespec* time, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_timeout(&entry, time, 0, IORING_TIMEOUT_ABS);
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueTimerUpdate(__kernel_timespec* time, std::uint64_t timer, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_timeout_update(&entry, time, timer, IORING_TIMEOUT_ABS);
    io_uring_sqe_set_data64(&entry, tag);
}

int WaitRing::enter(unsigned& unsent, unsigned atLeast) {
    const int done = io_uring_submit_and_wait(&ring, atLeast);
    // What the system did not take stays in the ring, the last entries queued: each goes out as a no-op
    // with the next call, so that nothing of it happens after the caller gave its buffers back.
    unsent = std::min(queued, io_uring_sq_ready(&ring));
    for (unsigned i = queued - unsent; i < queued; ++i) {
        io_uring_prep_nop(queuedEntries[i]);
        io_uring_sqe_set_data64(queuedEntries[i], kSilentTag);
    }
    queued = 0;
    return done < 0 ? done : 0;
}

// ---- the main wait's reading ahead in the ring ----

template <bool again>
bool MainWait::waitReadingAhead(int timeout) {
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

void MainWait::queueRead(int fd, std::uint8_t* buffer, std::size_t size) {
    ring->queueReceive(fd, buffer, size, kFirstReadTag + lentCount);
}

template <bool again>
void MainWait::takeCompletion(std::uint64_t tag, std::int32_t result, Taken& taken) {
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

template <bool again>
void MainWait::cancelArmed(std::size_t armed) {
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

bool MainWait::queueTimer(std::int64_t deadline, unsigned& reports) {
    // At or up to kTimerSlackNs before it (one comparison, as unsigned).
    if (timerArmed && static_cast<std::uint64_t>(deadline - timerAt) <= kTimerSlackNs) return false;
    moveTimer(deadline, reports);
    return true;
}

void MainWait::moveTimer(std::int64_t deadline, unsigned& reports) {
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

template <bool again>
void MainWait::giveBack() {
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

template bool MainWait::waitReadingAhead<true>(int timeout);
template bool MainWait::waitReadingAhead<false>(int timeout);

} // namespace tz
