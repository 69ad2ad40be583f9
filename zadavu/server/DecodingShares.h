// DecodingShares: the time each peer address takes of a server root's main thread for the messages its links
// send, charged against the share and allowance of ServerLimits, and the holds of its reading while it is
// over them.
#pragma once

#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tz {

class ServerRootComponent;

/** The limits are the root's client table's (ServerLimits); the clock and the holds of reading are the
    root's now and holdReading, which tests fake. Main thread. */
class DecodingShares {
public:
    /** Messages an address's links read during a hold of their reading and up to this long after it are
        dropped: they waited in the sockets during the hold, sent while the address was past its share. */
    static constexpr std::int64_t kHoldBacklogMs = 100;

    explicit DecodingShares(ServerRootComponent& root) : root(root) {}
    DecodingShares(const DecodingShares&) = delete;
    DecodingShares& operator=(const DecodingShares&) = delete;

    /** The time a message of senderId takes, from its start to its end, charged to the address it came
        from (none in-process). */
    class DecodingTurn {
    public:
        /** receivedAt: when the link read the message (0: now). */
        DecodingTurn(DecodingShares& shares, const TrunnelClientOrigin& origin, std::int32_t senderId,
                     std::int64_t receivedAt);
        ~DecodingTurn();
        DecodingTurn(const DecodingTurn&) = delete;
        DecodingTurn& operator=(const DecodingTurn&) = delete;
        /** False when the address spent more than it may: the message is dropped. */
        bool admitted() const { return admit; }

    private:
        DecodingShares& shares;
        std::string address; ///< empty: nothing charged
        std::int64_t began = 0;
        bool admit = true;
    };

    /** Adds ms of some thread's time to what address spent. */
    void chargeAddress(const std::string& address, std::int64_t ms) TZ_REQUIRES(theMainThread);
    /** Forgets the addresses whose time spent has gone off (idle step). */
    void forgetSpentShares() TZ_REQUIRES(theMainThread);

private:
    /** A peer address's time on the main thread, charged against ServerLimits' share and allowance. */
    struct DecodingShare {
        std::int64_t spent = 0; ///< ms of the main thread times 100, less the ms passed since times the share
        std::int64_t at = 0;    ///< when spent was last brought up to date
        std::int64_t heldFrom = 0;  ///< when the last hold of its reading began
        std::int64_t heldUntil = 0; ///< when the last hold of its reading asked of the transport ends
    };
    /** While share has spent more than the allowance, holds the reading of address until the share has
        taken it back off (holdReading), unless a hold asked before lasts as long. */
    void holdWhileOver(const std::string& address, DecodingShare& share) TZ_REQUIRES(theMainThread);

    ServerRootComponent& root;
    /** By peer address: all its links, and senders that are no client, share one. */
    std::unordered_map<std::string, DecodingShare> addressDecoding TZ_GUARDED_BY(theMainThread);
    std::uint64_t droppedMessages TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz
