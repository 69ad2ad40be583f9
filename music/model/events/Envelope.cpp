/*
 * Implements timed value points with optional ramps or bends, the lists that hold them, and the
 * conversion of a tempo envelope into a map of constant tempo segments. The point classes extend
 * one another: record, load and save methods call their base first and then handle their own
 * fields. For a build, the envelope walks its points in list order, window by window where time
 * zones exist, and hands tempos to a writer that fills the map's edit list between beginEdit and
 * endEdit. Aligning to time zones changes the points themselves first and then runs the same
 * build, and both must happen on the main thread.
 */
#include "music/model/events/Envelope.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/TimeZoneMap.h"
#include "music/model/time/IMediaTimeContext.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace tz {

// ---- EnvelopePoint ---------------------------------------------------------------------------------------

DEFINE_CLASS(EnvelopePoint, TimeEvent, "EnvelopePoint");

Object* EnvelopePoint::clone() const { return new EnvelopePoint(*this); }

// NaN and infinity count as 0 here, while the stored value stays as it is for records and saving.
double EnvelopePoint::getUsableValue() const { return std::isfinite(value) ? value : 0.0; }

std::int32_t EnvelopePoint::getVertical() const {
    const double scaled = std::round(getUsableValue() * 10000); // half away from zero
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined: a value of 1e6 scales to 1e10 and gives 2147483647.
    return static_cast<std::int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// Skips list entries of other classes, so callers may step from point to point in a mixed list;
// null means no further point.
EnvelopePoint* EnvelopePoint::getNextPoint() const {
    for (TimeEvent* e = getNextEvent(); e; e = e->getNextEvent())
        if (e->canCast(EnvelopePoint::typeInfo)) return static_cast<EnvelopePoint*>(e);
    return nullptr;
}

void EnvelopePoint::writeRecord(std::byte* record, std::int32_t size) const {
    TimeEvent::writeRecord(record, size);
    // The value takes bytes 24 to 31, and EnvelopeRamp continues at 32 and 40, so moving one
    // offset breaks the layout of the derived class. A record too small for the value gets the
    // base fields only.
    if (size >= kRecordSize) putField<double>(record, 24, value);
}

void EnvelopePoint::readRecord(const std::byte* record, std::int32_t size) {
    TimeEvent::readRecord(record, size);
    // A short record leaves the present value untouched.
    if (size >= kRecordSize) value = getField<double>(record, 24);
}

bool EnvelopePoint::load(const Storage& storage) {
    if (!TimeEvent::load(storage)) return false;
    value = eventkeys::numberOr(storage, "value", 0);
    return true;
}

bool EnvelopePoint::saveOutput(const OutputStorage& storage) const {
    if (!TimeEvent::saveOutput(storage)) return false;
    storage.getReceiver().setValueByName("value", Variant(value));
    return true;
}

// ---- EnvelopeRamp ----------------------------------------------------------------------------------------

DEFINE_CLASS(EnvelopeRamp, EnvelopePoint, "EnvelopeRamp");

Object* EnvelopeRamp::clone() const { return new EnvelopeRamp(*this); }

void EnvelopeRamp::writeRecord(std::byte* record, std::int32_t size) const {
    EnvelopePoint::writeRecord(record, size);
    if (size < kRecordSize) return;
    putField<double>(record, 32, length);
    putField<double>(record, 40, endValue);
}

void EnvelopeRamp::readRecord(const std::byte* record, std::int32_t size) {
    EnvelopePoint::readRecord(record, size);
    if (size < kRecordSize) return;
    length = getField<double>(record, 32);
    endValue = getField<double>(record, 40);
}

bool EnvelopeRamp::load(const Storage& storage) {
    if (!EnvelopePoint::load(storage)) return false;
    length = eventkeys::numberOr(storage, "length", 0);
    endValue = eventkeys::numberOr(storage, "endValue", 0);
    return true;
}

bool EnvelopeRamp::saveOutput(const OutputStorage& storage) const {
    if (!EnvelopePoint::saveOutput(storage)) return false;
    storage.getReceiver().setValueByName("length", Variant(length));
    storage.getReceiver().setValueByName("endValue", Variant(endValue));
    return true;
}

// ---- EnvelopeBendPoint -----------------------------------------------------------------------------------

DEFINE_CLASS(EnvelopeBendPoint, EnvelopePoint, "EnvelopeBendPoint");

Object* EnvelopeBendPoint::clone() const { return new EnvelopeBendPoint(*this); }

namespace {

/** (e^(b x) − 1) / (e^b − 1); b exactly 0 gives 0 everywhere. Large bends use the limit forms, which the
    direct form cannot reach (it overflows to inf / inf). */
double exponentialShape(double b, double x) {
    if (b == 0) return 0;
    // Dividing e^(b x) by e^b gives e^(b (x - 1)). The limit of 700 lies below the point near
    // 709.8 where exp overflows a double.
    if (b > 700) return std::exp(b * (x - 1));
    // Here e^b is practically 0, so the divisor is -1 and the quotient turns into 1 - e^(b x).
    if (b < -700) return 1 - std::exp(b * x);
    double divisor = std::exp(b) - 1;
    // For a tiny bend such as 1e-17, exp(b) rounds to exactly 1 and the division would be 0 / 0.
    // The substitute divisor makes the result 0 instead of NaN.
    if (divisor == 0) divisor = 1e-12;
    return (std::exp(b * x) - 1) / divisor;
}

} // namespace

// Turns x, the elapsed fraction of the time between two points, into the fraction of the value
// change reached by then. The result can leave 0 to 1: a cubic with bend -2 gives -2 * 0.512 + 3 *
// 0.8 = 1.376 at x = 0.8, so callers must cope with overshoot. Unknown curve types are linear.
double EnvelopeBendPoint::shape(std::int32_t curveType, double b, double x) {
    switch (curveType) {
    case kLogarithmic: {
        // Reaches 0 exactly at a bend of -1/12, hence the test below. A bend of 0.5 gives k = 0.35
        // and a shape of about 0.78 at x = 0.5. The test is written with negations so that a NaN
        // bend also ends up linear.
        const double k = 0.6 * b + 0.05;
        // Bends of -1/12 or less leave no logarithm to take: those ramps are linear.
        if (!(b > -1.0 / 12) || !(k > 0)) return x;
        // Must come before the logarithms: in the second form exp(-1 / k) can underflow to 0, and
        // x = 0 would then take the logarithm of 0.
        if (x <= 0) return 0;
        const double e = std::exp(1 / k);
        if (std::isfinite(e)) return k * std::log(1 + x * (e - 1));
        // The same value without the overflow: ln(1 + x(E − 1)) = 1/k + ln(x + (1 − x)/E).
        return 1 + k * std::log(x + (1 - x) * std::exp(-1 / k));
    }
    case kExponential:
        return exponentialShape(b, x);
    case kCubic:
        return b * x * x * x + (1 - b) * x;
    case kSymmetric:
        // The second half is the first one turned about the middle: the results at x = 0.25 and x
        // = 0.75 add up to 1.
        return x <= 0.5 ? 0.5 * exponentialShape(b, 2 * x) : 1 - 0.5 * exponentialShape(b, 2 * (1 - x));
    default:
        return x;
    }
}

bool EnvelopeBendPoint::load(const Storage& storage) {
    if (!EnvelopePoint::load(storage)) return false;
    std::int64_t type = 0;
    // Assigned only when the read succeeds, so a missing curveType keeps the present one.
    if (eventkeys::readInteger(storage, "curveType", type)) curveType = static_cast<std::int32_t>(type);
    eventkeys::readNumber(storage, "bend", bend);
    return true;
}

bool EnvelopeBendPoint::saveOutput(const OutputStorage& storage) const {
    if (!EnvelopePoint::saveOutput(storage)) return false;
    storage.getReceiver().setValueByName("curveType", Variant(curveType));
    storage.getReceiver().setValueByName("bend", Variant(bend));
    return true;
}

// ---- Envelope --------------------------------------------------------------------------------------------

DEFINE_CLASS(Envelope, TimeEventList, "Envelope");

Object* Envelope::clone() const { return new Envelope(*this); }

EnvelopePoint* Envelope::addPoint(double at, double value) {
    auto* point = new EnvelopePoint(at, value);
    addEvent(point);
    return point;
}

// The presence of "bend" alone decides the class. EnvelopeBendPoint writes that key on every save,
// even for a bend of 0, so its points come back as bend points.
TimeEvent* Envelope::createEvent(const Attributes& entry) const {
    if (entry.contains("bend")) return new EnvelopeBendPoint;
    return new EnvelopePoint;
}

bool Envelope::loadListFields(const Storage& storage) {
    stepCount = eventkeys::integerOr(storage, "stepcount", 0);
    // Cleared first, so that loading into a used envelope drops flags the storage does not name.
    envelopeFlags = 0;
    if (eventkeys::flagKey(storage, "bipolar")) envelopeFlags |= kBipolar;
    if (eventkeys::flagKey(storage, "autoreset")) envelopeFlags |= kAutoReset;
    return true;
}

bool Envelope::saveListFields(const OutputStorage& storage) const {
    IAttributeHandler& out = storage.getReceiver();
    // Zero counts and cleared flags are left out; loadListFields reads a missing key as exactly
    // that.
    if (stepCount != 0) out.setValueByName("stepcount", Variant(stepCount));
    if (envelopeFlags & kBipolar) out.setValueByName("bipolar", Variant(1));
    if (envelopeFlags & kAutoReset) out.setValueByName("autoreset", Variant(1));
    return true;
}

// ---- TempoEnvelope ---------------------------------------------------------------------------------------

DEFINE_CLASS(TempoEnvelope, Envelope, "TempoEnvelope");

// A new tempo envelope starts with one point at 0, so its build has a tempo to work from.
TempoEnvelope::TempoEnvelope() { addPoint(0, kDefaultValue); }

// Does not add the default point, which would otherwise join the ones taken over from the other
// envelope.
TempoEnvelope::TempoEnvelope(const TempoEnvelope& other)
    : Implements(other), minimumTempo(other.minimumTempo), maximumTempo(other.maximumTempo) {}

Object* TempoEnvelope::clone() const { return new TempoEnvelope(*this); }

ITempoMapEnvelope* TempoEnvelope::cloneEnvelope() const { return new TempoEnvelope(*this); }

double TempoEnvelope::beatsPerMinute(double value) {
    // Needed before the clamp, which would let NaN through.
    if (!std::isfinite(value)) value = 0;
    // Maps 0 to 10 bpm, 0.5 to 205 and 1 to 400; values outside 0 to 1 are held at the ends.
    return std::clamp(10 + 390 * value, 10.0, 400.0);
}

// 120 bpm gives 0.5. The clamp in beatsPerMinute keeps results between 0.15 and 6 seconds.
double TempoEnvelope::secondsPerQuarter(double value) {
    const double bpm = beatsPerMinute(value);
    return bpm == 0 ? 0 : 60 / bpm;
}

void TempoEnvelope::notify(ISubject*, IMessage& message) {
    // Passes on the end of a transaction only, so observers of the envelope hear once about a
    // group of edits and not about other messages.
    if (std::strcmp(message.getID().str(), "TransactionDone") == 0) signal(message);
}

namespace {

ITempoMapEnvelope* makeTempoEnvelope() { return new TempoEnvelope; }

/** Sets tempos into a map's edit list during a build, counting the segments it adds. */
class TempoMapWriter {
public:
    explicit TempoMapWriter(TempoMap& map) : map(map), list(map.getEditList()) {}

    /** The segment at p gets tempo s, or a new constant segment starts there; false once the cap is
        reached (nothing is added then). */
    bool set(double p, double s) {
        // Taken before the append: afterwards n - 1 is the former last segment and n the new one.
        const std::int32_t n = list.getCount();
        // Positions past the last start (the walk's usual case) append without a search or a full update:
        // only the last segment's end changes.
        if (n > 0 && p > list[n - 1].start) {
            if (!roomForOne()) return false;
            TempoSegment segment = constantAt(p, s);
            segment.id = map.takeNextId();
            if (!list.append(segment)) return false;
            // The former last segment now ends where the new one starts and the new one stays
            // open, which keeps the list free of gaps.
            list[n - 1].end = p;
            list[n].end = kOpenEnd;
            secondsStale = true;
            return true;
        }
        TempoSegment* found = TempoMap::findSegment(list, p);
        // An exact hit changes the tempo in place and uses up no room, so it still works when the
        // cap is reached.
        if (found && found->start == p) {
            found->curveType = TempoSegment::kConstant;
            found->startTempo = found->endTempo = s;
            secondsStale = true;
            return true;
        }
        if (!roomForOne()) return false;
        TempoSegment segment = constantAt(p, s);
        segment.id = map.takeNextId();
        if (!TempoMap::insertSorted(list, segment)) return false;
        updateSeconds();
        return true;
    }

    /** A segment that keeps start seconds z, at lo, unless the one holding lo already does so. */
    void anchor(double lo, double z, double s) {
        // set can leave start seconds out of date when it appends or overwrites, and the test
        // below compares them exactly.
        updateSeconds();
        const TempoSegment* found = TempoMap::findSegment(list, lo);
        if (found && found->start == lo && found->startSeconds == z && found->startTempo == s) return;
        if (!roomForOne()) return;
        TempoSegment segment = constantAt(lo, s);
        segment.startSeconds = z;
        // The complement of a non-negative id is negative, -6 for 5, so an anchored segment cannot
        // share an id with an ordinary one. takeNextId then uses the number up.
        segment.id = ~map.getNextId();
        map.takeNextId();
        if (TempoMap::insertSorted(list, segment)) updateSeconds();
    }

    void updateSeconds() {
        TempoMap::updateSeconds(list);
        secondsStale = false;
    }
    bool isFull() const { return added >= TempoEnvelope::kMaxSegments; }

private:
    TempoMap& map;
    TempoSegmentList& list;
    std::int32_t added = 0;
    bool secondsStale = false;
    bool warned = false;

    static TempoSegment constantAt(double p, double s) {
        TempoSegment segment;
        segment.curveType = TempoSegment::kConstant;
        segment.startTempo = segment.endTempo = s;
        segment.start = p;
        return segment;
    }
    // Counts a segment when it is granted, not when it is inserted, and warns only once per writer
    // however often it refuses.
    bool roomForOne() {
        if (added < TempoEnvelope::kMaxSegments) {
            ++added;
            return true;
        }
        if (!warned)
            debugWarning("Tempo envelope: the build stopped after %d segments\n",
                         TempoEnvelope::kMaxSegments);
        warned = true;
        return false;
    }
};

/** The zones of a context, one window of positions each: [z / 0.15, (z + 360000) / 0.15]. */
class ZoneWindows {
public:
    explicit ZoneWindows(IMediaTimeContext* context) {
        // With any map flag set, or without a context, there is no iterator and the default window
        // from 0 to DBL_MAX stays in force.
        if (context && context->getTimeZoneMapFlags() == 0) zones = context->createTimeZoneIterator();
    }
    bool next() {
        TimeZoneRecord zone;
        // On false the bounds keep their last values, which is why the build may ignore the first
        // result.
        if (!zones || !zones->next(zone)) return false;
        z = zone.start;
        // 0.15 seconds per quarter is the fastest tempo, 400 bpm, so at no allowed tempo can
        // second z fall on a later position. A zone starting at second 360000 begins at position
        // 2400000.
        lo = z / 0.15;
        hi = (z + kTimeZoneLength) / 0.15;
        return true;
    }
    double lo = 0;
    double hi = DBL_MAX;
    double z = 0;

private:
    ObjectRef<ITimeZoneIterator> zones;
};

} // namespace

// Registers the factory through which TempoMap can create this class without knowing it.
void TempoEnvelope::install() {
    TZ_ASSERT_MAIN_THREAD();
    TempoMap::setEnvelopeFactory(&makeTempoEnvelope);
}

void TempoEnvelope::buildTempoMap(TempoMap& map, IUnknown* context) {
    ObjectRef<IMediaTimeContext> face;
    if (context) {
        void* found = nullptr;
        // adoptRef takes over the reference that queryInterface hands out. A context without the
        // interface is treated like no context.
        if (context->queryInterface(IMediaTimeContext::iid, &found) == kResultOk && found)
            face = adoptRef(static_cast<IMediaTimeContext*>(found));
    }
    buildTempoMap(map, face.get());
}

void TempoEnvelope::buildTempoMap(TempoMap& map, IMediaTimeContext* context) {
    TZ_ASSERT_MAIN_THREAD();
    map.beginEdit();
    TempoSegmentList& list = map.getEditList();
    list.clear();
    map.setNextId(0);
    TempoSegment first;
    // Half a second per quarter, 120 bpm, is what remains when the envelope holds no points.
    first.startTempo = first.endTempo = 0.5;
    first.id = 0;
    TempoMapWriter writer(map);
    if (TempoMap::insertSorted(list, first)) writer.updateSeconds();

    ZoneWindows window(context);
    window.next(); // without a zone the window is everything

    auto* point = static_cast<EnvelopePoint*>(nullptr);
    for (TimeEvent* e = getFirst(); e && !point; e = e->getNextEvent())
        if (e->canCast(EnvelopePoint::typeInfo)) point = static_cast<EnvelopePoint*>(e);

    // One turn per window. The current point carries over, so the next window starts with the
    // tempo in force at its beginning.
    while (point) {
        // The window's beginning.
        const double lo = window.lo, hi = window.hi;
        if (lo == 0) {
            // The first point's tempo also covers the time before it, from position 0 on.
            if (point->getStart() > 0) writer.set(0, secondsPerQuarter(point->getUsableValue()));
        } else {
            writer.anchor(lo, window.z, secondsPerQuarter(point->getUsableValue()));
        }
        // The walk over the points of the window.
        for (;;) {
            EnvelopePoint* next = point->getNextPoint();
            // The last point is not written here but after the outer loop.
            if (!next || point->getStart() >= hi) break;
            const double value = point->getUsableValue(), nextValue = next->getUsableValue();
            // No ramp is built when the value stays the same, when the next point lies beyond the
            // window or when this one lies before it; the point then holds a constant tempo.
            if (next->getStart() >= hi || nextValue == value || point->getStart() < lo) {
                if (point->getStart() >= 0) writer.set(point->getStart(), secondsPerQuarter(value));
                const bool pastWindow = next->getStart() >= hi;
                point = next;
                // Leaves only after the step forward, so the next window resumes at the point
                // beyond the boundary.
                if (pastWindow) break;
                continue;
            }
            const double t0 = point->getStart(), t1 = next->getStart(), d = t1 - t0;
            // Of several points at one position only the last counts, which makes a jump; it also
            // avoids dividing by zero in tempoAt.
            if (!(d > 0)) {
                point = next;
                continue;
            }
            const double bpm0 = beatsPerMinute(value), bpm1 = beatsPerMinute(nextValue);
            std::int32_t curve = EnvelopeBendPoint::kLinear;
            double bend = 0;
            // The curve belongs to the point where the ramp starts; the class of the next point
            // does not matter.
            if (point->canCast(EnvelopeBendPoint::typeInfo)) {
                curve = static_cast<EnvelopeBendPoint*>(point)->getCurveType();
                bend = static_cast<EnvelopeBendPoint*>(point)->getBend();
            }
            auto tempoAt = [&](double t) {
                return bpm0 + (bpm1 - bpm0) * EnvelopeBendPoint::shape(curve, bend, (t - t0) / d);
            };
            if (t0 >= 0) writer.set(t0, 60 / bpm0);
            // A quarter of a second expressed in quarters: 0.5 at 120 bpm.
            double step = 0.25 * bpm0 / 60;
            double carry = 0;
            // Starts half a step in, so the exact start tempo covers the first half step. Once the
            // writer is full the loop ends, as further steps could add nothing.
            for (double t = t0 + step / 2; t < t1 && !writer.isFull();) {
                // Samples the middle of the segment about to start at t, held at the ramp's end.
                const double m = std::min(t + step / 2, t1);
                const double tempo = tempoAt(m);
                // Rounds to multiples of 0.06 bpm and carries the remainder on, so rounding errors
                // do not add up along the ramp: 120.05 gives r = 2001, q = 120.06 and a carry of
                // -0.01.
                const double r = std::round((tempo + carry) * 16.666666666666664);
                const double q = r * 0.06;
                // A shape that leaves the range can ask for no tempo at all: the ramp ends there.
                if (!(q > 0) || !std::isfinite(q)) break;
                carry += tempo - q;
                // A ramp that begins before 0 is still stepped through from its start, but only
                // its part from 0 on is written.
                if (t >= 0) writer.set(t, 60 / q);
                step = 0.25 * q / 60;
                t += step;
            }
            point = next;
        }
        // Runs on after the last point, so later zones still get an anchor with that point's
        // tempo.
        if (!window.next()) break;
    }
    // The tempo of the point the walk ended on, at its start.
    if (point && point->getStart() < kOpenEnd && point->getStart() >= 0)
        writer.set(point->getStart(), secondsPerQuarter(point->getUsableValue()));

    // Segments that repeat the tempo before them go, anchored ones aside.
    // One pass that keeps what removal from the last down to the second would keep: each segment is
    // compared with its neighbour as built (removal one by one costs a move per segment).
    std::int32_t kept = list.getCount() > 0 ? 1 : 0;
    double previousTempo = kept ? list[0].startTempo : 0;
    for (std::int32_t i = 1, n = list.getCount(); i < n; ++i) {
        const TempoSegment segment = list[i];
        // Tempos 0.5, 0.5, 0.4, 0.4 shrink to 0.5, 0.4. A segment with fixed start seconds stays
        // even at an equal tempo, because those seconds cannot be derived from the segments before
        // it.
        const bool repeats = !segment.hasFixedStart() && segment.startTempo == previousTempo;
        previousTempo = segment.startTempo;
        if (!repeats) list[kept++] = segment;
    }
    const bool removed = kept < list.getCount();
    while (list.getCount() > kept)
        list.removeAt(list.getCount() - 1);
    if (removed) list[0].start = 0;
    // Appending during the walk does not compute seconds, so this must run before endEdit.
    writer.updateSeconds();
    map.endEdit();
}

// Fits the points to the zones before building: points outside them are removed, a zone passed
// without a point gets one at its start, and at most one point per zone keeps the kZoneStart flag.
// Without zones or points only the build runs.
void TempoEnvelope::alignToTimeZones(TempoMap& map, IUnknown* context) {
    ObjectRef<IMediaTimeContext> face;
    if (context) {
        void* found = nullptr;
        if (context->queryInterface(IMediaTimeContext::iid, &found) == kResultOk && found)
            face = adoptRef(static_cast<IMediaTimeContext*>(found));
    }
    ObjectRef<ITimeZoneIterator> zones = face ? face->createTimeZoneIterator() : nullptr;
    TimeZoneRecord zone;
    if (zones && zones->next(zone) && getFirst()) {
        double r = zone.start / 0.15, s = zone.end / 0.15;
        // Points at the front before -1 go.
        while (TimeEvent* front = getFirst()) {
            if (!(front->getStart() < -1)) break;
            remove(front);
            // remove only unlinks; the list's reference has to be given up separately, and only if
            // the list holds one.
            if (ownsItems()) front->release();
        }
        auto isAnchor = [](const TimeEvent* e) { return e->isFlagSet(EnvelopePoint::kZoneStart); };
        TimeEvent* p = getFirst();
        // True when the front point already marks this zone's start, so that any later flag in the
        // zone is cleared.
        bool seen = p && isAnchor(p) && p->getStart() == r;
        while (p) {
            if (p->getStart() < s) {
                if (isAnchor(p)) {
                    if (seen)
                        p->setFlag(EnvelopePoint::kZoneStart, false);
                    else
                        seen = true;
                }
                p = p->getNextEvent();
                continue;
            }
            // p lies at or past the zone's end. If the point before it lies before r, the zone
            // holds no point and gets one at r with the value of p.
            TimeEvent* before = p->getPreviousEvent();
            if (!before || before->getStart() < r) {
                const double value =
                    p->canCast(EnvelopePoint::typeInfo) ? static_cast<EnvelopePoint*>(p)->getValue() : 0;
                auto* inserted = new EnvelopePoint(r, value);
                if (r > 0) inserted->setFlag(EnvelopePoint::kZoneStart, true);
                // A refused point belongs to nobody and is released here.
                if (!insertEventBefore(p, inserted)) inserted->release();
            }
            if (zones->next(zone)) {
                r = zone.start / 0.15;
                s = zone.end / 0.15;
            } else {
                // With no zone left, the limit moves beyond every ordinary position, so the loop
                // below removes the remaining points.
                r = DBL_MAX;
                s = DBL_MAX;
            }
            seen = isAnchor(p) && p->getStart() == r;
            // Points from p on that lie before the new zone's start go.
            bool anyRemoved = false;
            TimeEvent* walk = p;
            while (walk && walk->getStart() < r) {
                // Read before the removal, since releasing walk may destroy it.
                TimeEvent* following = walk->getNextEvent();
                remove(walk);
                if (ownsItems()) walk->release();
                walk = following;
                anyRemoved = true;
            }
            // After a removal p may be gone, so the walk resumes at the first survivor, or ends on
            // null.
            p = anyRemoved ? walk : p->getNextEvent();
        }
    }
    buildTempoMap(map, face.get());
}

} // namespace tz
