// Reference-count helpers for the framework's tests: reading an object's count and holding a new object.
#pragma once

#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz::test {

/** The reference count of object, read by retaining and releasing it once: the count is left as it was. */
template <class T>
std::int32_t countOf(T* object) {
    object->retain();
    return object->release();
}
template <class T>
std::int32_t countOf(T& object) {
    return countOf(&object);
}

/** Holds a new object, taking over its first reference. */
template <class T>
ObjectRef<T> make(T* object) {
    ObjectRef<T> held;
    held.adopt(object);
    return held;
}

} // namespace tz::test
