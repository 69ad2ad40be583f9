/*
 * Keeps for each peer address the tick until which its links stay unread; count mirrors the map's
 * size after each change, so lookups can leave early.
 */
#include "platform/trunnel/ReadHolds.h"

#include "platform/system/core/SystemTicks.h"

#include <algorithm>

namespace tz::trunnel {

void ReadHolds::hold(const std::string& address, std::int64_t ms) {
    const std::int64_t now = ZorvGetSystemTicks();
    MutexLock lock(mutex);
    if (holds.size() >= kEndedKept)
        std::erase_if(holds, [now](const auto& entry) { return entry.second <= now; });
    std::int64_t& until = holds[address];
    // A new address starts at 0, and max keeps the later end: at tick 500, a hold of 200 leaves an
    // end of 900 alone.
    until = std::max(until, now + std::max<std::int64_t>(0, ms));
    count = holds.size();
}

std::int64_t ReadHolds::heldUntil(const std::string& address) {
    if (count.load() == 0) return 0;
    const std::int64_t now = ZorvGetSystemTicks();
    MutexLock lock(mutex);
    const auto found = holds.find(address);
    if (found == holds.end()) return 0;
    if (now < found->second) return found->second;
    holds.erase(found);
    count = holds.size();
    return 0;
}

void ReadHolds::clear() {
    MutexLock lock(mutex);
    holds.clear();
    count = 0;
}

} // namespace tz::trunnel
