/*
 * Lets scripts drive an iterator by method name and implements the walkers that serve more than
 * one collection. The array walker answers the item at its position and then moves, while the
 * delegating one forwards to an inner iterator that it releases when destroyed. The filtering
 * walker runs one step ahead: what next or previous answers was fetched by an earlier call, so
 * first or last has to come before either yields anything.
 */
#include "foundation/objects/collections/Iterator.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"

#include <cstring>
#include <utility>

namespace tz {

namespace {

const MethodDefinition iteratorMethods[] = {
    {"done", nullptr, nullptr}, {"first", nullptr, nullptr},    {"last", nullptr, nullptr},
    {"next", nullptr, nullptr}, {"previous", nullptr, nullptr}, {nullptr, nullptr, nullptr},
};

} // namespace

DEFINE_CLASS_ABSTRACT(Iterator, Object, "Iterator");
CLASS_INITIALIZER(Iterator) = ClassDescription::Initializer(Iterator::typeInfo)
                                  .classNamespace("Zorv")
                                  .methods(iteratorMethods)
                                  .registerClass();

// ---- Iterator ----------------------------------------------------------------------------------------

IUnknown* Iterator::nextObject() {
    Object* item = next();
    return item ? static_cast<IScriptable*>(item) : nullptr;
}

// Names are compared in turn, and an unknown one goes on to Object. Only done, next and previous
// write returnValue; first and last leave it as the caller passed it.
bool Iterator::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* name = message.getID().str();
    if (std::strcmp(name, "done") == 0) {
        returnValue.setInt(done() ? 1 : 0);
        return true;
    }
    if (std::strcmp(name, "first") == 0) {
        first();
        return true;
    }
    if (std::strcmp(name, "last") == 0) {
        last();
        return true;
    }
    if (std::strcmp(name, "next") == 0 || std::strcmp(name, "previous") == 0) {
        // Only the two names just tested get here, so the first letter tells them apart.
        Object* item = name[0] == 'n' ? next() : previous();
        returnValue.setObject(item ? static_cast<IScriptable*>(item) : nullptr);
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

// ---- ArrayIterator -----------------------------------------------------------------------------------

Object* ArrayIterator::next() {
    // The position moves even when the answer is null. With three items, a call at 2 answers the
    // last one and leaves 3, where done holds.
    const std::int32_t p = position++;
    return p >= 0 && p < items.count() ? items[p] : nullptr;
}

Object* ArrayIterator::previous() {
    const std::int32_t p = position--;
    return p >= 0 && p < items.count() ? items[p] : nullptr;
}

// ---- DelegatingIterator ------------------------------------------------------------------------------

DelegatingIterator::~DelegatingIterator() {
    if (inner) inner->release(); // the iterator owns its inner one
}

void DelegatingIterator::first() {
    if (inner) inner->first();
}

void DelegatingIterator::last() {
    if (inner) inner->last();
}

Object* DelegatingIterator::next() { return inner ? inner->next() : nullptr; }
Object* DelegatingIterator::previous() { return inner ? inner->previous() : nullptr; }
bool DelegatingIterator::done() const { return inner ? inner->done() : true; }

// ---- RetainingIterator -------------------------------------------------------------------------------

RetainingIterator::RetainingIterator(Iterator* inner, Object* container)
    : DelegatingIterator(inner), container(container) {
    if (container) container->retain();
}

// The base destructor runs after this body, so inner is set to null here to keep it from being
// released a second time.
RetainingIterator::~RetainingIterator() {
    // The inner iterator may read the container until it is gone, so it goes first.
    if (inner) std::exchange(inner, nullptr)->release();
    if (container) container->release(); // retained in the constructor
}

// ---- FilterIterator ----------------------------------------------------------------------------------

void FilterIterator::first() {
    DelegatingIterator::first();
    // Fetches at once, because done tests current, which would otherwise still hold what was there
    // before the rewind.
    fetchNext();
}

void FilterIterator::last() {
    DelegatingIterator::last();
    fetchPrevious();
}

Object* FilterIterator::next() {
    Object* item = current;
    fetchNext();
    return item;
}

Object* FilterIterator::previous() {
    Object* item = current;
    fetchPrevious();
    return item;
}

} // namespace tz
