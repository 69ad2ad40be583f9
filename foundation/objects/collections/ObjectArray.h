// ObjectArray: the growable array of Object pointers that most collections of the framework use.
#pragma once

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Vector.h"

#include <cstdint>

namespace tz {

class ObjectArray : public Container {
    DECLARE_CLASS(ObjectArray, Container)
public:
    static constexpr std::int32_t kGrowDelta = 10;
    static constexpr std::int32_t kCopyGrowDelta = 5;

    /** Compares an existing item with a new object, like Object::compare. */
    using CompareFunction = std::int32_t (*)(const Object& existing, const Object& added);

    ObjectArray() : items(kGrowDelta) {}
    /** Empty, its storage growing to multiples of growDelta (a small one for arrays that mostly stay
        small, such as a tree node's children). */
    explicit ObjectArray(std::int32_t growDelta) : items(growDelta) {}
    /** Clones of other's items, with other's ownsItems (see Container::copyFrom). */
    ObjectArray(const ObjectArray& other);
    explicit ObjectArray(const Container& other);
    ObjectArray& operator=(const ObjectArray&) = delete;
    ~ObjectArray() override;

    Object* clone() const override;

    Iterator* newIterator() const override;
    bool isEmpty() const override { return items.isEmpty(); }
    std::int32_t count() const override { return items.count(); }
    Object* at(std::int32_t index) const override;
    std::int32_t index(const Object* object) const override;
    std::int32_t indexOfEqual(const Object& object) const override;
    /** Appends; false (nothing stored) for null or when the storage cannot grow. */
    bool add(Object* object) override;
    bool remove(Object* object) override;
    void removeAll() override;
    Object* findEqual(const Object& object) const override;
    bool addSorted(Object* object) override;

    /** Stores object at index (0 to count), moving the later items up. */
    bool insertAt(std::int32_t index, Object* object);
    /** Like addSorted with compare in place of Object::compare. */
    bool addSortedBy(Object* object, CompareFunction compare);
    /** Orders the items by Object::compare; items that compare equal end in no fixed order. */
    void sort();
    /** Binary search by Object::compare (the key's, given an item) over an array ordered by sort. */
    Object* search(const Object& key) const;

    /** Makes room for n items in all (rounded up to the grow delta) when there is less, so that an array
        filled to a known count is moved once and keeps no spare half; false when the storage cannot be
        had. */
    bool reserve(std::int32_t n) { return n <= items.capacity() || items.resize(n); }
    std::int32_t capacity() const { return items.capacity(); }
    std::int32_t growDelta() const { return items.growDelta(); }
    const Vector<Object*>& getItems() const { return items; }

    /** A process-wide empty array, for callers that need an iterator over nothing. */
    static const ObjectArray& emptyArray();

private:
    Vector<Object*> items;
};

} // namespace tz
