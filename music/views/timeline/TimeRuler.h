// LoopState (a song's loop range, a persistent value) and TimeRuler: the ticks and labels of a horizontal
// time ruler over a TimeLine, spaced to suit the zoom in seconds, samples, musical time or frames.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/WeakRef.h"
#include "music/model/time/MediaTime.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tz {

class IGraphicsPort;
class IVisualStyle;
class TimeLine;

class LoopState : public Object {
    DECLARE_CLASS(LoopState, Object)
public:
    LoopState() = default;
    LoopState(const LoopState& other) = default;
    LoopState& operator=(const LoopState& other) = default;

    Object* clone() const override { return new LoopState(*this); }
    /** "loopStart", "loopEnd" (numbers), "loopActive" (true for a number whose integer part is not 0); a
        missing key, or a number that is not finite, leaves the field as it was. Never fails. */
    bool load(const Storage& storage) override;
    /** The two numbers and "loopActive" as integer 0 or 1. */
    bool save(const Storage& storage) const override;

    double loopStart = -1;
    double loopEnd = -1;
    bool loopActive = false;
};

/** The pens and switches of TimeRuler::drawTicks. */
struct RulerTickStyle {
    static constexpr std::uint32_t kMajorLines = 1u << 0;
    static constexpr std::uint32_t kMinorLines = 1u << 1;

    Pen first;  // musical positions of level 1
    Pen second; // major ticks; musical positions of level 2
    Pen third;  // minor ticks; musical positions of level 0
    std::uint32_t flags = kMajorLines | kMinorLines;
    float density = 1.0f;
};

/** One position of the musical grid: quarter notes, level 0..2, its pixel, and whether its bar label is
    left out. */
struct RulerGridPosition {
    double ppq = 0;
    std::int32_t level = 2;
    std::int32_t pixel = 0;
    bool labelSuppressed = false;
};

class TimeRuler : public Object {
    DECLARE_CLASS(TimeRuler, Object)
public:
    /** Minimum distances in pixels (times the density) of a candidate step. */
    static constexpr std::int32_t kWholeStepDistance = 50;
    static constexpr std::int32_t kSubdividedDistance = 10;
    static constexpr std::int32_t kFramesWholeStepDistance = 100;

    /** Without a time line: conversions and drawing do nothing until one is given. */
    TimeRuler();
    /** Observes line (held weakly: a ruler may outlive its time line) and works out its spacing. */
    explicit TimeRuler(TimeLine* line);
    /** All fields; the copy does not observe the time line. */
    TimeRuler(const TimeRuler& other);
    TimeRuler& operator=(const TimeRuler&) = delete;
    ~TimeRuler() override;

    Object* clone() const override { return new TimeRuler(*this); }

    /** Fills the value of out, in out's own format: minor step × tick, less the context's display offset
        when withOffset. */
    virtual void tickToTime(MediaTime& out, std::int64_t tick, bool withOffset) const;
    virtual std::int64_t timeToTick(const MediaTime& time) const;
    /** -1 without a time line. */
    virtual std::int32_t tickToPixel(std::int64_t tick) const;
    virtual std::int64_t pixelToTick(std::int32_t pixel) const;
    virtual bool isMajorTick(std::int64_t tick) const;
    /** Tick lines only, with the style record's pens; stores its density. */
    virtual void drawTicks(IGraphicsPort& port, const Rect& rect, const RulerTickStyle& style);
    /** Lines and labels with the colours, fonts and metrics of style. */
    virtual void draw(IGraphicsPort& port, const IVisualStyle& style, bool active, bool withLines,
                      const Rect& rect);

    /** The step that suits the zoom for the format (nothing without a time line). */
    void updateTickSpacing();
    /** The positions of the musical grid from fromPixel on, while visit answers true (nothing without a
        time line). */
    void walkMusicalGrid(std::int32_t fromPixel,
                         const std::function<bool(const RulerGridPosition&)>& visit) const;

    std::int32_t getFormat() const { return format; }
    /** The format ticks count in; the owner recomputes the spacing. */
    void setFormat(std::int32_t newFormat) { format = newFormat; }
    double getMinorStep() const { return minorStep; }
    std::int32_t getTicksPerMajor() const { return ticksPerMajor; }
    float getDensity() const { return density; }
    /** Zero, negative or not a number reads as 1. */
    void setDensity(float value);
    LoopState& getLoop() { return loop; }
    /** The time line while it lives, else null. */
    TimeLine* getTimeLine() const { return timeLine.get(); }
    /** How often the spacing was worked out. */
    std::int32_t getTickUpdateCount() const { return tickUpdates; }

    /** Recomputes the spacing on the time line's "changed", then signals "changed". */
    void notify(ISubject* subject, IMessage& message) override;

private:
    float density = 1.0f;
    LoopState loop;
    WeakRef<TimeLine> timeLine;
    std::int32_t format = kMediaTimeSeconds;
    double minorStep = 0.1;
    std::int32_t ticksPerMajor = 10;
    std::int32_t tickUpdates = 0;
    bool observing = false;
    struct GridMap;
    /** The context's segments for the musical grid, until the next spacing update. */
    mutable std::shared_ptr<const GridMap> gridMap;

    double displayOffset(std::int32_t inFormat) const;
};

} // namespace tz
