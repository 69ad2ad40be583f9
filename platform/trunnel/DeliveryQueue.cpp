#include "platform/trunnel/DeliveryQueue.h"

#include "platform/base/ObjectRef.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/TcpLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace tz::trunnel {

namespace {
constexpr std::size_t kEmptySourcesKept = 64;
}

/** Receives the posted turns on the main thread. */
class DeliveryQueue::TurnObserver final : public IObserver {
public:
    TurnObserver(DeliveryQueue& queue, std::function<void()> turn) : queue(queue), turn(std::move(turn)) {}

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        if (iid == IObserver::iid || iid == IUnknown::iid) {
            *out = static_cast<IObserver*>(this);
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }
    void notify(ISubject*, IMessage&) override { run(); }

    void run() {
        // Only one turn waits at a time, so this is it; packets sent from here on need a new one.
        queue.pendingTurn->store(0);
        turn();
    }
    /** The turn without the pending mark: that of the main thread's own call, which holds none. */
    void runUnmarked() { turn(); }

private:
    DeliveryQueue& queue;
    const std::function<void()> turn;
};

/** The message of a posted delivery turn: the factory's message, made once and posted again for every
    turn, standing for the one turn that may wait in the main thread's queue. The queue keeps a reference;
    once the last posted one goes, however it went (delivered, or released unrun by a reset of the main
    thread's queue), another turn may be posted. */
class DeliveryQueue::Turn final : public IMessage {
public:
    Turn(IMessage* made, std::shared_ptr<std::atomic<std::uint64_t>> pending) : pending(std::move(pending)) {
        this->made.adopt(made);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        if (iid == IMessage::iid || iid == IUnknown::iid) {
            *out = static_cast<IMessage*>(this);
            retain();
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return references.fetch_add(1) + 1; }
    std::int32_t release() override {
        const std::int32_t left = references.fetch_sub(1) - 1;
        if (left == 1) {
            // Only the queue's reference is left: no turn waits any more, unless one was posted since
            // (its serial was written after its reference was taken, so then this finds another).
            // Mostly the turn ran and cleared it already: a look then, no read-modify-write. Having read
            // the serial, this sees the pending mark of its post or a later one, never an earlier.
            std::uint64_t expected = serial.load();
            if (pending->load() == expected) pending->compare_exchange_strong(expected, 0);
        }
        if (left == 0) delete this;
        return left;
    }

    const MutableCString& getID() const override { return made->getID(); }
    std::int32_t getArgCount() const override { return made->getArgCount(); }
    const Variant& getArg(std::int32_t index) const override { return made->getArg(index); }

    /** Posts it once more for the turn serial (the poster holds pending at serial). */
    void post(ISignalHandler& signals, IObserver* observer, std::uint64_t turnSerial) {
        retain();
        serial.store(turnSerial);
        signals.postMessage(observer, this, 0);
    }

private:
    ~Turn() = default;

    ObjectRef<IMessage> made;
    std::shared_ptr<std::atomic<std::uint64_t>> pending;
    std::atomic<std::int32_t> references{1};
    std::atomic<std::uint64_t> serial{0};
};

/** The turn of a frame the main thread read in its wait, posted by that thread to its own next pump: a call
    in the signal handler's place for it, so no message is posted, retained and released for each frame. */
class DeliveryQueue::HereTurn final : public IHereCall {
public:
    HereTurn(DeliveryQueue& queue, void (*turn)(void*), void* owner)
        : queue(queue), turn(turn), owner(owner) {}

    void runHere() override {
        TZ_ASSERT_MAIN_THREAD();
        // It held no pending mark (postTurnHere): a frame read from here on posts the next.
        queue.hereTurnPosted = false;
        if (!turn) {
            queue.observer->runUnmarked();
            return;
        }
        // As the observer's run, without its function object.
        turn(owner);
    }
    void droppedHere() override {
        TZ_ASSERT_MAIN_THREAD();
        queue.hereTurnPosted = false;
    }

private:
    DeliveryQueue& queue;
    void (*const turn)(void*);
    void* const owner;
};

DeliveryQueue::DeliveryQueue(std::function<void()> turn, void (*hereTurn)(void*), void* owner)
    : signals(ZorvGetSignalHandler()), observer(std::make_unique<TurnObserver>(*this, std::move(turn))),
      hereTurn(std::make_unique<HereTurn>(*this, hereTurn, owner)), hereCall(this->hereTurn.get()) {}

DeliveryQueue::DeliveryQueue(std::function<void(const Delivery&)> handOver)
    : DeliveryQueue([this] { deliverTurn(); },
                    [](void* self) { static_cast<DeliveryQueue*>(self)->deliverTurn(); }, this) {
    this->handOver = std::move(handOver);
}

DeliveryQueue::~DeliveryQueue() {
    signals.cancelCallHere(hereTurn.get());
    if (turn) turn->release();
}

void DeliveryQueue::setCap(std::uint64_t deliveryCap) {
    MutexLock lock(mutex);
    cap = deliveryCap;
}

void DeliveryQueue::setStrangerCap(std::uint64_t strangersCap) {
    MutexLock lock(mutex);
    strangerCap = strangersCap;
}

void DeliveryQueue::uncountLocked(const QueuedPacket& packet) {
    incomingBytes -= std::min<std::uint64_t>(incomingBytes, packet.networkBytes);
    if (packet.stranger) strangerBytes -= std::min<std::uint64_t>(strangerBytes, packet.networkBytes);
}

template <class Predicate>
bool DeliveryQueue::dropHere(Predicate matches) {
    if (hereState != kHereFull || !matches(herePacket.from)) return false;
    hereState = kHereEmpty;
    hereBytes = 0;
    return true;
}

HerePacket* DeliveryQueue::hereBlock(std::uint32_t networkBytes) {
    TZ_ASSERT_MAIN_THREAD();
    MutexLock lock(mutex);
    // With nothing queued the queue's bytes are none.
    if (hereState != kHereEmpty || count != 0 || networkBytes > cap) return nullptr;
    herePacket.networkBytes = networkBytes;
    return &herePacket;
}

void DeliveryQueue::keepHere() {
    TZ_ASSERT_MAIN_THREAD();
    MutexLock lock(mutex);
    hereBytes = herePacket.networkBytes;
    hereState = kHereFull;
}

const HerePacket* DeliveryQueue::beginHere(std::size_t& budget) {
    TZ_ASSERT_MAIN_THREAD();
    TZ_ASSERT_MAIN_THREAD();
    MutexLock lock(mutex);
    if (budget == 0 || hereState != kHereFull) return nullptr;
    hereState = kHereDelivering;
    // It came before everything queued: nothing was when it came. Its source had the first turn (it was
    // the first in the queue): the others come before its next.
    --budget;
    if (!turns.empty() && turns.front()->sources.front() == herePacket.from) {
        AddressTurn* const turn = turns.front();
        turns.pop_front();
        turns.push_back(turn);
        turn->sources.pop_front();
        turn->sources.push_back(herePacket.from);
    }
    return &herePacket;
}

bool DeliveryQueue::doneHere() {
    TZ_ASSERT_MAIN_THREAD();
    MutexLock lock(mutex);
    hereState = kHereEmpty;
    hereBytes = 0;
    return !pausedLinks.empty();
}

std::size_t DeliveryQueue::size() {
    MutexLock lock(mutex);
    return count + (hereState == kHereFull ? 1 : 0);
}

void DeliveryQueue::postTurnHere() {
    TZ_ASSERT_MAIN_THREAD();
    // This thread's own turn is marked for this thread alone (hereTurnPosted). A packet pushed meanwhile on
    // another thread posts a turn of its own, which finds nothing left or delivers what this one left:
    // each turn delivers all that was queued before it.
    if (hereTurnPosted) return;
    if (signals.postCallHere(hereCall)) {
        hereTurnPosted = true;
        ++postedHere;
        return;
    }
    // The place is taken: a message, as any other thread posts it.
    postTurn();
}

void DeliveryQueue::resumeFreed(std::vector<std::shared_ptr<TcpLink>>& resumed) {
    MutexLock lock(mutex);
    resumeIfFree(resumed);
}

void DeliveryQueue::resumeIfFree(std::vector<std::shared_ptr<TcpLink>>& resumed) {
    // Once half of the cap is free, the paused links read again.
    if (incomingBytes + hereBytes > cap / 2 || strangerBytes > strangerCap / 2) return;
    resumed.swap(pausedLinks);
}

std::deque<QueuedPacket>& DeliveryQueue::queueOf(const void* source) {
    // Packets mostly come from one source at a time: its queue is kept at hand (a map's entry stays where
    // it is until it is erased).
    if (source != lastSource || !lastQueue) {
        lastQueue = &bySource[source];
        lastSource = source;
    }
    return *lastQueue;
}

void DeliveryQueue::forgetLastSource() {
    lastSource = nullptr;
    lastQueue = nullptr;
}

void DeliveryQueue::pushLocked(QueuedPacket packet, const std::string& address) {
    std::deque<QueuedPacket>& queue = queueOf(packet.from);
    if (queue.empty()) {
        AddressTurn& turn = addressTurns[address];
        if (turn.sources.empty()) turns.push_back(&turn);
        turn.sources.push_back(packet.from);
    }
    queue.push_back(std::move(packet));
    ++count;
}

void DeliveryQueue::push(QueuedPacket packet, const std::string& address) {
    MutexLock lock(mutex);
    pushLocked(std::move(packet), address);
}

bool DeliveryQueue::pushFromLink(QueuedPacket packet, TcpLink& link, bool& firstPause) {
    MutexLock lock(mutex);
    incomingBytes += packet.networkBytes;
    const bool stranger = packet.stranger;
    if (stranger) strangerBytes += packet.networkBytes;
    const std::uint64_t own = linkBytes[&link] += packet.networkBytes;
    pushLocked(std::move(packet), link.peerAddress());
    // A peer faster than the main thread waits in its socket, not in this process's memory. A link with
    // little queued reads on past the cap (up to twice it): another's flood must not hold its requests.
    // Links that have not subscribed share a small part of it.
    const std::uint64_t queued = incomingBytes + hereBytes;
    const bool pause = (queued > cap && (own > kSmallLinkBytes || queued > 2 * cap)) ||
                       (stranger && strangerBytes > strangerCap);
    if (pause) {
        auto self = link.shared_from_this();
        firstPause = std::find(pausedLinks.begin(), pausedLinks.end(), self) == pausedLinks.end();
        if (firstPause) pausedLinks.push_back(std::move(self));
    }
    return pause;
}

void DeliveryQueue::pushCopy(const OutgoingPacket& packet) {
    QueuedPacket queued;
    queued.target = packet.target;
    queued.code = packet.code;
    const auto size = static_cast<std::size_t>(packet.size);
    queued.record = std::make_unique_for_overwrite<std::byte[]>(size);
    std::memcpy(queued.record.get(), packet.record, size);
    if (packet.hasBody) {
        const std::byte* bodyCopy = nullptr;
        if (packet.bodyLength > 0) {
            queued.body = std::make_unique_for_overwrite<std::byte[]>(packet.bodyLength);
            std::memcpy(queued.body.get(), packet.body, packet.bodyLength);
            bodyCopy = queued.body.get();
        }
        std::memcpy(queued.record.get() + kTrunnelBodyAddressOffset, &bodyCopy, sizeof(bodyCopy));
    }
    push(std::move(queued));
    ZorvWakeMainThread();
    postTurn();
}

bool DeliveryQueue::pushFrame(TcpLink& link, const std::uint8_t* payload, std::uint32_t length,
                              std::int32_t target, std::int32_t localSender, bool& pausedNow) {
    pausedNow = false;
    const std::int32_t code = readInt32(payload, 0);
    const auto size = static_cast<std::size_t>(readInt32(payload, 4));
    const std::uint32_t networkBytes = length + kQueuedPacketOverhead;
    // Read by the main thread's wait while nothing is queued: rebuilt beside the queue, its turn a call of
    // that thread's next pump.
    HerePacket* here = nullptr;
    if (link.readInMainWait() && size <= kSmallRecordBlock && !trunnelCodeHasBody(code) &&
        (here = hereBlock(networkBytes))) {
        std::memcpy(here->record, payload, size);
        writeInt32(here->record, 8, localSender);
        here->target = target;
        here->code = code;
        here->from = &link;
        here->receivedAt = link.lastReadAt();
        keepHere();
        postTurnHere();
        return true;
    }
    // A large frame is queued in the pages it arrived in, with the room it holds among all links' frames:
    // a copy would double it, and none of it would count.
    std::shared_ptr<HeldFrame> held = link.takeFrame(payload);
    RebuiltRecord rebuilt =
        rebuildRecord(payload, length, size <= kSmallRecordBlock ? spareBlock() : nullptr, !held);
    writeInt32(rebuilt.record.get(), 8, localSender);
    QueuedPacket queued;
    queued.target = target;
    queued.code = rebuilt.code;
    queued.route = kNetworkRoute;
    queued.networkBytes = networkBytes;
    queued.from = &link;
    queued.receivedAt = link.lastReadAt();
    queued.record = std::move(rebuilt.record);
    queued.body = std::move(rebuilt.body);
    queued.heldBody = std::move(held);
    queued.smallBlock = rebuilt.smallBlock;
    queued.bodyInBlock = rebuilt.bodyInBlock;
    queued.stranger = link.isAccepted() && !link.isSubscribed();
    bool firstPause = false;
    const bool pause = pushFromLink(std::move(queued), link, firstPause);
    if (link.readInMainWait()) {
        postTurnHere();
    } else {
        ZorvWakeMainThread();
        postTurn();
    }
    pausedNow = firstPause;
    return !pause;
}

void DeliveryQueue::deliverTurn(const std::function<void(const Delivery&)>& handOver) {
    TZ_ASSERT_MAIN_THREAD();
    std::size_t budget = size();
    if (budget == 0) return;
    const std::int64_t began = ZorvGetCoarseSystemTicks();
    // The packet delivered last, whose block goes back with the next take or as the turn ends.
    QueuedPacket packet;
    struct GiveBack {
        DeliveryQueue& queue;
        QueuedPacket& packet;
        ~GiveBack() { queue.giveBack(packet); }
    } givenBack{*this, packet};
    for (bool first = true;; first = false) {
        if (!first && (budget == 0 || size() == 0)) return;
        if (!first && ZorvGetCoarseSystemTicks() - began >= kTurnMs) {
            if (size() > 0) {
                ZorvWakeMainThread();
                postTurn();
            }
            return;
        }
        if (const HerePacket* here = beginHere(budget)) {
            handOver({here->target, kNetworkRoute, here->code, here->record, here->receivedAt});
            if (doneHere()) resumeFreedLinks();
            continue;
        }
        std::vector<std::shared_ptr<TcpLink>> resumed;
        if (!take(budget, packet, resumed)) return;
        for (const auto& link : resumed)
            link->resume();
        // A wait inside the handler may deliver others meanwhile.
        QueuedPacket* const outer = std::exchange(delivering, &packet);
        handOver({packet.target, packet.route, packet.code, packet.record.get(), packet.receivedAt});
        delivering = outer;
    }
}

std::shared_ptr<const void> DeliveryQueue::keepBody(const void* record) {
    TZ_ASSERT_MAIN_THREAD();
    if (!delivering || delivering->record.get() != record) return nullptr;
    if (delivering->heldBody) {
        const void* body = nullptr;
        std::memcpy(&body, delivering->record.get() + kTrunnelBodyAddressOffset, sizeof body);
        return {delivering->heldBody, body};
    }
    if (delivering->body) return std::shared_ptr<std::byte[]>(std::move(delivering->body));
    // A small body lies in its record's block, which serves another frame once this one is delivered.
    return nullptr;
}

void DeliveryQueue::giveBackLocked(QueuedPacket& packet) {
    if (packet.smallBlock && packet.record && spareBlocks.size() < kSpareBlocksKept)
        spareBlocks.push_back(std::move(packet.record));
    packet.record.reset();
}

void DeliveryQueue::giveBack(QueuedPacket& packet) {
    {
        MutexLock lock(mutex);
        giveBackLocked(packet);
    }
    // A frame held whole gives its room back as it goes, which tells the links waiting for it: after the
    // lock.
    packet = {};
}

std::unique_ptr<std::byte[]> DeliveryQueue::spareBlock() {
    MutexLock lock(mutex);
    if (spareBlocks.empty()) return nullptr;
    std::unique_ptr<std::byte[]> block = std::move(spareBlocks.back());
    spareBlocks.pop_back();
    return block;
}

void DeliveryQueue::resumeFreedLinks() {
    std::vector<std::shared_ptr<TcpLink>> resumed;
    resumeFreed(resumed);
    for (const auto& link : resumed)
        link->resume();
}

bool DeliveryQueue::waitForPackets(std::int32_t wanted, std::int32_t timeoutMs) {
    if (static_cast<std::int32_t>(size()) >= wanted) return true;
    if (timeoutMs <= 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        ZorvWaitOnMainThreadUntil(until);
        if (static_cast<std::int32_t>(size()) >= wanted) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

bool DeliveryQueue::take(std::size_t& budget, QueuedPacket& packet,
                         std::vector<std::shared_ptr<TcpLink>>& resumed) {
    QueuedPacket delivered = std::move(packet); // the rest of it let go after the lock, as in dropFrom
    MutexLock lock(mutex);
    giveBackLocked(delivered);
    budget = std::min<std::size_t>(budget, count);
    if (budget == 0) return false;
    --budget;
    AddressTurn* const turn = turns.front();
    turns.pop_front();
    const void* source = turn->sources.front();
    turn->sources.pop_front();
    std::deque<QueuedPacket>& queue = queueOf(source);
    packet = std::move(queue.front());
    queue.pop_front();
    --count;
    if (!queue.empty()) turn->sources.push_back(source);
    if (!turn->sources.empty()) {
        turns.push_back(turn);
    } else if (addressTurns.size() > kEmptySourcesKept) {
        // As the sources' queues below: addresses without packets are kept for their next, up to a few.
        std::erase_if(addressTurns, [](const auto& entry) { return entry.second.sources.empty(); });
    }
    if (queue.empty() && bySource.size() > kEmptySourcesKept) {
        // An emptied queue is kept for its source's next packet (most come one at a time), up to a few.
        std::erase_if(bySource, [](const auto& entry) { return entry.second.empty(); });
        forgetLastSource();
    }
    if (packet.networkBytes > 0) {
        if (const auto own = linkBytes.find(source); own != linkBytes.end())
            if ((own->second -= std::min(own->second, std::uint64_t{packet.networkBytes})) == 0)
                linkBytes.erase(own);
        // Once half of the cap is free, the paused links read again.
        uncountLocked(packet);
        resumeIfFree(resumed);
    }
    return true;
}

void DeliveryQueue::dropFrom(const TcpLink& link) {
    // Let go after the lock: a frame held whole gives its room back, which tells the links waiting for it.
    std::deque<QueuedPacket> dropped;
    MutexLock lock(mutex);
    dropHere([&link](const void* from) { return from == &link; });
    linkBytes.erase(&link);
    const auto queue = bySource.find(&link);
    if (queue == bySource.end()) return;
    for (const QueuedPacket& packet : queue->second)
        uncountLocked(packet);
    count -= queue->second.size();
    dropped.swap(queue->second);
    bySource.erase(queue);
    forgetLastSource();
    for (auto& [address, turn] : addressTurns)
        if (std::erase(turn.sources, static_cast<const void*>(&link)) > 0 && turn.sources.empty())
            std::erase(turns, &turn);
}

void DeliveryQueue::clear() {
    // A link let go here may be the last reference: it takes its own lock as it goes, which must not be
    // taken under the queue's (a reading link holds its lock and then takes the queue's).
    std::vector<std::shared_ptr<TcpLink>> released;
    std::map<const void*, std::deque<QueuedPacket>> dropped; // let go after the lock, as in dropFrom
    MutexLock lock(mutex);
    dropHere([](const void*) { return true; });
    dropped.swap(bySource);
    forgetLastSource();
    turns.clear();
    addressTurns.clear();
    count = 0;
    incomingBytes = 0;
    linkBytes.clear();
    strangerBytes = 0;
    released.swap(pausedLinks);
}

void DeliveryQueue::clearNetwork() {
    std::vector<std::shared_ptr<TcpLink>> released; // let go after the lock, as in clear()
    MutexLock lock(mutex);
    incomingBytes = 0;
    linkBytes.clear();
    strangerBytes = 0;
    hereBytes = 0;
    released.swap(pausedLinks);
}

void DeliveryQueue::postTurn() {
    const std::uint64_t serial = ++turnSerial;
    std::uint64_t none = 0;
    if (!pendingTurn->compare_exchange_strong(none, serial)) return;
    // Only the poster that holds pending gets here, so the message is made once, and reused: a turn per
    // frame read would otherwise make and free a message each.
    if (!turn) {
        IMessage* made = ZorvCreateMessage("trunnelDeliver");
        if (!made) {
            pendingTurn->compare_exchange_strong(none = serial, 0);
            return;
        }
        turn = new Turn(made, pendingTurn);
    }
    ++posted;
    turn->post(signals, observer.get(), serial);
}

} // namespace tz::trunnel
