// The packets that wait for the main thread, and the one delivery turn that may wait in its queue.
#pragma once

#include "platform/base/Subject.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/SignalHandler.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tz::trunnel {

class TcpLink;

/** A small frame of a code without a body that the main thread read in its wait, rebuilt in a block beside
    the queue: no queue entry, record block or lock of its own. */
struct HerePacket {
    std::int32_t target = 0;
    std::int32_t code = 0;
    const void* from = nullptr; ///< the link it came over (only compared)
    std::uint32_t networkBytes = 0;
    std::int64_t receivedAt = 0; ///< when the link read it (coarse system ticks)
    alignas(16) std::byte record[kSmallRecordBlock];
};

/** Packets queued for the main thread: this process's sends and the frames of each link, each source in
    its own order, the sources taking turns a packet at a time so that a link that floods cannot starve the
    others; with the bytes that came over links counted against the delivery cap: past it the link that pushed
    stops reading until half of the cap is free again. Any thread pushes; the main thread takes. Its lock is
    the last the library takes: nothing is called while it is held. */
class DeliveryQueue {
public:
    /** turn runs on the main thread when a posted delivery turn comes up; hereTurn(owner), when given, in
        its place for a turn posted with postTurnHere (a plain call, where that turn is one per frame). */
    explicit DeliveryQueue(std::function<void()> turn, void (*hereTurn)(void* owner) = nullptr,
                           void* owner = nullptr);
    ~DeliveryQueue();
    DeliveryQueue(const DeliveryQueue&) = delete;
    DeliveryQueue& operator=(const DeliveryQueue&) = delete;

    void setCap(std::uint64_t deliveryCap) TZ_EXCLUDES(mutex);

    /** Queues a packet of this process's own sends. */
    void push(QueuedPacket packet) TZ_EXCLUDES(mutex);
    /** Queues a packet that came over link; answers whether link is to stop reading, firstPause set when it
        stops now (a report line's worth). */
    bool pushFromLink(QueuedPacket packet, TcpLink& link, bool& firstPause) TZ_EXCLUDES(mutex);
    /** Takes the next queued packet while budget (decremented) allows; links to read again land in resumed.
        The packet kept beside the queue comes first: beginHere. */
    bool take(std::size_t& budget, QueuedPacket& packet, std::vector<std::shared_ptr<TcpLink>>& resumed)
        TZ_EXCLUDES(mutex);

    /** The block beside the queue that a frame of networkBytes the main thread read in its wait is
        rebuilt in, when nothing is queued (no packet of its link waits before it: the reader that queued one
        held the link's read lock before this one) and it alone would not stop its link; null otherwise, and
        the frame is pushed. Main thread, in its wait; keepHere publishes what it wrote. */
    HerePacket* hereBlock(std::uint32_t networkBytes) {
        // With nothing queued the queue's bytes are none.
        if (hereState.load(std::memory_order_acquire) != kHereEmpty || count.load() != 0 ||
            networkBytes > capNow.load(std::memory_order_relaxed))
            return nullptr;
        herePacket.networkBytes = networkBytes;
        return &herePacket;
    }
    void keepHere() {
        hereFrom.store(herePacket.from, std::memory_order_relaxed);
        hereBytes.store(herePacket.networkBytes, std::memory_order_relaxed);
        hereState.store(kHereFull, std::memory_order_release);
    }
    /** The packet kept beside the queue, taken for delivery (budget decremented), or null when none is
        kept. Until doneHere it is no longer queued, and no frame is kept beside the queue. Main thread. */
    const HerePacket* beginHere(std::size_t& budget) TZ_EXCLUDES(mutex) {
        if (budget == 0 || hereState.load(std::memory_order_acquire) == kHereEmpty) return nullptr;
        // It came before everything queued: nothing was when it came.
        int full = kHereFull;
        if (!hereState.compare_exchange_strong(full, kHereDelivering))
            return full == kHereTaking ? beginHereSlowly(budget) : nullptr;
        --budget;
        if (count.load() != 0) passHereTurn();
        return &herePacket;
    }
    /** Ends the delivery of beginHere's packet; answers whether links paused (then resumeFreed). */
    bool doneHere() {
        hereBytes.store(0, std::memory_order_relaxed);
        hereState.store(kHereEmpty, std::memory_order_release);
        return linksPaused.load();
    }
    /** Lets the paused links read again (into resumed) once half of the cap is free. */
    void resumeFreed(std::vector<std::shared_ptr<TcpLink>>& resumed) TZ_EXCLUDES(mutex);

    /** Without the lock: a packet pushed meanwhile on another thread posts a turn of its own. */
    std::size_t size() const {
        const int here = hereState.load(std::memory_order_acquire);
        return count.load() + (here == kHereFull || here == kHereTaking ? 1 : 0);
    }
    /** Forgets the packets that came over link. */
    void dropFrom(const TcpLink& link) TZ_EXCLUDES(mutex);
    /** Forgets every packet and paused link. */
    void clear() TZ_EXCLUDES(mutex);
    /** Forgets the counts of the network route (its links are gone). */
    void clearNetwork() TZ_EXCLUDES(mutex);

    /** Posts a delivery turn to the main thread's queue unless one waits there already. A turn delivers
        every packet queued before it; idle() delivers in any case. Any thread. */
    void postTurn();
    /** As postTurn, from the main thread while it serves its wait (it pumps before it sleeps again): the
        turn waits in the signal handler's place for that thread as a call, no message posted. Inline: it
        comes with every frame that thread reads. */
    void postTurnHere() {
        // This thread's own turn is marked for this thread alone: a plain flag, not the pending turn that
        // other threads' posts claim with a read-modify-write. A packet pushed meanwhile on another thread
        // posts a turn of its own then, which finds nothing left or delivers what this one left: each turn
        // delivers all that was queued before it.
        if (hereTurnPosted) return;
        if (signals.postCallHere(hereCall)) {
            hereTurnPosted = true;
            postedHere.store(postedHere.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return;
        }
        postTurnElsewhere();
    }
    /** Turns posted so far (tests). */
    std::uint64_t turnsPosted() const { return posted.load() + postedHere.load(); }

private:
    class TurnObserver;
    class Turn;
    class HereTurn;

    ISignalHandler& signals;
    // Before the turns, which are made with a reference to it.
    std::shared_ptr<std::atomic<std::uint64_t>> pendingTurn = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<TurnObserver> observer;
    std::unique_ptr<HereTurn> hereTurn;
    IHereCall* hereCall = nullptr; // hereTurn, as the signal handler takes it
    bool hereTurnPosted = false;   // hereCall waits in the signal handler's place (main thread only)
    // The pending turn's serial, 0 while none waits: each posted turn's own (from 2 up).
    std::atomic<std::uint64_t> turnSerial{1};
    std::atomic<std::uint64_t> posted{0};
    std::atomic<std::uint64_t> postedHere{0}; // written by the main thread alone
    Turn* turn = nullptr;                     // made by the first post, one reference the queue's

    Mutex mutex;
    std::map<const void*, std::deque<QueuedPacket>> bySource TZ_GUARDED_BY(mutex); // null: this process
    std::deque<const void*> turns TZ_GUARDED_BY(mutex); // sources with packets, the next one first
    std::atomic<std::size_t> count{0};                  // changed under mutex; read without it by size()

    /** postTurnHere when the signal handler's place is taken. */
    [[gnu::noinline]] void postTurnElsewhere();
    /** beginHere while another thread looks at the packet beside the queue. */
    const HerePacket* beginHereSlowly(std::size_t& budget) TZ_EXCLUDES(mutex);
    /** The packet beside the queue took its source's turn. */
    void passHereTurn() TZ_EXCLUDES(mutex);
    void pushLocked(QueuedPacket packet) TZ_REQUIRES(mutex);
    /** Forgets the packet kept beside the queue when matches(from) says so; false when none is kept, or
        another thread takes it. */
    template <class Predicate>
    bool dropHere(Predicate matches);
    /** Lets the paused links read again (into resumed) once half of the cap is free, the packet kept beside
        the queue counted. */
    void resumeIfFree(std::vector<std::shared_ptr<TcpLink>>& resumed) TZ_REQUIRES(mutex);

    // The packet kept beside the queue: filled by the waiting thread while empty, then published by
    // hereState; emptied by whoever takes it from full (beginHere, then doneHere, or dropFrom or clear).
    // Full and taking count as queued.
    enum : int { kHereEmpty, kHereFull, kHereTaking, kHereDelivering };
    std::atomic<int> hereState{kHereEmpty};
    std::atomic<const void*> hereFrom{nullptr};
    HerePacket herePacket;                   // written only by the one that filled or took it
    std::atomic<std::uint64_t> hereBytes{0}; // its network bytes, counted against the cap with the queue's
    std::atomic<std::uint64_t> capNow{0};    // cap, for the waiting thread
    std::atomic<bool> linksPaused{false};    // pausedLinks is not empty (changed under mutex)
    /** The queue of source's packets, made empty when there is none. */
    std::deque<QueuedPacket>& queueOf(const void* source) TZ_REQUIRES(mutex);
    /** Forgets the queue kept at hand (entries of bySource were erased). */
    void forgetLastSource() TZ_REQUIRES(mutex);
    const void* lastSource TZ_GUARDED_BY(mutex) = nullptr;
    std::deque<QueuedPacket>* lastQueue TZ_GUARDED_BY(mutex) = nullptr;
    std::uint64_t incomingBytes TZ_GUARDED_BY(mutex) = 0;
    std::uint64_t cap TZ_GUARDED_BY(mutex) = 0;
    std::vector<std::shared_ptr<TcpLink>> pausedLinks TZ_GUARDED_BY(mutex);
};

} // namespace tz::trunnel
