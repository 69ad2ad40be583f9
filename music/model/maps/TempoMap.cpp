/*
 * Converts between quarters and seconds over a sorted list of tempo segments, a tempo being
 * seconds per quarter, constant or ramping linearly. Queries read the current list; edits change
 * the spare one between beginEdit and endEdit, which recomputes the derived ends and seconds and
 * swaps the two. Loading merges stored records into the spare list, unless a stored envelope
 * supplies the map instead, and saving writes one record per segment. After segments are loaded,
 * the optional envelope is refilled from them.
 */
#include "music/model/maps/TempoMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/settings/Configuration.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/StoredValues.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {

namespace {

TempoMap::EnvelopeFactory envelopeFactory = nullptr;

// The area under the tempo over quarters: 4 quarters at 0.5 last 2 s, a ramp from 0.5 to 1 over 4
// quarters lasts 0.75 * 4 = 3 s. The segment's end must be set first.
double durationOf(const TempoSegment& s) {
    const double length = s.end - s.start;
    switch (s.curveType) {
    case TempoSegment::kConstant:
        return s.startTempo * length;
    case TempoSegment::kLinear:
        return (s.startTempo + s.endTempo) / 2 * length;
    default:
        return 0;
    }
}

// Binary search over half-open spans. A time equal to a segment's end belongs to the next one:
// with starts 0 and 4, time 4 finds the second. When no span holds the time, the last segment
// probed is returned, so a caller that needs an exact start has to compare it; null means an empty
// list.
template <class List, class Segment>
Segment* findIn(List& list, double time) {
    const std::int32_t n = list.getCount();
    if (n == 0) return nullptr;
    if (time < 0) return &list[0];
    if (time == kOpenEnd) return &list[n - 1];
    if (n == 1) return &list[0];
    // hi starts at the last index: a time past the last end must not read past the list.
    std::int32_t lo = 0, hi = n - 1, mid = 0;
    while (lo <= hi) {
        mid = lo + (hi - lo) / 2;
        if (time >= list[mid].end)
            lo = mid + 1;
        else if (time < list[mid].start)
            hi = mid - 1;
        else
            return &list[mid];
    }
    return &list[mid];
}

} // namespace

// ---- TempoSegmentData ------------------------------------------------------------------------------------

DEFINE_CLASS(TempoSegmentData, Object, "TempoSegmentData");

TempoSegmentData::TempoSegmentData(const TempoSegment& segment)
    : curveType(segment.curveType), startTempo(segment.startTempo), endTempo(segment.endTempo),
      start(segment.start), end(segment.end), startSeconds(segment.startSeconds), id(segment.id) {}

TempoSegmentData::TempoSegmentData(const TempoSegmentData& other)
    : Object(), curveType(other.curveType), startTempo(other.startTempo), endTempo(other.endTempo),
      start(other.start), end(other.end), startSeconds(other.startSeconds), id(other.id) {}

Object* TempoSegmentData::clone() const { return new TempoSegmentData(*this); }

std::int32_t TempoSegmentData::compare(const Object& other) const {
    if (!other.canCast(TempoSegmentData::typeInfo)) return Object::compare(other);
    const double otherStart = static_cast<const TempoSegmentData&>(other).start;
    return start < otherStart ? -1 : start > otherStart ? 1 : 0;
}

bool TempoSegmentData::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    std::int32_t curve = 0;
    storedvalue::readInt32(list, "curveType", curve);
    curveType = curve != 0 ? TempoSegment::kLinear : TempoSegment::kConstant;
    double tempo = 0;
    if (storedvalue::readDouble(list, "tempo", tempo)) {
        startTempo = endTempo = tempo;
    } else {
        storedvalue::readDouble(list, "startTempo", startTempo);
        storedvalue::readDouble(list, "endTempo", endTempo);
    }
    storedvalue::readDouble(list, "start", start);
    end = start;
    storedvalue::readDouble(list, "end", end);
    double seconds = 0;
    if (storedvalue::readDouble(list, "startSeconds", seconds)) {
        startSeconds = seconds;
        // The id carries the fixed-start mark: mergeStored tests it to decide whether startSeconds
        // counts.
        if (seconds != 0) id = TempoSegment::kFixedStartId;
    }
    return true;
}

bool TempoSegmentData::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    list.setAttribute("curveType", Variant(curveType));
    if (startTempo == endTempo) {
        list.setAttribute("tempo", Variant(startTempo));
    } else {
        list.setAttribute("startTempo", Variant(startTempo));
        list.setAttribute("endTempo", Variant(endTempo));
    }
    list.setAttribute("start", Variant(start));
    if (end != start) list.setAttribute("end", Variant(end));
    if (id <= TempoSegment::kFixedStartId) list.setAttribute("startSeconds", Variant(startSeconds));
    return true;
}

// ---- TempoMap --------------------------------------------------------------------------------------------

DEFINE_CLASS(TempoMap, Object, "TempoMap");

TempoMap::TempoMap() : current(5), spare(5) {
    // Reserving can only fail without memory; the lists then grow on demand.
    (void)current.reserve(kReservedSegments);
    (void)spare.reserve(kReservedSegments);
    // A new map holds one segment at 0.5 seconds per quarter, 60 / 0.5 = 120 beats per minute. It
    // takes id 0, so nextId goes on from 1.
    TempoSegment first;
    first.startTempo = first.endTempo = 0.5;
    first.id = 0;
    nextId = 1;
    if (current.append(first)) updateSeconds(current);
    if (isEnvelopeEnabled()) {
        envelope = adoptRef(envelopeFactory());
        if (envelope) envelope->buildTempoMap(*this, nullptr);
    }
}

TempoMap::TempoMap(const TempoMap& other)
    : Object(), nextId(other.nextId), editDepth(0), current(other.current), spare(other.spare) {
    if (other.envelope) envelope = adoptRef(other.envelope->cloneEnvelope());
    if (current.isEmpty()) { // the copy found no memory: a map is never empty
        TempoSegment first;
        first.startTempo = first.endTempo = 0.5;
        first.id = 0;
        if (current.append(first)) updateSeconds(current);
    }
}

TempoMap::~TempoMap() = default;

Object* TempoMap::clone() const { return new TempoMap(*this); }

void TempoMap::setEnvelopeFactory(EnvelopeFactory factory) {
    TZ_ASSERT_MAIN_THREAD();
    envelopeFactory = factory;
}

bool TempoMap::isEnvelopeEnabled() {
    return envelopeFactory != nullptr && SystemConfiguration::tempoEnvelopeEnabled.getBool();
}

// Linear in the reciprocal of the tempo: 6 gives 0, 0.15 gives 1, and 0.5 gives 0.3077 - 0.0256 =
// 0.2821. Nothing is clamped, so other tempos can fall outside 0 to 1.
double TempoMap::envelopeValueOf(double secondsPerQuarter) {
    if (secondsPerQuarter == 0) return 0;
    return 0.15384615384615385 / secondsPerQuarter - 0.02564102564102564;
}

// 60 seconds per quarter is 1 beat per minute, 0.006 is 10,000. Zero must stay out because
// secondsToQuarters divides by the tempo.
bool TempoMap::isUsableTempo(double secondsPerQuarter) {
    return secondsPerQuarter >= 0.006 && secondsPerQuarter <= 60; // also false for no number
}

// Only the outermost call copies; a nested edit goes on with the same spare list and so keeps the
// outer edit's changes.
void TempoMap::beginEdit() {
    TZ_ASSERT_MAIN_THREAD();
    if (editDepth++ == 0 && !spare.copyFrom(current)) spare.clear();
}

// A call without a matching beginEdit is ignored. Only the outermost one swaps, after the seconds
// are recomputed, so queries see the edit as a whole. An empty spare list is not taken over: the
// map keeps its segments.
void TempoMap::endEdit() {
    TZ_ASSERT_MAIN_THREAD();
    if (editDepth <= 0) return;
    if (--editDepth > 0) return;
    updateSeconds(spare);
    if (!spare.isEmpty()) current.swap(spare);
}

TempoSegment* TempoMap::findSegment(TempoSegmentList& list, double time) {
    return findIn<TempoSegmentList, TempoSegment>(list, time);
}

const TempoSegment* TempoMap::findSegment(const TempoSegmentList& list, double time) {
    return findIn<const TempoSegmentList, const TempoSegment>(list, time);
}

// Equal starts stay in insertion order, the newer after the older. Ends and seconds around the new
// segment are stale until updateSeconds runs.
bool TempoMap::insertSorted(TempoSegmentList& list, const TempoSegment& segment) {
    const std::int32_t n = list.getCount();
    for (std::int32_t i = 0; i < n; ++i)
        if (list[i].start > segment.start) return list.insertAt(i, segment);
    return list.append(segment);
}

// The start must match exactly, and only the first match goes. Ends and seconds are again left to
// updateSeconds.
bool TempoMap::removeAt(TempoSegmentList& list, double time) {
    for (std::int32_t i = 0, n = list.getCount(); i < n; ++i)
        if (list[i].start == time) {
            list.removeAt(i);
            return true;
        }
    return false;
}

// Rebuilds ends and seconds in one forward pass over a list sorted by start. With tempo 0.5 from 0
// and a second segment at quarter 4, the first ends at 2 s and the second starts there. If the
// second is fixed at 3 s, the first's endSeconds moves to 3, leaving 1 s that its own length does
// not fill.
void TempoMap::updateSeconds(TempoSegmentList& list) {
    const std::int32_t n = list.getCount();
    for (std::int32_t i = 0; i < n; ++i) {
        TempoSegment& s = list[i];
        if (!s.hasFixedStart())
            s.startSeconds = i == 0 ? 0 : list[i - 1].endSeconds;
        else if (i > 0)
            list[i - 1].endSeconds = s.startSeconds;
        if (i == n - 1) {
            s.end = s.endSeconds = kOpenEnd;
        } else {
            s.end = list[i + 1].start;
            s.endSeconds = s.startSeconds + durationOf(s);
        }
    }
}

// Finds the segment by its seconds, then inverts its duration. Before 0 the first start tempo
// extends backwards: -1 s at 0.5 gives -2 quarters. A constant 0.5 starting at quarter 4 and 2 s
// gives 4 + 1 / 0.5 = 6 for 3 s.
double TempoMap::secondsToQuarters(double seconds) const {
    const std::int32_t n = current.getCount();
    if (n == 0) return 0;
    if (seconds < 0) return seconds / current[0].startTempo;
    const TempoSegment* s = &current[0];
    if (n > 1) {
        std::int32_t lo = 0, hi = n - 1, mid = 0;
        while (lo <= hi) {
            mid = lo + (hi - lo) / 2;
            if (seconds >= current[mid].endSeconds)
                lo = mid + 1;
            else if (seconds < current[mid].startSeconds)
                hi = mid - 1;
            else
                break;
        }
        s = &current[mid];
    }
    if (s->curveType == TempoSegment::kConstant || s->startTempo == s->endTempo)
        return s->start + (seconds - s->startSeconds) / s->startTempo;
    if (s->curveType != TempoSegment::kLinear) return 0;
    const double x = seconds - s->startSeconds;
    // A fixed start after the ramp can leave a gap past the ramp's own length, where the root below turns
    // negative: there the ramp's end tempo holds, as a constant segment's tempo does.
    const double length = durationOf(*s);
    if (s->end < kOpenEnd && x > length) return s->end + (x - length) / s->endTempo;
    // For a ramp from 0.5 to 1 over 4 quarters, k is 0.125 and x = 1.25 gives 2.5 / (sqrt(0.5625)
    // + 0.5) = 2 quarters. The max keeps the root's argument from going negative.
    const double k = (s->endTempo - s->startTempo) / (s->end - s->start);
    const double c = s->startTempo;
    // The inverse of x = c u + k u^2 / 2 in the form without cancellation: (sqrt(c^2 + 2kx) - c) / k loses
    // every digit when k is tiny, as in the last segment, whose end lies at the open end.
    return s->start + 2 * x / (std::sqrt(std::max(0.0, c * c + 2 * k * x)) + c);
}

// Adds the area under the tempo since the segment's start: 2 quarters into a ramp from 0.5 to 1
// over 4 give (1 + 0.25) * 2 / 2 = 1.25 s.
double TempoMap::quartersToSeconds(double quarters) const {
    if (current.isEmpty()) return 0;
    if (quarters < 0) return quarters * current[0].startTempo;
    const TempoSegment& s = *findSegment(current, quarters);
    const double u = quarters - s.start;
    if (s.curveType == TempoSegment::kLinear && s.startTempo != s.endTempo) {
        const double k = (s.endTempo - s.startTempo) / (s.end - s.start);
        return s.startSeconds + (2 * s.startTempo + k * u) * u / 2;
    }
    return s.startSeconds + s.startTempo * u;
}

double TempoMap::tempoAt(double quarters) const {
    if (current.isEmpty()) return 0.5;
    if (quarters < 0) return current[0].startTempo;
    const TempoSegment& s = *findSegment(current, quarters);
    if (s.curveType == TempoSegment::kLinear && s.startTempo != s.endTempo)
        return s.startTempo + (s.endTempo - s.startTempo) / (s.end - s.start) * (quarters - s.start);
    return s.startTempo;
}

// Works on the spare list, so it must run inside an edit. A record can pass two steps: a fixed
// start first inserts a constant segment holding the seconds, then the constant or linear step
// finds it at the same start and sets its final curve, leaving its id alone.
void TempoMap::mergeStored(const TempoSegmentData& o) {
    if (o.id <= TempoSegment::kFixedStartId) {
        const TempoSegment* s = findSegment(spare, o.start);
        if (!s || s->startSeconds != o.startSeconds || s->start != o.start || s->startTempo != o.startTempo) {
            TempoSegment fixed;
            fixed.startTempo = fixed.endTempo = o.startTempo;
            fixed.start = o.start;
            fixed.startSeconds = o.startSeconds;
            fixed.id = ~nextId++;
            if (insertSorted(spare, fixed)) updateSeconds(spare);
        }
    }
    if (o.curveType == TempoSegment::kConstant && o.start >= 0) {
        TempoSegment* s = findSegment(spare, o.start);
        // A record at an existing start overwrites that segment instead of adding one. The quarter
        // bounds stay, so later searches still work and the seconds can wait for endEdit.
        if (s && s->start == o.start) {
            s->curveType = TempoSegment::kConstant;
            s->startTempo = s->endTempo = o.startTempo;
        } else {
            TempoSegment constant;
            constant.startTempo = constant.endTempo = o.startTempo;
            constant.start = o.start;
            constant.id = nextId++;
            if (insertSorted(spare, constant)) updateSeconds(spare);
        }
    }
    if (o.curveType == TempoSegment::kLinear) {
        TempoSegment* s = findSegment(spare, o.start);
        if (s && s->start == o.start) {
            s->end = o.end;
            s->startTempo = o.startTempo;
            s->endTempo = o.endTempo;
            s->curveType = TempoSegment::kLinear;
        } else {
            TempoSegment linear;
            linear.curveType = TempoSegment::kLinear;
            linear.startTempo = o.startTempo;
            linear.endTempo = o.endTempo;
            linear.start = o.start;
            linear.end = o.end;
            linear.id = nextId++;
            (void)insertSorted(spare, linear);
        }
        // Needed after both branches, as the stored end is provisional: it becomes the next
        // segment's start, or kOpenEnd when the ramp is last.
        updateSeconds(spare);
    }
}

bool TempoMap::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& list = storage.getAttributes();
    if (envelope) {
        Variant stored;
        if (list.getAttribute(stored, "envelope"))
            if (Attributes* points = Attributes::cast(stored.asUnknown())) {
                const Storage inner(*points, storage.getArchive());
                // A non-empty envelope wins and the stored segments are skipped; one that fails to
                // load or is empty falls through to them.
                if (envelope->loadEnvelope(inner) && !envelope->isEnvelopeEmpty()) return true;
            }
    }

    // The edit starts from the segments the map already has, so stored ones are merged with those.
    beginEdit();
    std::int32_t dropped = 0;
    while (const ObjectRef<TempoSegmentData> o = Attributes::unqueueObject<TempoSegmentData>(list, "")) {
        const bool linear = o->curveType == TempoSegment::kLinear;
        // Tested before merging, since a bad value would spread through updateSeconds to the
        // segments after it. endTempo matters only for a ramp, startSeconds only for a fixed
        // start.
        if (!isUsableTempo(o->startTempo) || (linear && !isUsableTempo(o->endTempo)) ||
            !std::isfinite(o->start) ||
            (o->id <= TempoSegment::kFixedStartId && !std::isfinite(o->startSeconds))) {
            ++dropped;
            continue;
        }
        mergeStored(*o);
    }
    endEdit();
    if (dropped > 0)
        debugWarning(
            "Tempo map: %d stored segment(s) with a tempo outside 1 to 10,000 beats per minute, or a start "
            "that is no finite number, were dropped\n",
            dropped);

    if (envelope) {
        // Has to follow endEdit, which brings the merged list into current. Each segment gives a
        // point at its start and, unless it is open, one at its end.
        envelope->removeAllPoints();
        for (const TempoSegment& s : current) {
            envelope->addTempoPoint(s.start, envelopeValueOf(s.startTempo));
            if (s.end < kOpenEnd) envelope->addTempoPoint(s.end, envelopeValueOf(s.endTempo));
        }
    }
    return true;
}

bool TempoMap::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    // The segments are written as well as the envelope, which gives load something to fall back
    // on.
    if (envelope && !envelope->isEnvelopeEmpty()) {
        ObjectRef<Attributes> points = makeRef<Attributes>();
        const Storage inner(*points, storage.getArchive());
        if (envelope->saveEnvelope(inner))
            setObjectAttribute(list, "envelope", points.detach(), IAttributes::kAdopt);
    }
    for (const TempoSegment& segment : current)
        queueObjectAttribute(list, "", makeRef<TempoSegmentData>(segment).detach(), IAttributes::kAdopt);
    return true;
}

} // namespace tz
