#include "music/model/time/MediaTime.h"

#include "music/model/time/IMediaTimeContext.h"

#include <cmath>

namespace tz {

void MediaTime::assign(const MediaTime& other) {
    context = other.context; // ObjectRef retains the new reference before releasing the old one
    format = other.format;
    value = other.value;
}

double MediaTime::getValueAs(std::int32_t otherFormat) const {
    if (otherFormat == format) return value;
    if (!context) return 0;
    return context->convert(format, otherFormat, value);
}

void MediaTime::add(const MediaTimeDelta& delta) {
    if (delta.format == format) {
        value += delta.value;
        return;
    }
    const ObjectRef<IMediaTimeContext> held = context;
    if (!held) {
        value = 0;
        return;
    }
    const double inDelta = held->convert(format, delta.format, value);
    value = held->convert(delta.format, format, inDelta + delta.value);
}

double MediaTime::otherInOwnFormat(const MediaTime& other) const {
    if (other.format == format) return other.value;
    if (!other.context) return 0;
    return other.context->convert(other.format, format, other.value);
}

bool MediaTime::lessThan(const MediaTime& other) const { return value < otherInOwnFormat(other); }

bool MediaTime::greaterOrEqual(const MediaTime& other) const { return value >= otherInOwnFormat(other); }

void MediaTime::convertFrom(MediaTime& target, const MediaTime& source) {
    if (target.format == source.format)
        target.value = source.value;
    else if (source.context)
        target.value = source.context->convert(source.format, target.format, source.value);
    else
        target.value = 0;
}

bool MediaTimeRange::contains(const MediaTime& time) const {
    const auto inFormatOf = [&time](const MediaTime& end) { return time.otherInOwnFormat(end); };
    const double from = inFormatOf(start);
    const double to = inFormatOf(end);
    return time.getValue() >= from && time.getValue() < to;
}

} // namespace tz
