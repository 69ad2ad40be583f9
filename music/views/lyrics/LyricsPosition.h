// The syllable the lyrics display shows as current for a song position.
#pragma once

#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class EventRegion;
class LyricsDisplayHost;
class TimeEvent;

/** A syllable with the time it is current: from its start to the start of the next shown syllable that
    starts later, else five seconds, cut to the display range (seconds on the host's time context). */
struct CurrentSyllable {
    ObjectRef<EventRegion> region;
    ObjectRef<TimeEvent> event;
    double start = 0;
    double end = 0;
};

/** Without notes, the last syllable of a region stays current this long. */
constexpr double kLastSyllableSeconds = 5;

/** The syllable current at time among the host's regions that start in the display range around it
    (or are unbounded): the last syllable to start by time (the first of several with that start), or
    when the region's filter hides it, the next one the filter shows, which is current only if time lies
    in its range. So at a hidden syllable none is current, although the shown one before it spans time.
    False when none is. hint: a syllable current before (the walk through its list starts there when it
    lies at or before time). */
bool findCurrentSyllable(LyricsDisplayHost& host, const MediaTime& time, CurrentSyllable& found,
                         const TimeEvent* hint = nullptr);

/** The syllable to show when none is current at time (only region and event are set): in the region
    holding time, its first shown syllable when time lies before it, else its last one before the region
    or display range ends; outside every region, the next region's first syllable, else the previous
    region's last. False when there is none. */
bool findNearbySyllable(LyricsDisplayHost& host, const MediaTime& time, CurrentSyllable& found);

} // namespace tz
