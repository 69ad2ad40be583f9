// DropLine: the packets refused from one source (a link, a connection) and the report lines that tell them,
// at most one a second.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tz {

/** Counts the packets refused from one source and tells them as network reports: at once when the source
    had no line in the last second, else with their count once that second is over (tell, from an idle
    step). A peer sending bad packets at full speed so costs one line a second, not one a packet. */
class DropLine {
public:
    /** The least time between two lines of a source (ms). */
    static constexpr std::int64_t kInterval = 1000;

    /** senderKind and sourceKind name the sender and the source in the lines ("client", "link"); both are
        texts that live as long as the program. */
    DropLine(const char* senderKind, const char* sourceKind, std::uint64_t sourceId);

    /** count packets of senderId refused at now, the last for reason: "<count> packet(s) from <sender>
        dropped (<source>), the last: <reason>" at once when the source had no line in the last second, else
        kept for tell. */
    void note(std::int32_t senderId, std::uint64_t count, std::string_view reason, std::int64_t now);
    /** Tells the count kept once its second is over: "<count> more packet(s) dropped (<source>), the last:
        <reason>". False when nothing is kept and the last line is a second old (the source may go). */
    bool tell(std::int64_t now);
    /** The tick from which tell has a line to give (IIdleTask::getNextDue's sense); the largest tick when
        nothing is kept. */
    std::int64_t nextDue() const;

    /** Every packet counted so far. */
    std::uint64_t total() const { return counted; }

private:
    const char* senderKind;
    const char* sourceKind;
    std::uint64_t sourceId;
    std::uint64_t counted = 0;
    std::uint64_t kept = 0;
    std::int64_t toldAt = 0;
    bool told = false;
    std::string reason; ///< the last kept one's
};

} // namespace tz
