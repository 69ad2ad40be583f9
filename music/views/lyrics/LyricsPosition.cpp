#include "music/views/lyrics/LyricsPosition.h"

#include "foundation/objects/collections/Iterator.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/views/lyrics/LyricsDisplayHost.h"
#include "music/views/lyrics/LyricsDisplayModel.h"

#include <algorithm>
#include <cmath>

namespace tz {

namespace {

constexpr double kSameTime = 1e-9;
// An open end of a range: regions from 0 to beyond it are shown whatever the display range.
constexpr double kUnboundedEnd = 1.8e200;

bool accepts(IEventRegion& region, const TimeEvent& event) {
    void* face = nullptr;
    if (region.queryInterface(IEventFilter::iid, &face) != kResultOk || !face) return true;
    const ObjectRef<IEventFilter> filter = adoptRef(static_cast<IEventFilter*>(face));
    return filter->acceptsEvent(event);
}

double globalSeconds(LyricsDisplayHost& host, const EventRegion& region, const TimeEvent& event) {
    MediaTime t(&host.getTimeContext(), kMediaTimeSeconds, 0);
    region.regionToGlobal(t, event.getStart());
    return t.getValue();
}

bool currentIn(LyricsDisplayHost& host, EventRegion& region, const MediaTimeRange& range, double t,
               const MediaTime& time, CurrentSyllable& found) {
    auto* list = unknown_cast<LyricsEventList>(region.getEventList());
    if (!list) return false;
    const double rangeStart = range.start.getValueAs(kMediaTimeSeconds);
    const double rangeEnd = range.end.getValueAs(kMediaTimeSeconds);
    const double local = region.globalToRegion(time);
    TimeEvent* event = nullptr;
    for (TimeEvent* e = list->getFirst(); e && e->getStart() < local + kSameTime; e = e->getNextEvent())
        event = e;
    if (!event) return false;
    while (TimeEvent* before = event->getPreviousEvent()) {
        if (std::abs(before->getStart() - event->getStart()) > kSameTime) break;
        event = before;
    }
    for (; event; event = event->getNextEvent()) {
        const double g = globalSeconds(host, region, *event);
        if (g >= rangeStart && g < rangeEnd && accepts(region, *event)) break;
    }
    if (!event) return false;
    const double start = globalSeconds(host, region, *event);
    double end = start + kLastSyllableSeconds;
    // Syllables sharing its start are passed over, so the first of them stays current until a later one.
    for (TimeEvent* next = event->getNextEvent(); next; next = next->getNextEvent())
        if (next->getStart() - event->getStart() > kSameTime && accepts(region, *next)) {
            end = globalSeconds(host, region, *next);
            break;
        }
    end = std::min(end, rangeEnd);
    if (end - start < kSameTime || !(start - kSameTime <= t && t < end)) return false;
    found.region = retainRef(&region);
    found.event = retainRef(event);
    found.start = start;
    found.end = end;
    return true;
}

} // namespace

bool findCurrentSyllable(LyricsDisplayHost& host, const MediaTime& time, CurrentSyllable& found) {
    IEventRegionContainer* regions = host.getLyricRegions();
    if (!regions || !time.getContext()) return false;
    MediaTimeRange range(&host.getTimeContext());
    host.getDisplayRange(range, time);
    const double t = time.getValueAs(kMediaTimeSeconds);
    const ObjectRef<IIterator> walker = adoptRef(regions->newRegionIterator());
    auto* items = unknown_cast<Iterator>(walker.get());
    if (!items) return false;
    while (!items->done()) {
        Object* element = items->next();
        if (!element || !element->canCast(EventRegion::typeInfo)) continue;
        auto* region = static_cast<EventRegion*>(element);
        MediaTimeRange bounds(&host.getTimeContext());
        region->getStartTime(bounds.start);
        region->getEndTime(bounds.end);
        const double start = bounds.start.getValue();
        const double end = bounds.end.getValue();
        const bool unbounded = start == 0 && end >= kUnboundedEnd;
        if (!range.contains(bounds.start) && !unbounded) continue;
        if (!(start <= t && t < end)) continue;
        if (currentIn(host, *region, range, t, time, found)) return true;
    }
    return false;
}

} // namespace tz
