#include "platform/system/LocalTime.h"

#include <chrono>
#include <ctime>

namespace tz {

DateTime ZorvGetLocalTime() {
    // Converting to local time takes the time-zone lock and walks the zone's rules; stamps come many per
    // second (a journal line per edit), so each thread converts a second once. Zone changes take effect
    // at the next second.
    struct Converted {
        std::time_t seconds = -1;
        std::tm parts{};
        bool valid = false;
    };
    thread_local Converted last;

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    if (seconds != last.seconds) {
        last.valid = localtime_r(&seconds, &last.parts) != nullptr;
        last.seconds = seconds;
    }
    if (!last.valid) return DateTime();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm& parts = last.parts;
    return DateTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                    parts.tm_sec, static_cast<std::int32_t>(milliseconds));
}

} // namespace tz
