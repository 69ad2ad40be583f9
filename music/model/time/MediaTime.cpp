/*
 * Moves time values between formats and builds the arithmetic, comparisons and zone limits on
 * that. A value is a number with a format code and a shared context: equal formats work on the
 * number alone, different ones go through the context of the time being read, and without a
 * context the result is 0. Comparisons and range tests first bring the other side into the tested
 * time's format through otherInOwnFormat. Zone handling asks the context, in seconds, for the zone
 * around a time.
 */
#include "music/model/time/MediaTime.h"

#include "music/model/maps/SongMaps.h"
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
    // The local reference keeps the context alive across both conversions, even if a call made by
    // them changes this time's context.
    const ObjectRef<IMediaTimeContext> held = context;
    if (!held) {
        value = 0;
        return;
    }
    // The sum is formed in the delta's format so that tempo changes count. At 0.5 seconds per
    // quarter, 2 seconds plus 1 quarter becomes 4 + 1 = 5 quarters, then 2.5 seconds.
    const double inDelta = held->convert(format, delta.format, value);
    value = held->convert(delta.format, format, inDelta + delta.value);
}

void MediaTime::addSigned(const MediaTimeDelta& step) {
    const ObjectRef<IMediaTimeContext> held = context;
    if (step.value < 0 && step.format != format && held &&
        (step.format == kMediaTimeMusical || format == kMediaTimeMusical)) {
        TimeZoneRecord zone;
        if (held->getTimeZoneAt(zone, getValueAs(kMediaTimeSeconds)) == kResultOk && zone.start > 0) {
            const double z = zone.start;
            // Where the step lands relative to the zone start, in the step's format; below 0 it
            // has crossed that start.
            double d =
                getValueAs(step.format) - held->convert(kMediaTimeSeconds, step.format, z) + step.value;
            const double tempo = held->getTempo(held->convert(kMediaTimeSeconds, kMediaTimeMusical, z));
            // Behind the zone start the tempo map of the zone does not hold: the step is taken at its
            // start's tempo.
            if (d < 0 && tempo > 0) {
                // The formats differ and one of them is musical, so the distance crosses between
                // quarters and seconds by the tempo, in seconds per quarter. With a zone at
                // 360000, tempo 0.5 and a time of 360000.5 seconds, a step of -3 quarters gives d
                // = 1 - 3 = -2, then -1 second, so the value becomes 359999.
                if (step.format == kMediaTimeMusical) {
                    d *= tempo;
                    if (format == kMediaTimeSamples) d *= held->getSampleRate();
                    if (format == kMediaTimeFrames) d *= held->getFrameRate();
                } else {
                    if (step.format == kMediaTimeSamples) d /= held->getSampleRate();
                    if (step.format == kMediaTimeFrames) d /= held->getFrameRate();
                    d /= tempo;
                }
                value = held->convert(kMediaTimeSeconds, format, z) + d;
                return;
            }
        }
    }
    if (step.value != 0) add(step);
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

void MediaTimeRange::constructAtSegment(MediaTimeRange& range, const MediaTime& time) {
    // The ends of range are overwritten before time is converted, so time must not be one of them.
    IMediaTimeContext* context = time.getContext();
    // Set in place: the display follows the transport with this, and every copy of a time counts its
    // context up and down again.
    auto place = [context](MediaTime& end, double value) {
        if (end.getContext() != context) end.setContext(context);
        end.setFormat(kMediaTimeSeconds);
        end.setValue(value);
    };
    place(range.start, 0);
    place(range.end, kOpenEnd);
    if (!context) return;
    TimeZoneRecord zone;
    if (context->getTimeZoneAt(zone, time.getValueAs(kMediaTimeSeconds)) == kResultOk) {
        range.start.setValue(zone.start);
        range.end.setValue(zone.limit);
    }
}

void MediaTimeRange::clampTime(MediaTime& time, const MediaTime& reference) {
    if (!reference.getContext()) return;
    MediaTimeRange range;
    constructAtSegment(range, reference);
    // Both limits are compared in time's own format, so its format and context stay as they were.
    const double low = time.otherInOwnFormat(range.start);
    if (time.getValue() < low) time.setValue(low);
    const double high = time.otherInOwnFormat(range.end);
    if (time.getValue() > high) time.setValue(high);
}

} // namespace tz
