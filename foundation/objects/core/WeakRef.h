// WeakRef: a back-pointer to a counted object that reads null once the object is gone.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace tz {

/** The record that the weak holders of one object share: the object until it goes, then null. An object
    gets one when the first weak holder is taken (a mark in the object says so); the object clears it
    when its last reference goes (or when it is destroyed without one), before its destructors run, and
    the last holder frees it. Objects no weak holder points to pay nothing. */
class WeakTarget {
public:
    /** The record of object (made on the first call), with one more holder; null for null. */
    static WeakTarget* take(RefCounted* object);
    /** One more holder of the same record. */
    static WeakTarget* share(WeakTarget* record);
    /** One holder less; the last frees the record. Null does nothing. */
    static void drop(WeakTarget* record);

    /** The object, or null once it is gone; adds no reference. */
    RefCounted* get() const { return object.load(std::memory_order_acquire); }
    /** The object retained, or null once its last reference has gone (also while that happens on
        another thread). */
    RefCounted* retainObject();

private:
    friend class RefCounted;
    explicit WeakTarget(RefCounted* object) : object(object) {}
    /** Called by the object on its way out: clears the record and forgets the object. */
    static void forget(RefCounted* object);

    std::atomic<RefCounted*> object;
    std::int32_t holders = 1; // under the registry's lock
};

/** A back-pointer that does not keep its target alive and reads null once the target is gone: for a
    control's parameter, a handler's control, whenever the target may go first. T is a class derived from
    RefCounted (an Object or a subclass), or a face of an Object (found through its object face when the
    holder is taken; a face of anything else is refused by an assertion). Reading it on the target's
    thread is safe; from another thread, take a reference with lock() and use that. */
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* target) : record(WeakTarget::take(objectOf(target))), pointer(target) {}
    WeakRef(const WeakRef& other) : record(WeakTarget::share(other.record)), pointer(other.pointer) {}
    WeakRef(WeakRef&& other) noexcept
        : record(std::exchange(other.record, nullptr)), pointer(std::exchange(other.pointer, nullptr)) {}
    ~WeakRef() { WeakTarget::drop(record); }

    WeakRef& operator=(T* target) {
        if (target != get() || !target) reset(target);
        return *this;
    }
    WeakRef& operator=(const WeakRef& other) {
        if (this != &other) {
            WeakTarget* shared = WeakTarget::share(other.record);
            WeakTarget::drop(record);
            record = shared;
            pointer = other.pointer;
        }
        return *this;
    }
    WeakRef& operator=(WeakRef&& other) noexcept {
        if (this != &other) {
            WeakTarget::drop(record);
            record = std::exchange(other.record, nullptr);
            pointer = std::exchange(other.pointer, nullptr);
        }
        return *this;
    }

    /** Points to target instead (null: to nothing). */
    void reset(T* target = nullptr) {
        WeakTarget* next = WeakTarget::take(objectOf(target));
        WeakTarget::drop(record);
        record = next;
        pointer = target;
    }

    /** The target, or null once it is gone; adds no reference. */
    T* get() const { return record && record->get() ? pointer : nullptr; }
    /** The target with a reference of its own, or null once it is gone. */
    ObjectRef<T> lock() const {
        ObjectRef<T> held;
        if (record && record->retainObject()) held.adopt(pointer);
        return held;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    static RefCounted* objectOf(T* target) {
        if constexpr (std::is_base_of_v<RefCounted, T>) {
            return target;
        } else {
            if (!target) return nullptr;
            Object* object = Object::castFrom(target);
            assert(object && "a weak holder points to an Object");
            return object;
        }
    }

    WeakTarget* record = nullptr;
    T* pointer = nullptr; // the target as T; read only while the record still holds it
};

} // namespace tz
