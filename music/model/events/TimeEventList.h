// TimeEventList: time events in start order, chained through their own links, with a changed range that
// edits widen and flushChanges signals; TimeEventWithIDList hands out event ids. Both store their events
// in attribute archives (typed or untyped layout) and stream them to output storages.
#pragma once

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/Linkable.h"
#include "music/model/events/TimeEvent.h"

#include <cstdint>

namespace tz {

class Attributes;

/** Walks a list's events as their data faces. */
class ITimeEventDataEnumerator : public IUnknown {
public:
    static constexpr UID iid{0x63E3B127, 0x3023, 0x4E8E, 0xBA, 0x3B, 0x01, 0xA0, 0x71, 0x14, 0x27, 0x33};
    /** The current event's face (no reference) and a step on; null at the end. */
    virtual ITimeEventData* nextData() = 0;

protected:
    ~ITimeEventDataEnumerator() = default;
};

class ITimeEventDataSource : public IUnknown {
public:
    static constexpr UID iid{0xF5043B04, 0xB9CD, 0x4625, 0xA0, 0x14, 0x31, 0x43, 0x47, 0x1B, 0xBF, 0x1E};
    /** A new enumerator at the first event; the caller owns it. */
    virtual ITimeEventDataEnumerator* createEnumerator() = 0;

protected:
    ~ITimeEventDataSource() = default;
};

class TimeEventList : public Implements<LinkableList, ITimeEventDataSource> {
    DECLARE_CLASS(TimeEventList, LinkableList)
public:
    /** The empty changed range: exponents 200 and -200, so any real time widens it. */
    static constexpr double kEmptyRangeStart = 1.7976931348623156e200;
    static constexpr double kEmptyRangeEnd = 2.2250738585072015e-200;

    /** Empty, owning its events. */
    TimeEventList();
    /** Clones of other's events in order, other's owning bit and spare time; an empty changed range. */
    TimeEventList(const TimeEventList& other);

    TimeEvent* getFirst() const { return static_cast<TimeEvent*>(getHead()); }
    TimeEvent* getLast() const { return static_cast<TimeEvent*>(getTail()); }

    /** Inserts in start order after every event with the same start, taking over the caller's reference.
        An event that stands in a list is refused (false and a warning); the caller keeps its reference. */
    virtual bool addEvent(TimeEvent* event);
    /** Links event directly before or after position (an event of this list) without looking at times;
        the same refusal as addEvent. */
    bool insertEventBefore(TimeEvent* position, TimeEvent* event);
    bool insertEventAfter(TimeEvent* position, TimeEvent* event);

    /** The container operations take time events only: anything else in the chain would be read as one. */
    bool add(Object* object) override;
    bool addSorted(Object* object) override;
    bool insertBefore(Linkable* position, Object* object);
    bool insertAfter(Linkable* position, Object* object);

    /** The last event starting strictly before t, or null (no reference). */
    TimeEvent* findEventBefore(double t) const;
    /** The first event starting strictly after t, or null (no reference). */
    TimeEvent* findEventAfter(double t) const;

    double getChangedStart() const { return changedStart; }
    double getChangedEnd() const { return changedEnd; }
    bool hasChanges() const { return changedStart < changedEnd; }
    /** Widens the changed range around an event (an event without length still gives a range). */
    void noteChange(const TimeEvent& event);
    /** Signals "changed" at once when the range is not empty, then empties it. */
    void flushChanges();
    /** A time kept for the owner's lookups; -1 when none. */
    double getSpareTime() const { return spareTime; }
    void setSpareTime(double time) { spareTime = time; }

    // ITimeEventDataSource
    ITimeEventDataEnumerator* createEnumerator() override;

    Object* clone() const override;
    Iterator* newIterator() const override;
    /** Empties the list, reads the list fields (failing: false, list empty), then the events. */
    bool load(const Storage& storage) override;
    /** The list fields, then the events: the unnamed object queue when the archive records classes,
        "events" (one attribute list each) when not. An event that fails to save fails the save, and no
        "events" is written. */
    bool save(const Storage& storage) const override;
    /** The list fields, then an array "events" of one object per event. */
    bool saveOutput(const OutputStorage& storage) const override;

protected:
    virtual bool loadListFields(const Storage& storage);
    virtual bool saveListFields(const OutputStorage& storage) const;
    /** The event an untyped stored entry makes; null here (such entries are skipped). */
    virtual TimeEvent* createEvent(const Attributes& entry) const;
    /** Called after the events were loaded. */
    virtual void eventsLoaded() {}
    /** Called after an event joined the list, by whichever insertion. */
    virtual void eventJoined(TimeEvent& event) { (void)event; }
    /** Links event in start order (the walk of addEvent). */
    void insertByStart(TimeEvent* event);
    /** Refuses (with a warning) an event that stands in a list. */
    static bool mayJoin(const TimeEvent* event);

private:
    double changedStart = kEmptyRangeStart;
    double changedEnd = kEmptyRangeEnd;
    double spareTime = -1.0;
};

/** A list that gives each event added without an id the next free one. */
class TimeEventWithIDList : public TimeEventList {
    DECLARE_CLASS(TimeEventWithIDList, TimeEventList)
public:
    TimeEventWithIDList() = default;
    /** Clones keep their source event's id; always owning; spare time -1. */
    TimeEventWithIDList(const TimeEventWithIDList& other);

    std::int32_t getLastID() const { return lastID; }

    /** Gives an event without id (-1) the next id not used in the list, then inserts it. */
    bool addEvent(TimeEvent* event) override;
    Object* clone() const override;

protected:
    /** Hands out an id when the event has none. */
    void assignID(TimeEvent& event);
    void eventsLoaded() override;
    /** Every way in keeps the record of the highest id held, which the hand-out trusts. */
    void eventJoined(TimeEvent& event) override;

private:
    std::int32_t lastID = -1;
    /** No event of the list has a higher id (ids set after adding aside): hand-out above it needs no search.
     */
    std::int32_t highestID = -1;

    bool isIDUsed(std::int32_t id) const;
};

/** Walks a TimeEventList (and hands out data faces). A change to the list ends the walk; debug builds
    stop on such use. It keeps the list alive. */
class TimeEventIterator : public Implements<Iterator, ITimeEventDataEnumerator> {
public:
    explicit TimeEventIterator(const TimeEventList& list);
    ~TimeEventIterator() override;
    TimeEventIterator(const TimeEventIterator&) = delete;
    TimeEventIterator& operator=(const TimeEventIterator&) = delete;

    void first() override;
    void last() override;
    Object* next() override;
    Object* previous() override;
    bool done() const override;
    ITimeEventData* nextData() override;

private:
    const TimeEventList& list;
    TimeEvent* current;
    std::uint32_t expectedChanges;

    bool stillValid() const;
};

} // namespace tz
