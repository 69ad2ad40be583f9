/*
 * Walks a shared list of ranges by index: seek scans from the front and leaves the index where it
 * stopped, and next copies out that range and steps on.
 */
#include "music/model/maps/TimeRangeList.h"

namespace tz {

bool TimeRangeIterator::seek(double time) {
    const std::int32_t n = list ? list->countRanges() : 0;
    for (index = 0; index < n; ++index)
        if (list->rangeAt(index).end > time) return true;
    return false;
}

bool TimeRangeIterator::next(double& start, double& end, TimeRangeValue& value) {
    if (!list || index < 0 || index >= list->countRanges()) return false;
    const TimeRange& range = list->rangeAt(index++);
    start = range.start;
    end = range.end;
    value = range.value;
    return true;
}

} // namespace tz
