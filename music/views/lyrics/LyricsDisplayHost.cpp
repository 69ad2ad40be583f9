#include "music/views/lyrics/LyricsDisplayHost.h"

namespace tz {

void LyricsDisplayHost::getDisplayRange(MediaTimeRange& range, const MediaTime& time) const {
    if (!time.getContext()) return;
    MediaTimeRange zone;
    MediaTimeRange::constructAtSegment(zone, time);
    MediaTime::convertFrom(range.start, zone.start);
    MediaTime::convertFrom(range.end, zone.end);
}

} // namespace tz
