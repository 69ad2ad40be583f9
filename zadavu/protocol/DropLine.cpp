/*
 * Limits how often refused packets are reported: note reports at once or holds its count back, and
 * tell reports later what was held. Both write a line only by emptying kept and restarting the
 * interval at toldAt.
 */
#include "zadavu/protocol/DropLine.h"

#include "platform/trunnel/NetworkManager.h"

namespace tz {

DropLine::DropLine(const char* senderKind, const char* sourceKind, std::uint64_t sourceId)
    : senderKind(senderKind), sourceKind(sourceKind), sourceId(sourceId) {}

void DropLine::note(std::int32_t senderId, std::uint64_t count, std::string_view reason, std::int64_t now) {
    if (count == 0) return;
    counted += count;
    kept += count;
    this->reason.assign(reason);
    // Without told, a first drop at tick 500 would seem to follow a line at tick 0 and be held.
    if (told && now - toldAt < kInterval) return;
    UCReportMessage(0, "%llu packet(s) from %s %d dropped (%s %llu), the last: %s",
                    static_cast<unsigned long long>(kept), senderKind, senderId, sourceKind,
                    static_cast<unsigned long long>(sourceId), this->reason.c_str());
    kept = 0;
    toldAt = now;
    told = true;
}

bool DropLine::tell(std::int64_t now) {
    if (told && now - toldAt < kInterval) return true;
    if (kept == 0) return false;
    UCReportMessage(0, "%llu more packet(s) dropped (%s %llu), the last: %s",
                    static_cast<unsigned long long>(kept), sourceKind,
                    static_cast<unsigned long long>(sourceId), reason.c_str());
    kept = 0;
    toldAt = now;
    told = true;
    return true;
}

std::int64_t DropLine::nextDue() const {
    // A nonzero kept means a line was told before, so toldAt is set.
    return kept == 0 ? std::numeric_limits<std::int64_t>::max() : toldAt + kInterval;
}

} // namespace tz
