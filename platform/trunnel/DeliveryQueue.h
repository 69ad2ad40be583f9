// The packets that wait for the main thread, and the one delivery turn that may wait in its queue.
#pragma once

#include "platform/base/Subject.h"
#include "platform/base/ThreadAnnotations.h"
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

/** Packets queued for the main thread: this process's sends and the frames of each link, each source in
    its own order, the sources taking turns a packet at a time so that a link that floods cannot starve the
    others; with the bytes that came over links counted against the delivery cap: past it the link that pushed
    stops reading until half of the cap is free again. Any thread pushes; the main thread takes. Its lock is
    the last the library takes: nothing is called while it is held. */
class DeliveryQueue {
public:
    /** turn runs on the main thread when a posted delivery turn comes up. */
    explicit DeliveryQueue(std::function<void()> turn);
    ~DeliveryQueue();
    DeliveryQueue(const DeliveryQueue&) = delete;
    DeliveryQueue& operator=(const DeliveryQueue&) = delete;

    void setCap(std::uint64_t deliveryCap) TZ_EXCLUDES(mutex);

    /** Queues a packet of this process's own sends. */
    void push(QueuedPacket packet) TZ_EXCLUDES(mutex);
    /** Queues a packet that came over link; answers whether link is to stop reading, firstPause set when it
        stops now (a report line's worth). A packet the main thread read in its wait while nothing else
        waits is kept beside the queue, without the lock, and taken before what comes after it. */
    bool pushFromLink(QueuedPacket packet, TcpLink& link, bool& firstPause) TZ_EXCLUDES(mutex);
    /** Takes the next packet while budget (decremented) allows; links to read again land in resumed. */
    bool take(std::size_t& budget, QueuedPacket& packet, std::vector<std::shared_ptr<TcpLink>>& resumed)
        TZ_EXCLUDES(mutex);

    /** Without the lock: a packet pushed meanwhile on another thread posts a turn of its own. */
    std::size_t size() const {
        return count.load() + (hereState.load(std::memory_order_acquire) != kHereEmpty ? 1 : 0);
    }
    /** Forgets the packets that came over link. */
    void dropFrom(const TcpLink& link) TZ_EXCLUDES(mutex);
    /** Forgets every packet and paused link. */
    void clear() TZ_EXCLUDES(mutex);
    /** Forgets the counts of the network route (its links are gone). */
    void clearNetwork() TZ_EXCLUDES(mutex);

    /** Posts a delivery turn to the main thread's queue unless one waits there already. A turn delivers
        every packet queued before it; idle() delivers in any case. Any thread. */
    void postTurn() { post(false); }
    /** As postTurn, from the main thread while it serves its wait (it pumps before it sleeps again): the
        turn waits in the signal handler's place for that thread, without its lock. */
    void postTurnHere() { post(true); }
    /** Turns posted so far (tests). */
    std::uint64_t turnsPosted() const { return posted.load(); }

private:
    class TurnObserver;
    class Turn;

    std::unique_ptr<TurnObserver> observer;
    std::shared_ptr<std::atomic<std::uint64_t>> pendingTurn = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::atomic<std::uint64_t> turnSerial{0};
    std::atomic<std::uint64_t> posted{0};
    Turn* turn = nullptr; // made by the first post, one reference the queue's

    Mutex mutex;
    std::map<const void*, std::deque<QueuedPacket>> bySource TZ_GUARDED_BY(mutex); // null: this process
    std::deque<const void*> turns TZ_GUARDED_BY(mutex); // sources with packets, the next one first
    std::atomic<std::size_t> count{0};                  // changed under mutex; read without it by size()

    void post(bool here);
    void pushLocked(QueuedPacket packet) TZ_REQUIRES(mutex);
    /** Keeps packet, read by the main thread in its wait, beside the queue when nothing else waits and it
        alone would not stop its link; false (packet untouched) otherwise. */
    bool pushHere(QueuedPacket& packet);
    /** Moves the packet kept beside the queue out when matches(from) says so; false when none is kept, or
        another thread takes it. */
    template <class Predicate>
    bool takeHere(Predicate matches, QueuedPacket& packet);
    /** Lets the paused links read again (into resumed) once half of the cap is free, the packet kept beside
        the queue counted. */
    void resumeIfFree(std::vector<std::shared_ptr<TcpLink>>& resumed) TZ_REQUIRES(mutex);

    // The packet kept beside the queue: filled by the waiting thread while empty, then published by
    // hereState; emptied by whoever takes it from full (take, dropFrom or clear).
    enum : int { kHereEmpty, kHereFull, kHereTaking };
    std::atomic<int> hereState{kHereEmpty};
    std::atomic<const void*> hereFrom{nullptr};
    QueuedPacket herePacket;                 // moved only by the one that filled or took it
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
