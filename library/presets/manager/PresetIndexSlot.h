// PresetIndexSlot: the index store the preset manager's parts work on, attached by a caller, and the lock
// that guards its exchange and orders the writers of the index's list of classes that have presets.
#pragma once

#include "library/presets/index/PresetQueries.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"

#include <utility>

namespace tz {

/** Only the main thread attaches a store; the worker's queries share it under the lock. */
class PresetIndexSlot {
public:
    PresetIndexSlot() = default;
    /** The same store, without a lock of its own taken: the copy of a manager shares it. */
    PresetIndexSlot(const PresetIndexSlot& other) : store(other.store) {}
    PresetIndexSlot& operator=(const PresetIndexSlot&) = delete;

    /** The store, or null. Main thread: only it exchanges the store, so it reads without the lock (which
        the analysis cannot know). */
    PresetDescriptorStore* get() const TZ_NO_THREAD_SAFETY_ANALYSIS { return store.get(); }
    /** The store with a reference of its own, or null. Any thread. */
    ObjectRef<PresetDescriptorStore> share() const TZ_EXCLUDES(lock) {
        MutexLock guard(lock);
        return store;
    }
    /** Attaches next (retained; null detaches); the previous store is released outside the lock. Main
        thread. */
    void attach(PresetDescriptorStore* next) TZ_EXCLUDES(lock) {
        ObjectRef<PresetDescriptorStore> previous;
        MutexLock guard(lock);
        previous = std::exchange(store, retainRef(next));
    }
    /** Held around a rebuild of the list of classes that have presets and around a kind query's update of
        it, so that neither falls inside the other; the list itself is guarded by the store's own lock. */
    Mutex& classKeysLock() const TZ_RETURN_CAPABILITY(lock) { return lock; }

private:
    mutable Mutex lock;
    ObjectRef<PresetDescriptorStore> store TZ_GUARDED_BY(lock);
};

} // namespace tz
