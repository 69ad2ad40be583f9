/*
 * Keeps a doubly linked list of object pointers and lets iterators outlive removals. Each iterator
 * chains itself to its list when made; removals walk that chain to move or stop iterators before a
 * node goes, and the list's destructor detaches those still alive. An iterator holds the node it
 * will answer next, so a null node means done. The chain is changed without a lock, even by
 * walking a const list.
 */
#include "foundation/objects/collections/ObjectList.h"

#include <cassert>

namespace tz {

DEFINE_CLASS(ObjectList, Container, "ObjectList");
CLASS_INITIALIZER(ObjectList) =
    ClassDescription::Initializer(ObjectList::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS(ObjectStack, ObjectList, "ObjectStack");
CLASS_INITIALIZER(ObjectStack) =
    ClassDescription::Initializer(ObjectStack::typeInfo).classNamespace("Zorv").registerClass();

// ---- ObjectList --------------------------------------------------------------------------------------

ObjectList::ObjectList(const ObjectList& other) : Container(other) { copyFrom(other); }

ObjectList::~ObjectList() {
    ObjectList::removeAll();
    // Detaching the head makes its successor the head, so the loop ends.
    while (iterators)
        iterators->detach();
}

Object* ObjectList::clone() const { return new ObjectList(*this); }

Iterator* ObjectList::newIterator() const { return new ListIterator(*this); }

Object* ObjectList::at(std::int32_t index) const {
    if (index < 0) return nullptr;
    // The index counts down: 2 reaches 0 at the third node, and one past the end falls through to
    // null.
    for (Node* node = list.getHead(); node; node = node->next)
        if (index-- == 0) return node->element;
    return nullptr;
}

std::int32_t ObjectList::index(const Object* object) const {
    std::int32_t i = 0;
    for (Node* node = list.getHead(); node; node = node->next, i++)
        if (node->element == object) return i;
    return -1;
}

std::int32_t ObjectList::indexOfEqual(const Object& object) const {
    std::int32_t i = 0;
    for (Node* node = list.getHead(); node; node = node->next, i++)
        if (node->element->equals(object)) return i;
    return -1;
}

// Takes no count of its own: a list that owns its items later releases the one the caller brought.
bool ObjectList::add(Object* object) { return object && list.append(object); }

ObjectList::Node* ObjectList::prepend(Object* object) { return object ? list.prepend(object) : nullptr; }

// Removes the first match only and does not release it, even from an owning list; that count
// passes to the caller.
bool ObjectList::remove(Object* object) {
    if (!object) return false;
    for (Node* node = list.getHead(); node; node = node->next)
        if (node->element == object) {
            // Must come before the removal, since it reads the node's links.
            moveIteratorsOff(node);
            list.remove(node);
            return true;
        }
    return false;
}

void ObjectList::removeAll() {
    stopIterators();
    // Each node leaves the list before its item is released, so an item that touches the list from its
    // destructor finds it consistent.
    while (Node* node = list.getHead()) {
        Object* item = node->element;
        list.remove(node);
        if (ownsItems()) item->release(); // the list's own count
    }
}

Object* ObjectList::findEqual(const Object& object) const {
    for (Node* node = list.getHead(); node; node = node->next)
        if (node->element->equals(object)) return node->element;
    return nullptr;
}

// Expects a list already in order. Equal items keep their order of arrival: a new 3 in 1, 3, 5
// goes before the 5.
bool ObjectList::addSorted(Object* object) {
    if (!object) return false;
    Node* node = list.getHead();
    while (node && node->element->compare(*object) <= 0)
        node = node->next;
    return list.insertBefore(node, object) != nullptr;
}

const ObjectList& ObjectList::emptyList() {
    static const ObjectList empty;
    return empty;
}

void ObjectList::moveIteratorsOff(Node* node) {
    // With A, B, C and B removed, an iterator on B goes to C, or to A when walking backward; with
    // no neighbour there it is done.
    for (ListIterator* iterator = iterators; iterator; iterator = iterator->nextIterator)
        if (iterator->current == node) iterator->current = iterator->backward ? node->prev : node->next;
}

void ObjectList::stopIterators() {
    for (ListIterator* iterator = iterators; iterator; iterator = iterator->nextIterator)
        iterator->current = nullptr;
}

// ---- ListIterator ------------------------------------------------------------------------------------

ListIterator::ListIterator(const ObjectList& list) : list(&list), current(list.getHead()) {
    // The shared empty list never changes and may be walked from any thread: nothing to register with.
    if (&list == &ObjectList::emptyList()) return;
    registered = true;
    nextIterator = list.iterators;
    if (nextIterator) nextIterator->previousIterator = this;
    list.iterators = this;
}

ListIterator::~ListIterator() { detach(); }

// Called by either destructor, whichever runs first; a second call finds registered false and a
// null list, so it touches no list.
void ListIterator::detach() {
    if (registered) {
        // The list's chain of iterators leads here; a broken chain would leave one on a freed node.
        assert((previousIterator ? previousIterator->nextIterator : list->iterators) == this);
        assert(!nextIterator || nextIterator->previousIterator == this);
        if (previousIterator)
            previousIterator->nextIterator = nextIterator;
        else
            list->iterators = nextIterator;
        if (nextIterator) nextIterator->previousIterator = previousIterator;
        nextIterator = previousIterator = nullptr;
        registered = false;
    }
    list = nullptr;
    current = nullptr;
}

void ListIterator::first() {
    current = list ? list->getHead() : nullptr;
    backward = false;
}

void ListIterator::last() {
    current = list ? list->getTail() : nullptr;
    backward = true;
}

// Steps on before answering, so the caller may remove the answered item without disturbing the
// walk.
Object* ListIterator::next() {
    backward = false;
    if (!current) return nullptr;
    Node* node = current;
    current = node->next;
    return node->element;
}

// Answers the current node, not the one before it: in A, B, C, next gives A and previous then
// gives B. Once done, it stays null until first or last.
Object* ListIterator::previous() {
    backward = true;
    if (!current) return nullptr;
    Node* node = current;
    current = node->prev;
    return node->element;
}

} // namespace tz
