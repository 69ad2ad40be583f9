// Item collections: events handed over as one object with the format of their times (EventCollection,
// LyricsEventCollection), bundles of such collections (MultiItemCollection), and the two converters between
// a collection and a bundle.
#pragma once

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/ObjectList.h"
#include "music/model/events/TimeEventList.h"
#include "music/model/time/MediaTime.h"

#include <cstdint>

namespace tz {

class ItemCollection : public Object {
    DECLARE_CLASS(ItemCollection, Object)
public:
    ItemCollection() = default;
    ItemCollection(const ItemCollection& other) : Object(other) {}
};

class EventCollection : public ItemCollection {
    DECLARE_CLASS(EventCollection, ItemCollection)
public:
    static constexpr UID classUID{0xA7F8A492, 0x3D9A, 0x4188, 0x89, 0x8D, 0x86, 0x2C, 0xE0, 0x1D, 0xAE, 0xD8};

    EventCollection() = default;
    /** The same format and a copy of the events. */
    EventCollection(const EventCollection& other);

    std::int32_t timeFormat = kMediaTimeMusical;
    TimeEventList& getEvents() { return *events; }
    const TimeEventList& getEvents() const { return *events; }

    /** t's value set to the first event's start (0 for none), converted by t's context from the
        collection's format when t's differs (0 without context). */
    virtual void getStartTime(MediaTime& t) const;
    /** A further face of the collection for its receivers; an event collection has none. */
    virtual IUnknown* getExtension() const { return nullptr; }

    Object* clone() const override;

private:
    ObjectRef<TimeEventList> events = makeRef<TimeEventList>();
};

/** An EventCollection of lyric syllables, told apart by its class. */
class LyricsEventCollection : public EventCollection {
    DECLARE_CLASS(LyricsEventCollection, EventCollection)
public:
    static constexpr UID classUID{0x52DEE5E9, 0xAFEC, 0x402B, 0xA4, 0x0E, 0xE9, 0x64, 0xB3, 0xEF, 0x37, 0x73};

    LyricsEventCollection() = default;
    LyricsEventCollection(const LyricsEventCollection& other) : EventCollection(other) {}
    Object* clone() const override;
};

/** Several item collections in the order they were added. */
class MultiItemCollection : public Object, public IContainer {
    DECLARE_CLASS(MultiItemCollection, Object)
public:
    static constexpr UID classUID{0x3650B306, 0xED74, 0x4B31, 0xA0, 0xF7, 0x49, 0x7E, 0x23, 0x0C, 0xF5, 0x7F};

    MultiItemCollection();
    MultiItemCollection(const MultiItemCollection& other);

    tresult queryInterface(const UID& iid, void** out) override;
    std::int32_t retain() override { return Object::retain(); }
    std::int32_t release() override { return Object::release(); }

    /** Holds another reference to item. */
    void addItem(Object* item);
    const ObjectList& getItems() const { return items; }
    /** The first item whose class record carries uid, or null (no reference). */
    Object* findItem(const UID& uid) const;

    /** The iterator of the first item that offers one; null when none does. */
    IIterator* createIterator() override;
    Object* clone() const override;

private:
    ObjectList items;
};

/** Registers the two converters with the process-wide converter registry (bundle to item first). */
bool registerItemCollectionConverters();

} // namespace tz
