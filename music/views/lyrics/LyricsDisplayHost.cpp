#include "music/views/lyrics/LyricsDisplayHost.h"

namespace tz {

void LyricsDisplayHost::getDisplayRange(MediaTimeRange& range, const MediaTime& time) const {
    if (!time.getContext()) return;
    // Both ends in seconds on the time's context already: the zone is written in place, without a range
    // made (every time made counts the context up and down, and the display asks at every syllable).
    const auto inPlace = [&time](const MediaTime& end) {
        return &end != &time && end.getContext() == time.getContext() && end.getFormat() == kMediaTimeSeconds;
    };
    if (inPlace(range.start) && inPlace(range.end)) {
        MediaTimeRange::constructAtSegment(range, time);
        return;
    }
    MediaTimeRange zone;
    MediaTimeRange::constructAtSegment(zone, time);
    MediaTime::convertFrom(range.start, zone.start);
    MediaTime::convertFrom(range.end, zone.end);
}

} // namespace tz
