// The time line of the music views in its least form: TimeLine (a range on a time context drawn at a
// zoom of seconds per pixel), its TimeRuler (the format its ticks are labelled in) and TimeSnapper (the
// format positions snap to). Drawing comes with the views that need it.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class IMediaTimeContext;

class TimeRuler : public Object {
public:
    std::int32_t getFormat() const { return format; }
    void setFormat(std::int32_t newFormat) { format = newFormat; }
    /** Seconds between ticks: the 1-2-5 step nearest above kMinTickPixels at the zoom. */
    void updateTickSpacing(double secondsPerPixel);
    double getTickSpacing() const { return tickSpacing; }
    /** How often the spacing was worked out (a ruler recomputes only when something changed). */
    std::int32_t getTickUpdateCount() const { return tickUpdates; }

    static constexpr double kMinTickPixels = 8;

private:
    std::int32_t format = kMediaTimeSeconds;
    double tickSpacing = 1;
    std::int32_t tickUpdates = 0;
};

class TimeSnapper : public Object {
public:
    std::int32_t getFormat() const { return format; }
    void setFormat(std::int32_t newFormat) { format = newFormat; }

private:
    std::int32_t format = kMediaTimeSeconds;
};

class TimeLine : public Object {
public:
    /** Zoom limits in seconds per pixel. */
    static constexpr double kMinZoom = 0.0001;
    static constexpr double kMaxZoom = 60;

    /** context retained; the range runs from 0 to rangeEnd seconds. */
    TimeLine(IMediaTimeContext* context, double rangeEnd, double secondsPerPixel);
    TimeLine(const TimeLine&) = delete;
    TimeLine& operator=(const TimeLine&) = delete;

    /** Clamped into the limits; a value that is not a finite number keeps the zoom. */
    void setZoom(double secondsPerPixel);
    double getTimePerPixel() const { return timePerPixel; }
    double getRangeEnd() const { return rangeEnd; }
    double timeToPixel(double seconds) const { return seconds / timePerPixel; }
    /** The ruler at index (one ruler: index 0), or null. */
    TimeRuler* getRuler(std::int32_t index) const { return index == 0 ? ruler.get() : nullptr; }
    IMediaTimeContext* getContext() const { return context.get(); }

private:
    ObjectRef<IMediaTimeContext> context;
    double rangeEnd;
    double timePerPixel;
    ObjectRef<TimeRuler> ruler;
};

} // namespace tz
