// The signal handler: observers per subject, synchronous delivery, and the queue of deferred signals and
// posted messages served by pump().
#include "platform/system/SignalHandler.h"

#include "platform/base/ObjectRef.h"
#include "platform/system/MainThread.h"
#include "platform/system/SystemTicks.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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
        std::lock_guard lock(mutex);
        auto& entries = observers[subject];
        for (const Entry& entry : entries)
            if (entry.observer == observer) return;
        entries.push_back({observer, nextSerial++});
        subjectsOf[observer].push_back(subject);
    }

    void removeObserver(ISubject* subject, IObserver* observer) override {
        if (!subject || !observer) return;
        std::lock_guard lock(mutex);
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
            std::lock_guard lock(mutex);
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
        if (!ZorvIsMainThread() || hereState.load(std::memory_order_acquire) != kHereEmpty) {
            postMessage(observer, message, 0);
            return;
        }
        ObjectRef<IMessage> held = adoptRef(message);
        if (!held || !observer) return;
        observer->noteSignalsKept();
        // The place is empty and only this thread fills it: nobody takes it until hereState says so.
        hereMessage = std::move(held);
        hereObserver.store(observer, std::memory_order_relaxed);
        hereCall.store(nullptr, std::memory_order_relaxed);
        fillHere(kHereFull);
    }

    [[gnu::hot]] bool postCallHere(IHereCall* call) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!call || hereState.load(std::memory_order_acquire) != kHereEmpty) return false;
        hereObserver.store(nullptr, std::memory_order_relaxed);
        hereCall.store(call, std::memory_order_relaxed);
        fillHere(kHereFullCall);
        return true;
    }

    void cancelCallHere(IHereCall* call) override {
        if (Item taken; call) takeHere([call](const Item& item) { return item.call == call; }, taken, true);
    }

    /** Gives the main thread's own item, its observer or call set, its place in the order and publishes
        it as full (main thread, the place empty). */
    void fillHere(int full) {
        // Its sequence is the next one to be taken, read rather than taken: an item queued before this one
        // took a smaller one (its increment was visible here), one queued after it takes this one or a
        // larger one, so the item comes before any queued item of the same sequence. The acquire pairs with
        // that increment, so an item queued before this one shows in the lane's count and the map's first
        // due (set before its sequence was taken) to whatever this thread reads from here on.
        hereSequence = nextSequence.load(std::memory_order_acquire);
        ++hereFills;
        // An item queued in the map before this one shows there: then this item gets a time to be ordered
        // against it. Otherwise what is queued later comes after it, and its sequence orders it.
        hereDue = mapFirstDue.load(std::memory_order_relaxed) != kNoDue || ZorvTickSourceReplaced()
                      ? ZorvGetSystemTicks()
                      : kDueAtOnce;
        hereState.store(full, std::memory_order_release);
        // The hook is copied under the lock only when another was installed since this thread last looked.
        if (hookVersion.load(std::memory_order_acquire) != hereHookVersion) takeHookHere();
        if (hereHook) (*hereHook)();
    }

    /** Out of line: fillHere, on the way of every frame the main thread reads, keeps no registers for it. */
    [[gnu::noinline]] void takeHookHere() {
        std::lock_guard lock(mutex);
        hereHook = wakeHook;
        hereHookVersion = hookVersion.load(std::memory_order_relaxed);
    }

    void cancelSubject(ISubject* subject) override {
        if (!subject) return;
        Dropped dropped; // let go of after the lock
        {
            std::lock_guard lock(mutex);
            auto found = observers.find(subject);
            if (found != observers.end()) {
                for (const Entry& entry : found->second)
                    forgetSubjectOf(entry.observer, subject);
                observers.erase(found);
            }
            if (hasQueued(subject))
                takeQueued([subject](const Item& item) { return item.subject == subject; }, dropped, false);
        }
    }

    void cancelObserver(IObserver* observer) override {
        if (!observer) return;
        Dropped dropped; // let go of after the lock
        {
            std::lock_guard lock(mutex);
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
                takeQueued([observer](const Item& item) { return item.observer == observer; }, dropped,
                           false);
        }
    }

    [[gnu::hot]] std::int32_t pump() override {
        TZ_ASSERT_MAIN_THREAD();
        if (pumpHereAlone()) return 1;
        return pumpQueue();
    }

    /** pump's way when more than the main thread's own item may be due (out of line: the pump of that item
        alone saves no registers for it). */
    [[gnu::noinline]] std::int32_t pumpQueue() {
        std::int64_t now = 0;
        std::uint64_t limit = 0; // the items queued before the pump began are its own (sequences start at 1)
        const std::uint64_t fills = hereFills; // and the main thread's own item filled before it began
        bool more = true;
        std::int32_t delivered = 0;
        while (more) {
            Item item;
            {
                std::lock_guard lock(mutex);
                if (limit == 0) {
                    limit = nextSequence.load();
                    const bool here = isFull(hereState.load(std::memory_order_acquire));
                    if (queue.empty() && lane.empty() && !here) break;
                    // Items without delay were due when they were queued: on the real clock, with no other
                    // kind queued, the time of the last of them is as good as the clock's (which it never
                    // passes), and the pump reads no clock. Those queued from here on are not its own.
                    now = queue.empty() && !ZorvTickSourceReplaced()
                              ? std::max(lane.empty() ? INT64_MIN : lane.back().first.due,
                                         here ? hereDue : INT64_MIN)
                              : ZorvGetSystemTicks();
                }
                if (!takeNextDue(now, limit, fills, item)) break;
                // What is queued from here on waits for the next pump: with no candidate left now, this
                // delivery is the last, and the pump need not lock again to find that out.
                more = mayHaveDue(now, limit, fills);
            }
            // The item left the queue before delivery: a cancel during it cannot release the message.
            run(item);
            ++delivered;
        }
        return delivered;
    }

    std::int64_t nextDueIn() const override {
        // The main thread's own item is due at once.
        if (hereState.load(std::memory_order_acquire) != kHereEmpty) return 0;
        std::optional<std::int64_t> due;
        {
            std::lock_guard lock(mutex);
            due = firstDue();
        }
        return due ? std::max<std::int64_t>(*due - ZorvGetSystemTicks(), 0) : -1;
    }

    bool hasPending() const override {
        if (hereState.load(std::memory_order_acquire) != kHereEmpty) return true;
        std::lock_guard lock(mutex);
        return !queue.empty() || !lane.empty();
    }

    void setWakeHook(std::function<void()> hook) {
        auto held = hook ? std::make_shared<const WakeHook>(std::move(hook)) : nullptr;
        std::lock_guard lock(mutex);
        wakeHook = std::move(held);
        hookVersion.fetch_add(1, std::memory_order_release);
    }

    void setChangedMessage(IMessage* message) {
        ObjectRef<IMessage> old(message); // the old one after the swap, released after the lock
        std::lock_guard lock(mutex);
        std::swap(old, changedMessage);
    }

    void reset() {
        TZ_ASSERT_MAIN_THREAD();
        {
            std::lock_guard lock(mutex);
            observers.clear();
            subjectsOf.clear();
        }
        // A released message may queue another from its destructor; drain until nothing is left.
        for (;;) {
            Dropped dropped; // let go of after the lock
            std::lock_guard lock(mutex);
            if (queue.empty() && lane.empty() && hereState.load(std::memory_order_acquire) == kHereEmpty)
                break;
            takeQueued([](const Item&) { return true; }, dropped, true);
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
            std::lock_guard lock(mutex);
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
            // Before the sequence is taken: the main thread's own item, if later, sees it (postMessageHere,
            // pumpHereAlone).
            if (toLane)
                laneItems.fetch_add(1);
            else
                mapFirstDue.store(std::min(mapFirstDue.load(std::memory_order_relaxed), due));
            const Key itemKey{due, nextSequence.fetch_add(1)};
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
    std::optional<std::int64_t> firstDue() const {
        if (queue.empty() && lane.empty()) return std::nullopt;
        if (queue.empty()) return lane.front().first.due;
        if (lane.empty()) return queue.begin()->first.due;
        return std::min(queue.begin()->first.due, lane.front().first.due);
    }

    bool hasQueued(const void* key) const {
        const auto found = queued.find(key);
        return found != queued.end() && found->second > 0;
    }

    void forgetQueued(const Item& item) {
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
    std::int32_t& countOf(const void* key) {
        if (key != lastKey || !lastCount) {
            lastCount = &queued[key];
            lastKey = key;
        }
        return *lastCount;
    }

    /** Whether the main thread's own place holds an item for observer. */
    bool hereHolds(const IObserver* observer) const {
        return hereState.load(std::memory_order_acquire) == kHereFull &&
               hereObserver.load(std::memory_order_relaxed) == observer;
    }

    static bool isFull(int state) { return state == kHereFull || state == kHereFullCall; }

    /** Whether the main thread's own item is due at now and was filled before the pump that counted fills
        began (main thread). */
    bool hereDueNow(std::int64_t now, std::uint64_t fills) const {
        return isFull(hereState.load(std::memory_order_acquire)) && hereFills <= fills && hereDue <= now;
    }

    /** Delivers the main thread's own item without the lock when nothing else is due: nothing is in the
        lane and what the map holds is due later. Every item queued before it showed in those counts before
        its sequence was taken, so none is missed; what comes meanwhile waits for the next pump. */
    bool pumpHereAlone() {
        const int state = hereState.load(std::memory_order_acquire);
        if (!isFull(state) || laneItems.load() != 0) return false;
        const std::int64_t firstInMap = mapFirstDue.load();
        if (firstInMap != kNoDue || ZorvTickSourceReplaced()) {
            const std::int64_t now = ZorvGetSystemTicks();
            if (firstInMap <= now || hereDue > now) return false;
        }
        if (state == kHereFullCall) {
            // No other thread moves a call out of full (takeHere), so this thread, which filled it, empties
            // it with a plain store.
            IHereCall* call = hereCall.load(std::memory_order_relaxed);
            hereState.store(kHereEmpty, std::memory_order_release);
            call->runHere();
            return true;
        }
        // A message: a cancel on another thread may take it first.
        int full = kHereFull;
        if (!hereState.compare_exchange_strong(full, kHereTaking)) return false;
        Item item{nullptr, hereObserver.load(std::memory_order_relaxed), std::move(hereMessage)};
        hereState.store(kHereEmpty, std::memory_order_release);
        run(item);
        return true;
    }

    /** Whether the main thread's own item comes before the queued item of key. Against the lane, whose
        times only order it, its sequence alone tells; against the map, its time when it has one. A queued
        item of the same sequence was queued after it (fillHere). */
    bool hereBefore(const Key& key, bool inLane) const {
        if (inLane || hereDue == kDueAtOnce || hereDue == key.due) return hereSequence <= key.sequence;
        return hereDue < key.due;
    }

    /** Moves the main thread's own item out when matches takes it, leaving the place empty; false when
        the place held none, or another thread took it first. A taker holds it alone while it looks. A call
        is looked at only when calls is set, by the main thread (a reset, its pump, a cancel of its call):
        the pump empties a call with a plain store, so no other thread may move it. */
    template <class Predicate>
    bool takeHere(Predicate matches, Item& out, bool calls) {
        int full = kHereFull;
        if (!hereState.compare_exchange_strong(full, kHereTaking) &&
            (!calls || full != kHereFullCall || !hereState.compare_exchange_strong(full, kHereTaking)))
            return false;
        const int taken = full;
        Item item{nullptr,
                  hereObserver.load(std::memory_order_relaxed),
                  {},
                  hereCall.load(std::memory_order_relaxed)};
        if (!matches(item)) {
            hereState.store(taken, std::memory_order_release);
            return false;
        }
        item.message = std::move(hereMessage);
        out = std::move(item);
        hereState.store(kHereEmpty, std::memory_order_release);
        return true;
    }

    /** The map's first due after a change of it (under mutex). */
    void noteMapChanged() { mapFirstDue.store(queue.empty() ? kNoDue : queue.begin()->first.due); }

    /** Whether an item due at now and queued before limit may be left (false: certainly none). */
    bool mayHaveDue(std::int64_t now, std::uint64_t limit, std::uint64_t fills) const {
        if (!lane.empty() && lane.front().first.due <= now && lane.front().first.sequence < limit)
            return true;
        if (hereDueNow(now, fills)) return true;
        return !queue.empty() && queue.begin()->first.due <= now;
    }

    /** The first item due at now and queued before limit (the main thread's own filled before fills);
        false when there is none. */
    bool takeNextDue(std::int64_t now, std::uint64_t limit, std::uint64_t fills, Item& out) {
        auto it = queue.begin();
        for (; it != queue.end() && it->first.due <= now; ++it)
            if (it->first.sequence < limit) break;
        const bool fromQueue = it != queue.end() && it->first.due <= now;
        // The lane is in queuing order: its front is its only candidate.
        const bool laneDue =
            !lane.empty() && lane.front().first.due <= now && lane.front().first.sequence < limit;
        const bool fromLane = laneDue && (!fromQueue || lane.front().first < it->first);
        if (hereDueNow(now, fills) && (!laneDue || hereBefore(lane.front().first, true)) &&
            (!fromQueue || hereBefore(it->first, false)) &&
            takeHere([](const Item&) { return true; }, out, true))
            return true;
        if (fromLane) {
            out = std::move(lane.front().second);
            lane.pop_front();
            laneItems.fetch_sub(1);
        } else if (fromQueue) {
            out = std::move(it->second);
            queue.erase(it);
            noteMapChanged();
        } else {
            return false;
        }
        forgetQueued(out);
        return true;
    }

    /** Takes what matches out of the queue and the main thread's place (its call only when calls: see
        takeHere). */
    template <class Predicate>
    void takeQueued(Predicate matches, Dropped& dropped, bool calls) {
        const auto takeFrom = [&](auto& items) {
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
        noteMapChanged();
        laneItems.fetch_sub(takeFrom(lane));
        if (Item taken; takeHere(matches, taken, calls)) {
            if (taken.call)
                dropped.call = taken.call;
            else
                dropped.messages.push_back(std::move(taken.message));
        }
    }

    void forgetSubjectOf(IObserver* observer, ISubject* subject) {
        auto found = subjectsOf.find(observer);
        if (found == subjectsOf.end()) return;
        auto& subjects = found->second;
        auto it = std::find(subjects.begin(), subjects.end(), subject);
        if (it != subjects.end()) subjects.erase(it);
        if (subjects.empty()) subjectsOf.erase(found);
    }

    bool isSubscribed(ISubject* subject, const Entry& wanted) const {
        auto found = observers.find(subject);
        if (found == observers.end()) return false;
        for (const Entry& entry : found->second)
            if (entry.observer == wanted.observer) return entry.serial == wanted.serial;
        return false;
    }

    void deliver(ISubject* subject, IMessage& message) {
        if (!subject) return;
        // Observers may subscribe, unsubscribe or cancel during the calls: iterate a snapshot and ask before
        // each call whether the subscription still stands.
        std::vector<Entry> snapshot;
        {
            std::lock_guard lock(mutex);
            auto found = observers.find(subject);
            if (found == observers.end()) return;
            snapshot = found->second;
        }
        for (const Entry& entry : snapshot) {
            {
                std::lock_guard lock(mutex);
                if (!isSubscribed(subject, entry)) continue;
            }
            entry.observer->notify(subject, message);
        }
    }

    mutable std::mutex mutex;
    std::unordered_map<ISubject*, std::vector<Entry>> observers;
    std::unordered_map<IObserver*, std::vector<ISubject*>> subjectsOf;
    // Items by due time, then queuing order: those without delay whose time is not before the last one's
    // wait in the lane, in queuing order (no allocation each), all others in the map.
    std::map<Key, Item> queue;
    std::deque<std::pair<Key, Item>> lane;
    std::unordered_map<const void*, std::int32_t> queued; // queued items per subject or observer
    static constexpr std::int32_t kMostIdleCounts = 256;
    std::int32_t idleCounts = 0;       // counts that reached 0 since the last sweep
    const void* lastKey = nullptr;     // the key countOf answered last,
    std::int32_t* lastCount = nullptr; // and its count in queued (until a sweep erases entries)
    std::uint64_t nextSerial = 1;
    // Taken under mutex, but for the main thread's own item (postMessageHere), which takes it without.
    std::atomic<std::uint64_t> nextSequence{1};
    // What the lane and the map hold, as the main thread's own item sees it without the lock: changed under
    // mutex, an item's share before its sequence is taken, and after it left.
    static constexpr std::int64_t kNoDue = INT64_MAX;
    std::atomic<std::size_t> laneItems{0};
    std::atomic<std::int64_t> mapFirstDue{kNoDue};
    // The main thread's own place: filled by it while empty, without the lock, then published by hereState;
    // emptied by whoever takes it from full (the pump, a cancel or a reset). Full holds a message, which a
    // cancel on any thread may take; full-call a call, which only the main thread takes.
    static constexpr std::int64_t kDueAtOnce = INT64_MIN; // ordered by its sequence alone
    enum : int { kHereEmpty, kHereFull, kHereFullCall, kHereTaking };
    std::atomic<int> hereState{kHereEmpty};
    std::atomic<IObserver*> hereObserver{nullptr};
    std::atomic<IHereCall*> hereCall{nullptr}; // set instead of the observer and the message
    ObjectRef<IMessage> hereMessage;           // moved only by the one that filled or took the place
    std::uint64_t hereSequence = 0;            // the main thread's
    std::uint64_t hereFills = 0;               // items it filled so far (its own)
    std::int64_t hereDue = kDueAtOnce;
    // The main thread's copy of the wake hook, and the installations it has seen.
    std::shared_ptr<const WakeHook> hereHook;
    std::uint64_t hereHookVersion = 0;
    std::atomic<std::uint64_t> hookVersion{0};
    std::int64_t laneTime = INT64_MIN; // the real clock as of the tick of the first item without delay
    ObjectRef<IMessage> changedMessage;
    std::shared_ptr<const WakeHook> wakeHook; // copied out under the lock, called after it
};

std::mutex factoryMutex;
std::function<IMessage*(const char*)>& messageFactory() {
    static auto* factory = new std::function<IMessage*(const char*)>; // never destroyed, as the handler
    return *factory;
}

// Never destroyed: queued messages may still be held at exit, and releasing them after other libraries'
// statics are gone would be unsafe. Everything stays reachable from here, so leak checking stays quiet.
SignalHandler& makeHandler() {
    static SignalHandler* handler = new SignalHandler;
    return *handler;
}

// The handler once made: most calls find it here, without the function-static's guard and call.
std::atomic<SignalHandler*> madeHandler{nullptr};

SignalHandler& theHandler() {
    if (SignalHandler* made = madeHandler.load(std::memory_order_acquire)) [[likely]]
        return *made;
    SignalHandler& handler = makeHandler();
    madeHandler.store(&handler, std::memory_order_release);
    return handler;
}

} // namespace

[[gnu::hot]] ISignalHandler& ZorvGetSignalHandler() { return theHandler(); }

void ZorvSetChangedMessage(IMessage* message) { theHandler().setChangedMessage(message); }

void ZorvResetSignalHandler() { theHandler().reset(); }

void ZorvSetSignalWakeHook(std::function<void()> hook) { theHandler().setWakeHook(std::move(hook)); }

std::function<IMessage*(const char* id)>
ZorvSetMessageFactory(std::function<IMessage*(const char* id)> factory) {
    std::lock_guard lock(factoryMutex);
    std::swap(messageFactory(), factory);
    return factory;
}

IMessage* ZorvCreateMessage(const char* id) {
    std::function<IMessage*(const char*)> factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = messageFactory();
    }
    return factory ? factory(id ? id : "") : nullptr;
}

} // namespace tz
