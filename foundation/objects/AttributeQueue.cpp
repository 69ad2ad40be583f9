/*
 * Keeps attribute values in first-in, first-out order on top of an owning object array, and adds a
 * name filter and an attribute list that can be saved and loaded. Values go in wrapped in nameless
 * Attribute entries and come out oldest first, through one cursor that the queue creates at the
 * first take and keeps until it is destroyed. The persistent list queues its entries as whole
 * objects in the storage's attributes, and loading takes them out again in a loop until none is
 * left.
 */
#include "foundation/objects/AttributeQueue.h"

#include "foundation/objects/Container.h"
#include "foundation/objects/Storage.h"

#include <cstring>

namespace tz {

// ---- AttributeQueue ----------------------------------------------------------------------------------

DEFINE_CLASS(AttributeQueue, ObjectArray, "AttributeQueue");
CLASS_INITIALIZER(AttributeQueue) = ClassDescription::Initializer(AttributeQueue::typeInfo)
                                        .classNamespace("Zorv")
                                        .library("System")
                                        .classID(AttributeQueue::kClassID)
                                        .registerClass();

AttributeQueue::AttributeQueue() { setOwnsItems(true); }

AttributeQueue::AttributeQueue(const AttributeQueue& other) : ObjectArray(other), IAttributeQueue() {
    setOwnsItems(true);
}

AttributeQueue::~AttributeQueue() {
    // The cursor exists only if takeValue has run. It is released before the entries it walks over
    // are removed.
    if (readCursor) readCursor->release();
    removeAll();
}

tresult AttributeQueue::queryInterface(const UID& iid, void** out) {
    if (iid == IAttributeQueue::iid) {
        retain();
        *out = static_cast<IAttributeQueue*>(this);
        return kResultOk;
    }
    return ObjectArray::queryInterface(iid, out); // the container face, then Object's
}

Object* AttributeQueue::clone() const { return new AttributeQueue(*this); }

bool AttributeQueue::addValue(const Variant& value, std::int32_t flags) {
    return add(new Attribute(nullptr, value, flags));
}

// With A and B queued, next() yields A, A is removed, and previous() steps back so that the
// following call yields B. Without that step the cursor would not match the shortened array. On an
// empty queue, value is left untouched.
bool AttributeQueue::takeValue(Variant& value) {
    if (!readCursor) readCursor = newIterator();
    auto* entry = static_cast<Attribute*>(readCursor->next());
    if (!entry) { // empty: the cursor stays at the front, so the next value queued is found
        readCursor->first();
        return false;
    }
    remove(entry);          // hands the queue's reference to us
    readCursor->previous(); // back to the oldest remaining entry

    Variant& stored = entry->getMutableValue();
    // An object variant may hold null, and then there is no reference to pass on. Clearing kOwned
    // on the stored value keeps the entry from releasing, when it dies, the reference that now
    // belongs to the caller.
    if (stored.isObject() && stored.asObject()) {
        // The caller receives a reference: the queue's own when it held one, a new one otherwise.
        if (stored.isOwned())
            stored.type &= static_cast<std::uint16_t>(~Variant::kOwned);
        else
            stored.asUnknown()->retain();
    }
    // stored refers to memory inside entry, so the copy must come before the release.
    value = stored;
    entry->release();
    return true;
}

// ---- QueueValueIterator ------------------------------------------------------------------------------

Object* QueueValueIterator::valueOf(Object* entry) const {
    // Null comes back for a missing entry, an entry that is no Attribute, a value without an
    // object, and an object of another class. No reference is added for the caller.
    if (!entry || !entry->canCast(Attribute::typeInfo)) return nullptr;
    Object* value = Object::castFrom(static_cast<Attribute*>(entry)->getValue().asObject());
    return value && value->canCast(valueClass) ? value : nullptr;
}

// ---- AttributeFilter ---------------------------------------------------------------------------------

DEFINE_CLASS(AttributeFilter, Object, "AttributeFilter");
CLASS_INITIALIZER(AttributeFilter) = ClassDescription::Initializer(AttributeFilter::typeInfo).done();

tresult AttributeFilter::queryInterface(const UID& iid, void** out) {
    if (iid == IAttributeFilter::iid) {
        retain();
        *out = static_cast<IAttributeFilter*>(this);
        return kResultOk;
    }
    return Object::queryInterface(iid, out);
}

// The list names what to let through when exclude is 0 and what to keep out otherwise. With names
// a and b and exclude 0, a passes and c does not; with exclude 1 it is the reverse. An empty list
// therefore rejects everything or accepts everything. Null names compare as empty strings on both
// sides.
bool AttributeFilter::accepts(const char* name) const {
    const char* wanted = name ? name : "";
    for (std::int32_t i = 0; i < count; ++i) {
        const char* candidate = names[i] ? names[i] : "";
        if (std::strcmp(candidate, wanted) == 0) return exclude == 0;
    }
    return exclude != 0;
}

// ---- PersistentAttributes ----------------------------------------------------------------------------

DEFINE_CLASS(PersistentAttributes, Attributes, "PersistentAttributes");
CLASS_INITIALIZER(PersistentAttributes) = ClassDescription::Initializer(PersistentAttributes::typeInfo)
                                              .classNamespace("Zorv")
                                              .library("System")
                                              .classID(PersistentAttributes::kClassID)
                                              .registerClass();

Object* PersistentAttributes::clone() const { return new PersistentAttributes(*this); }

bool PersistentAttributes::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    for (std::int32_t i = 0, n = countAttributes(); i < n; ++i)
        queueObjectAttribute(list, "", entryAt(i), kShare);
    return true;
}

// Loading replaces the current content instead of merging. Each unqueued object arrives with a
// reference of its own, which is released once setAttribute has taken the value with kShare.
bool PersistentAttributes::load(const Storage& storage) {
    removeAll();
    Attributes& list = storage.getAttributes();
    while (Object* object = unqueueObject(list, "", Attribute::typeInfo)) {
        auto* entry = static_cast<Attribute*>(object);
        setAttribute(entry->getName().str(), entry->getValue(), kShare);
        entry->release();
    }
    return true;
}

void PersistentAttributes::makeValidName(MutableCString&) const {}

} // namespace tz
