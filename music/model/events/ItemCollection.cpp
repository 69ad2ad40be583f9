/*
 * Carries events between components as one object that also knows the format of their times, and
 * lets several such objects travel together as a bundle. Receivers pick an item out of a bundle by
 * class identifier, and two registered converters use this to go from a bundle to a single
 * collection and back. Copying a collection copies its event list, whereas bundling one only adds
 * a reference to it.
 */
#include "music/model/events/ItemCollection.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "music/model/time/IMediaTimeContext.h"

namespace tz {

// ---- ItemCollection and EventCollection ------------------------------------------------------------------

DEFINE_CLASS_ABSTRACT(ItemCollection, Object, "ItemCollection");
DEFINE_CLASS(EventCollection, ItemCollection, "EventCollection");
DEFINE_CLASS(LyricsEventCollection, EventCollection, "LyricsEventCollection");

// The cloned list arrives with one reference, which adoptRef takes over without adding another.
EventCollection::EventCollection(const EventCollection& other)
    : ItemCollection(other), timeFormat(other.timeFormat),
      events(adoptRef(static_cast<TimeEventList*>(other.events->clone()))) {}

Object* EventCollection::clone() const { return new EventCollection(*this); }

// Needs its own override: the inherited one would build a plain EventCollection, and the copy
// would lose the class it is told apart by.
Object* LyricsEventCollection::clone() const { return new LyricsEventCollection(*this); }

void EventCollection::getStartTime(MediaTime& t) const {
    const TimeEvent* first = events->getFirst();
    // Takes the list's first event without searching for the earliest. An empty list gives 0,
    // which still goes through the conversion when the formats differ.
    const double value = first ? first->getStart() : 0;
    if (t.getFormat() == timeFormat)
        t.setValue(value);
    else
        t.setValue(t.getContext() ? t.getContext()->convert(timeFormat, t.getFormat(), value) : 0);
}

// ---- MultiItemCollection ---------------------------------------------------------------------------------

DEFINE_CLASS(MultiItemCollection, Object, "MultiItemCollection");

MultiItemCollection::MultiItemCollection() { items.setOwnsItems(true); }

MultiItemCollection::MultiItemCollection(const MultiItemCollection& other)
    : Object(other), items(other.items) {}

tresult MultiItemCollection::queryInterface(const UID& iid, void** out) {
    if (out && iid == IContainer::iid) {
        // The caller receives a counted reference, and the cast yields the address of the
        // IContainer part, which differs from that of the Object part.
        retain();
        *out = static_cast<IContainer*>(this);
        return kResultOk;
    }
    return Object::queryInterface(iid, out);
}

Object* MultiItemCollection::clone() const { return new MultiItemCollection(*this); }

void MultiItemCollection::addItem(Object* item) {
    if (!item) return;
    item->retain();
    items.add(item);
}

Object* MultiItemCollection::findItem(const UID& uid) const {
    // Identifiers must match exactly, so asking for EventCollection does not find a
    // LyricsEventCollection, which has its own.
    for (Object* item : items)
        if (item->getTypeInfo().getClassID() == uid) return item;
    return nullptr;
}

IIterator* MultiItemCollection::createIterator() {
    for (Object* item : items) {
        void* face = nullptr;
        if (item->queryInterface(IContainer::iid, &face) != kResultOk || !face) continue;
        auto* container = static_cast<IContainer*>(face);
        IIterator* iterator = container->createIterator();
        // Gives back the reference from queryInterface; the bundle's own reference keeps the item
        // alive. The search ends at the first item with the interface.
        container->release();
        return iterator;
    }
    return nullptr;
}

// ---- converters ------------------------------------------------------------------------------------------

namespace {

class BundleToItemConverter : public Implements<Object, IConverter> {
public:
    bool canConvert(IUnknown* object, const UID& kind) override {
        const auto* bundle = unknown_cast<MultiItemCollection>(object);
        return bundle && bundle->findItem(kind);
    }
    IUnknown* convert(IUnknown* object, const UID& kind) override {
        const auto* bundle = unknown_cast<MultiItemCollection>(object);
        Object* item = bundle ? bundle->findItem(kind) : nullptr;
        if (!item) return nullptr;
        // The bundle keeps its reference, so the caller needs one of its own to outlive the
        // bundle.
        item->retain();
        return item->asUnknown();
    }
};

class ItemToBundleConverter : public Implements<Object, IConverter> {
public:
    bool canConvert(IUnknown* object, const UID& kind) override {
        return kind == MultiItemCollection::classUID && unknown_cast<ItemCollection>(object);
    }
    /** The target is not looked at. */
    IUnknown* convert(IUnknown* object, const UID&) override {
        auto* item = unknown_cast<ItemCollection>(object);
        if (!item) return nullptr;
        auto* bundle = new MultiItemCollection;
        bundle->addItem(item);
        // The new bundle's initial reference passes to the caller, while addItem has taken a
        // separate one on the collection.
        return bundle->asUnknown();
    }
};

} // namespace

bool registerItemCollectionConverters() {
    ConverterRegistry& registry = ConverterRegistry::instance();
    // The temporary reference ends with this statement, so the converter lives on only through the
    // reference the registry holds.
    registry.addConverter(makeRef<BundleToItemConverter>().get());
    registry.addConverter(makeRef<ItemToBundleConverter>().get());
    return true;
}

} // namespace tz
