// The locale manager: the user's language and the display texts of dates, times, durations, byte sizes
// and transfer rates. Only English exists; every text is the same whatever the process's C locale, and
// numbers always use "." as the decimal point.
#pragma once

#include "platform/base/Result.h"

#include <cstdint>

namespace tz {

class IString;

/** The texts of values shown to the user. Every format operation replaces the whole text of out (null:
    nothing happens). Numbers that are not finite count as 0. */
class ILocaleFormatter {
public:
    /** Short form "2024-03-05"; long form "March 5, 2024" (a month outside 1 to 12 falls back to the
        short form). */
    virtual void formatDate(IString* out, std::int32_t year, std::int32_t month, std::int32_t day,
                            bool longForm) const = 0;
    /** 24-hour clock "07:08:09"; flags bit kTimeWithMilliseconds adds ".010". */
    virtual void formatTime(IString* out, std::int32_t hour, std::int32_t minute, std::int32_t second,
                            std::int32_t millisecond, std::int32_t flags) const = 0;
    /** seconds as "m:ss" below an hour and "h:mm:ss" from an hour on, rounded to whole seconds (halves away
        from zero); withMilliseconds rounds to milliseconds and adds ".mmm". A negative duration starts with
        "-". Magnitudes are limited to 10^12 seconds. */
    virtual void formatDuration(IString* out, bool withMilliseconds, double seconds) const = 0;
    /** Below one kilobyte "1 Byte" or "N Bytes" (rounded, halves away from zero); from one kilobyte on,
        one decimal and the largest unit not above the size, at most gigabytes: "1.5 KB". flags 0: units
        of 1024 ("KB", "MB", "GB"); kSIUnits: units of 1000 ("kB", "MB", "GB"). The unit is chosen by the
        magnitude; a negative size keeps its "-". */
    virtual void formatByteSize(IString* out, std::int32_t flags, double bytes) const = 0;
    /** As formatByteSize followed by "/s": "512 Bytes/s", "1.5 KB/s". */
    virtual void formatBytesPerSecond(IString* out, std::int32_t flags, double bytesPerSecond) const = 0;
    /** Reads a duration such as formatDuration writes: an optional sign, then 1 to maxFields fields of
        decimal digits joined by ":" (seconds; minutes:seconds; hours:minutes:seconds), white space around
        the whole allowed. Every field after the first must be below 60. With flags bit kAllowFraction the
        last field may have a fraction (".25"). Answers kResultOk and the seconds, or kResultFailed with
        seconds unchanged. maxFields outside 1 to 3 counts as 3. */
    virtual tresult parseDuration(double& seconds, const IString* text, std::int32_t maxFields,
                                  std::int32_t flags) const = 0;

    enum TimeFlags : std::int32_t { kTimeWithMilliseconds = 1 };
    enum SizeFlags : std::int32_t { kSIUnits = 1 };
    enum DurationFlags : std::int32_t { kAllowFraction = 1 };

protected:
    ~ILocaleFormatter() = default;
};

class ILocaleManager {
public:
    /** The current language as an ISO 639-1 code: always "en". */
    virtual const char* getLanguage() const = 0;
    virtual const ILocaleFormatter& getFormatter() const = 0;

protected:
    ~ILocaleManager() = default;
};

/** The process-wide locale manager; it keeps no state, so any thread may use it. */
ILocaleManager& ZorvGetLocaleManager();

} // namespace tz
