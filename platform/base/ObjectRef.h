// ObjectRef: holds one counted reference to an interface (any face of an object) and gives it back on every
// path out of a scope.
#pragma once

#include "platform/base/Unknown.h"

#include <utility>

namespace tz {

/** Holds one counted reference to an interface (any face of an object), or null. */
template <class T = IUnknown>
class ObjectRef {
public:
    ObjectRef() = default;
    /** Retains p. */
    ObjectRef(T* p) { assign(p); }
    ObjectRef(const ObjectRef& other) { assign(other.pointer); }
    ObjectRef(ObjectRef&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    ~ObjectRef() { reset(); }

    ObjectRef& operator=(T* p) { return assign(p); }
    ObjectRef& operator=(const ObjectRef& other) { return assign(other.pointer); }
    ObjectRef& operator=(ObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            pointer = std::exchange(other.pointer, nullptr);
        }
        return *this;
    }

    /** Retains p first, then releases the held pointer: assigning the held object again is safe. */
    ObjectRef& assign(T* p) {
        if (p) p->retain();
        if (pointer) pointer->release();
        pointer = p;
        return *this;
    }
    /** Takes over a reference the caller already owns. */
    ObjectRef& adopt(T* p) {
        if (pointer) pointer->release();
        pointer = p;
        return *this;
    }
    /** Releases the held pointer and clears it. */
    void reset() {
        if (T* p = std::exchange(pointer, nullptr)) p->release();
    }
    /** Hands the reference over to the caller. */
    T* detach() { return std::exchange(pointer, nullptr); }

    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    T& operator*() const { return *pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    operator T*() const { return pointer; }

private:
    T* pointer = nullptr;
};

/** A holder that takes over a reference the caller owns (a new object, or what a create call answers):
    `auto parser = adoptRef(ZorvCreateXmlParser());`. Name the face to hold another than p's own type:
    `adoptRef<IFace>(new Implementation)`. */
template <class T>
[[nodiscard]] ObjectRef<T> adoptRef(T* p) {
    ObjectRef<T> held;
    held.adopt(p);
    return held;
}

/** Two references side by side; the second goes first. */
template <class A = IUnknown, class B = IUnknown>
struct ObjectRefPair {
    ObjectRef<A> first;
    ObjectRef<B> second;
    ~ObjectRefPair() { reset(); }
    void reset() {
        second.reset();
        first.reset();
    }
};

} // namespace tz
