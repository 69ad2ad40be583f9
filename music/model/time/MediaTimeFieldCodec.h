// MediaTimeFieldCodec: a time as the row of numeric fields a time display shows (hours to milliseconds,
// a sample count, bar to tick, or a time code) and back, with each field's digit width and range.
#pragma once

#include <cstdint>

namespace tz {

class MediaTime;

/** How a display shows a time: 1 adds a tenths-of-a-frame field to time codes, 2 drops the finest fields.
 */
enum MediaTimeFieldMode : std::int32_t {
    kFieldModeNormal = 0,
    kFieldModeTenths = 1,
    kFieldModeShort = 2,
};

struct MediaTimeFieldCodec {
    /** Callers pass arrays of this many fields. */
    static constexpr std::int32_t kMaxFields = 5;

    /** Frames per displayed second: the frame type's rate rounded half away from zero. */
    static std::int32_t nominalFrameRate(std::int32_t frameType);
    /** Whether time codes of the frame type skip labels (types 3 and 5; the faster drop types count
        plainly). */
    static bool usesDropFrameNumbers(std::int32_t frameType);
    /** The number of fields a display shows for the format; 0 for an unknown format. */
    static std::int32_t countFields(std::int32_t mode, std::int32_t format);

    /** Magnitudes into fields (most significant first) and the sign (+1 first, -1 for a negative time).
        Answers 1 for samples and unknown formats (only the sign is set then), else 4. The seconds and
        samples formats need no context; the others need the time's. */
    static std::int32_t split(std::int32_t mode, const MediaTime& time, std::int32_t fields[kMaxFields],
                              std::int32_t& sign);
    /** The counted fields clamped into their ranges, then the value written into time (format and context
        kept). A negative sign makes the time negative. Answers 1 for samples, 5 for time codes with tenths,
        else 4; an unknown format answers 1 and leaves time alone. Needs the time's context. */
    static std::int32_t compose(std::int32_t mode, MediaTime& time, const std::int32_t fields[kMaxFields],
                                std::int32_t sign);
    /** Digit widths; answers the field count (0 for an unknown format, widths untouched). */
    static std::int32_t getLayout(std::int32_t mode, std::int32_t format, std::int32_t widths[kMaxFields]);
    /** Lowest and highest value of each field at the time; answers the field count (1 for an unknown
        format, nothing written). Needs the time's context. */
    static std::int32_t getRanges(std::int32_t mode, const MediaTime& time, std::int32_t minima[kMaxFields],
                                  std::int32_t maxima[kMaxFields]);

    /** A drop-frame display number back to a real frame count (numbers of skipped labels land on a
        neighbour). */
    static std::int64_t dropFrameToCount(std::int64_t number);
    /** A real frame count to its drop-frame display number. */
    static std::int64_t countToDropFrame(std::int64_t count);

    /** The four time-code fields of a frame count at the normal mode (the time text's part). */
    static void splitFrames(std::int32_t frameType, double value, std::int32_t fields[4], std::int32_t& sign);
    /** Time-code fields clamped (hours 0..99, minutes and seconds 0..59, frames below the nominal rate),
        then the frame count times sign. */
    static double composeFrames(std::int32_t frameType, const std::int32_t fields[4], std::int32_t sign);
};

} // namespace tz
