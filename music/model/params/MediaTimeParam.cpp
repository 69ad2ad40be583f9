/*
 * Keeps a media time in its own format and offers it to the parameter system as seconds, as text
 * and as separately editable fields. Edits by text, field or step work on a copy of the stored
 * time, and storeValue then takes the result over if it differs. The time context supplies
 * conversions, signatures and offsets; without one, text and stepping do nothing. A change of the
 * context is passed on as a change of the parameter. The length variant also follows a start
 * parameter, because the bars and beats of a musical length depend on where it begins.
 */
#include "music/model/params/MediaTimeParam.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/model/time/MediaTimeFieldCodec.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>

namespace tz {

namespace {

// In seconds: 360000 / 3600 = 100 hours. setFields uses it to find the band that the current time
// lies in.
constexpr double kZoneLength = 360000.0;
constexpr std::int32_t kMaxFields = MediaTimeFieldCodec::kMaxFields;
/** Musical field steps taken at most in one call. */
constexpr std::int32_t kMaxMusicalFieldSteps = 100000;

// Saturates instead of wrapping, so sums and products are formed in 64 bits first and narrowed
// here.
std::int32_t clampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void observe(IMediaTimeContext* context, IObserver* observer, bool state) {
    if (!context) return;
    if (state)
        addObserver(context, observer);
    else
        removeObserver(context, observer);
}

/** Reads "%d.%02d.%02d.%02d" the way scanf does: each number after white space, an optional sign and
    digits (at most two characters after the first); stops at the first field that does not read. */
std::int32_t readLengthFields(std::string_view text, std::int64_t out[4]) {
    // Entries of out that are not read keep what the caller put there, which is how fromString
    // supplies its defaults. "5.2" sets out[0] to 5 and out[1] to 2 and answers 2.
    std::size_t pos = 0;
    std::int32_t read = 0;
    for (; read < 4; ++read) {
        if (read > 0) {
            if (pos >= text.size() || text[pos] != '.') break;
            ++pos;
        }
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        // The two characters include a sign but not the white space skipped before. In "1.123" the
        // second field reads 12; the next character is 3 and not a dot, so reading stops with 2
        // fields.
        const std::size_t limit = read == 0 ? text.size() : std::min(text.size(), pos + 2);
        std::size_t p = pos;
        bool negative = false;
        if (p < limit && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
        std::int64_t v = 0;
        std::size_t digits = 0;
        while (p < limit && text[p] >= '0' && text[p] <= '9') {
            // Stops accumulating once v reaches the 32-bit maximum, so the 64-bit value cannot
            // overflow however many digits follow. The digits are still consumed, and the caller
            // clamps the result.
            if (v < std::numeric_limits<std::int32_t>::max()) v = v * 10 + (text[p] - '0');
            ++p;
            ++digits;
        }
        if (digits == 0) break;
        pos = p;
        out[read] = negative ? -v : v;
    }
    return read;
}

} // namespace

DEFINE_CLASS(MediaTimeParam, Parameter, "MediaTimeParam");
DEFINE_CLASS_ABSTRACT(MediaTimeLengthParam, MediaTimeParam, "MediaTimeLengthParam");

// --- MediaTimeParam -------------------------------------------------------------------------------------

MediaTimeParam::MediaTimeParam(const MutableCString& name, IMediaTimeContext* context) : Implements(name) {
    setTimeContext(context);
}

// The copy takes over the time and its settings but not observing, since nothing is registered
// with the context here. setTimeContext is what registers an object.
MediaTimeParam::MediaTimeParam(const MediaTimeParam& other)
    : Implements(other), stepUnit(other.stepUnit), time(other.time), maxValue(other.maxValue),
      timeFlags(other.timeFlags) {}

// Unregistering comes first because the context is reached through time, which the next statement
// clears.
MediaTimeParam::~MediaTimeParam() {
    if (observing) observe(time.getContext(), this, false);
    time.setContext(nullptr);
}

Object* MediaTimeParam::clone() const { return new MediaTimeParam(*this); }

void MediaTimeParam::setTimeContext(IMediaTimeContext* context) {
    TZ_ASSERT_MAIN_THREAD();
    // The old context has to be left before time takes the new one, as getContext() would
    // otherwise already answer the new one and the old registration would stay behind.
    if (observing) observe(time.getContext(), this, false);
    time.setContext(context);
    observing = context != nullptr;
    observe(context, this, true);
}

// What the parameter shows can change with the context although the stored number stays the same,
// so this signals without storing anything. Messages from other subjects are dropped.
void MediaTimeParam::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == MessageID::kChanged && subject && time.getContext() &&
        isSameObject(subject, time.getContext()))
        signalChanged();
}

void MediaTimeParam::setFormat(std::int32_t format) {
    if (format == time.getFormat()) return;
    // Read before the format changes, because a bare number means something else in the new
    // format. With a context at 48000 Hz, 2 seconds have to become 96000 samples, not 2 samples.
    const double value = time.getValueAs(format);
    time.setFormat(format);
    time.setValue(value);
    signalChanged();
}

void MediaTimeParam::setTime(const MediaTime& other, bool update) {
    TZ_ASSERT_MAIN_THREAD();
    // Starts as a copy of time so that the conversion lands in this parameter's format and
    // context; storeValue expects a number in that format.
    MediaTime converted(time);
    MediaTime::convertFrom(converted, other);
    storeValue(converted.getValue(), update);
}

// The one gate for edits: value is in the current format, and an exactly equal one causes no
// change. The assignment is handed to changeValue as a callback, together with the update choice.
void MediaTimeParam::storeValue(double value, bool update) {
    if (value == time.getValue()) return;
    changeValue(update, [&] { time.setValue(value); });
}

// The short form wins when both flags are set. Layout, splitting and composing all take their mode
// from here, so they agree on the fields.
std::int32_t MediaTimeParam::getDisplayMode() const {
    if (timeFlags & kShortForm) return kFieldModeShort;
    if (timeFlags & kShowTenths) return kFieldModeTenths;
    return kFieldModeNormal;
}

// Seconds whatever the display format is; setValue and toString take their Variant in seconds as
// well.
Variant MediaTimeParam::getValue() const { return Variant(time.getValueAs(kMediaTimeSeconds)); }

void MediaTimeParam::setValue(const Variant& value, bool update) {
    TZ_ASSERT_MAIN_THREAD();
    // Runs before the checks, so even a value that is then rejected clears this state.
    clearZadavuState();
    if (!value.isNumeric() || !time.getContext()) return;
    MediaTime converted(time);
    MediaTime::convertFrom(converted, MediaTime(time.getContext(), kMediaTimeSeconds, value.asDouble()));
    // storeValue would return silently for an equal value, so that case goes to keepValue here,
    // with the same update choice.
    if (converted.getValue() == time.getValue()) {
        keepValue(update);
        return;
    }
    storeValue(converted.getValue(), update);
}

Variant MediaTimeParam::getMin() const { return Variant(std::int32_t{0}); }
Variant MediaTimeParam::getMax() const { return Variant(maxValue); }
// The minimum stays 0, so a new one is ignored.
void MediaTimeParam::setMin(const Variant&) {}

void MediaTimeParam::setMax(const Variant& value) {
    if (value.isNumeric()) maxValue = value.asDouble();
}

// A length is a distance between two times, so an offset of the time line never applies to it.
bool MediaTimeParam::showsDisplayOffset() const {
    IMediaTimeContext* context = time.getContext();
    return !isLength() && context && context->isTimeOffsetDisplayed(time.getFormat());
}

// The answer is in the current format, ready to be added to a value. The context gives the offset
// in seconds: 2 seconds in a 25 fps frame display become 50. Samples get 0.
double MediaTimeParam::displayOffset() const {
    if (!showsDisplayOffset()) return 0;
    IMediaTimeContext* context = time.getContext();
    double seconds = 0;
    if (time.getFormat() == kMediaTimeSeconds)
        seconds = context->getTimeOffsetAt(time);
    else if (time.getFormat() == kMediaTimeFrames)
        seconds = context->getFrameOffsetAt(time);
    else
        return 0; // the bar offset of musical times is the codec's
    return context->convert(kMediaTimeSeconds, time.getFormat(), seconds);
}

// Leaves out untouched when there is no context.
void MediaTimeParam::textOf(String& out, const MediaTime& shown) const {
    if (IMediaTimeContext* context = time.getContext())
        context->formatTime(out, shown, 0, showsDisplayOffset());
}

void MediaTimeParam::toString(String& out, const Variant& value) const {
    if (!time.getContext()) return;
    MediaTime shown(time);
    MediaTime::convertFrom(shown, MediaTime(time.getContext(), kMediaTimeSeconds, value.asDouble()));
    textOf(out, shown);
}

void MediaTimeParam::getString(String& out) const { textOf(out, time); }

void MediaTimeParam::fromString(const String& text, bool update) {
    TZ_ASSERT_MAIN_THREAD();
    IMediaTimeContext* context = time.getContext();
    if (!context) return;
    MediaTime read(time);
    // Passes the same offset choice as textOf, so that text typed back as shown gives the same
    // time. Text that does not parse leaves the time as it was.
    if (context->parseTime(read, text, showsDisplayOffset()) != kResultOk) return;
    storeValue(read.getValue(), update);
}

void MediaTimeParam::increment() {
    TZ_ASSERT_MAIN_THREAD();
    IMediaTimeContext* context = time.getContext();
    if (!context) return;
    switch (stepUnit) {
    case kStepBar: {
        // Positions are in quarter notes. Looking half a quarter ahead makes a time just short of
        // a bar line count as being on it. In steady 4/4, position 5 gives a = 4 and b = 8, and
        // the time moves to 8.
        const double a = context->getBarStart(time.toMusical() + 0.5);
        TimeSignature signature;
        context->getTimeSignature(signature, a);
        const double b = a + signature.barLength();
        MediaTime next(time);
        // The second half quarter keeps a rounding error in b from landing in the bar before.
        MediaTime::convertFrom(next, MediaTime(context, kMediaTimeMusical, context->getBarStart(b + 0.5)));
        storeValue(next.getValue(), true);
        break;
    }
    // Adds to the time without snapping to a whole second: 2.4 becomes 3.4.
    case kStepSecond: {
        MediaTime next(time);
        MediaTime::convertFrom(next,
                               MediaTime(context, kMediaTimeSeconds, time.getValueAs(kMediaTimeSeconds) + 1));
        storeValue(next.getValue(), true);
        break;
    }
    case kStepFrame:
        setTime(MediaTime(context, kMediaTimeFrames, time.toFrames() + 1), true);
        break;
    default:
        break;
    }
}

void MediaTimeParam::decrement() {
    TZ_ASSERT_MAIN_THREAD();
    IMediaTimeContext* context = time.getContext();
    if (!context) return;
    switch (stepUnit) {
    case kStepBar: {
        // No look-ahead here: from position 5 in steady 4/4, a is 4 and the time moves to 0, the
        // start of the previous bar and not of its own.
        const double a = context->getBarStart(time.toMusical());
        TimeSignature signature;
        context->getTimeSignature(signature, a);
        // The length is that of the current bar, so b need not be a bar line; getBarStart snaps
        // it. With a 4/4 bar from 0 to 4 and a 3/4 bar after it, b is 4 - 3 = 1 and snaps to 0.
        const double b = a - signature.barLength();
        MediaTime previous(time);
        MediaTime::convertFrom(previous,
                               MediaTime(context, kMediaTimeMusical, std::max(0.0, context->getBarStart(b))));
        storeValue(previous.getValue(), true);
        break;
    }
    case kStepSecond: {
        MediaTime previous(time);
        MediaTime::convertFrom(previous, MediaTime(context, kMediaTimeSeconds,
                                                   std::max(0.0, time.getValueAs(kMediaTimeSeconds) - 1)));
        storeValue(previous.getValue(), true);
        break;
    }
    case kStepFrame:
        setTime(MediaTime(context, kMediaTimeFrames, time.toFrames() - 1), true);
        break;
    default:
        break;
    }
}

// --- Fields ---------------------------------------------------------------------------------------------

std::int32_t MediaTimeParam::countFields() {
    return MediaTimeFieldCodec::countFields(getDisplayMode(), time.getFormat());
}

std::int32_t MediaTimeParam::getFields(std::int32_t fields[], std::int32_t& sign) {
    MediaTime copy(time);
    // Wrapping comes before the offset is added, so the offset shifts the wrapped time and is not
    // itself wrapped. Musical times and lengths are split as they are.
    if (time.getFormat() != kMediaTimeMusical && !isLength()) wrapMediaTime(copy);
    copy.setValue(copy.getValue() + displayOffset());
    const std::int32_t result = MediaTimeFieldCodec::split(getDisplayMode(), copy, fields, sign);
    // A zone start bar of 1 leaves the field as split; a later one shifts it. The sum is formed in
    // 64 bits and clamped.
    if (isLength() && time.getContext())
        fields[0] = clampToInt32(static_cast<std::int64_t>(fields[0]) + getZoneStartBar(time) - 1);
    // A negative first field already carries its sign. Leaving -1 beside it would negate it twice
    // when setFields multiplies the two.
    if (sign == -1 && fields[0] < 0) sign = 1;
    return result;
}

std::int32_t MediaTimeParam::setFields(const std::int32_t input[], std::int32_t count, std::int32_t sign) {
    TZ_ASSERT_MAIN_THREAD();
    IMediaTimeContext* context = time.getContext();
    const std::int32_t mode = getDisplayMode();
    const std::int32_t format = time.getFormat();
    std::int32_t fields[kMaxFields] = {};
    // Clamping count keeps a negative or too large one from reading or writing past the arrays;
    // fields not given stay 0.
    std::copy(input, input + std::clamp(count, 0, kMaxFields), fields);
    sign = sign < 0 ? -1 : 1;
    MediaTime copy(time);
    if (format == kMediaTimeMusical && context) {
        const std::int32_t zoneBar = getZoneStartBar(time);
        const std::int32_t offset = context->getBarOffset(zoneBar);
        // Takes the shown offset off to get the bar number the context knows. That bar is only
        // needed to find out which signature applies there.
        const std::int64_t bar = static_cast<std::int64_t>(fields[0]) * sign - offset;
        MediaTime barStart(context, kMediaTimeMusical, 0);
        // Beat and sixteenth count from 1 and the tick from 0, so this is the very start of the
        // bar.
        context->composeMusicalPosition(barStart, MusicalTimeFields{clampToInt32(bar), 1, 1, 0});
        std::int32_t minima[kMaxFields] = {}, maxima[kMaxFields] = {};
        const std::int32_t counted = MediaTimeFieldCodec::getRanges(mode, barStart, minima, maxima);
        std::int64_t carried[kMaxFields] = {};
        std::copy(fields, fields + kMaxFields, carried);
        // Carries from the least significant field upwards, so an overflow can ripple through
        // several fields. With a beat maximum of 4, bar 3 beat 6 gives 6 / 4 = 1 bar and 6 % 4 =
        // 2, that is bar 4 beat 2. The first field only receives carries.
        for (std::int32_t i = counted - 1; i >= 1; --i) {
            const std::int64_t m = maxima[i];
            if (m > 0 && carried[i] > m) {
                carried[i - 1] += carried[i] / m;
                carried[i] %= m;
            }
        }
        // The displayed bar after carrying, its sign dropped and the offset not taken off: what the edit
        // gives with a bar offset or past the first zone is listed in the decision log.
        const std::int64_t displayed = std::min<std::int64_t>(carried[0], 9999) + offset;
        // From here on the sign stands apart and the bar is a magnitude, the form in which compose
        // receives it.
        sign = displayed < 0 ? -1 : 1;
        carried[0] = displayed < 0 ? -displayed : displayed;
        for (std::int32_t i = 0; i < kMaxFields; ++i)
            fields[i] = clampToInt32(carried[i]);
    }
    const std::int32_t result = MediaTimeFieldCodec::compose(mode, copy, fields, sign);
    // Undoes the addition in getFields. It has to come after compose, which builds the time as
    // displayed, offset included.
    if (!isLength()) copy.setValue(copy.getValue() - displayOffset());
    if (!isLength() && format != kMediaTimeMusical && context) {
        const double current = time.getValueAs(kMediaTimeSeconds);
        // The typed fields do not say which band of 100 hours is meant, so the band of the current
        // time is added. At 400000 seconds the band starts at 360000, and an entry of one minute
        // becomes 360060.
        if (current >= kZoneLength) {
            // Taking off the offset can leave a negative time, which would slip into the band
            // before once the band is added.
            if (copy.getValue() < 0) copy.setValue(0);
            const double band = kZoneLength * std::floor(current / kZoneLength);
            copy.setValue(copy.getValue() + context->convert(kMediaTimeSeconds, format, band));
        }
    }
    keepInZone(copy);
    storeValue(copy.getValue(), true);
    return result;
}

// time still holds the value from before the edit and serves as the reference for the clamp, so
// callers must run this before storeValue. Lengths, and contexts with zone map flags set, are not
// held.
void MediaTimeParam::keepInZone(MediaTime& edited) const {
    IMediaTimeContext* context = time.getContext();
    if (isLength() || !context || context->getTimeZoneMapFlags() != 0) return;
    MediaTimeRange::clampTime(edited, time);
}

std::int32_t MediaTimeParam::getSeparators(char separators[4]) {
    switch (time.getFormat()) {
    case kMediaTimeSeconds:
        separators[0] = ':';
        separators[1] = ':';
        separators[2] = '.';
        separators[3] = 0;
        return 4;
    case kMediaTimeSamples:
        std::fill_n(separators, 4, '\0');
        return 1;
    case kMediaTimeMusical:
        separators[0] = separators[1] = separators[2] = '.';
        separators[3] = 0;
        return 4;
    case kMediaTimeFrames: {
        IMediaTimeContext* context = time.getContext();
        // Without a context the frame separator is a plain colon. Drop-frame numbering is marked
        // by a semicolon before the frames, as is usual for time codes.
        const bool dropFrame = context && MediaTimeFieldCodec::usesDropFrameNumbers(context->getFrameType());
        separators[0] = separators[1] = ':';
        separators[2] = dropFrame ? ';' : ':';
        separators[3] = '.';
        return 4;
    }
    default:
        // An unknown format leaves separators unwritten.
        return 0;
    }
}

std::int32_t MediaTimeParam::getFieldLayout(std::int32_t widths[]) {
    return MediaTimeFieldCodec::getLayout(getDisplayMode(), time.getFormat(), widths);
}

// Answers the size of one step in the unit of the current format, and 0 for a field the format
// does not have. The musical and frame cases use the context unchecked, so the caller must have
// made sure there is one; stepField does.
double MediaTimeParam::fieldUnit(std::int32_t field, double musicalPosition, std::int32_t direction) const {
    IMediaTimeContext* context = time.getContext();
    switch (time.getFormat()) {
    case kMediaTimeSeconds: {
        constexpr double units[4] = {3600, 60, 1, 0.001};
        return field >= 0 && field < 4 ? units[field] : 0;
    }
    case kMediaTimeSamples:
        return field == 0 ? 1 : 0;
    case kMediaTimeMusical: {
        TimeSignature signature;
        // Looks half a quarter in the direction of travel, so that a step from a bar line uses the
        // bar it enters. Where 3/4 changes to 4/4 at position 3, stepping back looks at 2.5 and
        // moves 3 quarters, and stepping on looks at 3.5 and moves 4.
        context->getTimeSignature(signature, musicalPosition + 0.5 * direction);
        // In quarter notes: a denominator of 8 gives 0.5. A denominator of 0 gives a unit of 0
        // instead of a division by zero.
        const double beat = signature.denominator != 0 ? 4.0 / signature.denominator : 0;
        // The last two are a sixteenth (0.25 quarters) and a hundredth of it.
        const double units[4] = {signature.barLength(), beat, 0.25, 0.0025};
        return field >= 0 && field < 4 ? units[field] : 0;
    }
    case kMediaTimeFrames: {
        const std::int32_t frameType = context->getFrameType();
        const std::int64_t r = MediaTimeFieldCodec::nominalFrameRate(frameType);
        const std::int64_t frames[4] = {r * 3600, r * 60, r, 1};
        if (field < 0 || field >= 4) return 0;
        std::int64_t n = frames[field];
        // With drop-frame numbers, an hour or minute of time code spans fewer real frames than its
        // number suggests. At a nominal 30, an hour is number 108000, of which standard drop-frame
        // counting skips 108, leaving 107892 frames.
        if (MediaTimeFieldCodec::usesDropFrameNumbers(frameType))
            n = MediaTimeFieldCodec::dropFrameToCount(n);
        return static_cast<double>(n);
    }
    default:
        return 0;
    }
}

void MediaTimeParam::stepField(std::int32_t field, std::int32_t steps) {
    TZ_ASSERT_MAIN_THREAD();
    // The smallest 32-bit integer is refused because negating it below would overflow.
    if (!time.getContext() || steps == 0 || steps == std::numeric_limits<std::int32_t>::min()) return;
    const std::int32_t direction = steps > 0 ? 1 : -1;
    const std::int32_t count = steps > 0 ? steps : -steps;
    MediaTime copy(time);
    if (time.getFormat() == kMediaTimeMusical) {
        // The unit follows the signature at each step; a count no display asks for is held so that a
        // script cannot keep the main thread busy for minutes.
        for (std::int32_t i = 0, n = std::min(count, kMaxMusicalFieldSteps); i < n; ++i) {
            // Kept both to pick the unit at this position and to notice below that the clamp has
            // undone the step.
            const double before = copy.getValue();
            copy.setValue(before + fieldUnit(field, before, direction) * direction);
            keepInZone(copy);
            if (copy.getValue() == before) break; // held at a zone edge
        }
    } else {
        // A constant unit: once the first step has brought the time into its zone, the others only move it
        // on until an edge holds it, which one clamp at the end gives.
        const double unit = fieldUnit(field, 0, direction) * direction;
        copy.setValue(copy.getValue() + unit);
        keepInZone(copy);
        // One unit has been added already: 5 steps add 1 unit and then 4. For a single step this
        // adds 0.
        copy.setValue(copy.getValue() + unit * (count - 1));
        keepInZone(copy);
    }
    // Stored once after all steps, so listeners are not told of the positions in between.
    storeValue(copy.getValue(), true);
}

// Formats 0 to 2 answer themselves, and frames start at 3: frame type 5 gives 8. Without a
// context, frames answer 3.
std::int32_t MediaTimeParam::getDisplayKind() {
    if (time.getFormat() != kMediaTimeFrames) return time.getFormat();
    IMediaTimeContext* context = time.getContext();
    return 3 + (context ? context->getFrameType() : 0);
}

// --- MediaTimeLengthParam -------------------------------------------------------------------------------

MediaTimeLengthParam::MediaTimeLengthParam(const MutableCString& name, MediaTimeParam* start)
    : MediaTimeParam(name, start ? start->getTimeContext() : nullptr), startParam(start) {
    // The base constructor has already taken the context from start and registered with it.
    // Without a start parameter there is no context either until one is set.
    setLengthFlag();
    if (start) {
        start->addObserver(this);
        observingStart = true;
    }
}

// Shares the start parameter but does not register with it, so observingStart is not copied along.
MediaTimeLengthParam::MediaTimeLengthParam(const MediaTimeLengthParam& other)
    : MediaTimeParam(other), startParam(other.startParam), lengthTextStyle(other.lengthTextStyle) {}

MediaTimeLengthParam::~MediaTimeLengthParam() {
    // Needs startParam, so it has to come before the reset.
    if (observingStart && startParam) startParam->removeObserver(this);
    startParam.reset();
}

Object* MediaTimeLengthParam::clone() const { return new MediaTimeLengthParam(*this); }

void MediaTimeLengthParam::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == MessageID::kChanged && subject && startParam &&
        isSameObject(subject, startParam->asUnknown())) {
        // The length itself has not changed, but its split into bars and beats can, since other
        // signatures may apply from the new start.
        signalChanged();
        return;
    }
    MediaTimeParam::notify(subject, message);
}

// Without a start parameter, lengths are measured from 0 seconds.
MediaTime MediaTimeLengthParam::startTime() const {
    return startParam ? startParam->getTime() : MediaTime(getTimeContext(), kMediaTimeSeconds, 0);
}

void MediaTimeLengthParam::lengthText(String& out, const MediaTime& length) const {
    IMediaTimeContext* context = getTimeContext();
    if (!context) return;
    MusicalTimeFields f{0, 0, 0, 0};
    context->splitMusicalLength(f, length, startTime());
    char buffer[64];
    const char* pattern = "%04d.%02d.%02d.%02d";
    if (lengthTextStyle == kPlainBar) pattern = "%d.%02d.%02d.%02d";
    if (lengthTextStyle == kCompact) {
        // Parts of 1, not 0, are left out: the text reads back through the presets of 1.
        if (f.beat == 1 && f.sixteenth == 1 && f.tick == 0)
            pattern = "%d";
        else if (f.sixteenth == 1 && f.tick == 0)
            pattern = "%d.%d";
        else if (f.tick == 0)
            pattern = "%d.%d.%d";
        else
            pattern = "%d.%d.%d.%02d";
    }
    // All four parts are passed whatever the pattern; snprintf ignores arguments beyond those the
    // pattern uses.
    std::snprintf(buffer, sizeof buffer, pattern, f.bar, f.beat, f.sixteenth, f.tick);
    out = String(buffer);
}

void MediaTimeLengthParam::toString(String& out, const Variant& value) const {
    if (getFormat() != kMediaTimeMusical || !getTimeContext()) {
        MediaTimeParam::toString(out, value);
        return;
    }
    MediaTime length(getTime());
    // value is in seconds, so it is brought into the musical format before it is split against the
    // start.
    MediaTime::convertFrom(length, MediaTime(getTimeContext(), kMediaTimeSeconds, value.asDouble()));
    lengthText(out, length);
}

void MediaTimeLengthParam::getString(String& out) const {
    if (getFormat() != kMediaTimeMusical) {
        MediaTimeParam::getString(out);
        return;
    }
    lengthText(out, getTime());
}

void MediaTimeLengthParam::fromString(const String& text, bool update) {
    if (getFormat() != kMediaTimeMusical) {
        MediaTimeParam::fromString(text, false);
        return;
    }
    TZ_ASSERT_MAIN_THREAD();
    IMediaTimeContext* context = getTimeContext();
    if (!context) return;
    // Parts left out of the text count as these: "3" means bar 3, beat 1, sixteenth 1, tick 0,
    // which matches the compact form.
    std::int64_t read[4] = {1, 1, 1, 0};
    // One readable number is enough; if not even the first reads, the length stays as it is.
    if (readLengthFields(text.toUTF8(), read) < 1) return;
    MediaTime length(getTime());
    context->composeMusicalLength(length, startTime(),
                                  MusicalTimeFields{clampToInt32(read[0]), clampToInt32(read[1]),
                                                    clampToInt32(read[2]), clampToInt32(read[3])});
    storeValue(length.getValue(), update);
}

std::int32_t MediaTimeLengthParam::getFields(std::int32_t fields[], std::int32_t& sign) {
    IMediaTimeContext* context = getTimeContext();
    if (getFormat() != kMediaTimeMusical || !context) return MediaTimeParam::getFields(fields, sign);
    MusicalTimeFields f{0, 0, 0, 0};
    context->splitMusicalLength(f, getTime(), startTime());
    sign = f.bar < 0 ? -1 : 1;
    // Negated in 64 bits because the smallest 32-bit value has no positive counterpart.
    fields[0] = f.bar < 0 ? clampToInt32(-static_cast<std::int64_t>(f.bar)) : f.bar;
    fields[1] = f.beat;
    fields[2] = f.sixteenth;
    fields[3] = f.tick;
    return 4;
}

std::int32_t MediaTimeLengthParam::setFields(const std::int32_t fields[], std::int32_t count,
                                             std::int32_t sign) {
    IMediaTimeContext* context = getTimeContext();
    if (getFormat() != kMediaTimeMusical || !context) return MediaTimeParam::setFields(fields, count, sign);
    TZ_ASSERT_MAIN_THREAD();
    // Joins the magnitude and sign that getFields separates, in 64 bits so that the product cannot
    // overflow.
    const std::int64_t bars = static_cast<std::int64_t>(fields[0]) * (sign < 0 ? -1 : 1);
    MediaTime length(getTime());
    context->composeMusicalLength(length, startTime(),
                                  MusicalTimeFields{clampToInt32(bars), fields[1], fields[2], fields[3]});
    storeValue(length.getValue(), true);
    return 4;
}

void registerMediaTimeParamClasses() {
    TZ_ASSERT_MAIN_THREAD();
    // A repeated call does nothing, so the classes are not described twice.
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(MediaTimeParam::typeInfo).classNamespace("Music").registerClass();
        ClassDescription::Initializer(MediaTimeLengthParam::typeInfo).classNamespace("Music").done();
    });
}

} // namespace tz
