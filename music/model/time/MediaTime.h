// MediaTime: a point in time in one of four formats with the context that converts it; MediaTimeDelta (an
// amount without a context) and MediaTimeRange (a half-open pair of times).
#pragma once

#include "music/model/time/IMediaTimeContext.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

/** 0 seconds, 1 samples, 2 quarter notes (musical), 3 video frames; any other code converts to 0.0. */
enum MediaTimeFormat : std::int32_t {
    kMediaTimeSeconds = 0,
    kMediaTimeSamples = 1,
    kMediaTimeMusical = 2,
    kMediaTimeFrames = 3,
};

/** An amount in one format; the time it is added to does the conversion. */
struct MediaTimeDelta {
    std::int32_t format = kMediaTimeSeconds;
    double value = 0;
};

class MediaTime {
public:
    MediaTime() = default;
    MediaTime(IMediaTimeContext* context, std::int32_t format, double value)
        : context(context), format(format), value(value) {}
    MediaTime(const MediaTime& other) = default;
    /** Takes other's context over without counting it; other is left without one. */
    MediaTime(MediaTime&& other) noexcept = default;
    /** Retains other's context before releasing its own, so assigning a time to itself is safe. */
    MediaTime& operator=(const MediaTime& other) {
        assign(other);
        return *this;
    }
    MediaTime& operator=(MediaTime&& other) noexcept = default;
    void assign(const MediaTime& other);

    IMediaTimeContext* getContext() const { return context.get(); }
    void setContext(IMediaTimeContext* newContext) { context.assign(newContext); }
    std::int32_t getFormat() const { return format; }
    void setFormat(std::int32_t newFormat) { format = newFormat; }
    double getValue() const { return value; }
    void setValue(double newValue) { value = newValue; }

    /** The value in another format through the context; the own format never touches it, and without a
        context another format reads 0.0. */
    double getValueAs(std::int32_t otherFormat) const;
    double toMusical() const { return getValueAs(kMediaTimeMusical); }
    double toFrames() const { return getValueAs(kMediaTimeFrames); }
    /** Adds in the delta's format and converts back; without a context a delta of another format gives 0.0.
     */
    void add(const MediaTimeDelta& delta);
    /** The other side in this format (converted through its own context, 0.0 without one); NaN on either
        side makes both false. */
    /** add, except that a negative step between musical and another format that goes back past the start
        of the time's zone (a zone starting after 0) is converted at the tempo at that start. A step of 0
        changes nothing. */
    void addSigned(const MediaTimeDelta& step);
    bool lessThan(const MediaTime& other) const;
    bool greaterOrEqual(const MediaTime& other) const;

    /** target's value in target's format from source: equal formats copy the value; otherwise the source's
        context converts (the target's own context is not used), 0 without one. */
    static void convertFrom(MediaTime& target, const MediaTime& source);

    /** other's value in this time's format: unchanged in an equal format, else through other's context
        (0.0 without one). */
    double otherInOwnFormat(const MediaTime& other) const;

private:
    ObjectRef<IMediaTimeContext> context;
    std::int32_t format = kMediaTimeSeconds;
    double value = 0;
};

/** [start, end): contains its start, not its end. */
class MediaTimeRange {
public:
    MediaTimeRange() = default;
    /** Both ends on context, seconds, 0.0. */
    explicit MediaTimeRange(IMediaTimeContext* context)
        : start(context, kMediaTimeSeconds, 0), end(context, kMediaTimeSeconds, 0) {}
    MediaTimeRange(const MediaTime& start, const MediaTime& end) : start(start), end(end) {}

    /** Each end is expressed in time's format (converted through that end's own context). */
    bool contains(const MediaTime& time) const;

    /** The zone around time, in seconds on time's context: its start and its limit (start + 100 hours);
        0 to the open end without a zone. */
    static void constructAtSegment(MediaTimeRange& range, const MediaTime& time);
    /** time moved into the zone around reference: up to its start, then down to its end. Nothing when the
        reference has no context. */
    static void clampTime(MediaTime& time, const MediaTime& reference);

    MediaTime start;
    MediaTime end;
};

} // namespace tz
