// TimeZone and TimeZoneMap: the named ranges of song time (at most 100 hours each) that displays show a
// time within, and the iterator that walks a map's zones on the list it started with.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "music/model/maps/SegmentArray.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** A stored zone: "start", "end" (at most start + 360000 after a load) and "name". */
class TimeZone : public Object {
    DECLARE_CLASS(TimeZone, Object)
public:
    TimeZone() = default;
    TimeZone(double start, double end, const String& name) : start(start), end(end), name(name) {}
    TimeZone(const TimeZone& other) : Object(), start(other.start), end(other.end), name(other.name) {}

    double start = 0;
    double end = 0;
    String name;

    Object* clone() const override;
    /** "start" and "end" when present (a number; any other kind of value reads 0), then the end is held to
        at most start + 360000; "name" (empty when absent). True. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    /** The name. */
    bool toString(String& text) const override;
};

/** One zone as the map's list holds it. */
struct TimeZoneEntry {
    double start = 0;
    double end = 0;
    String name;
};

/** What the iterator and the time context's lookup hand out. */
struct TimeZoneRecord {
    double start = 0;
    double end = 0;
    double limit = 0; ///< start + 360000
    String name;
};

/** The zones of a map, in stored order; counted, so an iterator can keep the list it walks. */
class TimeZoneList : public RefCounted {
public:
    SegmentArray<TimeZoneEntry> zones{5};
};

/** Walks zones; its next writes one zone's record and answers false after the last. */
class ITimeZoneIterator : public IUnknown {
public:
    static constexpr UID iid{0x9461318B, 0x8A7C, 0x4EDE, 0xB7, 0xC8, 0xC3, 0x02, 0x71, 0x49, 0x78, 0xD1};
    virtual bool next(TimeZoneRecord& zone) = 0;

protected:
    ~ITimeZoneIterator() = default;
};

class TimeZoneIterator : public Implements<RefCounted, ITimeZoneIterator> {
public:
    /** Retains list. */
    explicit TimeZoneIterator(TimeZoneList* list) : list(list) {}
    bool next(TimeZoneRecord& zone) override;

private:
    ObjectRef<TimeZoneList> list;
    std::int32_t index = 0;
};

class TimeZoneMap : public Object {
    DECLARE_CLASS(TimeZoneMap, Object)
public:
    TimeZoneMap();
    TimeZoneMap(const TimeZoneMap& other);
    TimeZoneMap& operator=(const TimeZoneMap&) = delete;

    /** For a negative time the first zone; otherwise, scanning from the last zone, the first whose start is
        at or before the time (its end is not looked at). Null when none. */
    const TimeZoneEntry* getZoneAt(double seconds) const;
    /** The record of the zone at a time (limit = start + 360000); false when there is none. */
    bool getZoneRecordAt(TimeZoneRecord& zone, double seconds) const;

    std::int32_t countZones() const { return list->zones.getCount(); }
    const TimeZoneEntry& zoneAt(std::int32_t index) const { return list->zones[index]; }
    /** Appends a zone; false when the list cannot grow. */
    bool addZone(double start, double end, const String& name);
    /** The current list; lookups and iterators that hold it see its zones even after a load replaced it. */
    TimeZoneList* getZoneList() const { return list; }
    /** An iterator over the current list; null when there is no zone. The caller owns its reference. */
    ObjectRef<ITimeZoneIterator> createIterator() const;

    Object* clone() const override;
    /** Builds a new list from the queued TimeZone children and then replaces the old one. True. */
    bool load(const Storage& storage) override;
    /** Queues a TimeZone per zone, in stored order. True. */
    bool save(const Storage& storage) const override;

private:
    ObjectRef<TimeZoneList> list;
};

} // namespace tz
