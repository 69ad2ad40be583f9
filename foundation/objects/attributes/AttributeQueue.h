// Queues of values under one attribute name, the filter that merging consults, and PersistentAttributes,
// which saves itself as a queue of its entries.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"

namespace tz {

class IAttributeQueue : public IUnknown {
public:
    static constexpr UID iid{0x567820B2, 0xB8BC, 0x4A0C, 0xB5, 0x5D, 0x44, 0xE4, 0xC5, 0xBE, 0x50, 0x34};
    virtual bool addValue(const Variant& value, std::int32_t flags = 0) = 0;

protected:
    ~IAttributeQueue() = default;
};

/** Nameless entries that values are appended to and taken from in order (first in, first out).
    Taking from the front of an array would move every later entry each time, so the queue keeps its entries
    in storage of its own behind a read index and drops the spent front once it is as long as the rest.
    Every container and array operation answers for the entries not taken yet; the storage of the
    ObjectArray part stays empty. */
class AttributeQueue : public Implements<ObjectArray, IAttributeQueue> {
    DECLARE_CLASS(AttributeQueue, ObjectArray)
public:
    static constexpr UID kClassID{0xA0303ADD, 0x0E4F, 0x4557, 0x8C, 0xA4, 0xAE, 0x3E, 0xCC, 0x42, 0xC4, 0x93};

    AttributeQueue();
    /** Clones of the entries still queued, delivered from the copy's own start. */
    AttributeQueue(const AttributeQueue& other);
    AttributeQueue& operator=(const AttributeQueue&) = delete;
    ~AttributeQueue() override;

    Object* clone() const override;

    Iterator* newIterator() const override;
    bool isEmpty() const override { return count() == 0; }
    std::int32_t count() const override { return entries.count() - head; }
    Object* at(std::int32_t index) const override;
    std::int32_t index(const Object* object) const override;
    std::int32_t indexOfEqual(const Object& object) const override;
    bool add(Object* object) override;
    bool remove(Object* object) override;
    void removeAll() override;
    Object* findEqual(const Object& object) const override;
    bool addSorted(Object* object) override;

    bool insertAt(std::int32_t index, Object* object);
    bool addSortedBy(Object* object, CompareFunction compare);
    void sort();
    Object* search(const Object& key) const;
    std::int32_t capacity() const { return entries.capacity(); }
    std::int32_t growDelta() const { return entries.growDelta(); }
    /** The entries are not kept in one piece: walk them with at or an iterator. */
    const Vector<Object*>& getItems() const = delete;

    bool addValue(const Variant& value, std::int32_t flags = 0) override;
    /** Takes the oldest value; false when the queue is empty. An object comes owned by value, also when the
        entry only borrowed it. */
    bool takeValue(Variant& value);

private:
    Vector<Object*> entries; // [0, head) taken (null), [head, count) queued
    std::int32_t head = 0;

    /** Moves the queued entries to the front of the storage. */
    void dropTaken();
};

/** Yields the object values of a queue's entries that are of one class (null for the others). */
class QueueValueIterator : public DelegatingIterator {
public:
    QueueValueIterator(Iterator* inner, const ClassDescription& valueClass)
        : DelegatingIterator(inner), valueClass(valueClass) {}
    Object* next() override { return valueOf(DelegatingIterator::next()); }
    Object* previous() override { return valueOf(DelegatingIterator::previous()); }

private:
    const ClassDescription& valueClass;
    Object* valueOf(Object* entry) const;
};

class IAttributeFilter : public IUnknown {
public:
    static constexpr UID iid{0xF8080968, 0x7C0B, 0x4761, 0xB2, 0xEA, 0x69, 0xEA, 0xE1, 0xE1, 0xD1, 0x47};
    virtual bool accepts(const char* name) const = 0;

protected:
    ~IAttributeFilter() = default;
};

/** Accepts only its names, or (exclude set) every name but its names. The names are not owned. */
class AttributeFilter : public Implements<Object, IAttributeFilter> {
    DECLARE_CLASS(AttributeFilter, Object)
public:
    AttributeFilter() = default;
    AttributeFilter(const char* const* names, std::int32_t count, bool exclude)
        : names(names), count(count), exclude(exclude ? 1 : 0) {}
    AttributeFilter(const AttributeFilter& other)
        : Implements(other), names(other.names), count(other.count), exclude(other.exclude) {}
    AttributeFilter& operator=(const AttributeFilter&) = delete;

    Object* clone() const override { return new AttributeFilter(*this); }

    bool accepts(const char* name) const override;

private:
    const char* const* names = nullptr;
    std::int32_t count = 0;
    std::int32_t exclude = 0;
};

/** An attribute list that saves itself as a queue of its entries ("id"/"value" records). */
class PersistentAttributes : public Attributes {
    DECLARE_CLASS(PersistentAttributes, Attributes)
public:
    static constexpr UID kClassID{0x9B8AA2E3, 0x36FD, 0x4FCB, 0xB1, 0xDF, 0xDE, 0x71, 0xE1, 0xA5, 0x46, 0xB3};

    PersistentAttributes() = default;
    PersistentAttributes(const PersistentAttributes& other) : Attributes(other) {}

    Object* clone() const override;
    /** Entries saved twice under one name come back as one entry (the last value). */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    void makeValidName(MutableCString& name) const override;
};

} // namespace tz
