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
    static constexpr UID classUID{0x2C0B6E1A, 0x93D4, 0x4A57, 0x8E, 0x21, 0x5F, 0x77, 0x0C, 0x4B, 0xD1, 0x36};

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
    static constexpr UID classUID{0x8F1D2B47, 0x6C3E, 0x4F08, 0xA5, 0x9B, 0x13, 0xE4, 0x62, 0x0A, 0x7D, 0xC5};

    LyricsEventCollection() = default;
    LyricsEventCollection(const LyricsEventCollection& other) : EventCollection(other) {}
    Object* clone() const override;
};

/** Several item collections in the order they were added. */
class MultiItemCollection : public Object, public IContainer {
    DECLARE_CLASS(MultiItemCollection, Object)
public:
    static constexpr UID classUID{0x4E9A7C13, 0xB2F0, 0x4D6C, 0x97, 0x3A, 0x58, 0x0E, 0xC1, 0x2D, 0x64, 0x8B};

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
