#include "foundation/objects/core/WeakRef.h"

#include "platform/base/ThreadAnnotations.h"

#include <unordered_map>

namespace tz {

namespace {

// The records of the objects that have weak holders. One lock for all: weak holders are few (taken for
// back-pointers), and nothing is called out while it is held.
struct Registry {
    Mutex lock;
    std::unordered_map<const RefCounted*, WeakTarget*> records TZ_GUARDED_BY(lock);
};

Registry& registry() {
    static auto* const instance = new Registry; // never destroyed: objects may go after static teardown
    return *instance;
}

} // namespace

WeakTarget* WeakTarget::take(RefCounted* object) {
    if (!object) return nullptr;
    Registry& r = registry();
    MutexLock hold(r.lock);
    auto [at, added] = r.records.try_emplace(object, nullptr);
    if (!added) {
        ++at->second->holders;
        return at->second;
    }
    at->second = new WeakTarget(object);
    object->objectMarks.fetch_or(RefCounted::kWeaklyHeld, std::memory_order_relaxed);
    return at->second;
}

WeakTarget* WeakTarget::share(WeakTarget* record) {
    if (!record) return nullptr;
    MutexLock hold(registry().lock);
    ++record->holders;
    return record;
}

void WeakTarget::drop(WeakTarget* record) {
    if (!record) return;
    Registry& r = registry();
    {
        MutexLock hold(r.lock);
        if (--record->holders > 0) return;
        if (RefCounted* object = record->object.load(std::memory_order_relaxed)) {
            r.records.erase(object);
            object->objectMarks.fetch_and(~RefCounted::kWeaklyHeld, std::memory_order_relaxed);
        }
    }
    delete record;
}

RefCounted* WeakTarget::retainObject() {
    MutexLock hold(registry().lock);
    RefCounted* target = object.load(std::memory_order_relaxed);
    if (!target) return nullptr;
    // The object stays in memory while the lock is held (its last release waits for the lock to forget
    // it), but its count may already have reached zero: then it is on its way out.
    std::int32_t count = target->refCount.load(std::memory_order_relaxed);
    do {
        if (count <= 0) return nullptr;
    } while (!target->refCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
    return target;
}

void WeakTarget::forget(RefCounted* object) {
    Registry& r = registry();
    MutexLock hold(r.lock);
    object->objectMarks.fetch_and(~RefCounted::kWeaklyHeld, std::memory_order_relaxed);
    const auto at = r.records.find(object);
    if (at == r.records.end()) return;
    at->second->object.store(nullptr, std::memory_order_release);
    r.records.erase(at);
}

} // namespace tz
