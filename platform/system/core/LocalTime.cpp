#include "platform/system/core/LocalTime.h"

#include "platform/system/core/CoarseClock.h"
#include "platform/system/core/SystemTicks.h"

#include <chrono>
#include <ctime>
#include <time.h>

namespace tz {
namespace {

DateTime convert(std::time_t seconds, std::int32_t milliseconds) {
    // Converting to local time takes the time-zone lock and walks the zone's rules; stamps come many per
    // second (a journal line per edit), so each thread converts a second once. Zone changes take effect
    // at the next second.
    struct Converted {
        std::time_t seconds = -1;
        std::tm parts{};
        bool valid = false;
    };
    thread_local Converted last;

    if (seconds != last.seconds) {
        last.valid = localtime_r(&seconds, &last.parts) != nullptr;
        last.seconds = seconds;
    }
    if (!last.valid) return DateTime();
    const std::tm& parts = last.parts;
    return DateTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                    parts.tm_sec, milliseconds);
}

} // namespace

DateTime ZorvGetLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return convert(seconds, static_cast<std::int32_t>(milliseconds));
}

DateTime ZorvGetCoarseLocalTime() {
    static const bool usable = coarseClockUsable(CLOCK_REALTIME_COARSE);
    timespec now{};
    if (!usable || clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return ZorvGetLocalTime();
    return convert(now.tv_sec, static_cast<std::int32_t>(now.tv_nsec / 1'000'000));
}

std::int64_t ZorvGetSystemTime() {
    if (ZorvTickSourceReplaced()) return ZorvGetSystemTicks() / 1000;
    return static_cast<std::int64_t>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

} // namespace tz
