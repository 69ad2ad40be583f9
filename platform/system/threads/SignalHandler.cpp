// The signal handler: observers per subject, synchronous delivery, and the queue of deferred signals and
// posted messages served by pump().
#include "platform/system/threads/SignalHandler.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tz {
namespace {

class SignalHandler final : public ISignalHandler {
public:
    void addObserver(ISubject* subject, IObserver* observer) override {
        if (!subject || !observer) return;
        // Before the entry exists: whoever destroys either of them afterwards sees the mark and cancels.
        subject->noteSignalsKept();
        observer->noteSignalsKept();
        MutexLock lock(mutex);
        auto& entries = observers[subject];
        for (const Entry& entry : entries)
            if (entry.observer == observer) return;
        entries.push_back({observer, nextSerial++});
        subjectsOf[observer].push_back(subject);
    }

    void removeObserver(ISubject* subject, IObserver* observer) override {
        if (!subject || !observer) return;
        MutexLock lock(mutex);
        auto found = observers.find(subject);
        if (found == observers.end()) return;
        auto& entries = found->second;
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [observer](const Entry& e) { return e.observer == observer; });
        if (entry == entries.end()) return;
        entries.erase(entry);
        if (entries.empty()) observers.erase(found);
        forgetSubjectOf(observer, subject);
    }

    void signal(ISubject* subject, IMessage& message) override { deliver(subject, message); }

    void deferSignal(ISubject* subject, IMessage* message) override {
        ObjectRef<IMessage> held = adoptRef(message);
        if (!held || !subject) return;
        subject->noteSignalsKept();
        enqueue(Item{subject, nullptr, std::move(held)}, 0);
    }

    void changed(ISubject* subject) override {
        ObjectRef<IMessage> message;
        {
            MutexLock lock(mutex);
            // Held for the delivery, so a new changed message installed meanwhile cannot free this one.
            message = changedMessage;
        }
        if (message) deliver(subject, *message);
    }

    void postMessage(IObserver* observer, IMessage* message, std::int32_t delay) override {
        ObjectRef<IMessage> held = adoptRef(message);
        if (!held || !observer) return;
        observer->noteSignalsKept();
        enqueue(Item{nullptr, observer, std::move(held)}, std::max<std::int32_t>(delay, 0));
    }

    void postMessageHere(IObserver* observer, IMessage* message) override {
        ObjectRef<IMessage> held = adoptRef(message);
        if (!held || !observer) return;
        observer->noteSignalsKept();
        Item item{nullptr, observer, std::move(held)};
        if (ZorvIsMainThread() && fillHere(item)) return;
        enqueue(std::move(item), 0);
    }

    bool postCallHere(IHereCall* call) override {
        TZ_ASSERT_MAIN_THREAD();
        Item item{nullptr, nullptr, {}, call};
        return call && fillHere(item);
    }

    void cancelCallHere(IHereCall* call) override {
        if (!call) return;
        Item taken;
        MutexLock lock(mutex);
        takeHere([call](const Item& item) { return item.call == call; }, taken);
    }

    void cancelSubject(ISubject* subject) override {
        if (!subject) return;
        Dropped dropped; // let go of after the lock
        {
            MutexLock lock(mutex);
            auto found = observers.find(subject);
            if (found != observers.end()) {
                for (const Entry& entry : found->second)
                    forgetSubjectOf(entry.observer, subject);
                observers.erase(found);
            }
            if (hasQueued(subject))
                takeQueued([subject](const Item& item) { return item.subject == subject; }, dropped);
        }
    }

    void cancelObserver(IObserver* observer) override {
        if (!observer) return;
        Dropped dropped; // let go of after the lock
        {
            MutexLock lock(mutex);
            auto found = subjectsOf.find(observer);
            if (found != subjectsOf.end()) {
                for (ISubject* subject : found->second) {
                    auto subscribed = observers.find(subject);
                    if (subscribed == observers.end()) continue;
                    auto& entries = subscribed->second;
                    std::erase_if(entries, [observer](const Entry& e) { return e.observer == observer; });
                    if (entries.empty()) observers.erase(subscribed);
                }
                subjectsOf.erase(found);
            }
            if (hasQueued(observer) || hereHolds(observer))
                takeQueued([observer](const Item& item) { return item.observer == observer; }, dropped);
        }
    }

    std::int32_t pump() override {
        TZ_ASSERT_MAIN_THREAD();
        std::int64_t now = 0;
        std::uint64_t limit = 0; // the items queued before the pump began are its own (sequences start at 1)
        bool more = true;
        std::int32_t delivered = 0;
        while (more) {
            Item item;
            {
                MutexLock lock(mutex);
                if (limit == 0) {
                    limit = nextSequence;
                    const bool here = hereFull;
                    if (queue.empty() && lane.empty() && !here) break;
                    // Items without delay were due when they were queued: on the real clock, with no other
                    // kind queued, the time of the last of them is as good as the clock's (which it never
                    // passes), and the pump reads no clock. Those queued from here on are not its own.
                    now = queue.empty() && !ZorvTickSourceReplaced()
                              ? std::max(lane.empty() ? INT64_MIN : lane.back().first.due,
                                         here ? hereDue : INT64_MIN)
                              : ZorvGetSystemTicks();
                }
                if (!takeNextDue(now, limit, item)) break;
                // What is queued from here on waits for the next pump: with no candidate left now, this
                // delivery is the last, and the pump need not lock again to find that out.
                more = mayHaveDue(now, limit);
            }
            // The item left the queue before delivery: a cancel during it cannot release the message.
            run(item);
            ++delivered;
        }
        return delivered;
    }

    std::int64_t nextDueIn() const override {
        std::optional<std::int64_t> due;
        {
            MutexLock lock(mutex);
            // The main thread's own item is due at once.
            if (hereFull) return 0;
            due = firstDue();
        }
        return due ? std::max<std::int64_t>(*due - ZorvGetSystemTicks(), 0) : -1;
    }

    bool hasPending() const override {
        MutexLock lock(mutex);
        return hereFull || !queue.empty() || !lane.empty();
    }

    void setWakeHook(std::function<void()> hook) {
        auto held = hook ? std::make_shared<const WakeHook>(std::move(hook)) : nullptr;
        MutexLock lock(mutex);
        wakeHook = std::move(held);
    }

    void wake() const {
        std::shared_ptr<const WakeHook> hook;
        {
            MutexLock lock(mutex);
            hook = wakeHook;
        }
        if (hook) (*hook)();
    }

    void setChangedMessage(IMessage* message) {
        ObjectRef<IMessage> old(message); // the old one after the swap, released after the lock
        MutexLock lock(mutex);
        std::swap(old, changedMessage);
    }

    void reset() {
        TZ_ASSERT_MAIN_THREAD();
        {
            MutexLock lock(mutex);
            observers.clear();
            subjectsOf.clear();
        }
        // A released message may queue another from its destructor; drain until nothing is left.
        for (;;) {
            Dropped dropped; // let go of after the lock
            MutexLock lock(mutex);
            if (queue.empty() && lane.empty() && !hereFull) break;
            takeQueued([](const Item&) { return true; }, dropped);
        }
    }

private:
    using WakeHook = std::function<void()>;

    struct Entry {
        IObserver* observer;
        std::uint64_t serial; // tells a subscription apart from a later one of the same observer
    };

    struct Item {
        ISubject* subject = nullptr;   // set for a deferred signal
        IObserver* observer = nullptr; // set for a posted message
        ObjectRef<IMessage> message;
        IHereCall* call = nullptr; // set for the main thread's own call (no message)
    };

    /** What a cancel or a reset took out, let go of once the lock is released: the messages released, a
        call told. */
    struct Dropped {
        Dropped() = default;
        Dropped(const Dropped&) = delete;
        Dropped& operator=(const Dropped&) = delete;
        ~Dropped() {
            messages.clear();
            if (call) call->droppedHere();
        }
        std::vector<ObjectRef<IMessage>> messages;
        IHereCall* call = nullptr;
    };

    /** Delivers an item taken from the queue or the main thread's place. */
    void run(Item& item) {
        if (item.subject)
            deliver(item.subject, *item.message);
        else if (item.call)
            item.call->runHere();
        else
            item.observer->notify(nullptr, *item.message);
    }

    /** Moves item into the main thread's own place with its place in the order, unless the place is taken
        (false: item is left as it was). */
    bool fillHere(Item& item) {
        std::shared_ptr<const WakeHook> wake;
        {
            MutexLock lock(mutex);
            if (hereFull) return false;
            hereFull = true;
            hereItem = std::move(item);
            hereSequence = nextSequence++;
            // With an item in the map this one gets a time to be ordered against it. Otherwise what is
            // queued later comes after it, and its sequence orders it.
            hereDue = !queue.empty() || ZorvTickSourceReplaced() ? ZorvGetSystemTicks() : kDueAtOnce;
            wake = wakeHook;
        }
        if (wake) (*wake)();
        return true;
    }

    struct Key {
        std::int64_t due;
        std::uint64_t sequence;
        bool operator<(const Key& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    void enqueue(Item item, std::int32_t delay) {
        const void* key = keyOf(item);
        std::shared_ptr<const WakeHook> wake;
        {
            MutexLock lock(mutex);
            // An item without delay is due at once; on the real clock, while nothing with a delay is queued,
            // its time only orders it before the items queued after it: any time the clock has passed does,
            // kept from falling behind the last item without delay so the lane stays in order. So no clock
            // is read: the clock as of the tick of the first such item is taken again. A replaced clock may
            // go back, and is read as it is.
            std::int64_t due = 0;
            if (delay == 0 && queue.empty() && !ZorvTickSourceReplaced()) {
                if (laneTime == INT64_MIN) laneTime = ZorvGetCoarseSystemTicks();
                due = std::max(laneTime, lane.empty() ? INT64_MIN : lane.back().first.due);
            } else {
                due = ZorvGetSystemTicks() + delay;
            }
            // Only a new first item shortens the wait of whoever serves the queue: one due before every
            // item queued (those due at the same time were queued before it).
            const std::optional<std::int64_t> firstBefore = firstDue();
            const bool first = !firstBefore || due < *firstBefore;
            const bool toLane = delay == 0 && (lane.empty() || lane.back().first.due <= due);
            const Key itemKey{due, nextSequence++};
            if (toLane)
                lane.emplace_back(itemKey, std::move(item));
            else
                queue.emplace(itemKey, std::move(item));
            ++countOf(key);
            if (first) wake = wakeHook;
        }
        if (wake) (*wake)();
    }

    // Every object forgets itself when it goes; counting its queued items spares those cancels a walk
    // through the whole queue.
    static const void* keyOf(const Item& item) {
        return item.subject ? static_cast<const void*>(item.subject)
                            : static_cast<const void*>(item.observer);
    }

    /** When the first item queued is due; none when nothing is queued. */
    std::optional<std::int64_t> firstDue() const TZ_REQUIRES(mutex) {
        if (queue.empty() && lane.empty()) return std::nullopt;
        if (queue.empty()) return lane.front().first.due;
        if (lane.empty()) return queue.begin()->first.due;
        return std::min(queue.begin()->first.due, lane.front().first.due);
    }

    bool hasQueued(const void* key) const TZ_REQUIRES(mutex) {
        const auto found = queued.find(key);
        return found != queued.end() && found->second > 0;
    }

    void forgetQueued(const Item& item) TZ_REQUIRES(mutex) {
        // A count that reaches 0 stays: the same poster usually queues again soon (a turn posted per
        // batch), and its entry would be made and freed each time. Counts of 0 go when they pile up.
        const void* key = keyOf(item);
        std::int32_t* count = key == lastKey ? lastCount : nullptr;
        if (!count) {
            const auto found = queued.find(key);
            if (found == queued.end()) return;
            count = &found->second;
        }
        if (--*count <= 0) {
            *count = 0;
            if (++idleCounts > kMostIdleCounts) {
                std::erase_if(queued, [](const auto& entry) { return entry.second <= 0; });
                idleCounts = 0;
                lastKey = nullptr;
                lastCount = nullptr;
            }
        }
    }

    /** The count of key's queued items, made at 0 when there is none. The last one asked for is kept at
        hand: one poster mostly queues many items in a row (a delivery turn per batch of packets), and an
        entry of the map stays where it is until it is erased. */
    std::int32_t& countOf(const void* key) TZ_REQUIRES(mutex) {
        if (key != lastKey || !lastCount) {
            lastCount = &queued[key];
            lastKey = key;
        }
        return *lastCount;
    }

    /** Whether the main thread's own place holds an item for observer. */
    bool hereHolds(const IObserver* observer) const TZ_REQUIRES(mutex) {
        return hereFull && hereItem.observer == observer;
    }

    /** Whether the main thread's own item is due at now and was queued before limit. */
    bool hereDueNow(std::int64_t now, std::uint64_t limit) const TZ_REQUIRES(mutex) {
        return hereFull && hereSequence < limit && hereDue <= now;
    }

    /** Whether the main thread's own item comes before the queued item of key. Against the lane, whose
        times only order it, its sequence alone tells; against the map, its time when it has one. */
    bool hereBefore(const Key& key, bool inLane) const TZ_REQUIRES(mutex) {
        if (inLane || hereDue == kDueAtOnce) return hereSequence < key.sequence;
        return Key{hereDue, hereSequence} < key;
    }

    /** Moves the main thread's own item out when matches takes it, leaving the place empty; false when
        the place held none, or matches did not take it. */
    template <class Predicate>
    bool takeHere(Predicate matches, Item& out) TZ_REQUIRES(mutex) {
        if (!hereFull || !matches(hereItem)) return false;
        out = std::move(hereItem);
        hereItem = Item{};
        hereFull = false;
        return true;
    }

    /** Whether an item due at now and queued before limit may be left (false: certainly none). */
    bool mayHaveDue(std::int64_t now, std::uint64_t limit) const TZ_REQUIRES(mutex) {
        if (!lane.empty() && lane.front().first.due <= now && lane.front().first.sequence < limit)
            return true;
        if (hereDueNow(now, limit)) return true;
        return !queue.empty() && queue.begin()->first.due <= now;
    }

    /** The first item due at now and queued before limit; false when there is none. */
    bool takeNextDue(std::int64_t now, std::uint64_t limit, Item& out) TZ_REQUIRES(mutex) {
        auto it = queue.begin();
        for (; it != queue.end() && it->first.due <= now; ++it)
            if (it->first.sequence < limit) break;
        const bool fromQueue = it != queue.end() && it->first.due <= now;
        // The lane is in queuing order: its front is its only candidate.
        const bool laneDue =
            !lane.empty() && lane.front().first.due <= now && lane.front().first.sequence < limit;
        const bool fromLane = laneDue && (!fromQueue || lane.front().first < it->first);
        if (hereDueNow(now, limit) && (!laneDue || hereBefore(lane.front().first, true)) &&
            (!fromQueue || hereBefore(it->first, false)) && takeHere([](const Item&) { return true; }, out))
            return true;
        if (fromLane) {
            out = std::move(lane.front().second);
            lane.pop_front();
        } else if (fromQueue) {
            out = std::move(it->second);
            queue.erase(it);
        } else {
            return false;
        }
        forgetQueued(out);
        return true;
    }

    template <class Predicate>
    void takeQueued(Predicate matches, Dropped& dropped) TZ_REQUIRES(mutex) {
        const auto takeFrom = [&](auto& items) TZ_REQUIRES(mutex) {
            std::size_t taken = 0;
            for (auto it = items.begin(); it != items.end();) {
                if (matches(it->second)) {
                    dropped.messages.push_back(std::move(it->second.message));
                    forgetQueued(it->second);
                    it = items.erase(it);
                    ++taken;
                } else {
                    ++it;
                }
            }
            return taken;
        };
        takeFrom(queue);
        takeFrom(lane);
        if (Item taken; takeHere(matches, taken)) {
            if (taken.call)
                dropped.call = taken.call;
            else
                dropped.messages.push_back(std::move(taken.message));
        }
    }

    void forgetSubjectOf(IObserver* observer, ISubject* subject) TZ_REQUIRES(mutex) {
        auto found = subjectsOf.find(observer);
        if (found == subjectsOf.end()) return;
        auto& subjects = found->second;
        auto it = std::find(subjects.begin(), subjects.end(), subject);
        if (it != subjects.end()) subjects.erase(it);
        if (subjects.empty()) subjectsOf.erase(found);
    }

    /** The subject's first subscription after serial and before limit, or null. A subject's entries are
        in subscription order, so their serials rise. */
    IObserver* nextObserver(ISubject* subject, std::uint64_t& serial, std::uint64_t limit) const
        TZ_REQUIRES(mutex) {
        auto found = observers.find(subject);
        if (found == observers.end()) return nullptr;
        const std::vector<Entry>& entries = found->second;
        auto next = std::upper_bound(entries.begin(), entries.end(), serial,
                                     [](std::uint64_t wanted, const Entry& e) { return wanted < e.serial; });
        if (next == entries.end() || next->serial >= limit) return nullptr;
        serial = next->serial;
        return next->observer;
    }

    void deliver(ISubject* subject, IMessage& message) {
        if (!subject) return;
        // Observers may subscribe, unsubscribe or cancel during the calls. Each call goes to the next
        // subscription that still stands, by serial: those made during the delivery (a later serial than any
        // at its start) are not called, and one removed before its turn is passed over.
        std::uint64_t serial = 0;
        std::uint64_t limit = 0; // taken at the first look: serials start at 1
        for (;;) {
            IObserver* observer = nullptr;
            {
                MutexLock lock(mutex);
                if (limit == 0) limit = nextSerial;
                observer = nextObserver(subject, serial, limit);
            }
            if (!observer) return;
            observer->notify(subject, message);
        }
    }

    mutable Mutex mutex;
    std::unordered_map<ISubject*, std::vector<Entry>> observers TZ_GUARDED_BY(mutex);
    std::unordered_map<IObserver*, std::vector<ISubject*>> subjectsOf TZ_GUARDED_BY(mutex);
    // Items by due time, then queuing order: those without delay whose time is not before the last one's
    // wait in the lane, in queuing order (no allocation each), all others in the map.
    std::map<Key, Item> queue TZ_GUARDED_BY(mutex);
    std::deque<std::pair<Key, Item>> lane TZ_GUARDED_BY(mutex);
    std::unordered_map<const void*, std::int32_t>
        queued TZ_GUARDED_BY(mutex); // queued items per subject or observer
    static constexpr std::int32_t kMostIdleCounts = 256;
    std::int32_t idleCounts TZ_GUARDED_BY(mutex) = 0;   // counts that reached 0 since the last sweep
    const void* lastKey TZ_GUARDED_BY(mutex) = nullptr; // the key countOf answered last,
    std::int32_t*
        lastCount TZ_GUARDED_BY(mutex) = nullptr; // and its count in queued (until a sweep erases entries)
    std::uint64_t nextSerial TZ_GUARDED_BY(mutex) = 1;
    std::uint64_t nextSequence TZ_GUARDED_BY(mutex) = 1;
    // The main thread's own place: filled by it while empty, emptied by whoever takes it (the pump, a
    // cancel or a reset).
    static constexpr std::int64_t kDueAtOnce = INT64_MIN; // ordered by its sequence alone
    bool hereFull TZ_GUARDED_BY(mutex) = false;
    Item hereItem TZ_GUARDED_BY(mutex); // its call set instead of the observer and the message
    std::uint64_t hereSequence TZ_GUARDED_BY(mutex) = 0;
    std::int64_t hereDue TZ_GUARDED_BY(mutex) = kDueAtOnce;
    std::int64_t laneTime TZ_GUARDED_BY(mutex) =
        INT64_MIN; // the real clock as of the tick of the first item without delay
    ObjectRef<IMessage> changedMessage TZ_GUARDED_BY(mutex);
    std::shared_ptr<const WakeHook>
        wakeHook TZ_GUARDED_BY(mutex); // copied out under the lock, called after it
};

Mutex factoryMutex;
std::function<IMessage*(const char*)>& messageFactory() TZ_REQUIRES(factoryMutex) {
    static auto* factory = new std::function<IMessage*(const char*)>; // never destroyed, as the handler
    return *factory;
}

// Never destroyed: queued messages may still be held at exit, and releasing them after other libraries'
// statics are gone would be unsafe. Everything stays reachable from here, so leak checking stays quiet.
SignalHandler& makeHandler() {
    static SignalHandler* handler = new SignalHandler;
    return *handler;
}

SignalHandler& theHandler() { return makeHandler(); }

} // namespace

ISignalHandler& ZorvGetSignalHandler() { return theHandler(); }

void ZorvSetChangedMessage(IMessage* message) { theHandler().setChangedMessage(message); }

void ZorvResetSignalHandler() { theHandler().reset(); }

void ZorvSetSignalWakeHook(std::function<void()> hook) { theHandler().setWakeHook(std::move(hook)); }

void ZorvWakeSignalHandler() { theHandler().wake(); }

std::function<IMessage*(const char* id)>
ZorvSetMessageFactory(std::function<IMessage*(const char* id)> factory) {
    MutexLock lock(factoryMutex);
    std::swap(messageFactory(), factory);
    return factory;
}

IMessage* ZorvCreateMessage(const char* id) {
    std::function<IMessage*(const char*)> factory;
    {
        MutexLock lock(factoryMutex);
        factory = messageFactory();
    }
    return factory ? factory(id ? id : "") : nullptr;
}

} // namespace tz
