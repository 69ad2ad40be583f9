/*
 * Maps event times between a region's own data times and the global time line, and answers
 * property and method calls by name on top of that. The two conversions are built from virtual
 * answers (start, format, offset), so a region type supplies those and inherits the arithmetic. An
 * item pairs one event with a region and passes the event's times through that region's
 * conversion, giving zero when either is missing. Regions and events are shared by reference
 * count, so copies refer to the same objects, and a caller converting or stepping to a neighbour
 * gets results tied to the same region.
 */
#include "music/model/events/EventRegion.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "music/model/events/TimeEventList.h"
#include "music/model/time/BoxedMediaTime.h"
#include "platform/base/Subject.h"

#include <cstring>

namespace tz {

// ---- EventRegion -----------------------------------------------------------------------------------------

DEFINE_CLASS_ABSTRACT(EventRegion, Linkable, "EventRegion");

// The start is read in the region's format so that all three numbers share one unit before
// subtracting. With the start at 10, an offset of 2 and a global time of 13, the result is 13 -
// (10 - 2) = 5.
double EventRegion::globalToRegion(const MediaTime& global) const {
    const std::int32_t format = getTimeFormat();
    MediaTime regionStart(global.getContext(), format, 0);
    getStartTime(regionStart);
    const double g = global.getValueAs(format);
    return g - (regionStart.getValue() - getOffset());
}

// Inverse of globalToRegion: data time 5 with offset 2 and start 10 gives 5 - 2 + 10 = 13, which
// is then converted to t's format. The context comes from t, not from the region, so t must carry
// the one to convert with.
void EventRegion::regionToGlobal(MediaTime& t, double value) const {
    const std::int32_t format = getTimeFormat();
    MediaTime regionStart(t.getContext(), format, 0);
    getStartTime(regionStart);
    // The global time in the region's format, converted from there: one time less to make (each counts
    // its context up and down, and the lyrics display converts at every syllable).
    regionStart.setValue(value - getOffset() + regionStart.getValue());
    MediaTime::convertFrom(t, regionStart);
}

TimeEventList* EventRegion::getTimeEventList(const IEventRegion& region) {
    return unknown_cast<TimeEventList>(region.getEventList());
}

bool EventRegion::getProperty(Variant& value, const char* name) const {
    if (std::strcmp(name, "timeFormat") == 0) {
        value = Variant(getTimeFormat());
        return true;
    }
    if (std::strcmp(name, "offset") == 0) {
        value = Variant(getOffset());
        return true;
    }
    // The three times share one branch because the length needs both ends. Start and end are both
    // fetched in the region's format, so for 10 and 14 the length is 4 in that format.
    const bool startTime = std::strcmp(name, "startTime") == 0, endTime = std::strcmp(name, "endTime") == 0;
    if (startTime || endTime || std::strcmp(name, "lengthTime") == 0) {
        MediaTime start(getTimeContext(), getTimeFormat(), 0), end(getTimeContext(), getTimeFormat(), 0);
        getStartTime(start);
        getEndTime(end);
        MediaTime result = startTime ? start : end;
        if (!startTime && !endTime) result.setValue(end.getValue() - start.getValue());
        value.clear();
        // The variant takes over the new object's only reference, so there is no release here.
        value.adoptObject(new BoxedMediaTime(result));
        return true;
    }
    if (std::strcmp(name, "timeContext") == 0) {
        // A region without a context still reports the property as known, with an empty value.
        Object* context = Object::castFrom(getTimeContext());
        value.clear();
        if (context) value.setObjectShared(context);
        return true;
    }
    return Implements::getProperty(value, name);
}

bool EventRegion::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* id = message.getID().str();
    const bool start = std::strcmp(id, "getStartTime") == 0, end = std::strcmp(id, "getEndTime") == 0;
    const bool toRegion = std::strcmp(id, "globalToRegionData") == 0;
    const bool toGlobal = std::strcmp(id, "regionDataToGlobal") == 0;
    // Names that are not handled leave before the first argument is read, so the base class sees
    // the message untouched.
    if (!start && !end && !toRegion && !toGlobal) return Implements::invokeMethod(returnValue, message);
    returnValue.clear();
    BoxedMediaTime* boxed = BoxedMediaTime::fromVariant(message.getArg(0));
    if (!boxed) return true;
    // Work is done on a copy that keeps the boxed time's context and format; these decide the unit
    // of the answer.
    MediaTime time = boxed->getTime();
    if (toRegion) {
        returnValue = Variant(globalToRegion(time));
        return true;
    }
    if (start)
        getStartTime(time);
    else if (end)
        getEndTime(time);
    else
        regionToGlobal(time, message.getArg(1).asDouble());
    // Apart from globalToRegionData, which returns a number, the result travels back in the
    // caller's own boxed time and the return value stays empty.
    boxed->setTime(time);
    return true;
}

// ---- TimeEventRegion -------------------------------------------------------------------------------------

DEFINE_CLASS(TimeEventRegion, EventRegion, "TimeEventRegion");

TimeEventRegion::TimeEventRegion(IMediaTimeContext* context, TimeEventList* list)
    : startTime(context, kMediaTimeSeconds, 0), endTime(context, kMediaTimeSeconds, 0), timeContext(context),
      eventList(list ? list : new TimeEventList) {
    // Only a list passed in is retained; one created above already starts with the reference that
    // the destructor releases.
    if (list) list->retain();
}

// The copy shares the event list, so edits to the events through one region show in the other,
// while times, format and offset are separate.
TimeEventRegion::TimeEventRegion(const TimeEventRegion& other)
    : EventRegion(other), startTime(other.startTime), endTime(other.endTime), timeFormat(other.timeFormat),
      offset(other.offset), timeContext(other.timeContext), eventList(other.eventList) {
    eventList->retain();
}

TimeEventRegion::~TimeEventRegion() { eventList->release(); }

IUnknown* TimeEventRegion::getEventList() const { return eventList->asUnknown(); }

Object* TimeEventRegion::clone() const { return new TimeEventRegion(*this); }

// ---- EventItem -------------------------------------------------------------------------------------------

DEFINE_CLASS(EventItem, EventRegion, "EventItem");

EventItem::EventItem(EventRegion* region, TimeEvent* event) { setReferences(region, event); }

EventItem::EventItem(const EventItem& other) : Implements(other) { setReferences(other.region, other.event); }

EventItem::~EventItem() { setReferences(nullptr, nullptr); }

EventItem& EventItem::operator=(const EventItem& other) {
    setReferences(other.region, other.event);
    return *this;
}

// Each new object is retained before the old one is released, so setting the same object again
// cannot destroy it in between. Passing null for both drops everything, which is how the
// destructor uses it.
void EventItem::setReferences(EventRegion* newRegion, TimeEvent* newEvent) {
    if (newRegion) newRegion->retain();
    if (region) region->release();
    region = newRegion;
    if (newEvent) newEvent->retain();
    if (event) event->release();
    event = newEvent;
}

// The region's conversion adds its start and offset, so t receives a global time in its own
// format. Without a region or an event there is nothing to place, and t becomes 0.
void EventItem::getStartTime(MediaTime& t) const {
    if (region && event)
        region->regionToGlobal(t, event->getStart());
    else
        t.setValue(0);
}

void EventItem::getEndTime(MediaTime& t) const {
    if (region && event)
        region->regionToGlobal(t, event->getEndTime());
    else
        t.setValue(0);
}

std::int32_t EventItem::getTimeFormat() const { return region ? region->getTimeFormat() : 0; }

IMediaTimeContext* EventItem::getTimeContext() const { return region ? region->getTimeContext() : nullptr; }

bool EventItem::getRegionSwitch() const { return region && region->getRegionSwitch(); }

ITimeEventData* EventItem::getEventData() const { return event; }

IEventRegion* EventItem::getRegion() const { return region; }

Object* EventItem::clone() const { return new EventItem(*this); }

// Only the event pointer is compared: items of one event under different regions are equal, and so
// are two items without an event.
bool EventItem::equals(const Object& other) const {
    if (other.canCast(EventItem::typeInfo)) return static_cast<const EventItem&>(other).event == event;
    return &other == this;
}

bool EventItem::getProperty(Variant& value, const char* name) const {
    if (std::strcmp(name, "region") == 0) {
        value.clear();
        if (region) value.setObjectShared(region);
        return true;
    }
    // The event answers first, so its property hides a region property of the same name. Start and
    // end times from the fallback still belong to the event, because the base calls this item's
    // overrides.
    if (event && event->getProperty(value, name)) return true;
    return EventRegion::getProperty(value, name);
}

bool EventItem::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* id = message.getID().str();
    const bool next = std::strcmp(id, "nextEvent") == 0;
    if (next || std::strcmp(id, "previousEvent") == 0) {
        returnValue.clear();
        TimeEvent* neighbour = event ? (next ? event->getNextEvent() : event->getPreviousEvent()) : nullptr;
        // The neighbour is wrapped with the same region, so its times convert the same way. At
        // either end of the list the return value stays empty and the call still counts as
        // handled.
        if (neighbour) returnValue.adoptObject(new EventItem(region, neighbour));
        return true;
    }
    if (std::strcmp(id, "clone") == 0) {
        returnValue.clear();
        Object* copy = event ? event->clone() : nullptr;
        if (copy && copy->canCast(TimeEvent::typeInfo)) {
            // The copied event gets no region, so the new item reports 0 for its times until
            // setReferences gives it one.
            returnValue.adoptObject(new EventItem(nullptr, static_cast<TimeEvent*>(copy)));
            copy->release(); // the item holds it
        } else if (copy) {
            copy->release();
        }
        return true;
    }
    return EventRegion::invokeMethod(returnValue, message);
}

// ---- EventRegionList -------------------------------------------------------------------------------------

DEFINE_CLASS(EventRegionList, Object, "EventRegionList");

void EventRegionList::addRegion(EventRegion* region) {
    if (!region) return;
    // This reference belongs to the list, which was set up to own its items.
    region->retain();
    regions.add(region);
}

IIterator* EventRegionList::newRegionIterator() const { return regions.newIterator(); }

} // namespace tz
