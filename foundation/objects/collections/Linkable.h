// Linkable and LinkableList: objects that carry their own list links, and the intrusive list that chains
// them without allocating nodes.
#pragma once

#include "foundation/objects/collections/Container.h"

#include <cstdint>

namespace tz {

class LinkableList;

/** An element that knows its neighbours and the list it stands in. The links hold no references. An
    element that goes away while still in a list takes itself out first. */
class Linkable : public Object {
    DECLARE_CLASS(Linkable, Object)
public:
    Linkable() = default;
    /** A copy starts unlinked. */
    Linkable(const Linkable& other) : Object(other) {}
    Linkable& operator=(const Linkable&) = delete;
    ~Linkable() override;

    /** A new unlinked element, so that a list's copy keeps every element. */
    Object* clone() const override;

    Linkable* getNext() const { return nextLink; }
    Linkable* getPrevious() const { return prevLink; }
    /** The list the element stands in, or null. */
    LinkableList* getList() const { return owner; }

private:
    friend class LinkableList;

    Linkable* nextLink = nullptr;
    Linkable* prevLink = nullptr;
    LinkableList* owner = nullptr;
};

/** A Container of Linkable elements. An element stands in at most one list; operations given an element
    of another list (or of none) refuse it. Removal is constant time. Emptying or destroying the list
    unlinks every element (releasing it too when the list owns its elements). */
class LinkableList : public Container {
public:
    LinkableList() = default;
    /** Clones of other's elements, with other's ownsItems (see Container::copyFrom). */
    LinkableList(const LinkableList& other);
    LinkableList& operator=(const LinkableList&) = delete;
    ~LinkableList() override;

    Object* clone() const override;

    Iterator* newIterator() const override;
    bool isEmpty() const override { return head == nullptr; }
    std::int32_t count() const override;
    Object* at(std::int32_t index) const override;
    std::int32_t index(const Object* object) const override;
    std::int32_t indexOfEqual(const Object& object) const override;
    /** Appends a Linkable that stands in no list. */
    bool add(Object* object) override;
    /** Unlinks an element of this list; false for anything else. */
    bool remove(Object* object) override;
    void removeAll() override;
    Object* findEqual(const Object& object) const override;
    bool addSorted(Object* object) override;

    /** Link object (a Linkable in no list) directly before or after position, an element of this list,
        without looking at order; the list takes over the caller's reference. False, and nothing changes,
        when either does not qualify. */
    bool insertBefore(Linkable* position, Object* object);
    bool insertAfter(Linkable* position, Object* object);

    Linkable* getHead() const { return head; }
    Linkable* getTail() const { return tail; }
    /** Grows with every element linked in or out; walkers that must not outlive a change compare it. */
    std::uint32_t getChangeCount() const { return changeCount; }

private:
    friend class Linkable;

    Linkable* head = nullptr;
    Linkable* tail = nullptr;
    std::uint32_t changeCount = 0;

    /** The object as a Linkable that may join this list, or null. */
    static Linkable* joinable(Object* object);
    void link(Linkable* before, Linkable* element);
    void unlink(Linkable* element);
};

/** Walks a LinkableList. It registers nowhere: an element that the iterator stands on must not be
    removed while the iterator is in use. */
class LinkableIterator : public Iterator {
public:
    explicit LinkableIterator(const LinkableList& list) : list(list), current(list.getHead()) {}
    LinkableIterator(const LinkableIterator&) = delete;
    LinkableIterator& operator=(const LinkableIterator&) = delete;

    void first() override { current = list.getHead(); }
    void last() override { current = list.getTail(); }
    Object* next() override;
    Object* previous() override;
    bool done() const override { return current == nullptr; }

private:
    const LinkableList& list;
    Linkable* current;
};

} // namespace tz
