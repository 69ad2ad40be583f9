// Scope guards: every path out of a scope restores a value, unlocks a lock or gives back borrowed characters.
#pragma once

#include "platform/text/Memory.h"
#include "platform/text/TextString.h"

#include <cstdint>
#include <utility>

namespace tz {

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
