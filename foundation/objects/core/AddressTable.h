// AddressTable: values kept for objects by their address, behind one lock, for what few objects of a kind
// have (the object marks that it has one, so that the others take no lock).
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <unordered_map>
#include <utility>

namespace tz {

/** Objects are made and go on any thread, hence the lock. A value stays where it is while others come and
    go, so a pointer that find or make gave holds until that object's value is taken. Each table is meant
    to be made once and never destroyed (objects may go during static destruction): see instance. */
template <class Value>
class AddressTable {
public:
    /** The value kept for object, or null. */
    Value* find(const void* object) {
        MutexLock lock(mutex);
        const auto found = values.find(object);
        return found != values.end() ? &found->second : nullptr;
    }
    /** The value kept for object, made (value-initialised) when missing. */
    Value& make(const void* object) {
        MutexLock lock(mutex);
        return values[object];
    }
    /** Takes object's value out (a value-initialised one when none), for the caller to let go outside the
        lock. */
    Value take(const void* object) {
        MutexLock lock(mutex);
        const auto found = values.find(object);
        if (found == values.end()) return Value{};
        Value value = std::move(found->second);
        values.erase(found);
        return value;
    }

    /** The table of the kind Tag, made on first use and never destroyed. */
    template <class Tag>
    static AddressTable& instance() {
        static auto* table = new AddressTable;
        return *table;
    }

private:
    Mutex mutex;
    std::unordered_map<const void*, Value> values TZ_GUARDED_BY(mutex);
};

} // namespace tz
