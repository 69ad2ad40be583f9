/*
 * Keeps Object pointers in one growable vector and refuses null wherever an item is put in, so the
 * scans can call equals and compare on a slot without a check. Lookups go either by the very
 * object or by equals. Nothing in these methods retains an item, and references are given up only
 * in removeAll, which the destructor also runs. The sorted insertions and search rely on an
 * existing order that add and insertAt do not check.
 */
#include "foundation/objects/collections/ObjectArray.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS(ObjectArray, Container, "ObjectArray");
CLASS_INITIALIZER(ObjectArray) =
    ClassDescription::Initializer(ObjectArray::typeInfo).classNamespace("Zorv").registerClass();

ObjectArray::ObjectArray(const ObjectArray& other) : Container(other), items(kCopyGrowDelta) {
    copyFrom(other);
}

ObjectArray::ObjectArray(const Container& other) : items(kCopyGrowDelta) { copyFrom(other); }

ObjectArray::~ObjectArray() { ObjectArray::removeAll(); }

Object* ObjectArray::clone() const { return new ObjectArray(*this); }

Iterator* ObjectArray::newIterator() const { return new ArrayIterator(items); }

Object* ObjectArray::at(std::int32_t index) const {
    return index >= 0 && index < items.count() ? items[index] : nullptr;
}

std::int32_t ObjectArray::index(const Object* object) const {
    if (!object) return -1;
    return items.index(const_cast<Object*>(object));
}

std::int32_t ObjectArray::indexOfEqual(const Object& object) const {
    for (std::int32_t i = 0; i < items.count(); i++)
        if (items[i]->equals(object)) return i;
    return -1;
}

bool ObjectArray::add(Object* object) { return object && items.add(object); }

bool ObjectArray::remove(Object* object) { return object && items.remove(object); }

void ObjectArray::removeAll() {
    // The storage leaves the array before any item is released, so an item that touches the array from
    // its destructor finds it consistent (and empty).
    Vector<Object*> old(std::move(items));
    if (ownsItems())
        for (Object* item : old)
            item->release(); // the array's own counts
}

Object* ObjectArray::findEqual(const Object& object) const {
    const std::int32_t i = indexOfEqual(object);
    return i >= 0 ? items[i] : nullptr;
}

bool ObjectArray::addSorted(Object* object) {
    if (!object) return false;
    // Stopping only above 0 puts a new item behind its equals: a 3 added to 1, 3, 3, 5 goes in at
    // index 3.
    for (std::int32_t i = 0; i < items.count(); i++)
        if (items[i]->compare(*object) > 0) return items.insertAt(i, object);
    return items.add(object);
}

bool ObjectArray::insertAt(std::int32_t index, Object* object) {
    return object && items.insertAt(index, object);
}

// Since search uses Object::compare, it can be relied on afterwards only where compare gives the
// same order.
bool ObjectArray::addSortedBy(Object* object, CompareFunction compare) {
    if (!object || !compare) return false;
    for (std::int32_t i = 0; i < items.count(); i++)
        if (compare(*items[i], *object) > 0) return items.insertAt(i, object);
    return items.add(object);
}

void ObjectArray::sort() {
    // A merge sort stays within the array even when a class's compare is not a consistent order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Object* a, const Object* b) { return a->compare(*b) < 0; });
}

Object* ObjectArray::search(const Object& key) const {
    std::int32_t low = 0;
    std::int32_t high = items.count();
    // A match can only lie from low up to, but not including, high. Looking for 6 in 1, 3, 5, 7
    // tries 5 and sets low to 3, then tries 7 and sets high to 3, which ends the loop. Among
    // several equal items, whichever the halving meets first is answered.
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const std::int32_t order = key.compare(*items[middle]);
        if (order == 0) return items[middle];
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

const ObjectArray& ObjectArray::emptyArray() {
    static const ObjectArray empty;
    return empty;
}

} // namespace tz
