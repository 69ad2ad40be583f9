// TimeLine: the horizontal time axis of the music views. It maps times to pixels at a zoom of seconds per
// pixel, keeps zoom and scroll as parameters that views bind to, and owns the ruler drawn over it.
// TimeScrollParam is its scroll parameter, ZoomCurve the curve of its zoom parameter.
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ScrollParam.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"

#include <cstdint>
#include <vector>

namespace tz {

class IMediaTimeContext;
class IconMenuParam;
class TimeRuler;

/** Normalized zoom to control position in seven linear pieces: the first 60 % of the travel covers the
    values 0 to 0.025 (the far zoomed-out end, where every step shows much more of the song). */
class ZoomCurve : public ParamCurve {
    DECLARE_CLASS(ZoomCurve, ParamCurve)
public:
    Object* clone() const override { return new ZoomCurve; }
    double fromPosition(double position) const override { return positionToValue(position); }
    double toPosition(double normalized) const override { return valueToPosition(normalized); }

    static double valueToPosition(double value);
    static double positionToValue(double position);
};

/** A pixel scroll position with a page size, as a FloatParam (the time line's "timeScroll"). */
class TimeScrollParam : public Implements<FloatParam, IScrollParameter> {
    DECLARE_CLASS(TimeScrollParam, FloatParam)
public:
    /** Minimum 0, the given maximum, value and default 0, page size 0. Made by name with maximum 100. */
    explicit TimeScrollParam(std::int32_t maximum = 100, const MutableCString& name = MutableCString());
    TimeScrollParam(const TimeScrollParam& other) = default;
    TimeScrollParam& operator=(const TimeScrollParam&) = delete;

    Object* clone() const override { return new TimeScrollParam(*this); }

    float getPageSize() const override { return pageSize; }
    void setPageSize(float pageSize) override;
    void setRange(std::int32_t maximum, float pageSize) override;
    bool canScroll() const override { return pageSize > 0.0f && pageSize < 1.0f; }

    /** max(1, trunc((maximum - minimum) * page size / 12)). */
    std::int32_t getStep() const;
    void increment() override;
    void decrement() override;

private:
    float pageSize = 0.0f;
};

class TimeLine : public Implements<Object, IParamListener> {
    DECLARE_CLASS(TimeLine, Object)
public:
    static constexpr std::int32_t kZoomTag = static_cast<std::int32_t>(fourCC("Zoom"));
    static constexpr std::int32_t kScrollTag = static_cast<std::int32_t>(fourCC("Scrl"));
    static constexpr std::int32_t kAutoScrollTag = static_cast<std::int32_t>(fourCC("AScr"));
    static constexpr std::int32_t kAutoScrollModeTag = static_cast<std::int32_t>(fourCC("ASMo"));
    /** The channel and message of a change the document should be saved for. */
    static constexpr const char* kDocumentChannel = "Zorv.DocumentManager";
    static constexpr const char* kDocumentDirty = "DocumentDirty";
    /** Its one argument: the scroll time before, in seconds. */
    static constexpr const char* kTimeScrolled = "timeScrolled";

    /** What creation by name makes: no context, 60 seconds, 0.01 seconds per pixel. */
    TimeLine();
    /** context (retained and observed, may be null); the range runs from 0 to end seconds. */
    TimeLine(IMediaTimeContext* context, double end, double timePerPixel);
    /** Copies zoom, offset, times and width; the copy has parameters of its own (values copied) and its
        own ruler, and hears its own parameters and context. */
    TimeLine(const TimeLine& other);
    TimeLine& operator=(const TimeLine&) = delete;
    ~TimeLine() override;

    Object* clone() const override { return new TimeLine(*this); }

    /** Bounded (see getZoomBounds); a value that is not a number keeps the zoom. "changed" when it moved. */
    void setZoom(double timePerPixel);
    /** The pixel of time, rounded half away from zero and clamped to the int32 range; a time that is not
        finite gives the pixel of the range start. */
    std::int32_t timeToPixel(const MediaTime& time) const;
    /** Pixel width minus the scroll maximum, at least 1. */
    std::int32_t getVisibleWidth() const;
    /** The scroll time is pinned to the range start (the strip scrolls in pixels through "timeScroll"):
        "timeScrolled" (notify) or "changed" when it moved. */
    void scrollTo(const MediaTime& time, bool notify);
    /** The zoom from "timeZoom", keeping the time under the centre of the visible width in place. */
    void zoomAroundCenter();

    double getTimePerPixel() const { return timePerPixel; }
    double getMinTimePerPixel() const { return minTimePerPixel; }
    double getScrollOffset() const { return scrollOffset; }
    std::int32_t getPixelWidth() const { return pixelWidth; }
    const MediaTime& getRangeStart() const { return rangeStart; }
    const MediaTime& getRangeEndTime() const { return rangeEnd; }
    const MediaTime& getScrollTime() const { return scrollTime; }
    /** The range end in seconds. */
    double getRangeEnd() const { return rangeEnd.getValue(); }
    IMediaTimeContext* getContext() const { return rangeStart.getContext(); }
    bool isZooming() const { return zooming; }

    /** The ruler at index among the attached rulers (one: index 0), or null. */
    TimeRuler* getRuler(std::int32_t index) const;
    std::int32_t countAttached() const { return static_cast<std::int32_t>(attached.size()); }

    FloatParam& getZoomParam() const { return *zoomParam; }
    TimeScrollParam& getScrollParam() const { return *scrollParam; }
    Parameter& getAutoScrollParam() const { return *autoScrollParam; }
    IconMenuParam& getAutoScrollModeParam() const { return *autoScrollModeParam; }

    // IParamListener
    bool paramChanged(IParameter* parameter) override;
    void paramEditing(IParameter*, bool) override {}

    /** "changed" after any signal of the context. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "timeZoom" (time per pixel) and "timeScroll" (scroll time in seconds). */
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;

private:
    void makeParameters();
    void observeContext(bool state);
    /** The requested time per pixel raised to the lower bound, then lowered to the upper one. */
    double boundZoom(double requested) const;
    void updateScrollOffset();
    void updateParameters();
    void setPixelPosition(const MediaTime& time, std::int32_t pixel);
    double rangeLength() const { return rangeEnd.getValue() - rangeStart.getValue(); }
    /** time in seconds, through its own context; 0 for another format without one. */
    static double secondsOf(const MediaTime& time);
    void signalID(const char* id);

    std::vector<ObjectRef<Object>> attached;
    double timePerPixel;
    double minTimePerPixel;
    double scrollOffset = 0;
    MediaTime rangeStart;
    MediaTime rangeEnd;
    MediaTime scrollTime;
    std::int32_t pixelWidth = 1;
    ObjectRef<FloatParam> zoomParam;
    ObjectRef<TimeScrollParam> scrollParam;
    ObjectRef<Parameter> autoScrollParam;
    ObjectRef<IconMenuParam> autoScrollModeParam;
    bool zooming = false;
};

} // namespace tz
