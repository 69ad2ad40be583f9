/*
 * Adapts an indexed array of values to the container interface, asking the array again on each
 * call and caching neither length nor items. The searches and the iterator all go through count
 * and at, which is where a missing array or an unusable index turns into 0 or null.
 */
#include "foundation/objects/collections/ArrayBox.h"

#include "foundation/objects/core/Variant.h"

namespace tz {

DEFINE_CLASS(ArrayBox, Container, "ArrayBox");
CLASS_INITIALIZER(ArrayBox) = ClassDescription::Initializer(ArrayBox::typeInfo).done();

Object* ArrayBox::clone() const { return new ArrayBox(*this); }

Iterator* ArrayBox::newIterator() const { return new ArrayBoxIterator(*this); }

std::int32_t ArrayBox::count() const {
    if (!array) return 0;
    const std::int32_t n = array->getArrayLength();
    return n > 0 ? n : 0;
}

Object* ArrayBox::at(std::int32_t index) const {
    if (!array || index < 0) return nullptr;
    Variant element;
    if (!array->getArrayElement(element, index)) return nullptr;
    // The array keeps the object alive, so the value's own reference (if any) can go with it.
    return Object::castFrom(element.asUnknown());
}

std::int32_t ArrayBox::index(const Object* object) const {
    // Slots without an object answer null from at, so a null argument would otherwise match the
    // first of them.
    if (!object) return -1;
    const std::int32_t n = count();
    for (std::int32_t i = 0; i < n; i++)
        if (at(i) == object) return i;
    return -1;
}

std::int32_t ArrayBox::indexOfEqual(const Object& object) const {
    const std::int32_t n = count();
    for (std::int32_t i = 0; i < n; i++) {
        const Object* item = at(i);
        if (item && item->equals(object)) return i;
    }
    return -1;
}

// A miss gives -1, which at turns into null.
Object* ArrayBox::findEqual(const Object& object) const { return at(indexOfEqual(object)); }

Object* ArrayBoxIterator::next() {
    // The position moves even when the answer is null, so a loop passes over such slots.
    const std::int32_t p = position++;
    return p >= 0 && p < box.count() ? box.at(p) : nullptr;
}

Object* ArrayBoxIterator::previous() {
    const std::int32_t p = position--;
    return p >= 0 && p < box.count() ? box.at(p) : nullptr;
}

} // namespace tz
