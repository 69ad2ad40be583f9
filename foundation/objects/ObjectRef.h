// Reference holders and scope guards: every path out of a scope gives back what it holds.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/text/TextLibrary.h"

#include <cstddef>
#include <cstdint>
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
    /** Releases the held pointer without clearing it (the holder itself is going away). */
    void release() {
        if (pointer) pointer->release();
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

/** Writes the saved value back to the variable when the scope ends. */
template <class T>
class ScopedValue {
public:
    ScopedValue(T& variable, T temporary) : variable(variable), saved(std::move(variable)) {
        variable = std::move(temporary);
    }
    ~ScopedValue() { variable = std::move(saved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable;
    T saved;
};

/** Unlocks a lock object that was locked when the guard was made. */
template <class Lock>
class ScopedLock {
public:
    explicit ScopedLock(Lock& lock) : lock(lock) { lock.lock(); }
    ~ScopedLock() { lock.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock& lock;
};

/** Borrows a text object's characters for reading and gives them back when the scope ends. */
class ScopedCharacters {
public:
    explicit ScopedCharacters(IString* text) : text(text) {
        if (text && text->lendCharacters(characters) != kResultOk) characters = nullptr;
    }
    ~ScopedCharacters() {
        if (text && characters) text->returnCharacters(characters);
    }
    ScopedCharacters(const ScopedCharacters&) = delete;
    ScopedCharacters& operator=(const ScopedCharacters&) = delete;
    const char16_t* get() const { return characters; }

private:
    IString* text;
    const char16_t* characters = nullptr;
};

struct IntPointerPair {
    std::int32_t value = 0;
    void* pointer = nullptr;
};

/** Frees p with the text library's allocator; null is ignored. */
inline void freeMemory(void* p) {
    if (p) core_free(p);
}

} // namespace tz
