// ObjectRef: holds one counted reference to an interface (any face of an object) and gives it back on every
// path out of a scope.
#pragma once

#include "platform/base/Unknown.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace tz {

/** Holds one counted reference to an interface (any face of an object), or null.

    A raw pointer never becomes a holder unnoticed: a new object starts with its first count, so an
    implicit retaining conversion (`ObjectRef<X> p = new X`) would leak it. Say which is meant:
    `makeRef<X>(…)` makes an object and adopts its first count, `adoptRef(p)` takes over a count the caller
    owns, `retainRef(p)` (or the explicit constructor) adds one. */
template <class T = IUnknown>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    /** Retains p. */
    explicit ObjectRef(T* p) { assign(p); }
    ObjectRef(const ObjectRef& other) { assign(other.pointer); }
    ObjectRef(ObjectRef&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    /** A holder of a face U reaches as T: retains for a copy, takes the count over for a move. */
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) ObjectRef(const ObjectRef<U>& other) {
        assign(other.get());
    }
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) ObjectRef(ObjectRef<U>&& other)
    noexcept : pointer(other.detach()) {}
    ~ObjectRef() { reset(); }

    ObjectRef& operator=(std::nullptr_t) {
        reset();
        return *this;
    }
    ObjectRef& operator=(const ObjectRef& other) { return assign(other.pointer); }
    ObjectRef& operator=(ObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            pointer = std::exchange(other.pointer, nullptr);
        }
        return *this;
    }
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) ObjectRef&
    operator=(const ObjectRef<U>& other) {
        return assign(other.get());
    }
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) ObjectRef&
    operator=(ObjectRef<U>&& other) noexcept {
        return adopt(other.detach());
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

/** A holder that takes over a reference the caller owns (what a create call answers):
    `auto parser = adoptRef(ZorvCreateXmlParser());`. Name the face to hold another than p's own type:
    `adoptRef<IFace>(p)`. A new object is made with makeRef instead. */
template <class T>
[[nodiscard]] ObjectRef<T> adoptRef(T* p) {
    ObjectRef<T> held;
    held.adopt(p);
    return held;
}

/** A holder that adds a reference to p (one somebody else keeps), or holds nothing for null. */
template <class T>
[[nodiscard]] ObjectRef<T> retainRef(T* p) {
    return ObjectRef<T>(p);
}

/** Makes a T and holds it with its first count: `auto list = makeRef<ObjectList>();`. The holder
    converts to any face T reaches without touching the count: `ObjectRef<IFace> f = makeRef<Impl>();`. */
template <class T, class... Args>
[[nodiscard]] ObjectRef<T> makeRef(Args&&... args) {
    return adoptRef(new T(std::forward<Args>(args)...));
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
