/*
 * Keeps time events chained in start order and moves them in and out of storage. addEvent refuses
 * an event that already stands in a list, finds its place by start and links it through the
 * checked container operations, which report each success to eventJoined. The list with ids builds
 * on that hook: it tracks an upper bound of the ids held, so that handing out a new one rarely
 * needs a search. Loading empties the list, passes each event through the virtual addEvent and
 * ends with eventsLoaded. Iterators compare the list's change count and stop once it differs.
 */
#include "music/model/events/TimeEventList.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace tz {

namespace {

/** Whether the storage's archive writes objects without their class (then events go under "events"). */
bool isUntypedStorage(const Storage& storage) {
    // A storage without an archive counts as typed, so its events go into the unnamed object
    // queue.
    return storage.getArchive() != nullptr && storage.getArchive()->isUntyped();
}

} // namespace

// ---- TimeEventList ---------------------------------------------------------------------------------------

DEFINE_CLASS(TimeEventList, LinkableList, "TimeEventList");

TimeEventList::TimeEventList() { setOwnsItems(true); }

TimeEventList::TimeEventList(const TimeEventList& other) : Implements(other), spareTime(other.spareTime) {}

Object* TimeEventList::clone() const { return new TimeEventList(*this); }

Iterator* TimeEventList::newIterator() const { return new TimeEventIterator(*this); }

ITimeEventDataEnumerator* TimeEventList::createEnumerator() { return new TimeEventIterator(*this); }

// An event carries its own links and can stand in one chain only; linking it a second time would
// break the first. Null is refused without a warning.
bool TimeEventList::mayJoin(const TimeEvent* event) {
    if (!event) return false;
    if (event->getList()) {
        debugWarning("Time events: an event that stands in a list was refused\n");
        return false;
    }
    return true;
}

namespace {
bool isTimeEvent(const Object* object) { return object && object->canCast(TimeEvent::typeInfo); }
} // namespace

// The type is checked before linking because getFirst, getLast and the walks cast every link to
// TimeEvent without a test. eventJoined runs only after the base class accepted the object.
bool TimeEventList::add(Object* object) {
    if (!isTimeEvent(object) || !LinkableList::add(object)) return false;
    eventJoined(*static_cast<TimeEvent*>(object));
    return true;
}

bool TimeEventList::addSorted(Object* object) {
    if (!isTimeEvent(object) || !LinkableList::addSorted(object)) return false;
    eventJoined(*static_cast<TimeEvent*>(object));
    return true;
}

bool TimeEventList::insertBefore(Linkable* position, Object* object) {
    if (!isTimeEvent(object) || !LinkableList::insertBefore(position, object)) return false;
    eventJoined(*static_cast<TimeEvent*>(object));
    return true;
}

bool TimeEventList::insertAfter(Linkable* position, Object* object) {
    if (!isTimeEvent(object) || !LinkableList::insertAfter(position, object)) return false;
    eventJoined(*static_cast<TimeEvent*>(object));
    return true;
}

bool TimeEventList::addEvent(TimeEvent* event) {
    if (!mayJoin(event)) return false;
    insertByStart(event);
    return true;
}

// Needs a list already in start order. Appending is tried first, so events that arrive in order
// cost no walk. Otherwise it goes back from the tail to an event not later than x, then forward
// past equal starts: with 1, 2, 2, 5 a new 2 lands just before the 5.
void TimeEventList::insertByStart(TimeEvent* event) {
    const double x = event->getStart();
    TimeEvent* last = getLast();
    if (!last || x >= last->getStart()) {
        add(event);
        return;
    }
    TimeEvent* walk = last;
    while (walk && walk->getStart() > x)
        walk = walk->getPreviousEvent();
    // Every event starts later than x, so the forward walk stops at the first one at once and the
    // new event goes to the front.
    if (!walk) walk = getFirst();
    while (walk && walk->getStart() <= x)
        walk = walk->getNextEvent();
    if (walk)
        insertBefore(walk, event);
    else
        add(event);
}

// These two skip addEvent, so in a list with ids the event keeps the id it has, even -1. The
// caller must pick a position that keeps the start order.
bool TimeEventList::insertEventBefore(TimeEvent* position, TimeEvent* event) {
    return mayJoin(event) && insertBefore(position, event);
}

bool TimeEventList::insertEventAfter(TimeEvent* position, TimeEvent* event) {
    return mayJoin(event) && insertAfter(position, event);
}

// The first hit from the tail is the nearest one only while the list is in start order. With
// starts 1, 2, 2, 5 and t = 2 this gives the event at 1, and findEventAfter the one at 5.
TimeEvent* TimeEventList::findEventBefore(double t) const {
    for (TimeEvent* event = getLast(); event; event = event->getPreviousEvent())
        if (event->getStart() < t) return event;
    return nullptr;
}

TimeEvent* TimeEventList::findEventAfter(double t) const {
    for (TimeEvent* event = getFirst(); event; event = event->getNextEvent())
        if (event->getStart() > t) return event;
    return nullptr;
}

// Only the event's present position is covered, so a move needs a call before and another after
// it. The added 1e-8 keeps the range of an event without length from being empty, which
// flushChanges would skip.
void TimeEventList::noteChange(const TimeEvent& event) {
    changedStart = std::min(changedStart, event.getStart());
    changedEnd = std::max(changedEnd, std::max(event.getEndTime(), event.getStart() + 1e-8));
}

void TimeEventList::flushChanges() {
    if (!(changedStart < changedEnd)) return;
    Message changed("changed");
    // The signal goes out before the range is reset, so receivers can still read what changed from
    // getChangedStart and getChangedEnd.
    signal(changed);
    changedStart = kEmptyRangeStart;
    changedEnd = kEmptyRangeEnd;
}

bool TimeEventList::loadListFields(const Storage&) { return true; }
bool TimeEventList::saveListFields(const OutputStorage&) const { return true; }
TimeEvent* TimeEventList::createEvent(const Attributes&) const { return nullptr; }

bool TimeEventList::load(const Storage& storage) {
    removeAll();
    if (!loadListFields(storage)) return false;
    Attributes& list = storage.getAttributes();
    if (!isUntypedStorage(storage)) {
        Variant value;
        while (list.unqueueAttribute("", value)) {
            // A value that is no object ends the reading, while an object of another class is
            // merely skipped.
            if (!value.isObject()) break;
            Object* object = Object::castFrom(value.asUnknown());
            if (object && object->canCast(TimeEvent::typeInfo)) {
                auto* event = static_cast<TimeEvent*>(object);
                event->retain(); // the list's reference; value lets go of its own
                // A refused event was not taken over, so the reference added above is given back.
                if (!addEvent(event)) event->release();
            }
            value.clear();
        }
    } else if (const ObjectRef<Iterator> entries =
                   adoptRef(Attributes::newQueueIterator(list, "events", Attributes::typeInfo))) {
        while (!entries->done()) {
            Object* item = entries->next();
            if (!item) continue;
            auto& entry = static_cast<Attributes&>(*item);
            TimeEvent* event = createEvent(entry);
            if (!event) continue;
            const Storage inner(entry, storage.getArchive());
            // An event that fails to load or to join is dropped alone; the remaining entries are
            // still read and load succeeds.
            if (!event->load(inner) || !addEvent(event)) event->release();
        }
    }
    eventsLoaded();
    return true;
}

bool TimeEventList::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    {
        JsonAttributeBuilder builder(list, true);
        if (!saveListFields(OutputStorage(builder))) return false;
    }
    if (!isUntypedStorage(storage)) {
        for (TimeEvent* event = getFirst(); event; event = event->getNextEvent()) {
            Variant value;
            value.setObject(event);
            if (!list.queueAttribute("", value, IAttributes::kShare)) return false;
        }
        return true;
    }
    // All events are saved into separate lists first, so a failure halfway leaves no partial
    // "events" behind.
    std::vector<ObjectRef<Attributes>> saved;
    for (TimeEvent* event = getFirst(); event; event = event->getNextEvent()) {
        ObjectRef<Attributes> entry = makeRef<Attributes>();
        if (!event->save(Storage(*entry, storage.getArchive()))) {
            debugWarning("Time events: an event failed to save; the list's events were not written\n");
            return false;
        }
        saved.push_back(std::move(entry));
    }
    if (saved.empty()) return true;
    for (ObjectRef<Attributes>& entry : saved) {
        Variant value;
        value.setObject(entry.get());
        list.queueAttribute("events", value, IAttributes::kShare);
    }
    return true;
}

bool TimeEventList::saveOutput(const OutputStorage& storage) const {
    if (!saveListFields(storage)) return false;
    IAttributeHandler& out = storage.getReceiver();
    // Unlike save, this writes the array even when the list is empty.
    out.beginArray(String("events"));
    for (TimeEvent* event = getFirst(); event; event = event->getNextEvent()) {
        out.beginObject(String());
        if (!event->saveOutput(storage)) return false;
        out.endObject();
    }
    out.endArray();
    return true;
}

// ---- TimeEventWithIDList ---------------------------------------------------------------------------------

DEFINE_CLASS(TimeEventWithIDList, TimeEventList, "TimeEventWithIDList");

// The base is built empty and the events are cloned here, because a clone may come without its id,
// as SymbolicControlEvent's does. The id is set before add so that eventJoined records it in
// highestID.
TimeEventWithIDList::TimeEventWithIDList(const TimeEventWithIDList& other)
    : TimeEventList(), lastID(other.lastID) {
    for (TimeEvent* event = other.getFirst(); event; event = event->getNextEvent()) {
        auto* copy = static_cast<TimeEvent*>(event->clone());
        if (!copy) continue;
        copy->setID(event->getID());
        add(copy);
    }
}

Object* TimeEventWithIDList::clone() const { return new TimeEventWithIDList(*this); }

bool TimeEventWithIDList::isIDUsed(std::int32_t id) const {
    // Nothing held lies above highestID, so a fresh id usually passes without a walk.
    if (id > highestID) return false;
    for (TimeEvent* event = getFirst(); event; event = event->getNextEvent())
        if (event->getID() == id) return true;
    return false;
}

// The first id handed out is 1. With lastID 3 and an event that brought its own id 4, the search
// passes 4 and gives 5.
void TimeEventWithIDList::assignID(TimeEvent& event) {
    if (event.getID() == -1) {
        std::int32_t id = lastID == -1 ? 1 : lastID + 1;
        // An id kept by an event added with its own must not be handed out again.
        while (isIDUsed(id))
            ++id;
        lastID = id;
        event.setID(id);
    }
    eventJoined(event);
}

// The bound only rises; removing an event does not lower it, which costs at most a needless
// search.
void TimeEventWithIDList::eventJoined(TimeEvent& event) {
    if (event.getID() > highestID) highestID = event.getID();
}

bool TimeEventWithIDList::addEvent(TimeEvent* event) {
    // Checked before assignID, so a refused event neither uses up an id nor has its own changed.
    if (!mayJoin(event)) return false;
    assignID(*event);
    insertByStart(event);
    return true;
}

// Numbering goes on after the highest id loaded: 2, 7, 5 make lastID 7 and the next id 8. An empty
// list gives -1, so numbering starts at 1 again.
void TimeEventWithIDList::eventsLoaded() {
    lastID = -1;
    for (TimeEvent* event = getFirst(); event; event = event->getNextEvent())
        lastID = std::max(lastID, event->getID());
    highestID = std::max(highestID, lastID);
}

// ---- TimeEventIterator -----------------------------------------------------------------------------------

TimeEventIterator::TimeEventIterator(const TimeEventList& list)
    : list(list), current(list.getFirst()), expectedChanges(list.getChangeCount()) {
    // The cast is needed because retain changes the count of a list held as const; the destructor
    // gives this reference back.
    const_cast<TimeEventList&>(list).retain();
}

TimeEventIterator::~TimeEventIterator() { const_cast<TimeEventList&>(list).release(); }

bool TimeEventIterator::stillValid() const {
    const bool valid = list.getChangeCount() == expectedChanges;
    assert(valid && "a time-event list changed while it was walked");
    return valid;
}

// Taking the change count anew lets a walk that a change had ended start over.
void TimeEventIterator::first() {
    current = list.getFirst();
    expectedChanges = list.getChangeCount();
}

void TimeEventIterator::last() {
    current = list.getLast();
    expectedChanges = list.getChangeCount();
}

Object* TimeEventIterator::next() {
    // This test must come before current is touched, as the change may have removed that very
    // event.
    if (!stillValid()) return current = nullptr;
    TimeEvent* event = current;
    if (event) current = event->getNextEvent();
    return event;
}

// Returns the current event and then steps back. After next gave the first of three events,
// previous gives the second, not the first again. Once next has run off the end, last must be
// called before walking back.
Object* TimeEventIterator::previous() {
    if (!stillValid()) return current = nullptr;
    TimeEvent* event = current;
    if (event) current = event->getPreviousEvent();
    return event;
}

bool TimeEventIterator::done() const {
    // Compares the count directly instead of calling stillValid, so asking does not trip the
    // assertion.
    return current == nullptr || list.getChangeCount() != expectedChanges;
}

ITimeEventData* TimeEventIterator::nextData() {
    auto* event = static_cast<TimeEvent*>(next());
    // The cast relies on the list holding time events only; a null from next stays null.
    return event;
}

} // namespace tz
