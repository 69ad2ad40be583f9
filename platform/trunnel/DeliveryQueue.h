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
        if ((kindOf(hereState.load(std::memory_order_relaxed)) != kHereEmpty && !dropAskedHere()) ||
            count.load() != 0 || networkBytes > capNow.load(std::memory_order_relaxed))
            return nullptr;
        herePacket.networkBytes = networkBytes;
        return &herePacket;
    }
    void keepHere() {
        // Released, so a dropper that reads this link sees the place left the state it held before
        // (dropHere).
        hereFrom.store(herePacket.from, std::memory_order_release);
        hereBytes.store(herePacket.networkBytes, std::memory_order_relaxed);
        hereState.store(((hereState.load(std::memory_order_relaxed) & ~kKindBits) + kOneKept) | kHereFull,
                        std::memory_order_release);
    }
    /** The packet kept beside the queue, taken for delivery (budget decremented), or null when none is
        kept. Until doneHere it is no longer queued, and no frame is kept beside the queue. Main thread. */
    const HerePacket* beginHere(std::size_t& budget) TZ_EXCLUDES(mutex) {
        // Only this thread changes the state: a plain look and store. A drop another thread asks for after
        // the look finds the packet on its way, as one that came after a compare-exchange would.
        const std::uint64_t state = hereState.load(std::memory_order_relaxed);
        if (budget == 0 || kindOf(state) != kHereFull ||
            (dropAsked.load(std::memory_order_acquire) == state && dropAskedHere()))
            return nullptr;
        hereState.store(state ^ kHereFull ^ kHereDelivering, std::memory_order_release);
        // It came before everything queued: nothing was when it came.
        --budget;
        if (count.load() != 0) passHereTurn();
        return &herePacket;
    }
    /** Ends the delivery of beginHere's packet; answers whether links paused (then resumeFreed). */
    bool doneHere() {
        emptyHere(hereState.load(std::memory_order_relaxed));
        return linksPaused.load();
    }
    /** Lets the paused links read again (into resumed) once half of the cap is free. */
    void resumeFreed(std::vector<std::shared_ptr<TcpLink>>& resumed) TZ_EXCLUDES(mutex);

    /** Without the lock: a packet pushed meanwhile on another thread posts a turn of its own. */
    std::size_t size() const {
        const std::uint64_t here = hereState.load(std::memory_order_acquire);
        return count.load() +
               (kindOf(here) == kHereFull && dropAsked.load(std::memory_order_relaxed) != here ? 1 : 0);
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
    /** Forgets the packet kept beside the queue when another thread asked to drop it: true then (main
        thread). */
    [[gnu::noinline]] bool dropAskedHere();
    /** The packet beside the queue took its source's turn. */
    void passHereTurn() TZ_EXCLUDES(mutex);
    void pushLocked(QueuedPacket packet) TZ_REQUIRES(mutex);
    /** Forgets the packet kept beside the queue when matches(from) says so (on another thread than the
        main thread: asks that thread to); false when none is kept, or it is being delivered. */
    template <class Predicate>
    bool dropHere(Predicate matches);
    /** Lets the paused links read again (into resumed) once half of the cap is free, the packet kept beside
        the queue counted. */
    void resumeIfFree(std::vector<std::shared_ptr<TcpLink>>& resumed) TZ_REQUIRES(mutex);

    // The packet kept beside the queue: filled by the waiting thread while empty, then published by
    // hereState; emptied by that thread (beginHere, then doneHere, or a drop). Only that thread changes the
    // state; another drops it by asking (dropAsked). Full counts as queued. The state's low bits are its
    // kind, the others count the packets kept, so a state is never seen again once left.
    enum : std::uint64_t { kHereEmpty, kHereFull, kHereDelivering, kKindBits = 3, kOneKept = 4 };
    static constexpr std::uint64_t kindOf(std::uint64_t state) { return state & kKindBits; }
    /** Leaves state (this thread's last) for empty, its count kept (main thread). */
    void emptyHere(std::uint64_t state) {
        hereBytes.store(0, std::memory_order_relaxed);
        hereState.store(state & ~kKindBits, std::memory_order_release);
    }
    std::atomic<std::uint64_t> hereState{kHereEmpty};
    // The full state a drop on another thread was asked for: the waiting thread drops the packet while the
    // place still holds that state.
    std::atomic<std::uint64_t> dropAsked{kHereEmpty};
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
