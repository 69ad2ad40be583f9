// The packets that wait for the main thread, and the one delivery turn that may wait in its queue.
#pragma once

#include "platform/base/Subject.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

/** A packet handed to its target by a delivery turn; record lives only for the call. */
struct Delivery {
    std::int32_t target = 0;
    std::int32_t route = 0;
    std::int32_t code = 0;
    const std::byte* record = nullptr;
    std::int64_t receivedAt = 0;
};

/** Packets queued for the main thread: this process's sends and the frames of each link, each source in
    its own order. The peer addresses take turns a packet at a time, and the links of one address take the
    turns of their address in turn, so that neither a link nor an address of many links that floods can
    starve the others; with the bytes that came over links counted against the delivery cap: past it the
    link that pushed stops reading until half of the cap is free again. Any thread pushes; the main thread
    takes. Its lock is the last the library takes: nothing is called while it is held. */
class DeliveryQueue {
public:
    /** turn runs on the main thread when a posted delivery turn comes up; hereTurn(owner), when given, in
        its place for a turn posted with postTurnHere (a plain call, where that turn is one per frame). */
    explicit DeliveryQueue(std::function<void()> turn, void (*hereTurn)(void* owner) = nullptr,
                           void* owner = nullptr);
    /** Its turns hand each packet to handOver (deliverTurn). */
    explicit DeliveryQueue(std::function<void(const Delivery&)> handOver);
    ~DeliveryQueue();
    DeliveryQueue(const DeliveryQueue&) = delete;
    DeliveryQueue& operator=(const DeliveryQueue&) = delete;

    void setCap(std::uint64_t deliveryCap) TZ_EXCLUDES(mutex);
    /** Bytes that links which have not subscribed may have queued together, within the cap. */
    void setStrangerCap(std::uint64_t strangersCap) TZ_EXCLUDES(mutex);

    /** Queues a copy of a packet this process sends, record and body, and posts a turn. */
    void pushCopy(const OutgoingPacket& packet) TZ_EXCLUDES(mutex);
    /** Queues a checked frame of length bytes that came over link, its sender word written as localSender,
        and posts a turn: a small one the main thread read in its wait is kept beside the queue when it can
        be. Answers whether link goes on reading; pausedNow tells whether it stops now (the caller's report
        line). */
    bool pushFrame(TcpLink& link, const std::uint8_t* payload, std::uint32_t length, std::int32_t target,
                   std::int32_t localSender, bool& pausedNow) TZ_EXCLUDES(mutex);
    /** Hands the packets queued before the call to handOver, each source in turn; those that handlers send
        meanwhile wait for the next turn, so two endpoints answering each other cannot hold the main thread.
        A turn also ends once it has taken kTurnMs of the system ticks, the rest waiting for a turn posted
        then: however much is queued, the main thread gets back to its loop (and to a request to end the
        program) within that time. Main thread. */
    void deliverTurn(const std::function<void(const Delivery&)>& handOver) TZ_EXCLUDES(mutex);
    /** A turn to the handOver the queue was made with. */
    void deliverTurn() TZ_EXCLUDES(mutex) { deliverTurn(handOver); }
    static constexpr std::int64_t kTurnMs = 50;
    /** Waits in the main thread's wait until at least count packets are queued or timeoutMs pass; answers
        whether they are (tests). */
    bool waitForPackets(std::int32_t count, std::int32_t timeoutMs) TZ_EXCLUDES(mutex);

    /** The body of the packet whose record is being handed over by a turn, kept past it without a copy
        (the record's body address stays valid while it is held); null for any other record, one without
        a body, or one whose small body lies in its record's block (copy it). Main thread. */
    std::shared_ptr<const void> keepBody(const void* record);

    /** Queues a packet of this process's own sends, or of the peer address given. */
    void push(QueuedPacket packet, const std::string& address = {}) TZ_EXCLUDES(mutex);
    /** Queues a packet that came over link; answers whether link is to stop reading, firstPause set when it
        stops now (a report line's worth). */
    bool pushFromLink(QueuedPacket packet, TcpLink& link, bool& firstPause) TZ_EXCLUDES(mutex);
    /** Takes the next queued packet while budget (decremented) allows; links to read again land in resumed.
        The packet kept beside the queue comes first: beginHere. The block of the packet it held before is
        kept for a frame to come (giveBack). */
    bool take(std::size_t& budget, QueuedPacket& packet, std::vector<std::shared_ptr<TcpLink>>& resumed)
        TZ_EXCLUDES(mutex);
    /** Keeps the block of a delivered packet for a frame to come, and empties packet. */
    void giveBack(QueuedPacket& packet) TZ_EXCLUDES(mutex);
    /** A block of kSmallFrameBlock bytes a delivered packet left, or null when none is kept. */
    std::unique_ptr<std::byte[]> spareBlock() TZ_EXCLUDES(mutex);

    /** The block beside the queue that a frame of networkBytes the main thread read in its wait is
        rebuilt in, when nothing is queued (no packet of its link waits before it: the reader that queued one
        held the link's read lock before this one) and it alone would not stop its link; null otherwise, and
        the frame is pushed. Main thread, in its wait; keepHere publishes what it wrote. */
    HerePacket* hereBlock(std::uint32_t networkBytes) TZ_EXCLUDES(mutex);
    void keepHere() TZ_EXCLUDES(mutex);
    /** The packet kept beside the queue, taken for delivery (budget decremented), or null when none is
        kept. Until doneHere it is no longer queued, and no frame is kept beside the queue. Main thread. */
    const HerePacket* beginHere(std::size_t& budget) TZ_EXCLUDES(mutex);
    /** Ends the delivery of beginHere's packet; answers whether links paused (then resumeFreed). */
    bool doneHere() TZ_EXCLUDES(mutex);
    /** Lets the paused links read again (into resumed) once half of the cap is free. */
    void resumeFreed(std::vector<std::shared_ptr<TcpLink>>& resumed) TZ_EXCLUDES(mutex);

    /** The packets queued, the one kept beside the queue among them. */
    std::size_t size() TZ_EXCLUDES(mutex);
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
        turn waits in the signal handler's place for that thread as a call, no message posted. */
    void postTurnHere();
    /** Turns posted so far (tests). */
    std::uint64_t turnsPosted() const { return posted.load() + postedHere.load(); }

private:
    class TurnObserver;
    class Turn;
    class HereTurn;

    std::function<void(const Delivery&)> handOver;
    ISignalHandler& signals;
    // Before the turns, which are made with a reference to it.
    std::shared_ptr<std::atomic<std::uint64_t>> pendingTurn = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<TurnObserver> observer;
    std::unique_ptr<HereTurn> hereTurn;
    IHereCall* hereCall = nullptr;                            // hereTurn, as the signal handler takes it
    bool hereTurnPosted TZ_GUARDED_BY(theMainThread) = false; // hereCall waits in the signal handler's place
    QueuedPacket* delivering TZ_GUARDED_BY(theMainThread) = nullptr; // the packet a turn hands over now
    // The pending turn's serial, 0 while none waits: each posted turn's own (from 2 up).
    std::atomic<std::uint64_t> turnSerial{1};
    std::atomic<std::uint64_t> posted{0};
    std::atomic<std::uint64_t> postedHere{0};
    Turn* turn = nullptr; // made by the first post, one reference the queue's

    Mutex mutex;
    std::map<const void*, std::deque<QueuedPacket>> bySource TZ_GUARDED_BY(mutex); // null: this process
    /** The sources of one peer address (empty: this process) with packets, the next one first. */
    struct AddressTurn {
        std::deque<const void*> sources;
    };
    std::map<std::string, AddressTurn> addressTurns TZ_GUARDED_BY(mutex); // entries stay where they are
    std::deque<AddressTurn*> turns TZ_GUARDED_BY(mutex); // addresses with packets, the next one first
    std::size_t count TZ_GUARDED_BY(mutex) = 0;

    void pushLocked(QueuedPacket packet, const std::string& address) TZ_REQUIRES(mutex);
    /** resumeFreed, and each link resumed reads again. */
    void resumeFreedLinks() TZ_EXCLUDES(mutex);
    /** Forgets the packet kept beside the queue when matches(from) says so; false when none is kept, or it
        is being delivered. */
    template <class Predicate>
    bool dropHere(Predicate matches) TZ_REQUIRES(mutex);
    /** Lets the paused links read again (into resumed) once half of the cap is free, the packet kept beside
        the queue counted. */
    void resumeIfFree(std::vector<std::shared_ptr<TcpLink>>& resumed) TZ_REQUIRES(mutex);

    // The packet kept beside the queue: filled by the waiting thread while empty (hereBlock), then kept
    // (keepHere); emptied by that thread (beginHere, then doneHere) or a drop. Full counts as queued. Its
    // bytes are read by whoever holds it: the waiting thread while it is not full, others under mutex.
    enum HereState { kHereEmpty, kHereFull, kHereDelivering };
    HereState hereState TZ_GUARDED_BY(mutex) = kHereEmpty;
    HerePacket herePacket;
    std::uint64_t hereBytes TZ_GUARDED_BY(mutex) = 0; // counted against the cap with the queue's
    /** The queue of source's packets, made empty when there is none. */
    std::deque<QueuedPacket>& queueOf(const void* source) TZ_REQUIRES(mutex);
    /** Forgets the queue kept at hand (entries of bySource were erased). */
    void forgetLastSource() TZ_REQUIRES(mutex);
    const void* lastSource TZ_GUARDED_BY(mutex) = nullptr;
    std::deque<QueuedPacket>* lastQueue TZ_GUARDED_BY(mutex) = nullptr;
    std::uint64_t incomingBytes TZ_GUARDED_BY(mutex) = 0;
    /** The bytes of incomingBytes each link's queued packets count; one holding at most kSmallLinkBytes is
        not paused until the queue holds twice the cap. */
    std::map<const void*, std::uint64_t> linkBytes TZ_GUARDED_BY(mutex);
    static constexpr std::uint64_t kSmallLinkBytes = 64 << 10;
    std::uint64_t cap TZ_GUARDED_BY(mutex) = 0;
    std::vector<std::shared_ptr<TcpLink>> pausedLinks TZ_GUARDED_BY(mutex);
    std::uint64_t strangerBytes TZ_GUARDED_BY(mutex) = 0; // of packets marked stranger, within incomingBytes
    std::uint64_t strangerCap TZ_GUARDED_BY(mutex) = 0;
    void uncountLocked(const QueuedPacket& packet) TZ_REQUIRES(mutex);
    /** Blocks of delivered packets, for the frames to come: the main thread frees none of what the reading
        threads allocate, and they allocate none while packets flow. */
    std::vector<std::unique_ptr<std::byte[]>> spareBlocks TZ_GUARDED_BY(mutex);
    static constexpr std::size_t kSpareBlocksKept = 1024;
    void giveBackLocked(QueuedPacket& packet) TZ_REQUIRES(mutex);
};

} // namespace tz::trunnel
