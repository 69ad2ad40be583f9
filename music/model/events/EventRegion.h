// Regions place a time-event list on the global time line: EventRegion (the abstract base with the two
// conversions), TimeEventRegion (over one list) and EventItem (one event seen through its region).
#pragma once

#include "foundation/objects/collections/Linkable.h"
#include "foundation/objects/collections/ObjectList.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class TimeEvent;
class TimeEventList;
class IMediaTimeContext;
class ITimeEventData;

/** Where a region lies on the global time line and how its data times relate to it. */
class IEventRegion : public IUnknown {
public:
    static constexpr UID iid{0x563B9E16, 0x75E0, 0x4C22, 0x86, 0x24, 0x4B, 0xB5, 0x18, 0x1F, 0xB2, 0x49};

    /** t's value set to the region's start, in t's format. */
    virtual void getStartTime(MediaTime& t) const = 0;
    virtual void getEndTime(MediaTime& t) const = 0;
    /** The format of the data times inside the region. */
    virtual std::int32_t getTimeFormat() const = 0;
    /** No reference added. */
    virtual IMediaTimeContext* getTimeContext() const = 0;
    /** The event list's object face (no reference added), or null. */
    virtual IUnknown* getEventList() const = 0;
    /** The data time (in the region's format) that lies at the region's start. */
    virtual double getOffset() const = 0;
    virtual bool getRegionSwitch() const = 0;
    virtual std::int32_t getRegionValue() const = 0;

protected:
    ~IEventRegion() = default;
};

/** An event seen through a region. */
class IEventItem : public IUnknown {
public:
    static constexpr UID iid{0x7B44E970, 0xE5CC, 0x4554, 0x93, 0xC7, 0xB2, 0x69, 0x4B, 0xEA, 0xD9, 0xB2};
    /** The event's data face and the region's face; no reference added; null when missing. */
    virtual ITimeEventData* getEventData() const = 0;
    virtual IEventRegion* getRegion() const = 0;

protected:
    ~IEventItem() = default;
};

/** A list of regions as the host connection hands it over (the lyric region list). Identifier of ours,
    docs/host-messages.md. */
class IEventRegionContainer : public IUnknown {
public:
    static constexpr UID iid{0xE6BAF072, 0x99BA, 0x47D1, 0xA2, 0xAD, 0x6B, 0x01, 0xA9, 0x8D, 0x74, 0xE2};
    virtual bool hasRegions() const = 0;
    /** A new iterator over the regions in list order; the caller owns it. */
    virtual IIterator* newRegionIterator() const = 0;

protected:
    ~IEventRegionContainer() = default;
};

/** The base of regions: the conversions between global times and region data times, over the region's
    own answers. */
class EventRegion : public Implements<Linkable, IEventRegion> {
    DECLARE_CLASS(EventRegion, Linkable)
public:
    EventRegion() = default;
    EventRegion(const EventRegion& other) : Implements(other) {}

    /** g − (s − offset) in the region's format, s the region's start taken with global's context. */
    virtual double globalToRegion(const MediaTime& global) const;
    /** t's value (in t's format) set to the global time of a region data time. */
    virtual void regionToGlobal(MediaTime& t, double value) const;

    /** The region's event list when it is a TimeEventList, else null (no reference). */
    static TimeEventList* getTimeEventList(const IEventRegion& region);

    bool getRegionSwitch() const override { return false; }
    std::int32_t getRegionValue() const override { return 0; }

    /** "timeFormat", "timeContext", "offset", and "startTime", "endTime", "lengthTime" as new boxed times
        in the region's context and format. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "getStartTime", "getEndTime", "globalToRegionData", "regionDataToGlobal" on a boxed time; an
        argument that is no boxed time does nothing (still handled). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
};

/** A region over one TimeEventList. The owner sets its fields after construction. */
class TimeEventRegion : public EventRegion {
    DECLARE_CLASS(TimeEventRegion, EventRegion)
public:
    /** A new empty TimeEventList when list is null; both retained. */
    explicit TimeEventRegion(IMediaTimeContext* context = nullptr, TimeEventList* list = nullptr);
    /** Shares the context and the list. */
    TimeEventRegion(const TimeEventRegion& other);
    ~TimeEventRegion() override;

    MediaTime startTime;
    MediaTime endTime;
    std::int32_t timeFormat = kMediaTimeSeconds;
    double offset = 0;

    TimeEventList& getList() const { return *eventList; }

    void getStartTime(MediaTime& t) const override { MediaTime::convertFrom(t, startTime); }
    void getEndTime(MediaTime& t) const override { MediaTime::convertFrom(t, endTime); }
    std::int32_t getTimeFormat() const override { return timeFormat; }
    IMediaTimeContext* getTimeContext() const override { return timeContext.get(); }
    IUnknown* getEventList() const override;
    double getOffset() const override { return offset; }

    Object* clone() const override;

private:
    ObjectRef<IMediaTimeContext> timeContext;
    TimeEventList* eventList; // counted
};

/** One event seen through a region: its times are the region's conversions of the event's times. Equal to
    another item of the same event object. */
class EventItem : public Implements<EventRegion, IEventItem> {
    DECLARE_CLASS(EventItem, EventRegion)
public:
    EventItem() = default;
    /** Retains both (region first); either may be null. */
    EventItem(EventRegion* region, TimeEvent* event);
    EventItem(const EventItem& other);
    ~EventItem() override;
    EventItem& operator=(const EventItem& other);

    /** Retains the new, releases the old, region first. */
    void setReferences(EventRegion* region, TimeEvent* event);
    EventRegion* getRegionObject() const { return region; }
    TimeEvent* getEvent() const { return event; }

    void getStartTime(MediaTime& t) const override;
    void getEndTime(MediaTime& t) const override;
    std::int32_t getTimeFormat() const override;
    IMediaTimeContext* getTimeContext() const override;
    IUnknown* getEventList() const override { return nullptr; }
    double getOffset() const override { return 0; }
    bool getRegionSwitch() const override;

    ITimeEventData* getEventData() const override;
    IEventRegion* getRegion() const override;

    Object* clone() const override;
    bool equals(const Object& other) const override;
    /** "region", then the event's properties, then the region's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "clone", "nextEvent", "previousEvent"; others go to the region methods. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    EventRegion* region = nullptr; // counted
    TimeEvent* event = nullptr;    // counted
};

/** Regions in the order they were added; holds a reference to each. */
class EventRegionList : public Implements<Object, IEventRegionContainer> {
    DECLARE_CLASS(EventRegionList, Object)
public:
    EventRegionList() { regions.setOwnsItems(true); }
    EventRegionList(const EventRegionList&) = delete;
    EventRegionList& operator=(const EventRegionList&) = delete;

    /** Holds another reference to region. */
    void addRegion(EventRegion* region);
    const ObjectList& getRegions() const { return regions; }

    bool hasRegions() const override { return !regions.isEmpty(); }
    IIterator* newRegionIterator() const override;

private:
    ObjectList regions;
};

} // namespace tz
