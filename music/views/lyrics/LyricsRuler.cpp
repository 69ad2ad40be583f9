/*
 * Turns a span of time in quarter notes, laid over one or more horizontal segments, into ruler
 * ticks with position, length, opacity and bar number. The span is shared among the segments by
 * width, then each segment is walked from a first tick to the next until its time is used up,
 * jumping ahead where ticks would crowd. The mode decides where ticks fall: at bar starts, at note
 * starts or at multiples of the step. Note starts are searched by bisection, so they must be in
 * ascending order.
 */
#include "music/views/lyrics/LyricsRuler.h"

#include "music/model/time/IMediaTimeContext.h"
#include "music/model/time/MediaTime.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tz {

namespace {

constexpr double kEpsilon = 1e-7;
constexpr double kFinestDivision = 0.0625;

// The distance to the nearest multiple is scaled back to quarter notes, so the tolerance is the
// same for every division.
bool isMultipleOf(double t, double division) {
    const double ratio = t / division;
    return std::fabs(ratio - std::round(ratio)) * division <= kEpsilon;
}

} // namespace

// A step that is zero, negative or not finite becomes 1, since the grid divides by it and advances
// by it.
LyricsRulerTicks::LyricsRulerTicks(IMediaTimeContext* context, Mode mode, double step,
                                   std::vector<double> noteStarts)
    : context(context), mode(mode), step(step > 0 && std::isfinite(step) ? step : 1),
      noteStarts(std::move(noteStarts)) {}

// The coarser the division t falls on, the longer the tick. With step 0.25 the decrement is 6 / 4
// = 1.5, so t = 2 gives 6.5, t = 1 gives 5, t = 0.5 gives 3.5 and t = 0.25 gives 2. Keeping levels
// at 1 or more avoids dividing by zero at step 4.
float LyricsRulerTicks::gridTickLength(double t, double step) {
    const double minimum = step > 1 ? 4 : 2;
    const double levels = std::max(1.0, std::log2(4 / step));
    const double decrement = (8 - minimum) / levels;
    double length = 8 - decrement;
    for (double division = 2; division >= kFinestDivision; division /= 2) {
        if (isMultipleOf(t, division)) break;
        length = std::max(minimum, length - decrement);
    }
    return static_cast<float>(length);
}

void LyricsRulerTicks::addSpan(std::vector<RulerTick>& ticks, const std::vector<RulerSegment>& segments,
                               double start, double length) const {
    double total = 0;
    for (const RulerSegment& segment : segments)
        if (segment.right > segment.left && segment.top < segment.bottom)
            total += segment.right - segment.left;
    if (total <= 0 || !(length > 0)) return;
    // Segments 300 and 100 wide sharing 4 quarters get 3 and 1. Both loops must skip the same
    // empty segments, or the parts would not add up to length.
    for (const RulerSegment& segment : segments) {
        if (!(segment.right > segment.left && segment.top < segment.bottom)) continue;
        const double part = (segment.right - segment.left) / total * length;
        addSegmentTicks(ticks, segment, start, part);
        start += part;
    }
}

void LyricsRulerTicks::addSegmentTicks(std::vector<RulerTick>& ticks, const RulerSegment& segment,
                                       double start, double length) const {
    const double width = segment.right - segment.left;
    if (!(length > 0) || !(width > 0) || !std::isfinite(start) || !std::isfinite(length)) return;
    // Rounding removes noise gathered while adding up parts, so a start of 3.99999999 counts as 4.
    const double s = std::round(start * 1e7) / 1e7;
    const double perQuarter = width / length;
    const auto xOf = [&](double at) { return segment.left + (at - s) * perQuarter; };
    // In bar, note and grid mode alike this may lie before the segment; such a tick is not added
    // but still anchors the walk.
    double t = firstTick(s);
    double lastX = -HUGE_VAL; // of the last tick added
    while (std::isfinite(t) && t < s + length) {
        const float x = static_cast<float>(xOf(t));
        if (x >= segment.left) {
            lastX = xOf(t);
            RulerTick tick;
            tick.x = x;
            tick.top = segment.top - 1;
            if (mode == kNotes) {
                tick.length = kNoteTickLength;
            } else if (isBarStart(t, tick.barNumber)) {
                tick.length = kBarTickLength;
                tick.hasBarNumber = true;
            } else {
                tick.length = gridTickLength(t, step);
            }
            tick.alpha = std::fabs(t - s) <= kEpsilon ? 255 : kTickAlpha;
            ticks.push_back(tick);
        }
        double next = nextTick(t);
        // Keeps ticks at least one unit apart. With 0.25 units per quarter and step 1, the tick
        // after 0 would land at 0.25, so the walk jumps to quarter 4, at x = 1.
        if (std::isfinite(next) && xOf(next) < lastX + 1)
            next = std::max(next, tickFrom(s + (lastX + 1 - segment.left) / perQuarter));
        if (!(next > t)) break; // a walk that does not advance ends
        t = next;
    }
}

// Notes have no regular spacing, so one quarter stands in for the bar or step length.
double LyricsRulerTicks::closingLength(double t) const {
    switch (mode) {
    case kBars:
        return barLengthAt(t);
    case kNotes:
        return 1;
    default:
        return step;
    }
}

double LyricsRulerTicks::firstTick(double start) const {
    switch (mode) {
    case kBars:
        return context ? context->getBarStart(start) : std::floor(start / 4) * 4;
    case kNotes: {
        // The note sounding at the start: the last one starting at or before it.
        const auto after = std::upper_bound(noteStarts.begin(), noteStarts.end(), start + kEpsilon);
        // Before the first note the walk starts at that note; without notes the infinite result
        // keeps it from starting.
        return after == noteStarts.begin() ? (noteStarts.empty() ? HUGE_VAL : *after) : *(after - 1);
    }
    default:
        // The tolerance keeps a start on the grid from slipping back a step: 0.3 / 0.1 comes out
        // just below 3.
        return std::floor(start / step + kEpsilon) * step;
    }
}

double LyricsRulerTicks::nextTick(double t) const {
    switch (mode) {
    case kBars:
        // Expects t to be a bar start; reading the length there follows changes of time signature.
        return t + barLengthAt(t);
    case kNotes: {
        const auto after = std::upper_bound(noteStarts.begin(), noteStarts.end(), t + kEpsilon);
        return after == noteStarts.end() ? HUGE_VAL : *after;
    }
    default:
        return t + step;
    }
}

// The first tick at or after t, within the tolerance; a bar already begun before t yields the
// following one.
double LyricsRulerTicks::tickFrom(double t) const {
    switch (mode) {
    case kBars: {
        const double start = firstTick(t);
        return start >= t - kEpsilon ? start : start + barLengthAt(start);
    }
    case kNotes: {
        const auto at = std::lower_bound(noteStarts.begin(), noteStarts.end(), t - kEpsilon);
        return at == noteStarts.end() ? HUGE_VAL : *at;
    }
    default:
        return std::ceil(t / step - kEpsilon) * step;
    }
}

// For 6/8 this gives 4 / 8 * 6 = 3 quarters. The fallback of 4 also keeps the bar walk advancing.
double LyricsRulerTicks::barLengthAt(double t) const {
    TimeSignature signature;
    if (context) context->getTimeSignature(signature, t);
    if (signature.numerator <= 0 || signature.denominator <= 0) return 4;
    return 4.0 / signature.denominator * signature.numerator;
}

bool LyricsRulerTicks::isBarStart(double t, std::int32_t& number) const {
    // Without a context, bars are 4 quarters long and numbered from 1, so t = 8 starts bar 3.
    if (!context) {
        if (!isMultipleOf(t, 4)) return false;
        number = static_cast<std::int32_t>(std::round(t / 4)) + 1;
        return true;
    }
    MusicalTimeFields fields;
    if (context->splitMusicalPosition(fields, MediaTime(context, kMediaTimeMusical, t)) != kResultOk)
        return false;
    // Beat and sixteenth count from 1 but ticks from 0, so this holds exactly on a bar line.
    if (fields.beat != 1 || fields.sixteenth != 1 || fields.tick != 0) return false;
    number = fields.bar + context->getBarOffset(fields.bar);
    return true;
}

} // namespace tz
