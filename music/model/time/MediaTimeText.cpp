// Time text: the notations formatTime writes and parseTime reads, fields and widths as scanf-style
// templates read them, written with formattext and read by hand (no printf or scanf, no locale).
#include "music/model/time/MediaTimeContext.h"

#include "audio/displays/formats/FormatText.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/settings/Configuration.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>
#include <limits>

namespace tz {

namespace {

void put2(std::string& out, std::int64_t v) { formattext::appendInt(out, v, 2, true); }

/** Reads integer fields the way "%Nd" does: white space skipped, then at most width characters (0: no
    limit) of an optional sign and digits; at least one digit. */
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text(text) {}

    // On failure out keeps its value, which is how the defaults set up by parseText survive for
    // fields that were not typed. White space stays skipped even then.
    bool readInt(std::int64_t& out, std::size_t width, std::size_t* digitsRead = nullptr) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        std::size_t p = pos;
        // The limit is counted from after the white space and includes the sign: with width 2,
        // "-12" reads as -1 and leaves the "2" behind.
        const std::size_t limit = width == 0 ? text.size() : std::min(text.size(), pos + width);
        bool negative = false;
        if (p < limit && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
        std::int64_t v = 0;
        std::size_t digits = 0;
        while (p < limit && text[p] >= '0' && text[p] <= '9') {
            // Once another digit might overflow, further digits are still consumed and counted but
            // no longer change the value, so an overlong number stays large and is clamped later
            // by toInt32 where it is narrowed.
            if (v < std::numeric_limits<std::int64_t>::max() / 10) v = v * 10 + (text[p] - '0');
            ++p;
            ++digits;
        }
        if (digits == 0) return false;
        pos = p;
        out = negative ? -v : v;
        if (digitsRead) *digitsRead = digits;
        return true;
    }
    // Consumes the character only on a match and skips no white space, so "1 :2" stops after the
    // first field.
    bool literal(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    /** A "-" after leading white space, taken. */
    bool leadingMinus() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        return literal('-');
    }

private:
    std::string_view text;
    std::size_t pos = 0;
};

// Saturates, so a very long typed bar number becomes the largest 32-bit value and not an arbitrary
// wrapped one.
std::int32_t toInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/** Reads fields separated by the given characters; answers how many were read. */
std::int32_t readFields(FieldReader& reader, std::int64_t* fields, const std::size_t* widths,
                        const char* separators, std::int32_t count, std::size_t* lastDigits = nullptr) {
    // Stops at the first missing separator or number and leaves the later fields as the caller set
    // them. Text after that point is ignored. lastDigits is written only if the final field is
    // read.
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0 && !reader.literal(separators[i - 1])) return i;
        if (!reader.readInt(fields[i], widths[i], i == count - 1 ? lastDigits : nullptr)) return i;
    }
    return count;
}

/** Text a typed time cannot be: too long, not ASCII, or with letters ("nan", "1e999"). */
bool isTimeText(std::string_view text) {
    if (text.empty() || text.size() > MediaTimeContext::kMaxTimeText) return false;
    for (const char c : text) {
        // Compared as unsigned, because where char is signed a byte from 0x80 up is negative and
        // would slip past the first test.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return false;
    }
    return true;
}

} // namespace

// Needs both the format's setting switched on and an offset other than zero. formatText asks this
// to decide whether an otherwise empty compact text becomes "0".
bool MediaTimeContext::isTimeOffsetDisplayed(std::int32_t format) {
    switch (format) {
    case kMediaTimeSeconds:
        return SystemConfiguration::timeOffsetSeconds.getBool() && getTimeOffset() != 0.0;
    case kMediaTimeSamples:
        (void)SystemConfiguration::timeOffsetSamples.getBool();
        return false;
    case kMediaTimeMusical:
        return SystemConfiguration::timeOffsetMusical.getBool() && getBarOffset(0) != 0;
    case kMediaTimeFrames:
        return SystemConfiguration::timeOffsetFrames.getBool() && getFrameOffset() != 0.0;
    default:
        return false;
    }
}

// Offsets are added first, then the format's branch splits the value into fields and writes them.
// Mode 0 pads the leading field, mode 1 writes it without padding and mode 2 is the compact form.
// The offsets come from the time's own context, while bar offsets and frame type come from this
// object.
std::string MediaTimeContext::formatText(const MediaTime& time, std::int32_t mode, bool applyOffsets) {
    TZ_ASSERT_MAIN_THREAD();
    // Adding offsets and wrapping change the value, so both are done on a copy and the caller's
    // time stays as it was.
    MediaTime copy(time);
    IMediaTimeContext* context = copy.getContext();
    const std::int32_t format = copy.getFormat();
    if (applyOffsets) {
        // Both offsets are handed to convert as seconds, so a frame offset is turned into frames
        // before it is added. Musical and sample times pass 0 here; bar offsets are applied
        // separately in the musical branch.
        double offset = 0;
        if (format == kMediaTimeSeconds)
            offset = context ? context->getTimeOffsetAt(copy) : 0;
        else if (format == kMediaTimeFrames)
            offset = context ? context->getFrameOffsetAt(copy) : 0;
        if (context) copy.setValue(copy.getValue() + context->convert(kMediaTimeSeconds, format, offset));
    }
    std::string out;
    switch (format) {
    case kMediaTimeSamples: {
        wrapMediaTime(copy);
        const std::int64_t n = formattext::truncToInt64(std::round(copy.getValue()));
        if (mode == 2)
            formattext::appendInt(out, n);
        else
            formattext::appendInt(out, n, 10, true);
        break;
    }
    case kMediaTimeMusical: {
        MusicalTimeFields f;
        splitMusicalPosition(f, copy);
        std::int32_t marks = 0;
        // Only the mark count is used from mapBar; the printed bar comes from splitMusicalPosition
        // plus the offset. Each mark adds one "*" at the end of the text.
        if (IBarNumberingDelegate* numbering = data->barNumberingDelegate.get()) {
            std::int32_t bar0 = 0;
            numbering->mapBar(bar0, marks, copy.toMusical());
        }
        const std::int64_t bar = static_cast<std::int64_t>(f.bar) + getBarOffset(f.bar);
        if (mode == 0 || mode == 1) {
            formattext::appendInt(out, bar, mode == 0 ? 4 : 0, mode == 0);
            out += '.';
            put2(out, f.beat);
            out += '.';
            put2(out, f.sixteenth);
            out += '.';
            put2(out, f.tick);
        } else {
            formattext::appendInt(out, bar);
            if (!(f.beat == 1 && f.sixteenth == 1 && f.tick == 0)) {
                out += '.';
                formattext::appendInt(out, f.beat);
                if (!(f.sixteenth == 1 && f.tick == 0)) {
                    out += '.';
                    formattext::appendInt(out, f.sixteenth);
                    if (f.tick != 0) {
                        out += '.';
                        put2(out, f.tick);
                    }
                }
            }
        }
        for (std::int32_t i = 0; i < marks; ++i)
            out += '*';
        break;
    }
    case kMediaTimeFrames: {
        wrapMediaTime(copy);
        // splitFrames gives magnitudes, so the minus is written from the value itself and the sign
        // it returns is not needed.
        if (copy.getValue() < 0) out += '-';
        std::int32_t f[4] = {};
        std::int32_t sign = 1;
        MediaTimeFieldCodec::splitFrames(getFrameType(), copy.getValue(), f, sign);
        // This mark must match the one parseText expects for the same frame type, or the frames
        // would not be read back. It follows isDropFrame, whereas skipped labels follow
        // usesDropFrameNumbers.
        const char separator = MediaFrameType::isDropFrame(getFrameType()) ? ';' : ':';
        if (mode == 2) {
            const bool skipHours = f[0] == 0;
            // Minutes are dropped only together with the hours, so a zero between two shown fields
            // stays: 0:03:07:10 loses its hours, while 1:00:07:10 keeps its minutes.
            const bool skipMinutes = skipHours && f[1] == 0;
            if (!skipHours) {
                put2(out, f[0]);
                out += ':';
            }
            if (!skipMinutes) {
                put2(out, f[1]);
                out += ':';
            }
            put2(out, f[2]);
        } else {
            put2(out, f[0]);
            out += ':';
            put2(out, f[1]);
            out += ':';
            put2(out, f[2]);
        }
        out += separator;
        put2(out, f[3]);
        break;
    }
    case kMediaTimeSeconds: {
        wrapMediaTime(copy);
        if (copy.getValue() < 0) out += '-';
        SecondsFields f;
        splitSeconds(f, copy);
        if (mode == 0 || mode == 1) {
            formattext::appendInt(out, f.hours, mode == 0 ? 2 : 0, mode == 0);
            out += ':';
            put2(out, f.minutes);
            out += ':';
            put2(out, f.seconds);
            out += '.';
            formattext::appendInt(out, f.milliseconds, 3, true);
        } else {
            // The largest non-zero unit leads without padding and the smaller ones are padded:
            // 3723 s gives "1:02:03" and 65 s gives "1:05".
            if (f.hours >= 1) {
                formattext::appendInt(out, f.hours);
                out += ':';
                put2(out, f.minutes);
                out += ':';
                put2(out, f.seconds);
            } else if (f.minutes >= 1) {
                formattext::appendInt(out, f.minutes);
                out += ':';
                put2(out, f.seconds);
            } else if (f.seconds >= 1) {
                formattext::appendInt(out, f.seconds);
            }
            if (f.milliseconds >= 1) {
                // A positive time below one second has written nothing yet, so it gets a leading
                // zero: 250 ms becomes "0.25".
                if (out.empty()) out += '0';
                out += '.';
                // Trailing zeros of the fraction are cut by choosing its digits: 500 ms is written
                // as 5, 250 ms as 25, and 5 ms keeps all three as 005.
                if (f.milliseconds % 100 == 0)
                    formattext::appendInt(out, f.milliseconds / 100);
                else if (f.milliseconds % 10 == 0)
                    put2(out, f.milliseconds / 10);
                else
                    formattext::appendInt(out, f.milliseconds, 3, true);
            }
        }
        break;
    }
    default:
        break;
    }
    // Compact seconds write nothing for exactly zero. That text stays empty unless a time offset
    // is on display, in which case the zero is made visible. The value tested already includes
    // offsets and wrapping.
    if (mode == 2 && out.empty() && copy.getValue() == 0.0 && isTimeOffsetDisplayed(format))
        out += '0'; // out is empty here
    return out;
}

tresult MediaTimeContext::formatTime(String& text, const MediaTime& time, std::int32_t mode,
                                     bool applyOffsets) {
    text = String(formatText(time, mode, applyOffsets).c_str());
    return kResultOk;
}

// Reads the text in the format time already has. Only the first field is required; missing ones
// keep their defaults. Rejected text, a missing first field, an unknown format or a value that is
// not finite answers kOutOfRange with time unchanged.
tresult MediaTimeContext::parseText(MediaTime& time, std::string_view text, bool applyOffsets) {
    TZ_ASSERT_MAIN_THREAD();
    if (!isTimeText(text)) return kOutOfRange;
    FieldReader reader(text);
    double value = 0;
    switch (time.getFormat()) {
    case kMediaTimeSeconds: {
        // The minus is taken before the fields because an integer -0 has no sign: "-0:00:05" must
        // still become minus five seconds.
        const bool negative = reader.leadingMinus();
        std::int64_t f[4] = {0, 0, 0, 0};
        const std::size_t widths[4] = {2, 2, 2, 3};
        // Stays 3, meaning no scaling, unless the fourth field is read. For "0:00:01.25" it
        // becomes 2, so 25 is multiplied by ten once and gives 250 ms.
        std::size_t fractionDigits = 3;
        const std::int32_t read = readFields(reader, f, widths, "::.", 4, &fractionDigits);
        if (read < 1) return kOutOfRange;
        // The digits after the point are a fraction of a second: ".5" is 500 ms.
        if (read == 4)
            for (std::size_t d = fractionDigits; d < 3; ++d)
                f[3] *= 10;
        // Fields count from the left, so "1:30" is one hour and thirty minutes, 5400 s. Values
        // above 59 are not clamped here: "0:90" also gives 5400 s.
        value = static_cast<double>(f[0]) * 3600 + static_cast<double>(f[1]) * 60 +
                static_cast<double>(f[2]) + static_cast<double>(f[3]) * 0.001;
        if (negative) value = -value;
        break;
    }
    case kMediaTimeSamples: {
        std::int64_t n = 0;
        // No separate minus is needed for a single number, as readInt takes the sign itself; it
        // counts towards the ten characters.
        if (!reader.readInt(n, 10)) return kOutOfRange;
        value = static_cast<double>(n);
        break;
    }
    case kMediaTimeMusical: {
        // A bar typed alone means its very start: "5" is read as 5.1.1.0. Width 0 lets the bar
        // have any number of digits.
        std::int64_t f[4] = {1, 1, 1, 0};
        const std::size_t widths[4] = {0, 2, 2, 2};
        if (readFields(reader, f, widths, "...", 4) < 1) return kOutOfRange;
        // The typed bar is a displayed number, so the offset comes off again: with an offset of 4,
        // a typed 5 is bar 1.
        const std::int64_t bar = f[0] - getBarOffset(0);
        value = musicalPositionOf(toInt32(bar), toInt32(f[1]), toInt32(f[2]), toInt32(f[3]));
        if (IBarNumberingDelegate* numbering = data->barNumberingDelegate.get())
            value = numbering->adjustParsedPosition(0, value);
        break;
    }
    case kMediaTimeFrames: {
        // composeFrames clamps negative fields to 0, so the sign has to be taken off first and
        // passed separately.
        const std::int32_t sign = reader.leadingMinus() ? -1 : 1;
        std::int64_t f[4] = {0, 0, 0, 0};
        const std::size_t widths[4] = {2, 2, 2, 2};
        // For a drop-frame type only ";" leads to the frames; after ":" reading stops at the
        // seconds and the frames stay 0.
        const char separators[3] = {':', ':', MediaFrameType::isDropFrame(getFrameType()) ? ';' : ':'};
        if (readFields(reader, f, widths, separators, 4) < 1) return kOutOfRange;
        const std::int32_t fields[4] = {toInt32(f[0]), toInt32(f[1]), toInt32(f[2]), toInt32(f[3])};
        // Fields out of range are clamped, not refused: 75 minutes become 59.
        value = MediaTimeFieldCodec::composeFrames(getFrameType(), fields, sign);
        break;
    }
    default:
        return kOutOfRange;
    }
    if (!std::isfinite(value)) return kOutOfRange;
    time.setValue(value);
    // Only after a successful read: a failed one leaves the value as it was.
    if (applyOffsets) {
        // The offset is looked up at the value just stored, so setValue has to come first. Taking
        // it off here is the counterpart of the addition in formatText.
        IMediaTimeContext* context = time.getContext();
        const std::int32_t format = time.getFormat();
        double offset = 0;
        if (format == kMediaTimeSeconds)
            offset = context ? context->getTimeOffsetAt(time) : 0;
        else if (format == kMediaTimeFrames)
            offset = context ? context->getFrameOffsetAt(time) : 0;
        if (context) time.setValue(time.getValue() - context->convert(kMediaTimeSeconds, format, offset));
    }
    return kResultOk;
}

// In UTF-8 a non-ASCII character becomes bytes from 0x80 up, which isTimeText then refuses.
tresult MediaTimeContext::parseTime(MediaTime& time, const String& text, bool applyOffsets) {
    return parseText(time, text.toUTF8(), applyOffsets);
}

} // namespace tz
