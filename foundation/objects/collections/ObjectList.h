// ObjectList and ObjectStack: the doubly linked list of Object references, and its iterator, which stays
// valid while items are removed.
#pragma once

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Vector.h"

#include <cstdint>

namespace tz {

class ListIterator;

class ObjectList : public Container {
    DECLARE_CLASS(ObjectList, Container)
public:
    using Node = LinkedList<Object*>::Node;

    ObjectList() = default;
    /** Clones of other's items, with other's ownsItems (see Container::copyFrom). */
    ObjectList(const ObjectList& other);
    ObjectList& operator=(const ObjectList&) = delete;
    /** Releases the items it owns; iterators that are still alive become done. */
    ~ObjectList() override;

    Object* clone() const override;

    Iterator* newIterator() const override;
    bool isEmpty() const override { return list.isEmpty(); }
    std::int32_t count() const override { return list.count(); }
    Object* at(std::int32_t index) const override;
    std::int32_t index(const Object* object) const override;
    std::int32_t indexOfEqual(const Object& object) const override;
    /** Appends; false for null or when no node can be had. */
    bool add(Object* object) override;
    /** Every iterator standing on the removed node first moves on in its direction. */
    bool remove(Object* object) override;
    /** Every iterator of the list becomes done. */
    void removeAll() override;
    Object* findEqual(const Object& object) const override;
    bool addSorted(Object* object) override;

    /** A new node at the head; null for null or when no node can be had. */
    Node* prepend(Object* object);

    Node* getHead() const { return list.getHead(); }
    Node* getTail() const { return list.getTail(); }

    /** A process-wide empty list, for objects that have no list to offer. */
    static const ObjectList& emptyList();

private:
    friend class ListIterator;

    LinkedList<Object*> list;
    // Every live iterator of this list, so that none is left on a freed node.
    mutable ListIterator* iterators = nullptr;

    void moveIteratorsOff(Node* node);
    void stopIterators();
};

/** Walks an ObjectList. Any number of iterators may walk one list while items are removed: an iterator
    standing on a removed item moves on to the following one (the preceding one when it last moved
    backward). */
class ListIterator : public Iterator {
public:
    explicit ListIterator(const ObjectList& list);
    ~ListIterator() override;
    ListIterator(const ListIterator&) = delete;
    ListIterator& operator=(const ListIterator&) = delete;

    void first() override;
    void last() override;
    Object* next() override;
    Object* previous() override;
    bool done() const override { return current == nullptr; }

private:
    friend class ObjectList;
    using Node = ObjectList::Node;

    const ObjectList* list;
    Node* current;
    bool backward = false;
    bool registered = false;
    ListIterator* nextIterator = nullptr;
    ListIterator* previousIterator = nullptr;

    void detach();
};

/** An ObjectList whose newest item stands at the front (pushed with prepend). */
class ObjectStack : public ObjectList {
    DECLARE_CLASS(ObjectStack, ObjectList)
public:
    ObjectStack() = default;
    ObjectStack(const ObjectStack& other) : ObjectList(other) {}
    Object* clone() const override { return new ObjectStack(*this); }
};

} // namespace tz
