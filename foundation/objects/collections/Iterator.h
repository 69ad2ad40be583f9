// Iterator: the base of every walker over a collection, its face IIterator, and the walkers that are not
// tied to one collection (over an array, delegating, retaining its container, filtering).
#pragma once

#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/Object.h"

#include <cstdint>

namespace tz {

class Container;

/** The walker face. Items handed out carry no new reference. */
class IIterator : public IUnknown {
public:
    static constexpr UID iid{0xCEC32585, 0x7E3F, 0x44A2, 0xBD, 0x59, 0xD1, 0xD8, 0xCC, 0xB2, 0x58, 0x7D};
    /** True once the position is outside the items. */
    virtual bool done() const = 0;
    /** The next item (no new reference): an object's scripting face, a class record's type information;
        null at the end or for items without one. */
    virtual IUnknown* nextObject() = 0;

protected:
    ~IIterator() = default;
};

/** A new iterator stands at the first item. next and previous answer the item at the position and then
    move; both answer null once the position is outside the items. */
class Iterator : public Implements<Object, IIterator> {
    DECLARE_CLASS(Iterator, Object)
public:
    Iterator() = default;

    virtual void first() = 0;
    virtual void last() = 0;
    virtual Object* next() = 0;
    virtual Object* previous() = 0;

    IUnknown* nextObject() override;

    /** "done" (1 or 0), "first", "last", "next" and "previous" (the item, holding no reference). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
};

/** Walks an array's storage. The array must outlive the iterator; its count and storage are read at each
    call, so items added behind the position are seen. */
class ArrayIterator : public Iterator {
public:
    explicit ArrayIterator(const Vector<Object*>& items) : items(items) {}
    ArrayIterator(const ArrayIterator&) = delete;
    ArrayIterator& operator=(const ArrayIterator&) = delete;

    void first() override { position = 0; }
    void last() override { position = items.count() - 1; }
    Object* next() override;
    Object* previous() override;
    bool done() const override { return position < 0 || position >= items.count(); }

private:
    const Vector<Object*>& items;
    std::int32_t position = 0;
};

/** Passes every operation on to an inner iterator, whose reference it takes over. */
class DelegatingIterator : public Iterator {
public:
    /** Takes over the caller's reference to inner (which may be null: then done at once). */
    explicit DelegatingIterator(Iterator* inner) : inner(inner) {}
    ~DelegatingIterator() override;
    DelegatingIterator(const DelegatingIterator&) = delete;
    DelegatingIterator& operator=(const DelegatingIterator&) = delete;

    void first() override;
    void last() override;
    Object* next() override;
    Object* previous() override;
    bool done() const override;

protected:
    Iterator* inner;
};

/** Also keeps the collection that the inner iterator walks alive for as long as it lives. */
class RetainingIterator : public DelegatingIterator {
public:
    /** Takes over the reference to inner and retains container. */
    RetainingIterator(Iterator* inner, Object* container);
    ~RetainingIterator() override;

private:
    Object* container;
};

/** Offers only the items that a subclass's fetchNext and fetchPrevious choose. A new filtering iterator is
    done until first or last has been called. */
class FilterIterator : public DelegatingIterator {
public:
    using DelegatingIterator::DelegatingIterator;

    void first() override;
    void last() override;
    Object* next() override;
    Object* previous() override;
    bool done() const override { return current == nullptr; }

    /** Move inner in its direction to the next item to offer and store it (or null) in current. */
    virtual void fetchNext() = 0;
    virtual void fetchPrevious() = 0;

protected:
    Object* current = nullptr;
};

} // namespace tz
