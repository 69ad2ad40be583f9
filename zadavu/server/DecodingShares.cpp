#include "zadavu/server/DecodingShares.h"

#include "zadavu/server/ServerRootComponent.h"

#include <algorithm>

namespace tz {

DecodingShares::DecodingTurn::DecodingTurn(DecodingShares& shares, const TrunnelClientOrigin& origin,
                                           std::int32_t senderId, std::int64_t receivedAt)
    : shares(shares) {
    if (origin.link == 0) return;
    address = origin.address;
    ServerRootComponent& root = shares.root;
    const std::int64_t time = root.now();
    DecodingShare& share = shares.addressDecoding[address];
    // What it spent goes off at its share of the time (counted in hundredths of a ms: no rounding).
    const ServerLimits& limits = root.getClientTable().getLimits();
    const std::int64_t percent = std::clamp<std::int64_t>(limits.decodingSharePercent, 1, 100);
    if (share.at != 0 && time > share.at)
        share.spent = std::max<std::int64_t>(0, share.spent - (time - share.at) * percent);
    share.at = time;
    began = time;
    // What its links read from a hold of their reading up to its end waited in their sockets meanwhile: the
    // flood's backlog, which would otherwise keep the server at its share for seconds after the flood
    // stopped. What they read before the hold (kept behind a large message) did not.
    const std::int64_t readAt = receivedAt != 0 ? receivedAt : time;
    const bool leftByHold =
        share.heldUntil != 0 && readAt >= share.heldFrom && readAt <= share.heldUntil + kHoldBacklogMs;
    if (leftByHold || share.spent > std::max<std::int64_t>(0, limits.decodingAllowanceMs) * 100) {
        // Dropping it is charged too: a flood's messages come by the hundred thousand, and a hold that did
        // not count them would end long before their cost was taken back off.
        shares.holdWhileOver(address, share);
        ++shares.droppedMessages;
        if ((shares.droppedMessages & (shares.droppedMessages - 1)) == 0)
            UCReportMessage(0,
                            "Message from %d dropped: its address took more than its share of the server's "
                            "time (%llu dropped so far)",
                            senderId, static_cast<unsigned long long>(shares.droppedMessages));
        admit = false;
    }
}

DecodingShares::DecodingTurn::~DecodingTurn() {
    if (!address.empty()) shares.chargeAddress(address, shares.root.now() - began);
}

void DecodingShares::chargeAddress(const std::string& address, std::int64_t ms) {
    const auto share = addressDecoding.find(address);
    if (share == addressDecoding.end()) return;
    share->second.spent += std::max<std::int64_t>(0, ms) * 100;
    holdWhileOver(address, share->second);
}

void DecodingShares::holdWhileOver(const std::string& address, DecodingShare& share) {
    // Dropped unread, an address's messages still took the main thread's reading, queueing and dropping,
    // hundreds of thousands a second: held, they wait in its sockets, and TCP slows the peer down.
    const ServerLimits& limits = root.getClientTable().getLimits();
    const std::int64_t time = root.now();
    const std::int64_t percent = std::clamp<std::int64_t>(limits.decodingSharePercent, 1, 100);
    const std::int64_t left = share.spent - (time > share.at ? (time - share.at) * percent : 0);
    const std::int64_t over = left - std::max<std::int64_t>(0, limits.decodingAllowanceMs) * 100;
    if (over <= 0) return;
    const std::int64_t until = time + (over + percent - 1) / percent;
    if (until <= share.heldUntil) return;
    if (share.heldUntil < time) share.heldFrom = time; // a hold of its own, not the last one longer
    share.heldUntil = until;
    root.holdReading(address, until - time);
}

void DecodingShares::forgetSpentShares() {
    const std::int64_t time = root.now();
    const std::int64_t percent =
        std::clamp<std::int64_t>(root.getClientTable().getLimits().decodingSharePercent, 1, 100);
    std::erase_if(addressDecoding, [&](const auto& entry) {
        return entry.second.spent - (time - entry.second.at) * percent <= 0;
    });
}

} // namespace tz
