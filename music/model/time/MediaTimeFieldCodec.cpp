/*
 * Turns a time value into a sign plus a row of whole-number fields and back again, for seconds,
 * samples, musical positions and time codes. split and compose are the two directions; compose
 * asks getRanges for the limits at the time's present value, clamps the input to them and only
 * then writes the new value. Musical positions are worked out by the time's context, which also
 * supplies the frame type. Drop-frame numbering is a separate step on whole frames:
 * countToDropFrame runs before a count is cut into fields, dropFrameToCount after the fields are
 * joined. No state is kept between calls.
 */
#include "music/model/time/MediaTimeFieldCodec.h"

#include "audio/displays/formats/FormatText.h"
#include "music/model/time/MediaTime.h"
#include "music/model/time/MediaTimeContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tz {

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Narrows by saturating, so a value too large for a field shows as the largest 32-bit number
// instead of wrapping to a negative one.
std::int32_t clampToField(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), kInt32Max));
}

/** Rounded half away from zero to a 64-bit integer, held to its range; not a number gives 0. */
std::int64_t roundToWhole(double x) { return formattext::truncToInt64(std::round(x)); }

/** Time-code fields of a frame count; tenths (field 5) only when asked for. */
void splitFrameCount(std::int32_t frameType, bool tenths, bool withFrames, double value, std::int32_t* fields,
                     std::int32_t& sign) {
    const std::int64_t r = MediaTimeFieldCodec::nominalFrameRate(frameType);
    double v = value;
    // sign is written only for negative values, so the caller must set it to 1 beforehand. The
    // rest works on the magnitude, which makes -10 and 10 give the same fields.
    if (v < 0) {
        sign = -1;
        v = -v;
    }
    if (tenths) {
        std::int64_t t = roundToWhole((v - std::floor(v)) * 10);
        // Rounding can reach ten tenths, which must carry into the frame: 29.97 gives 9.7, rounds
        // to 10, and becomes frame 30 with tenths 0.
        if (t > 9) {
            t = 0;
            v += 1;
        }
        fields[4] = static_cast<std::int32_t>(t);
    }
    // The small nudge keeps a count that floating-point error left just under a whole frame from
    // losing that frame: without tenths, 24.999995 counts as 25.
    std::int64_t n = formattext::truncToInt64(v + 0.00001);
    // Relabelling has to come before the divisions below, because they read hours to frames
    // straight from the display number.
    if (MediaTimeFieldCodec::usesDropFrameNumbers(frameType)) n = MediaTimeFieldCodec::countToDropFrame(n);
    if (withFrames) fields[3] = static_cast<std::int32_t>(n % r);
    const std::int64_t s = n / r;
    fields[2] = static_cast<std::int32_t>(s % 60);
    fields[1] = static_cast<std::int32_t>((s / 60) % 60);
    // Hours are not wrapped at 24 or 99; they are only held to the 32-bit range.
    fields[0] = clampToField(s / 3600);
}

// Zero counts as positive, so compose multiplies by exactly 1 or -1.
std::int32_t signOf(std::int32_t sign) { return sign < 0 ? -1 : 1; }

} // namespace

std::int32_t MediaTimeFieldCodec::nominalFrameRate(std::int32_t frameType) {
    return static_cast<std::int32_t>(std::round(MediaFrameType::rateOf(frameType)));
}

bool MediaTimeFieldCodec::usesDropFrameNumbers(std::int32_t frameType) {
    return frameType == 3 || frameType == 5;
}

std::int32_t MediaTimeFieldCodec::countFields(std::int32_t mode, std::int32_t format) {
    std::int32_t widths[kMaxFields] = {};
    return getLayout(mode, format, widths);
}

std::int32_t MediaTimeFieldCodec::split(std::int32_t mode, const MediaTime& time,
                                        std::int32_t fields[kMaxFields], std::int32_t& sign) {
    sign = 1;
    const double value = time.getValue();
    switch (time.getFormat()) {
    case kMediaTimeSeconds: {
        // Rounding to whole milliseconds before splitting lets carries reach the upper fields:
        // 59.9996 becomes 60000 ms and shows as one minute, not as 59 seconds and 1000 ms.
        std::int64_t ms = roundToWhole(value * 1000);
        if (ms < 0) {
            sign = -1;
            // The lowest 64-bit integer has no positive counterpart, so negating it would
            // overflow; the highest one is used instead.
            ms = ms == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                                : -ms;
        }
        fields[0] = clampToField(ms / 3600000);
        fields[1] = static_cast<std::int32_t>((ms / 60000) % 60);
        fields[2] = static_cast<std::int32_t>((ms / 1000) % 60);
        if (mode != kFieldModeShort) fields[3] = static_cast<std::int32_t>(ms % 1000);
        return 4;
    }
    case kMediaTimeSamples: {
        std::int64_t n = clampToField(roundToWhole(value));
        if (n < 0) {
            sign = -1;
            // Negated in 64 bits, since the magnitude of the lowest 32-bit value is one more than
            // a 32-bit field can hold.
            n = std::min<std::int64_t>(-n, kInt32Max);
        }
        fields[0] = static_cast<std::int32_t>(n);
        return 1;
    }
    case kMediaTimeMusical: {
        IMediaTimeContext* context = time.getContext();
        MusicalTimeFields position;
        // Without a context the position keeps its default fields and the bar offset below counts
        // as 0.
        if (context) context->splitMusicalPosition(position, time);
        std::int64_t bar = position.bar;
        if (bar < 0) {
            sign = -1;
            bar = -bar;
        }
        const std::int32_t shown = clampToField(bar);
        fields[0] = clampToField(bar + (context ? context->getBarOffset(shown) : 0));
        fields[1] = position.beat;
        fields[2] = position.sixteenth;
        if (mode != kFieldModeShort) fields[3] = position.tick;
        return 4;
    }
    case kMediaTimeFrames: {
        IMediaTimeContext* context = time.getContext();
        const std::int32_t frameType = context ? context->getFrameType() : 1;
        // Short mode leaves fields[3] unwritten and tenths mode also fills fields[4], yet the
        // answer is 4 in both cases; countFields gives the number to display.
        splitFrameCount(frameType, mode == kFieldModeTenths, mode != kFieldModeShort, value, fields, sign);
        return 4;
    }
    default:
        return 1;
    }
}

std::int32_t MediaTimeFieldCodec::compose(std::int32_t mode, MediaTime& time,
                                          const std::int32_t input[kMaxFields], std::int32_t sign) {
    const std::int32_t format = time.getFormat();
    // Must come before the switch, whose default branch treats whatever remains as a time code.
    if (format < kMediaTimeSeconds || format > kMediaTimeFrames) return 1;
    std::int32_t minima[kMaxFields] = {};
    std::int32_t maxima[kMaxFields] = {};
    // The limits depend on the value time holds now, through its time signature and bar offset, so
    // they are fetched before setValue replaces it.
    const std::int32_t count = getRanges(mode, time, minima, maxima);
    std::int64_t f[kMaxFields] = {};
    for (std::int32_t i = 0; i < count; ++i)
        f[i] = std::clamp(input[i], minima[i], maxima[i]);
    // Fields beyond the count pass unclamped, so all five inputs must be initialised. In short
    // musical mode the count is 2, but the third input is still used as the sixteenth.
    for (std::int32_t i = count; i < kMaxFields; ++i)
        f[i] = input[i];
    sign = signOf(sign);
    IMediaTimeContext* context = time.getContext();
    switch (format) {
    case kMediaTimeSeconds: {
        // Joined as whole milliseconds so that only the last step is in floating point: 1, 2, 3, 4
        // gives 3723004 ms, then 3723.004 s.
        std::int64_t ms = ((f[0] * 60 + f[1]) * 60 + f[2]) * 1000;
        if (count > 3) ms += f[3];
        time.setValue(static_cast<double>(ms) * 0.001 * sign);
        return 4;
    }
    case kMediaTimeSamples:
        time.setValue(static_cast<double>(sign * f[0]));
        return 1;
    case kMediaTimeMusical: {
        std::int64_t bar = f[0] * sign;
        if (getZoneStartBar(time) == 1 && context) bar -= context->getBarOffset(0);
        const MusicalTimeFields position{clampToField(bar), clampToField(f[1]), clampToField(f[2]),
                                         count > 3 ? clampToField(f[3]) : 0};
        // Without a context there is nothing to convert bars with, and time keeps its old value.
        if (context) context->composeMusicalPosition(time, position);
        return 4;
    }
    default: {
        const std::int64_t r = nominalFrameRate(context ? context->getFrameType() : 1);
        std::int64_t n = (f[0] * 60 + f[1]) * 60 + f[2];
        n = count > 3 ? n * r + f[3] : n * r;
        // The conversion works on whole labels, so tenths are added only afterwards. At a nominal
        // rate of 30, 0:01:00:02 joins to 1802 and becomes frame 1800.
        if (usesDropFrameNumbers(context ? context->getFrameType() : 1)) n = dropFrameToCount(n);
        const double tenths = count == 5 ? static_cast<double>(f[4]) * 0.1 : 0.0;
        time.setValue((static_cast<double>(n) + tenths) * sign);
        return count == 5 ? 5 : 4;
    }
    }
}

std::int32_t MediaTimeFieldCodec::getLayout(std::int32_t mode, std::int32_t format,
                                            std::int32_t widths[kMaxFields]) {
    const bool shortForm = mode == kFieldModeShort;
    switch (format) {
    case kMediaTimeSeconds: {
        const std::int32_t w[] = {2, 2, 2, 3};
        // Widths are copied for the full form even when fewer fields are counted, so the array
        // must have room for the whole row in short mode too.
        std::copy(w, w + 4, widths);
        return shortForm ? 3 : 4;
    }
    case kMediaTimeSamples:
        widths[0] = 9;
        return 1;
    case kMediaTimeMusical: {
        const std::int32_t w[] = {shortForm ? 4 : 5, 2, 2, 2};
        std::copy(w, w + 4, widths);
        return shortForm ? 2 : 4;
    }
    case kMediaTimeFrames: {
        const std::int32_t w[] = {2, 2, 2, 2, 1};
        std::copy(w, w + 5, widths);
        return shortForm ? 3 : mode == kFieldModeTenths ? 5 : 4;
    }
    default:
        return 0;
    }
}

std::int32_t MediaTimeFieldCodec::getRanges(std::int32_t mode, const MediaTime& time,
                                            std::int32_t minima[kMaxFields],
                                            std::int32_t maxima[kMaxFields]) {
    const std::int32_t format = time.getFormat();
    const std::int32_t count = countFields(mode, format);
    IMediaTimeContext* context = time.getContext();
    switch (format) {
    case kMediaTimeSeconds: {
        const std::int32_t high[] = {99, 59, 59, 999};
        std::fill(minima, minima + 4, 0);
        std::copy(high, high + 4, maxima);
        return count;
    }
    case kMediaTimeSamples:
        minima[0] = 0;
        maxima[0] = kInt32Max;
        return count;
    case kMediaTimeMusical: {
        // 4/4 stands in when there is no context, giving beats 1 to 4.
        TimeSignature signature{4, 4, 0, 0};
        if (context) context->getTimeSignature(signature, time.getValue());
        // The maps hold positive signatures; a sixteenth field never divides by less than 1.
        const std::int32_t sixteenths =
            signature.denominator > 0 ? std::max(1, 16 / signature.denominator) : 1;
        // Beats and sixteenths count from 1, ticks from 0. In 7/8 the beat runs to 7 and the
        // sixteenth to 16 / 8 = 2; with a denominator of 32 the division gives 0 and is raised to
        // 1.
        const std::int32_t low[] = {0, 1, 1, 0};
        const std::int32_t high[] = {kInt32Max, signature.numerator, sixteenths, 99};
        std::copy(low, low + 4, minima);
        std::copy(high, high + 4, maxima);
        if (context) {
            MusicalTimeFields position;
            context->splitMusicalPosition(position, time);
            // The lowest bar moves with the bar offset at the present position, so that the limit
            // applies to the displayed number; the sum is made in 64 bits and then clamped.
            minima[0] =
                clampToField(static_cast<std::int64_t>(minima[0]) + context->getBarOffset(position.bar));
        }
        return count;
    }
    case kMediaTimeFrames: {
        const std::int32_t rate = nominalFrameRate(context ? context->getFrameType() : 1);
        const std::int32_t high[] = {99, 59, 59, rate - 1, 9};
        // The frame limits are filled in even in short mode, where only three fields count; the
        // tenths limit is written only when that field exists.
        std::fill(minima, minima + (count == 5 ? 5 : 4), 0);
        std::copy(high, high + (count == 5 ? 5 : 4), maxima);
        return count;
    }
    default:
        return 1;
    }
}

// Takes out the skipped labels in three steps: 108 for each hour of 108000 labels, 18 for each ten
// minutes of 18000, then 2 for each further minute of 1800. Example: 1802 is past 1800 by one
// minute, so 2 comes off and the count is 1800.
std::int64_t MediaTimeFieldCodec::dropFrameToCount(std::int64_t number) {
    std::int64_t c = number;
    std::int64_t r = number;
    if (r > 108000) {
        const std::int64_t k = (r - 108001) / 108000 + 1;
        r -= 108000 * k;
        c -= 108 * k;
    }
    // The comparison is strict, so exactly 18000 falls through to the last step, where (18000 -
    // 1801) / 1800 + 1 = 9 minutes take off 18 and give 17982.
    if (r > 18000) {
        const std::int64_t k = (r - 18001) / 18000 + 1;
        r -= 18000 * k;
        c -= 18 * k;
    }
    if (r > 1800) c -= 2 * ((r - 1801) / 1800 + 1);
    return c;
}

std::int64_t MediaTimeFieldCodec::countToDropFrame(std::int64_t count) {
    // Held below the top so the extra labels cannot overflow.
    if (count < 0 || count >= std::numeric_limits<std::int64_t>::max() / 2) return count;
    // Ten minutes hold 18000 - 18 = 17982 real frames, and the first minute of each block keeps
    // all its 1800 labels, the others 1798. Count 1800 gives 1800 + 2 = 1802; count 17982 gives d
    // = 1, m = 0 and label 18000.
    const std::int64_t d = count / 17982;
    const std::int64_t m = count % 17982;
    return count + 18 * d + (m >= 1800 ? 2 * ((m - 2) / 1798) : 0);
}

void MediaTimeFieldCodec::splitFrames(std::int32_t frameType, double value, std::int32_t fields[4],
                                      std::int32_t& sign) {
    sign = 1;
    // With tenths off fields[4] is never touched, which is why a four-element array is enough
    // here.
    splitFrameCount(frameType, false, true, value, fields, sign);
}

double MediaTimeFieldCodec::composeFrames(std::int32_t frameType, const std::int32_t fields[4],
                                          std::int32_t sign) {
    const std::int64_t r = nominalFrameRate(frameType);
    const std::int64_t hours = std::clamp(fields[0], 0, 99);
    const std::int64_t minutes = std::clamp(fields[1], 0, 59);
    const std::int64_t seconds = std::clamp(fields[2], 0, 59);
    const std::int64_t frames = std::clamp<std::int64_t>(fields[3], 0, r - 1);
    std::int64_t n = ((hours * 60 + minutes) * 60 + seconds) * r + frames;
    if (usesDropFrameNumbers(frameType)) n = dropFrameToCount(n);
    // Unlike in compose, the sign is a plain factor and is not normalised, so callers should pass
    // 1 or -1; 0 would turn the result into 0.
    return static_cast<double>(n) * sign;
}

} // namespace tz
