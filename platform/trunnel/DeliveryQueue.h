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
        stops now (a report line's worth). */
    bool pushFromLink(QueuedPacket packet, TcpLink& link, bool& firstPause) TZ_EXCLUDES(mutex);
    /** Takes the next packet while budget (decremented) allows; links to read again land in resumed. */
    bool take(std::size_t& budget, QueuedPacket& packet, std::vector<std::shared_ptr<TcpLink>>& resumed)
        TZ_EXCLUDES(mutex);

    /** Without the lock: a packet pushed meanwhile on another thread posts a turn of its own. */
    std::size_t size() const { return count.load(); }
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
