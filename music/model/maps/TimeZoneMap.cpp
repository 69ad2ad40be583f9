/*
 * Keeps a song's time zones in a counted list and converts them to and from stored TimeZone
 * objects. Zones stay in the order they were added, and a lookup takes the last one in the list
 * that has started, so they should be added by ascending start. load puts a new list in place of
 * the old one, which iterators may still hold, while addZone extends the shared list directly.
 */
#include "music/model/maps/TimeZoneMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "music/model/maps/SongMaps.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

/** A present "start" or "end": a number as it is, any other kind of value 0. */
void readTime(const Attributes& list, const char* name, double& out) {
    Variant value;
    // An absent key leaves out unchanged, unlike a present value that is not a number.
    if (list.getAttribute(value, name)) out = value.isNumeric() ? value.asDouble() : 0;
}

} // namespace

// ---- TimeZone --------------------------------------------------------------------------------------------

DEFINE_CLASS(TimeZone, Object, "TimeZone");

Object* TimeZone::clone() const { return new TimeZone(*this); }

bool TimeZone::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    readTime(list, "start", start);
    readTime(list, "end", end);
    // Needs both times read first. It only shortens a zone: an end within kTimeZoneLength of the
    // start is kept.
    if (end > start + kTimeZoneLength) end = start + kTimeZoneLength;
    // Cleared first, so a missing name, or an object in its place, gives an empty name and not the
    // earlier one.
    name.clear();
    Variant value;
    // A name that looks like a number comes back from a document as one: its text is the name.
    if (list.getAttribute(value, "name") && !value.isObject()) value.toString(name);
    return true;
}

bool TimeZone::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    list.setAttribute("start", Variant(start));
    list.setAttribute("end", Variant(end));
    list.setAttribute("name", Variant(name));
    return true;
}

bool TimeZone::toString(String& text) const {
    text = name;
    return true;
}

// ---- TimeZoneIterator ------------------------------------------------------------------------------------

bool TimeZoneIterator::next(TimeZoneRecord& zone) {
    if (!list || index < 0 || index >= list->zones.getCount()) return false;
    const TimeZoneEntry& entry = list->zones[index++];
    zone.start = entry.start;
    zone.end = entry.end;
    // The limit is derived from the start and never stored; it is the latest end that
    // TimeZone::load accepts.
    zone.limit = entry.start + kTimeZoneLength;
    zone.name = entry.name;
    return true;
}

// ---- TimeZoneMap -----------------------------------------------------------------------------------------

DEFINE_CLASS(TimeZoneMap, Object, "TimeZoneMap");

TimeZoneMap::TimeZoneMap() : list(makeRef<TimeZoneList>()) {}

// The copy gets a list of its own, because sharing the counted one would let addZone on either map
// change both. If the copying fails there is only a warning, and the new map is still constructed.
TimeZoneMap::TimeZoneMap(const TimeZoneMap& other) : Object(), list(makeRef<TimeZoneList>()) {
    if (!list->zones.copyFrom(other.list->zones))
        debugWarning("Time-zone map: no room to copy %d zones\n", other.list->zones.getCount());
}

Object* TimeZoneMap::clone() const { return new TimeZoneMap(*this); }

// A zone's end is not looked at: with zones 0 to 60 and 100 to 150, second 80 still belongs to the
// first. The result is null when there are no zones, or for a time from 0 on that lies before
// every start. The pointer refers to an element of the list, so don't keep it across addZone or
// load.
const TimeZoneEntry* TimeZoneMap::getZoneAt(double seconds) const {
    const SegmentArray<TimeZoneEntry>& zones = list->zones;
    if (zones.isEmpty()) return nullptr;
    if (seconds < 0) return &zones[0];
    for (std::int32_t i = zones.getCount() - 1; i >= 0; --i)
        if (zones[i].start <= seconds) return &zones[i];
    return nullptr;
}

// Copies the entry out, so the record does not depend on the list afterwards.
bool TimeZoneMap::getZoneRecordAt(TimeZoneRecord& zone, double seconds) const {
    const TimeZoneEntry* entry = getZoneAt(seconds);
    if (!entry) return false;
    zone.start = entry->start;
    zone.end = entry->end;
    zone.limit = entry->start + kTimeZoneLength;
    zone.name = entry->name;
    return true;
}

bool TimeZoneMap::addZone(double start, double end, const String& name) {
    // Neither order nor overlap is checked, and the end is not capped here.
    return list->zones.append(TimeZoneEntry{start, end, name});
}

ObjectRef<ITimeZoneIterator> TimeZoneMap::createIterator() const {
    // Without zones the reference is empty, so callers have to test it before calling next.
    if (list->zones.isEmpty()) return {};
    return makeRef<TimeZoneIterator>(list.get());
}

bool TimeZoneMap::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& stored = storage.getAttributes();
    // Filled aside, so the zones in use stay whole until the assignment below. With nothing queued
    // the map ends up without zones.
    ObjectRef<TimeZoneList> loaded = makeRef<TimeZoneList>();
    while (const ObjectRef<TimeZone> zone = Attributes::unqueueObject<TimeZone>(stored, "")) {
        // A failed append ends the reading, but the zones read so far still replace the old ones.
        if (!loaded->zones.append(TimeZoneEntry{zone->start, zone->end, zone->name})) {
            debugWarning("Time-zone map: no room for more than %d zones; the rest is not read\n",
                         loaded->zones.getCount());
            break;
        }
    }
    // Iterators and lookups in progress keep the list they hold.
    list = loaded;
    return true;
}

bool TimeZoneMap::save(const Storage& storage) const {
    Attributes& stored = storage.getAttributes();
    for (const TimeZoneEntry& zone : list->zones)
        queueObjectAttribute(stored, "", makeRef<TimeZone>(zone.start, zone.end, zone.name).detach(),
                             IAttributes::kAdopt);
    return true;
}

} // namespace tz
