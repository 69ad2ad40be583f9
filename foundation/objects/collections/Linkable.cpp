/*
 * Chains elements through links stored in the elements themselves, so joining or leaving a list
 * allocates no node. Additions first pass through joinable, which turns away anything but a
 * Linkable that stands in no list, and then through link; removals go through unlink. Those two
 * keep the links, both ends, the owner and the change count in agreement. The owner pointer is
 * what proves membership, and neither of the two touches reference counts.
 */
#include "foundation/objects/collections/Linkable.h"

#include <cassert>

namespace tz {

DEFINE_CLASS(Linkable, Object, "Linkable");
CLASS_INITIALIZER(Linkable) =
    ClassDescription::Initializer(Linkable::typeInfo).classNamespace("Zorv").registerClass();

// ---- Linkable ----------------------------------------------------------------------------------------

Linkable::~Linkable() {
    // Only the links are mended here; no reference is released. When removeAll drops the last
    // reference, the owner is already null, so nothing is unlinked twice.
    if (owner) owner->unlink(this);
}

Object* Linkable::clone() const { return new Linkable(*this); }

// ---- LinkableList ------------------------------------------------------------------------------------

LinkableList::LinkableList(const LinkableList& other) : Container(other) { copyFrom(other); }

LinkableList::~LinkableList() {
    LinkableList::removeAll();
    // An element still linked would keep a pointer to this list.
    assert(!head && !tail);
}

Object* LinkableList::clone() const { return new LinkableList(*this); }

Iterator* LinkableList::newIterator() const { return new LinkableIterator(*this); }

std::int32_t LinkableList::count() const {
    std::int32_t n = 0;
    for (const Linkable* element = head; element; element = element->nextLink)
        n++;
    return n;
}

Object* LinkableList::at(std::int32_t index) const {
    if (index < 0) return nullptr;
    for (Linkable* element = head; element; element = element->nextLink)
        if (index-- == 0) return element;
    return nullptr;
}

std::int32_t LinkableList::index(const Object* object) const {
    if (!object || !object->canCast(Linkable::typeInfo)) return -1;
    const auto* wanted = static_cast<const Linkable*>(object);
    if (wanted->owner != this) return -1;
    std::int32_t i = 0;
    for (const Linkable* element = head; element; element = element->nextLink, i++)
        if (element == wanted) return i;
    return -1;
}

std::int32_t LinkableList::indexOfEqual(const Object& object) const {
    std::int32_t i = 0;
    for (const Linkable* element = head; element; element = element->nextLink, i++)
        if (element->equals(object)) return i;
    return -1;
}

Linkable* LinkableList::joinable(Object* object) {
    if (!object || !object->canCast(Linkable::typeInfo)) return nullptr;
    auto* element = static_cast<Linkable*>(object);
    return element->owner ? nullptr : element;
}

bool LinkableList::add(Object* object) {
    Linkable* element = joinable(object);
    if (!element) return false;
    link(nullptr, element);
    return true;
}

bool LinkableList::remove(Object* object) {
    if (!object || !object->canCast(Linkable::typeInfo)) return false;
    auto* element = static_cast<Linkable*>(object);
    if (element->owner != this) return false;
    unlink(element);
    return true;
}

void LinkableList::removeAll() {
    // Each element is unlinked before it is released, so no link is written to an element that its
    // release destroyed, and one that survives comes out free to join another list.
    while (Linkable* element = head) {
        unlink(element);
        if (ownsItems()) element->release(); // the list's own count
    }
}

Object* LinkableList::findEqual(const Object& object) const {
    for (Linkable* element = head; element; element = element->nextLink)
        if (element->equals(object)) return element;
    return nullptr;
}

bool LinkableList::addSorted(Object* object) {
    Linkable* element = joinable(object);
    if (!element) return false;
    Linkable* before = head;
    // Passing equal elements too keeps them in order of arrival: a 3 added to 1, 3, 3, 5 stops at
    // 5 and lands behind both threes. Running off the end leaves null, which link takes as an
    // append.
    while (before && before->compare(*element) <= 0)
        before = before->nextLink;
    link(before, element);
    return true;
}

bool LinkableList::insertBefore(Linkable* position, Object* object) {
    Linkable* element = joinable(object);
    if (!element || !position || position->owner != this) return false;
    link(position, element);
    return true;
}

bool LinkableList::insertAfter(Linkable* position, Object* object) {
    Linkable* element = joinable(object);
    if (!element || !position || position->owner != this) return false;
    // Behind the tail nextLink is null, so the element is appended. Position and element cannot be
    // the same object, since one must stand in this list and the other in none.
    link(position->nextLink, element);
    return true;
}

// A null before appends. Linking B before C in the list A, C points B at both neighbours, then
// turns A's next link and C's previous link to B; where a side has no neighbour, head or tail is
// set instead.
void LinkableList::link(Linkable* before, Linkable* element) {
    assert(!element->owner && !element->nextLink && !element->prevLink);
    assert(!before || before->owner == this);
    element->owner = this;
    element->nextLink = before;
    element->prevLink = before ? before->prevLink : tail;
    if (element->prevLink)
        element->prevLink->nextLink = element;
    else
        head = element;
    if (before)
        before->prevLink = element;
    else
        tail = element;
    ++changeCount;
}

void LinkableList::unlink(Linkable* element) {
    assert(element->owner == this);
    assert((element->prevLink ? element->prevLink->nextLink : head) == element);
    assert((element->nextLink ? element->nextLink->prevLink : tail) == element);
    if (element->prevLink)
        element->prevLink->nextLink = element->nextLink;
    else
        head = element->nextLink;
    if (element->nextLink)
        element->nextLink->prevLink = element->prevLink;
    else
        tail = element->prevLink;
    // Cleared only after the neighbours were joined through these links. With owner null, joinable
    // accepts the element again and its destructor leaves the list alone.
    element->nextLink = element->prevLink = nullptr;
    element->owner = nullptr;
    ++changeCount;
}

// ---- LinkableIterator --------------------------------------------------------------------------------

Object* LinkableIterator::next() {
    Linkable* element = current;
    // The step is taken before the element is answered, so the caller may remove that element and
    // the walk goes on from its successor. At the end current stays null in both directions until
    // first or last is called.
    if (element) current = element->getNext();
    return element;
}

Object* LinkableIterator::previous() {
    Linkable* element = current;
    if (element) current = element->getPrevious();
    return element;
}

} // namespace tz
