#include "music/views/lyrics/LyricsPosition.h"

#include "foundation/objects/collections/Iterator.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/events/NoteSequence.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplayHost.h"
#include "music/views/lyrics/LyricsDisplayModel.h"

#include <algorithm>
#include <cmath>

namespace tz {

namespace {

constexpr double kSameTime = 1e-9;
// An open end of a range: regions from 0 to beyond it are shown whatever the display range.
constexpr double kUnboundedEnd = 1.8e200;

/** The events a region shows: its filter asked for once per walk, every event without one. */
class ShownEvents {
public:
    explicit ShownEvents(IEventRegion& region) {
        void* face = nullptr;
        if (region.queryInterface(IEventFilter::iid, &face) == kResultOk && face)
            filter = adoptRef(static_cast<IEventFilter*>(face));
    }
    bool accepts(const TimeEvent& event) const { return !filter || filter->acceptsEvent(event); }

private:
    ObjectRef<IEventFilter> filter;
};

/** A region's event starts as seconds on the host's context, as EventRegion::regionToGlobal computes them,
    with the region's start read once: a walk converts many events, and each time made counts the context
    up and down. */
class RegionSeconds {
public:
    RegionSeconds(LyricsDisplayHost& host, const EventRegion& region)
        : context(host.getTimeContext()), format(region.getTimeFormat()), offset(region.getOffset()),
          start(startOf(region)) {}
    /** With the region's start already read in seconds on the host's context: no time made when the
        region counts in seconds. */
    RegionSeconds(LyricsDisplayHost& host, const EventRegion& region, double startSeconds)
        : context(host.getTimeContext()), format(region.getTimeFormat()), offset(region.getOffset()),
          start(format == kMediaTimeSeconds ? startSeconds : startOf(region)) {}
    double of(double local) const {
        const double global = local - offset + start;
        return format == kMediaTimeSeconds ? global : context.convert(format, kMediaTimeSeconds, global);
    }
    double of(const TimeEvent& event) const { return of(event.getStart()); }
    /** The region data time of time, as EventRegion::globalToRegion computes it; in plain numbers for a
        time in seconds on the host's context when the region counts in seconds. */
    double local(const EventRegion& region, const MediaTime& time) const {
        if (format != kMediaTimeSeconds || time.getFormat() != kMediaTimeSeconds ||
            time.getContext() != &context)
            return region.globalToRegion(time);
        return time.getValue() - (start - offset);
    }

private:
    MediaTimeContext& context;
    std::int32_t format;
    double offset;
    double start;

    /** The region's start in its own format (context and format set). */
    double startOf(const EventRegion& region) const {
        MediaTime regionStart(&context, format, 0);
        region.getStartTime(regionStart);
        return regionStart.getValue();
    }
};

double globalSeconds(LyricsDisplayHost& host, const EventRegion& region, const TimeEvent& event) {
    return RegionSeconds(host, region).of(event);
}

bool currentIn(LyricsDisplayHost& host, EventRegion& region, double regionStart, const MediaTimeRange& range,
               double t, const MediaTime& time, CurrentSyllable& found, const TimeEvent* hint) {
    auto* list = unknown_cast<LyricsEventList>(region.getEventList());
    if (!list) return false;
    const double rangeStart = range.start.getValueAs(kMediaTimeSeconds);
    const double rangeEnd = range.end.getValueAs(kMediaTimeSeconds);
    const RegionSeconds seconds(host, region, regionStart);
    const double local = seconds.local(region, time);
    TimeEvent* event = nullptr;
    // While the song plays on, the walk starts at the syllable that was current.
    TimeEvent* from = hint && hint->getList() == list && hint->getStart() < local + kSameTime
                          ? const_cast<TimeEvent*>(hint)
                          : list->getFirst();
    for (TimeEvent* e = from; e && e->getStart() < local + kSameTime; e = e->getNextEvent())
        event = e;
    if (!event) return false;
    while (TimeEvent* before = event->getPreviousEvent()) {
        if (std::abs(before->getStart() - event->getStart()) > kSameTime) break;
        event = before;
    }
    const ShownEvents shown(region);
    double start = 0;
    for (; event; event = event->getNextEvent()) {
        start = seconds.of(*event);
        if (start >= rangeStart && start < rangeEnd && shown.accepts(*event)) break;
    }
    if (!event) return false;
    double end = start + kLastSyllableSeconds;
    bool ended = false;
    // Syllables sharing its start are passed over, so the first of them stays current until a later one.
    for (TimeEvent* next = event->getNextEvent(); next; next = next->getNextEvent())
        if (next->getStart() - event->getStart() > kSameTime && shown.accepts(*next)) {
            end = seconds.of(*next);
            ended = true;
            break;
        }
    // The last syllable lasts as long as the last note sung from its start.
    if (NoteSequence* sequence = ended ? nullptr : ILyricsRegionNotes::of(region)) {
        for (TimeEvent* note = sequence->getFirst(); note; note = note->getNextEvent())
            if (note->canCast(NoteEvent::typeInfo) &&
                std::abs(note->getStart() - event->getStart()) <= kSameTime)
                end = seconds.of(note->getEndTime());
    }
    end = std::min(end, rangeEnd);
    if (end - start < kSameTime || !(start - kSameTime <= t && t < end)) return false;
    found.region = retainRef(&region);
    found.event = retainRef(event);
    found.start = start;
    found.end = end;
    return true;
}

/** The first shown event starting at or after from (seconds) and before until, or null. */
TimeEvent* firstShown(LyricsDisplayHost& host, EventRegion& region, double from, double until) {
    auto* list = unknown_cast<LyricsEventList>(region.getEventList());
    const RegionSeconds seconds(host, region);
    const ShownEvents shown(region);
    for (TimeEvent* e = list ? list->getFirst() : nullptr; e; e = e->getNextEvent()) {
        const double g = seconds.of(*e);
        if (g >= until) break;
        if (g > from - kSameTime && shown.accepts(*e)) return e;
    }
    return nullptr;
}

/** The last start before until (the first of several with it), stepping forward to a shown event. */
TimeEvent* lastShown(LyricsDisplayHost& host, EventRegion& region, double from, double until) {
    auto* list = unknown_cast<LyricsEventList>(region.getEventList());
    const RegionSeconds seconds(host, region);
    TimeEvent* last = nullptr;
    for (TimeEvent* e = list ? list->getFirst() : nullptr; e; e = e->getNextEvent()) {
        const double g = seconds.of(*e);
        if (g >= until) break;
        if (g > from - kSameTime) last = e;
    }
    while (last && last->getPreviousEvent() &&
           std::abs(last->getPreviousEvent()->getStart() - last->getStart()) <= kSameTime &&
           seconds.of(*last->getPreviousEvent()) > from - kSameTime)
        last = last->getPreviousEvent();
    const ShownEvents shown(region);
    for (; last; last = last->getNextEvent())
        if (shown.accepts(*last)) return last;
    return nullptr;
}

struct RegionSpan {
    EventRegion* region = nullptr;
    double start = 0;
    double end = 0;
};

/** Calls visit(region span) for each region taking part around time: starting in range or unbounded. */
template <class Visit>
bool forRegions(LyricsDisplayHost& host, const MediaTimeRange& range, Visit visit) {
    IEventRegionContainer* regions = host.getLyricRegions();
    if (!regions) return false;
    const ObjectRef<IIterator> walker = adoptRef(regions->newRegionIterator());
    auto* items = unknown_cast<Iterator>(walker.get());
    if (!items) return false;
    MediaTime edge(&host.getTimeContext(), kMediaTimeSeconds, 0); // one time for both ends
    while (!items->done()) {
        Object* element = items->next();
        if (!element || !element->canCast(EventRegion::typeInfo)) continue;
        auto* region = static_cast<EventRegion*>(element);
        region->getEndTime(edge);
        const double end = edge.getValue();
        region->getStartTime(edge);
        const double start = edge.getValue();
        const bool unbounded = start == 0 && end >= kUnboundedEnd;
        if (!range.contains(edge) && !unbounded) continue;
        if (visit(RegionSpan{region, start, end})) return true;
    }
    return false;
}

} // namespace

bool findNearbySyllable(LyricsDisplayHost& host, const MediaTime& time, CurrentSyllable& found) {
    if (!host.getLyricRegions() || !time.getContext()) return false;
    MediaTimeRange range(&host.getTimeContext());
    host.getDisplayRange(range, time);
    const double t = time.getValueAs(kMediaTimeSeconds);
    const double rangeStart = range.start.getValueAs(kMediaTimeSeconds);
    const double rangeEnd = range.end.getValueAs(kMediaTimeSeconds);
    RegionSpan holding, next, previous;
    forRegions(host, range, [&](const RegionSpan& span) {
        if (span.start <= t && t < span.end && !holding.region) holding = span;
        if (span.start > t && (!next.region || span.start < next.start)) next = span;
        if (span.end <= t && (!previous.region || span.start > previous.start)) previous = span;
        return false;
    });
    auto take = [&](EventRegion* region, TimeEvent* event) {
        if (!event) return false;
        found.region = retainRef(region);
        found.event = retainRef(event);
        found.start = found.end = globalSeconds(host, *region, *event);
        return true;
    };
    if (holding.region) {
        const double from = std::max(holding.start, rangeStart);
        const double until = std::min(holding.end, rangeEnd);
        TimeEvent* first = firstShown(host, *holding.region, from, until);
        if (first && t <= globalSeconds(host, *holding.region, *first)) return take(holding.region, first);
        return take(holding.region, lastShown(host, *holding.region, from, until));
    }
    if (next.region)
        return take(next.region, firstShown(host, *next.region, std::max(next.start, rangeStart),
                                            std::min(next.end, rangeEnd)));
    if (previous.region)
        return take(previous.region, lastShown(host, *previous.region, std::max(previous.start, rangeStart),
                                               std::min(previous.end, rangeEnd)));
    return false;
}

bool findCurrentSyllable(LyricsDisplayHost& host, const MediaTime& time, CurrentSyllable& found,
                         const TimeEvent* hint) {
    if (!time.getContext()) return false;
    MediaTimeRange range(&host.getTimeContext());
    host.getDisplayRange(range, time);
    const double t = time.getValueAs(kMediaTimeSeconds);
    return forRegions(host, range, [&](const RegionSpan& span) {
        return span.start <= t && t < span.end &&
               currentIn(host, *span.region, span.start, range, t, time, found, hint);
    });
}

} // namespace tz
