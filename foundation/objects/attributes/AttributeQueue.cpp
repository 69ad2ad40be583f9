#include "foundation/objects/attributes/AttributeQueue.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/Storage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tz {

// ---- AttributeQueue ----------------------------------------------------------------------------------

DEFINE_CLASS(AttributeQueue, ObjectArray, "AttributeQueue");
CLASS_INITIALIZER(AttributeQueue) = ClassDescription::Initializer(AttributeQueue::typeInfo)
                                        .classNamespace("Zorv")
                                        .library("System")
                                        .classID(AttributeQueue::kClassID)
                                        .registerClass();

namespace {

/** Walks the entries of a queue that are not taken yet. Positions count from the oldest entry, so taking
    one moves every later entry a position down, as removing from an array does. */
class QueueIterator final : public Iterator {
public:
    explicit QueueIterator(const AttributeQueue& queue) : queue(queue) {}

    void first() override { position = 0; }
    void last() override { position = queue.count() - 1; }
    Object* next() override { return queue.at(position++); }
    Object* previous() override { return queue.at(position--); }
    bool done() const override { return position < 0 || position >= queue.count(); }

private:
    const AttributeQueue& queue;
    std::int32_t position = 0;
};

} // namespace

AttributeQueue::AttributeQueue() : entries(kGrowDelta) { setOwnsItems(true); }

AttributeQueue::AttributeQueue(const AttributeQueue& other) : Implements(), entries(kCopyGrowDelta) {
    // As Container::copyFrom, without an iterator and with the storage made once.
    const std::int32_t n = other.count();
    entries.resize(n);
    for (std::int32_t i = 0; i < n; ++i)
        if (Object* copy = other.at(i)->clone())
            if (!entries.add(copy)) copy->release(); // the list refused the copy
    setOwnsItems(true);
}

AttributeQueue::~AttributeQueue() { AttributeQueue::removeAll(); }

Object* AttributeQueue::clone() const { return new AttributeQueue(*this); }

// ---- the entries not taken yet, as a container ---------------------------------------------------------

Iterator* AttributeQueue::newIterator() const { return new QueueIterator(*this); }

Object* AttributeQueue::at(std::int32_t index) const {
    return index >= 0 && index < count() ? entries[head + index] : nullptr;
}

std::int32_t AttributeQueue::index(const Object* object) const {
    if (object)
        for (std::int32_t i = head; i < entries.count(); i++)
            if (entries[i] == object) return i - head;
    return -1;
}

std::int32_t AttributeQueue::indexOfEqual(const Object& object) const {
    for (std::int32_t i = head; i < entries.count(); i++)
        if (entries[i]->equals(object)) return i - head;
    return -1;
}

bool AttributeQueue::add(Object* object) { return object && entries.add(object); }

bool AttributeQueue::remove(Object* object) {
    const std::int32_t i = index(object);
    return i >= 0 && entries.removeAt(head + i);
}

void AttributeQueue::removeAll() {
    // The storage leaves the queue before any entry is released, so an entry that touches the queue from
    // its destructor finds it consistent (and empty).
    Vector<Object*> old(std::move(entries));
    head = 0;
    if (ownsItems())
        for (Object* entry : old)
            if (entry) entry->release(); // containers count their items by hand, as ObjectArray does
}

Object* AttributeQueue::findEqual(const Object& object) const { return at(indexOfEqual(object)); }

bool AttributeQueue::addSorted(Object* object) {
    if (!object) return false;
    for (std::int32_t i = 0; i < count(); i++)
        if (at(i)->compare(*object) > 0) return insertAt(i, object);
    return add(object);
}

bool AttributeQueue::insertAt(std::int32_t index, Object* object) {
    if (!object || index < 0 || index > count()) return false;
    return entries.insertAt(head + index, object);
}

bool AttributeQueue::addSortedBy(Object* object, CompareFunction compare) {
    if (!object || !compare) return false;
    for (std::int32_t i = 0; i < count(); i++)
        if (compare(*at(i), *object) > 0) return insertAt(i, object);
    return add(object);
}

void AttributeQueue::sort() {
    std::stable_sort(entries.begin() + head, entries.end(),
                     [](const Object* a, const Object* b) { return a->compare(*b) < 0; });
}

Object* AttributeQueue::search(const Object& key) const {
    std::int32_t low = 0;
    std::int32_t high = count();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const std::int32_t order = key.compare(*at(middle));
        if (order == 0) return at(middle);
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

void AttributeQueue::dropTaken() {
    const std::int32_t total = entries.count();
    std::move(entries.begin() + head, entries.end(), entries.begin());
    for (std::int32_t last = total - 1; last >= total - head; last--)
        entries.removeAt(last); // from the back: nothing moves
    head = 0;
}

// ---- values ------------------------------------------------------------------------------------------

bool AttributeQueue::addValue(const Variant& value, std::int32_t flags) {
    return add(new Attribute(nullptr, value, flags));
}

bool AttributeQueue::takeValue(Variant& value) {
    if (isEmpty()) return false; // nothing changes: the next value queued is the next one taken
    ObjectRef<Object> entry = adoptRef(std::exchange(entries[head], nullptr)); // the queue's reference
    head++;
    // Dropping the spent front once it is as long as the rest keeps each take constant on average.
    if (head >= count()) dropTaken();

    if (!entry->canCast(Attribute::typeInfo)) {
        // A queue filled as a plain container (as an archive may do) gives its items themselves.
        value.adoptObject(entry.detach());
        return true;
    }
    value = static_cast<const Attribute&>(*entry).getValue();
    value.share(); // an object the entry only borrowed gets a reference of its own
    return true;
}

// ---- QueueValueIterator ------------------------------------------------------------------------------

Object* QueueValueIterator::valueOf(Object* entry) const {
    if (!entry || !entry->canCast(Attribute::typeInfo)) return nullptr;
    Object* value = Object::castFrom(static_cast<Attribute*>(entry)->getValue().asObject());
    return value && value->canCast(valueClass) ? value : nullptr;
}

// ---- AttributeFilter ---------------------------------------------------------------------------------

DEFINE_CLASS(AttributeFilter, Object, "AttributeFilter");
CLASS_INITIALIZER(AttributeFilter) = ClassDescription::Initializer(AttributeFilter::typeInfo).done();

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

bool PersistentAttributes::load(const Storage& storage) {
    removeAll();
    Attributes& list = storage.getAttributes();
    while (ObjectRef<Attribute> entry = unqueueObject<Attribute>(list, ""))
        setAttribute(entry->getName().str(), entry->getValue(), kShare);
    return true;
}

void PersistentAttributes::makeValidName(MutableCString&) const {}

} // namespace tz
