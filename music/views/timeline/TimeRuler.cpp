/*
 * Chooses how far apart the ruler's ticks lie and draws ticks and labels along the time line. In
 * musical format walkMusicalGrid steps through bars with the help of a GridMap of signature and
 * tempo segments; the other formats count whole ticks of minorStep, converted by pixelToTick,
 * tickToTime and tickToPixel. updateTickSpacing sets minorStep and ticksPerMajor and drops the
 * cached GridMap, so it has to run after a change of format, density or time line. notify does
 * this for the time line's "changed" signal, and the two drawing methods do it for a new density.
 * LoopState keeps a loop range as attributes.
 */
#include "music/views/timeline/TimeRuler.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/time/IMediaTimeContext.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace tz {

DEFINE_CLASS(LoopState, Object, "LoopState");
CLASS_INITIALIZER(LoopState) =
    ClassDescription::Initializer(LoopState::typeInfo).classNamespace("Music").registerClass();
DEFINE_CLASS(TimeRuler, Object, "TimeRuler");
CLASS_INITIALIZER(TimeRuler) =
    ClassDescription::Initializer(TimeRuler::typeInfo).classNamespace("Music").registerClass();

// ---- LoopState -------------------------------------------------------------------------------------------

namespace {

// Leaves field as it was when the attribute is missing, not numeric or not finite, so a damaged
// entry cannot put an unusable number into the loop.
void readNumber(const IAttributes& attributes, const char* key, double& field) {
    Variant value;
    if (!attributes.getAttribute(value, key) || !value.isNumeric()) return;
    const double number = value.asDouble();
    if (std::isfinite(number)) field = number;
}

} // namespace

// Missing entries keep their present values and the result is true even then, so loading into a
// used object mixes old and stored state. The keys have to match those in save.
bool LoopState::load(const Storage& storage) {
    const IAttributes& attributes = storage.getAttributes();
    readNumber(attributes, "loopStart", loopStart);
    readNumber(attributes, "loopEnd", loopEnd);
    Variant active;
    if (attributes.getAttribute(active, "loopActive")) loopActive = active.asBool();
    return true;
}

bool LoopState::save(const Storage& storage) const {
    IAttributes& attributes = storage.getAttributes();
    attributes.setAttribute("loopStart", Variant(loopStart));
    attributes.setAttribute("loopEnd", Variant(loopEnd));
    attributes.setAttribute("loopActive", Variant(static_cast<std::int64_t>(loopActive ? 1 : 0)));
    return true;
}

// ---- TimeRuler: spacing ----------------------------------------------------------------------------------

namespace {

// step is the distance of two major ticks and subdivisions the number of minor steps in it: {30,
// 6} means a major tick every 30 seconds and a minor one every 5.
struct StepEntry {
    double step;
    std::int32_t subdivisions;
};

// The order has to be ascending, because updateTickSpacing takes the first entry that is wide
// enough.
constexpr std::array<StepEntry, 18> kSecondsSteps{{{0.001, 10},
                                                   {0.01, 10},
                                                   {0.1, 10},
                                                   {0.5, 10},
                                                   {1, 10},
                                                   {5, 10},
                                                   {10, 10},
                                                   {20, 10},
                                                   {30, 6},
                                                   {60, 6},
                                                   {300, 10},
                                                   {600, 10},
                                                   {1800, 10},
                                                   {3600, 12},
                                                   {18000, 10},
                                                   {43200, 12},
                                                   {86400, 24},
                                                   {604800, 7}}};

// No 10000 or 50000: after 5000 comes 100000.
constexpr std::array<double, 14> kSampleSteps{10,  100, 500, 1000, 5000, 1e5,  1e6,
                                              1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};

/** The subdivision of a frame step by frame type. */
std::int32_t frameSubdivision(std::int32_t frameType) {
    // The result is at least 1 for unknown types too, as it is used as a divisor.
    switch (frameType) {
    case 1:
    case 8:
    case 9:
        return 5;
    case 6:
        return 15;
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 10:
    case 11:
    case 12:
    case 13:
        return 6;
    default:
        return 1;
    }
}

// Without a context a value in another format becomes 0. In updateTickSpacing the candidates then
// have distance 0, and the coarsest one is left.
double convertIn(IMediaTimeContext* context, std::int32_t from, std::int32_t to, double value) {
    if (from == to) return value;
    return context ? context->convert(from, to, value) : 0;
}

TimeSignature signatureAt(IMediaTimeContext* context, double ppq) {
    TimeSignature signature; // 4/4 stays when the context has none
    if (context) context->getTimeSignature(signature, ppq);
    // The callers divide by the denominator and by the bar length, so an unusable signature is
    // replaced here.
    if (!signature.isUsable()) signature = TimeSignature();
    return signature;
}

} // namespace

TimeRuler::TimeRuler() = default;

// Registration makes notify follow the zoom. observing records it, so that the destructor takes
// back just what was registered here.
TimeRuler::TimeRuler(TimeLine* line) : timeLine(line) {
    if (line) {
        line->addObserver(this);
        observing = true;
    }
    updateTickSpacing();
}

// The copy refers to the same time line but is not registered with it, so it does not follow zoom
// changes by itself. The cached GridMap is left out and is built again when the copy first walks
// the musical grid.
TimeRuler::TimeRuler(const TimeRuler& other)
    : Object(other), density(other.density), loop(other.loop), timeLine(other.timeLine), format(other.format),
      minorStep(other.minorStep), ticksPerMajor(other.ticksPerMajor), tickUpdates(other.tickUpdates) {}

TimeRuler::~TimeRuler() {
    if (TimeLine* line = timeLine.get(); line && observing) line->removeObserver(this);
}

// Values that are zero, negative or not finite become 1. The spacing is not updated here, so the
// caller has to run updateTickSpacing afterwards.
void TimeRuler::setDensity(float value) { density = value > 0 && std::isfinite(value) ? value : 1.0f; }

void TimeRuler::notify(ISubject* subject, IMessage& message) {
    TimeLine* line = timeLine.get();
    if (line && subject && isSameObject(subject, line->asUnknown()) &&
        message.getID() == MessageID::kChanged) {
        // The spacing is renewed before the ruler's own observers hear of the change, so that they
        // redraw with the new ticks.
        updateTickSpacing();
        signalChanged();
        return;
    }
    Object::notify(subject, message);
}

// Collects candidate steps for the format, from fine to coarse, and takes the first whose minor
// ticks lie far enough apart on screen. Without a time line the old spacing stays.
void TimeRuler::updateTickSpacing() {
    TimeLine* line = timeLine.get();
    if (!line) return;
    ++tickUpdates;
    gridMap.reset(); // the context may have changed
    IMediaTimeContext* context = line->getContext();
    std::vector<StepEntry> candidates;
    std::int32_t wholeDistance = kWholeStepDistance;
    std::int32_t subdividedDistance = kSubdividedDistance;
    switch (format) {
    case kMediaTimeSamples:
        for (const double step : kSampleSteps)
            candidates.push_back({step, 10});
        break;
    case kMediaTimeMusical: {
        // For 4/4 the steps are 0.25, 1, 4 and then 16 to 512 quarter notes. They have no
        // subdivision, so isMajorTick holds for each tick. Drawing in this format uses
        // walkMusicalGrid instead; these steps serve the tick conversions.
        const TimeSignature signature = signatureAt(context, 0);
        const double n = signature.numerator, d = signature.denominator;
        candidates.push_back({0.25, 1});
        candidates.push_back({n / d, 1});
        candidates.push_back({n * n / d, 1});
        for (const double factor : {4, 8, 16, 32, 64, 128})
            candidates.push_back({n * n / d * factor, 1});
        break;
    }
    case kMediaTimeFrames: {
        // Rounded up so that a second has a whole number of frames: 29.97 counts as 30.
        const double rate = context ? std::ceil(context->getFrameRate()) : 25;
        const std::int32_t h = frameSubdivision(context ? context->getFrameType() : 1);
        candidates.push_back({1, 1});
        candidates.push_back({static_cast<double>(h), h});
        candidates.push_back({rate, h});
        // One second is already covered by the rate entry above, and shorter steps by the single
        // frame and the frame group.
        for (const StepEntry& entry : kSecondsSteps)
            if (entry.step > 1) candidates.push_back({entry.step * rate, entry.subdivisions});
        wholeDistance = kFramesWholeStepDistance;
        // Shorter subdivisions need more room. At 25 frames per second, h = 5, density 1 and 0.01
        // seconds per pixel, once single frames are too narrow, the 5-frame step fails as well
        // with 4 pixels per tick, and the 25-frame step fits, as 5 frames are 0.2 seconds or 20
        // pixels.
        subdividedDistance = h < 10 ? 20 : 10;
        break;
    }
    default:
        candidates.assign(kSecondsSteps.begin(), kSecondsSteps.end());
        break;
    }
    // Distances are measured at the range start. Where the conversion varies along the time line,
    // as with musical time, the spacing elsewhere can differ.
    const double start = convertIn(context, kMediaTimeSeconds, format, line->getRangeStart().getValue());
    const std::int32_t startPixel = line->timeToPixel(MediaTime(context, format, start));
    // The coarsest step stands unless a finer one fits, so there is a spacing even at extreme
    // zooms.
    const StepEntry* chosen = &candidates.back();
    for (const StepEntry& entry : candidates) {
        const double minor = entry.step / entry.subdivisions;
        // Taken in 64 bits, because timeToPixel may return either end of the int32 range.
        const std::int64_t distance =
            static_cast<std::int64_t>(line->timeToPixel(MediaTime(context, format, start + minor))) -
            startPixel;
        const std::int32_t least = entry.subdivisions > 1 ? subdividedDistance : wholeDistance;
        if (distance >= static_cast<std::int64_t>(least * density)) {
            chosen = &entry;
            break;
        }
    }
    minorStep = chosen->step / chosen->subdivisions;
    ticksPerMajor = chosen->subdivisions;
}

// ---- TimeRuler: conversions ------------------------------------------------------------------------------

double TimeRuler::displayOffset(std::int32_t inFormat) const {
    // The time added to a position for display, given in inFormat. Whether there is one depends on
    // the ruler's own format: seconds and frames can have one, the other formats give 0. Both
    // offsets are read as seconds and then converted.
    TimeLine* line = timeLine.get();
    IMediaTimeContext* context = line ? line->getContext() : nullptr;
    if (!context || !context->isTimeOffsetDisplayed(format)) return 0;
    double seconds = 0;
    if (format == kMediaTimeSeconds)
        seconds = context->getTimeOffset();
    else if (format == kMediaTimeFrames)
        seconds = context->getFrameOffset();
    else
        return 0;
    return convertIn(context, kMediaTimeSeconds, inFormat, seconds);
}

void TimeRuler::tickToTime(MediaTime& out, std::int64_t tick, bool withOffset) const {
    TimeLine* line = timeLine.get();
    IMediaTimeContext* context = line ? line->getContext() : out.getContext();
    double value = convertIn(context, format, out.getFormat(), minorStep * static_cast<double>(tick));
    // Ticks count displayed time, so the offset comes off to get the real time. With an offset of
    // 3600 seconds and a minor step of 1, tick 3600 lies at time 0. Labels leave the offset in and
    // show 3600.
    if (withOffset) value -= displayOffset(out.getFormat());
    out.setValue(value);
}

std::int64_t TimeRuler::timeToTick(const MediaTime& time) const {
    TimeLine* line = timeLine.get();
    IMediaTimeContext* context = line ? line->getContext() : time.getContext();
    // The counterpart of tickToTime with offset: the offset is added before dividing, so time 0 in
    // the same example gives tick 3600.
    const double value =
        (convertIn(context, time.getFormat(), format, time.getValue()) + displayOffset(format)) / minorStep;
    if (!std::isfinite(value)) return 0;
    const double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
    // Casting a double outside the int64 range is undefined, so the limits are checked a little
    // inside it.
    if (rounded >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

std::int32_t TimeRuler::tickToPixel(std::int64_t tick) const {
    TimeLine* line = timeLine.get();
    if (!line) return -1;
    MediaTime time(line->getContext(), format, 0);
    // The offset is removed because the time line places real times, not displayed ones.
    tickToTime(time, tick, true);
    return line->timeToPixel(time);
}

std::int64_t TimeRuler::pixelToTick(std::int32_t pixel) const {
    TimeLine* line = timeLine.get();
    if (!line) return 0;
    IMediaTimeContext* context = line->getContext();
    double value = convertIn(context, kMediaTimeSeconds, format,
                             (line->getScrollOffset() + pixel) * line->getTimePerPixel());
    const double start = convertIn(context, kMediaTimeSeconds, format, line->getRangeStart().getValue());
    // Pixels left of the range start count as the start, so drawing does not begin with ticks
    // before it.
    if (value < start) value = start;
    // The result is the nearest tick, which may lie on either side of the pixel. A drawing loop
    // that starts there still misses nothing, as the tick before it is further left than the
    // pixel.
    return timeToTick(MediaTime(context, format, value));
}

bool TimeRuler::isMajorTick(std::int64_t tick) const {
    // The test for 0 guards the remainder. Negative ticks work too: with 10 ticks per major, -20
    // is major and -23 is not.
    return ticksPerMajor != 0 && tick % ticksPerMajor == 0;
}

// ---- TimeRuler: the musical grid -------------------------------------------------------------------------

namespace {

/** The largest power of two not above l for l above 1; finer steps below. */
double gridDensity(double l) {
    if (l > 1) return std::exp2(std::floor(std::log2(l)));
    if (l == 1) return 1;
    if (l > 0.5) return 0.5;
    if (l > 0.25) return 0.25;
    if (l > 0.125) return 0.125;
    return 0.0625;
}

/** Bars between two grid positions of density g. */
double stepBars(double g) {
    // Density 2 gives 1 bar, 4 gives 2 and 8 gives 4, so there are unlabelled lines between the
    // labelled bars. From 16 on the step equals the density and each line can carry a label.
    if (g <= 1) return 1;
    return g <= 8 ? g * 0.5 : g;
}

} // namespace

/** The signature segments (each with a usable bar) and the zone boundaries (signature and tempo segment
    starts, sorted) of the context, made once until the time line changes. */
struct TimeRuler::GridMap {
    struct Segment {
        double start;
        double barLength;
        double end;
        TimeSignature signature;
    };
    std::vector<Segment> segments;
    std::vector<double> starts;

    explicit GridMap(IMediaTimeContext& context) {
        TimeSignature signature;
        double start = 0;
        for (std::int32_t i = 0; context.getTimeSignatureByIndex(signature, start, i) == kResultOk; i++) {
            // Starts have to rise strictly, because segmentAt searches them by halves. Entries
            // that are not finite, repeated or out of order are left out.
            if (!std::isfinite(start) || (!segments.empty() && start <= segments.back().start)) continue;
            if (!signature.isUsable()) signature = TimeSignature();
            // A segment stays open to infinity until the next accepted one closes it, so there are
            // no gaps between them.
            if (!segments.empty()) segments.back().end = start;
            segments.push_back(
                {start, signature.barLength(), std::numeric_limits<double>::infinity(), signature});
        }
        if (segments.empty())
            segments.push_back({0, 4, std::numeric_limits<double>::infinity(), TimeSignature()});
        for (const Segment& segment : segments)
            starts.push_back(segment.start);
        TempoSegmentInfo tempo;
        for (std::int32_t i = 0; context.getTempoSegment(tempo, i) == kResultOk; i++)
            if (std::isfinite(tempo.start)) starts.push_back(tempo.start);
        std::sort(starts.begin(), starts.end());
        // A signature and a tempo change often share a position. One start is kept for both, so
        // that no zone is empty.
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    }
};

// Calls visit for the grid positions from fromPixel on, in rising order, until visit returns
// false. Zones between signature and tempo changes have their own density, since the same pixels
// cover a different number of quarter notes there.
void TimeRuler::walkMusicalGrid(std::int32_t fromPixel,
                                const std::function<bool(const RulerGridPosition&)>& visit) const {
    TimeLine* line = timeLine.get();
    if (!line) return;
    IMediaTimeContext* context = line->getContext();
    if (!context) return; // no quarter notes without a tempo
    const auto ppqAtPixel = [&](double pixel) {
        return context->convert(kMediaTimeSeconds, kMediaTimeMusical,
                                (line->getScrollOffset() + pixel) * line->getTimePerPixel());
    };
    const auto pixelOf = [&](double ppq) {
        return line->timeToPixel(MediaTime(context, kMediaTimeMusical, ppq));
    };

    // Built on the first walk after updateTickSpacing has dropped it. The references below point
    // into the map, so visit must not lead to updateTickSpacing.
    if (!gridMap) gridMap = std::make_shared<const GridMap>(*context);
    const std::vector<GridMap::Segment>& segments = gridMap->segments;
    const std::vector<double>& starts = gridMap->starts;
    // The segment that holds ppq (the first one for a time before it).
    const auto segmentAt = [&](double ppq) -> const GridMap::Segment& {
        const auto after =
            std::upper_bound(segments.begin(), segments.end(), ppq,
                             [](double at, const GridMap::Segment& s) { return at < s.start; });
        return after == segments.begin() ? segments.front() : *(after - 1);
    };

    // The density of a zone is worked out when the walk first reaches it: a ruler shows a few of a song's
    // zones. Neighbouring zones of equal density lay the same grid, so they need no joining.
    std::vector<double> densities(starts.size(), std::numeric_limits<double>::quiet_NaN());
    const float reach = std::trunc(25.0f * density);
    const auto zoneAt = [&](double ppq) {
        if (starts.empty()) return 1.0;
        const auto after = std::upper_bound(starts.begin(), starts.end(), ppq);
        const std::size_t index =
            after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
        double& g = densities[index];
        if (std::isnan(g)) {
            const double zoneStart = starts[index];
            const double z = pixelOf(zoneStart);
            // The number of quarter notes that reach pixels cover at the start of the zone decides
            // its density. In 4/4, 25 pixels covering 3 quarter notes give l = 3 and density 2:
            // stepBars then draws each bar, and the labels of odd bars are suppressed.
            double l = ppqAtPixel(z + reach) - zoneStart;
            const TimeSignature& zoneSignature = segmentAt(zoneStart).signature;
            if (l > 4.0 / zoneSignature.denominator)
                l /= static_cast<double>(zoneSignature.numerator) / zoneSignature.denominator;
            // An l that is not finite would give a meaningless density, so one bar per step is
            // used.
            g = std::isfinite(l) ? gridDensity(l) : 1;
        }
        return g;
    };
    const auto nextZoneStart = [&](double ppq) {
        const auto after = std::upper_bound(starts.begin(), starts.end(), ppq);
        return after == starts.end() ? std::numeric_limits<double>::infinity() : *after;
    };
    // The first grid position at or after ppq (at most the end of its segment).
    const auto firstAtOrAfter = [&](double ppq) {
        const GridMap::Segment& segment = segmentAt(ppq);
        const double span = stepBars(zoneAt(ppq)) * segment.barLength;
        // The small tolerance keeps a position that lies on the grid but was computed a hair too
        // high. With 4/4 from 0 and density 4 the span is 2 * 4 = 8, and 17 leads to 24.
        const double k = std::ceil((ppq - segment.start) / span - 1e-9);
        // A new signature starts its own grid, so the position does not pass the end of the
        // segment.
        return std::min(segment.start + k * span, segment.end);
    };

    double t = ppqAtPixel(fromPixel);
    const double rangeStart =
        context->convert(kMediaTimeSeconds, kMediaTimeMusical, line->getRangeStart().getValue());
    // Written as a negation so that a t that is no number is replaced too.
    if (!(t >= rangeStart)) t = rangeStart;
    if (!std::isfinite(t)) return;
    double position = firstAtOrAfter(t);
    // Every step moves on by at least a sixteenth of a bar of 1/64: the walk ends even on a broken map.
    for (std::int32_t guard = 0; guard < 100000 && std::isfinite(position); guard++) {
        const GridMap::Segment& segment = segmentAt(position);
        const double g = zoneAt(position);
        // Bars count from 0 within their segment, so levels and labels start afresh at a signature
        // change.
        const std::int64_t bar = std::llround((position - segment.start) / segment.barLength);
        RulerGridPosition grid;
        grid.ppq = position;
        // Up to density 1 each bar is a strong line; above that just each fourth one is, and the
        // bars between get level 1.
        grid.level = g <= 1 || bar % 4 == 0 ? 2 : 1;
        // With density 4 the lines fall on bars 0, 2, 4 and 6, and those at 2 and 6 stay without a
        // label.
        grid.labelSuppressed = g >= 2 && bar % static_cast<std::int64_t>(g) != 0;
        grid.pixel = pixelOf(position);
        if (!visit(grid)) return;
        // The next position is counted from the segment start instead of added to the last one, so
        // rounding errors do not build up.
        double next = std::min(
            segment.start +
                (std::floor((position - segment.start) / (stepBars(g) * segment.barLength) + 1e-9) + 1) *
                    stepBars(g) * segment.barLength,
            segment.end);
        const double zoneChange = nextZoneStart(position);
        // A zone that begins before the next line may have a finer grid. From 8 with span 8 the
        // next line would be 16; if a zone with span 4 starts at 10, the line at 12 comes first.
        if (zoneChange < next) next = std::min(next, firstAtOrAfter(zoneChange));
        // Rounding can leave next where it was, and the walk would then report the same line again
        // and again.
        if (!(next > position)) next = position + segment.barLength;
        position = next;
    }
}

// ---- TimeRuler: drawing ----------------------------------------------------------------------------------

void TimeRuler::drawTicks(IGraphicsPort& port, const Rect& rect, const RulerTickStyle& style) {
    TimeLine* line = timeLine.get();
    if (!line) return;
    if (style.density != density) {
        setDensity(style.density);
        // minorStep still belongs to the old density, so it has to be renewed before the ticks are
        // walked.
        updateTickSpacing();
    }
    const float top = static_cast<float>(rect.top), bottom = static_cast<float>(rect.bottom);
    if (format == kMediaTimeMusical) {
        // Starting one pixel further left lets a line just outside the rectangle be drawn as well,
        // as a wide pen can reach into it.
        walkMusicalGrid(rect.left - 1, [&](const RulerGridPosition& grid) {
            // Positions come in rising order, so the first one at the right edge ends the walk.
            if (grid.pixel >= rect.right) return false;
            if ((style.flags & RulerTickStyle::kMinorLines) ||
                ((style.flags & RulerTickStyle::kMajorLines) && grid.level > 0)) {
                const Pen& pen = grid.level == 0 ? style.third : grid.level == 1 ? style.first : style.second;
                const auto x = static_cast<float>(grid.pixel);
                port.drawLine(PointF(x, top), PointF(x, bottom), pen);
            }
            return true;
        });
        return;
    }
    std::int64_t tick = pixelToTick(rect.left);
    // The spacing keeps ticks apart; the guard only ends a walk over a rectangle far wider than a screen.
    for (std::int32_t guard = 0; guard < 100000; guard++, tick++) {
        const std::int32_t x = tickToPixel(tick);
        if (x >= rect.right) break;
        const bool major = isMajorTick(tick);
        if (major ? !(style.flags & RulerTickStyle::kMajorLines)
                  : !(style.flags & RulerTickStyle::kMinorLines))
            continue;
        const auto fx = static_cast<float>(x);
        port.drawLine(PointF(fx, top), PointF(fx, bottom), major ? style.second : style.third);
    }
}

namespace {

Font styleFont(const IVisualStyle& style, const char* key) {
    // Begins with the default font, so there is a usable one even if the style leaves it
    // untouched.
    Font font = ZorvGetGraphicsHelper().getDefaultFont();
    style.getFont(key, font);
    return font;
}

/** A 100-pixel label box at x by the alignment option: 0 centred, 1 left, 2 right, else at 0. */
RectF labelBox(std::int32_t align, float x, float top, float bottom) {
    switch (align) {
    case 0:
        return RectF(x - 50, top, x + 50, bottom);
    case 1:
        return RectF(x, top, x + 100, bottom);
    case 2:
        return RectF(x - 100, top, x, bottom);
    default:
        return RectF(0, top, 100, bottom);
    }
}

// Has to match labelBox, so that the text touches x on the intended side: option 2 puts the box
// from x - 100 to x and aligns right, so the text ends at x.
std::int32_t textAlignment(std::int32_t align) {
    switch (align) {
    case 0:
        return kAlignHCenter | kAlignBottom;
    case 2:
        return kAlignRight | kAlignBottom;
    default:
        return kAlignLeft | kAlignBottom;
    }
}

} // namespace

void TimeRuler::draw(IGraphicsPort& port, const IVisualStyle& style, bool active, bool withLines,
                     const Rect& rect) {
    TimeLine* line = timeLine.get();
    if (!line) return;
    IMediaTimeContext* context = line->getContext();
    const float readDensity = style.getMetric("density", 1);
    // The metric is corrected in the same way as in setDensity before the comparison. Otherwise an
    // unusable metric would differ from the stored 1 and cause a new measurement on each draw.
    if ((readDensity > 0 && std::isfinite(readDensity) ? readDensity : 1.0f) != density) {
        setDensity(readDensity);
        updateTickSpacing();
    }
    const Font thickFont = styleFont(style, "thick");
    const Font textFont = styleFont(style, "textfont");
    Color normal = style.getColor("normal", Color(0, 0, 0, 255));
    Color thick = style.getColor("thick", Color(0, 0, 0, 255));
    Color text = style.getColor("textcolor", Color(211, 211, 211, 255));
    Color textThick = style.getColor("textthick", Color(255, 255, 255, 255));
    if (!active)
        normal = thick = text = textThick = style.getColor("textcolor.inactive", Color(211, 211, 211, 255));
    const float textGap = style.getMetric("textgap", 0);
    const float lineGap = style.getMetric("linegap", 0);
    const float lineHeights[3] = {style.getMetric("lineheight0", 2), style.getMetric("lineheight1", 4),
                                  style.getMetric("lineheight2", 6)};
    const float alignOption = style.getMetric("textalign", 1);
    // A float outside the int range must not be cast, so such an option falls back to left
    // alignment. Fractions are cut: 1.9 counts as 1.
    const std::int32_t align = std::isfinite(alignOption) && std::fabs(alignOption) < 1e6
                                   ? static_cast<std::int32_t>(alignOption)
                                   : 1;

    const float scale = port.getContentScale();
    // Whole scales such as 1 or 2 get a pen of 1, 1.75 gets 1.15 and other fractional scales get
    // 1.5.
    const float penWidth = scale == std::trunc(scale) ? 1.0f : scale == 1.75f ? 1.15f : 1.5f;
    const Pen normalPen(normal, penWidth);
    const Pen thickPen(thick, penWidth);
    const float bottom = static_cast<float>(rect.bottom) - lineGap;
    // The labels end here. With lines drawn, the 6 units below stay free for the ticks.
    const float lineTop = withLines ? bottom - 6 : bottom;
    const float top = static_cast<float>(rect.top);

    String label;
    if (format == kMediaTimeMusical) {
        walkMusicalGrid(rect.left, [&](const RulerGridPosition& grid) {
            if (grid.pixel >= rect.right) return false;
            const auto x = static_cast<float>(grid.pixel);
            if (withLines) {
                // The clamp keeps the index inside the three heights whatever level the walk
                // reports.
                const float height = lineHeights[std::clamp(grid.level, 0, 2)];
                port.drawLine(PointF(x, bottom), PointF(x, bottom - height), normalPen);
            }
            if (grid.level > 0 && !grid.labelSuppressed && context) {
                context->formatTime(label, MediaTime(context, kMediaTimeMusical, grid.ppq), 2, true);
                const std::string utf8 = label.toUTF8();
                // A label with a dot names a position inside a bar, and just plain bar numbers are
                // drawn.
                if (utf8.find('.') == std::string::npos)
                    port.drawText(utf8, labelBox(align, x, top + textGap, lineTop), thickFont,
                                  Brush(textThick), textAlignment(align));
            }
            return true;
        });
        return;
    }
    std::int64_t tick = pixelToTick(rect.left);
    for (std::int32_t guard = 0; guard < 100000; guard++, tick++) {
        const std::int32_t pixel = tickToPixel(tick);
        if (pixel >= rect.right) break;
        const auto x = static_cast<float>(pixel);
        const bool major = isMajorTick(tick);
        if (withLines) {
            if (major)
                port.drawLine(PointF(x, lineTop), PointF(x, bottom), thickPen);
            else
                port.drawLine(PointF(x, lineTop + 2), PointF(x, bottom), normalPen);
        }
        if (!major || !context) continue;
        MediaTime time(context, format, 0);
        // Without the offset correction the tick stays in displayed time, which is what the label
        // shows, while tickToPixel above used the real time for its place.
        tickToTime(time, tick, false);
        context->formatTime(label, time, 2, false);
        const std::string utf8 = label.toUTF8();
        // Whole values stand out in the thick font and its colour, and values with a fraction use
        // the plain ones.
        const bool fraction = utf8.find('.') != std::string::npos;
        port.drawText(utf8, labelBox(align, x, top, lineTop), fraction ? textFont : thickFont,
                      Brush(fraction ? text : textThick), textAlignment(align));
    }
}

} // namespace tz
