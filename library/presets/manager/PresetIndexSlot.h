// PresetIndexSlot: the index store the preset manager's parts work on, attached by a caller, and the lock
// that guards its exchange and the index's list of classes that have presets.
#pragma once

#include "library/presets/index/PresetQueries.h"
#include "platform/base/ObjectRef.h"

#include <mutex>
#include <utility>

namespace tz {

/** Only the main thread attaches a store; the worker's queries share it under the lock. */
class PresetIndexSlot {
public:
    PresetIndexSlot() = default;
    /** The same store, without a lock of its own taken: the copy of a manager shares it. */
    PresetIndexSlot(const PresetIndexSlot& other) : store(other.store) {}
    PresetIndexSlot& operator=(const PresetIndexSlot&) = delete;

    /** The store, or null. Main thread: only it exchanges the store, so it reads without the lock. */
    PresetDescriptorStore* get() const { return store.get(); }
    /** The store with a reference of its own, or null. Any thread. */
    ObjectRef<PresetDescriptorStore> share() const {
        std::lock_guard<std::mutex> guard(lock);
        return store;
    }
    /** Attaches next (retained; null detaches); the previous store is released outside the lock. Main
        thread. */
    void attach(PresetDescriptorStore* next) {
        ObjectRef<PresetDescriptorStore> previous;
        std::lock_guard<std::mutex> guard(lock);
        previous = std::exchange(store, retainRef(next));
    }
    /** Guards the store's list of classes that have presets. */
    std::mutex& classKeysLock() const { return lock; }

private:
    mutable std::mutex lock;
    ObjectRef<PresetDescriptorStore> store;
};

} // namespace tz
