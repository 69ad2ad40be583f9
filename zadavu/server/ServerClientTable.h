// ServerClientTable: the clients attached to a server root — their records by id and in attach order, what
// each link and peer address holds of them, the groups they are served in, the time-outs, the clients a send
// found gone and the edits they left open — and the subscriptions that make and free the records.
#pragma once

#include "foundation/objects/core/ChangeCounts.h"
#include "foundation/objects/core/MutableCString.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/server/ClientEdits.h"
#include "zadavu/server/ServerLimits.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tz {

class MessageAttributes;
class ServerRootComponent;

/** One attached client. Texts are UTF-8, at most 63 bytes, zero-terminated; a new record has all texts
    empty and every other field 0 or false. */
struct ServerClient {
    static constexpr std::size_t kTextSize = 64;

    std::int32_t clientId = 0;  ///< the client's endpoint id (senderId of its packets); never 0
    std::int64_t lastSeen = 0;  ///< system ticks of the last sign of life
    bool localFlag = false;     ///< the network manager's endpoint query, taken at subscription; kept only
    bool wanConnection = false; ///< "clientWANConnection" was not 0; kept only
    std::int32_t encoding = 0;  ///< the message encoding the client asked for; 0 = the server's default
    char clientName[kTextSize] = {};
    char clientInternalName[kTextSize] = {};
    char clientType[kTextSize] = {};
    char clientIdentifier[kTextSize] = {};
    char clientDescription[kTextSize] = {};
    char clientOptions[kTextSize] = {}; ///< where the conditions of components are looked for
    /** Where its packets come from (link 0: this process), counted against the subscription bounds. */
    TrunnelClientOrigin origin;

    /** Copies text into field, cut to 63 bytes without splitting a UTF-8 sequence; null gives "". */
    static void setText(char (&field)[kTextSize], const char* text);
};

/** The clients of one group, in table order (records owned by the root's table). */
using ServerClientGroup = std::vector<ServerClient*>;

/** The root's operations that a subclass may override (regroupClients, acceptSubscription, sendSynchronize,
    sendSubscriptionLost, afterSend, now, clientOrigin) are called through the root. Main thread. */
class ServerClientTable {
public:
    static constexpr std::int32_t kDefaultClientTimeout = 6000;
    /** Time-out passes run at most this often. */
    static constexpr std::int64_t kTimeoutPassInterval = 1500;
    /** A gap between passes above this means the server itself stalled. */
    static constexpr std::int64_t kStallGap = 2999;

    /** Empty tables, clientTimeout 6000. A root made counts as a change of groups: a new root may take a
        freed one's address. */
    explicit ServerClientTable(ServerRootComponent& root);
    /** Empty tables with other's time-out and limits: a copy never shares the records of its source. */
    ServerClientTable(ServerRootComponent& root, const ServerClientTable& other);
    ServerClientTable(const ServerClientTable&) = delete;
    ServerClientTable& operator=(const ServerClientTable&) = delete;
    ~ServerClientTable();

    /** Ends the edits clients left open, frees the groups, the conditions and every client record; a
        change of groups (the root goes). */
    void clear() TZ_REQUIRES(theMainThread);

    /** The record of id, made (with a report line, lastSeen = now, its origin) when there is none; null
        for id 0. */
    ServerClient* attachClient(std::int32_t clientId) TZ_REQUIRES(theMainThread);
    /** A "Subscribe" (argument 0 = the client's id): texts, encoding, then Synchronize and
        "SubscriptionReply", or "forbidden" and the record freed. A new client whose link or address holds
        its bound of subscriptions already is answered "forbidden" at once, and no record is made. */
    void subscribe(const MessageAttributes& message) TZ_REQUIRES(theMainThread);
    /** An "Unsubscribe": the record freed with a report line, the file-transfer manager told. */
    void unsubscribe(const MessageAttributes& message) TZ_REQUIRES(theMainThread);
    /** Rebuilds the groups. */
    void regroupClients() TZ_REQUIRES(theMainThread);
    /** A time-out pass (runs at most every 1500 ms; a gap above 2999 ms renews every lastSeen). */
    void checkClientTimeouts() TZ_REQUIRES(theMainThread);
    /** Sends each "SubscriptionLost", tells the file-transfer manager and frees the records (ending the
        edits each left open). */
    void removeClients(const std::vector<ServerClient*>& records) TZ_REQUIRES(theMainThread);
    /** Keeps clientId, a client with a record, for removeGoneClients: a send found its endpoint unknown. */
    void noteGone(std::int32_t clientId) TZ_REQUIRES(theMainThread);
    /** Frees the records of clients a send found gone (their endpoint unknown to the network manager: its
        link closed, or its handler removed), with one report line; the next packet or idle step does it. */
    void removeGoneClients() TZ_REQUIRES(theMainThread);
    /** lastSeen = now when sender has a record; false when it has none. */
    bool refreshClient(std::int32_t senderId) TZ_REQUIRES(theMainThread);

    /** The record of clientId, or null; by hash, not by a walk through the table. */
    ServerClient* findClient(std::int32_t clientId) const TZ_REQUIRES(theMainThread);
    std::int32_t countClients() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(clients.size());
    }
    ServerClient* getClient(std::int32_t index) const TZ_REQUIRES(theMainThread);
    /** Every client, as one group in table order. */
    ServerClientGroup allClients() const TZ_REQUIRES(theMainThread);
    /** The groups of the last regroupClients (at least one, maybe empty, after the first). */
    const std::vector<ServerClientGroup>& getGroups() const TZ_REQUIRES(theMainThread) { return groups; }
    /** Grows whenever any root's groups, or the records in them, change (a root made or destroyed, clients
        regrouped, a client freed or subscribed again; starts at 1): who receives a change, worked out from
        the groups, stays right while it has not grown. A record's texts are the subscription's: changed
        elsewhere they are seen at the next regroupClients. */
    static std::uint64_t getGroupChangeCount() { return changeCounts.clientGroups.load(); }
    /** The "PE" edits the clients left open. */
    ClientEdits& getEdits() { return edits; }
    const ClientEdits& getEdits() const { return edits; }

    std::int32_t getClientTimeout() const TZ_REQUIRES(theMainThread) { return clientTimeout; }
    void setClientTimeout(std::int32_t milliseconds) TZ_REQUIRES(theMainThread) {
        clientTimeout = milliseconds;
    }
    /** What one peer may make the server do: its subscriptions and its share of the main thread. */
    const ServerLimits& getLimits() const TZ_REQUIRES(theMainThread) { return limits; }
    void setLimits(const ServerLimits& newLimits) TZ_REQUIRES(theMainThread) { limits = newLimits; }
    std::int64_t getLastTimeoutCheck() const TZ_REQUIRES(theMainThread) { return lastTimeoutCheck; }
    /** The distinct conditions of the tree; the owner fills them (collectConditions) after the build. */
    std::vector<MutableCString>& getConditions() TZ_REQUIRES(theMainThread) { return conditions; }
    const std::vector<MutableCString>& getConditions() const TZ_REQUIRES(theMainThread) { return conditions; }
    /** collectConditions of the tree into the list (replacing it). */
    void updateConditions() TZ_REQUIRES(theMainThread);

private:
    static void countGroupChange() { changeCounts.clientGroups.fetch_add(1); }

    /** The bound origin's link or address reached, or null when another subscription from it is taken. */
    const char* subscriptionBoundReached(const TrunnelClientOrigin& origin) const TZ_REQUIRES(theMainThread);
    /** Answers a new client refused for a bound with "forbidden" (the report line at the first refusal and
        then at each power of two). */
    void refuseForBound(std::int32_t clientId, const char* reached) TZ_REQUIRES(theMainThread);
    /** Frees the record of clientId and drops it from the groups (they are rebuilt by the caller), then
        ends the edits the client left open. */
    void freeClient(std::int32_t clientId) TZ_REQUIRES(theMainThread);

    ServerRootComponent& root;
    std::int32_t clientTimeout TZ_GUARDED_BY(theMainThread) = kDefaultClientTimeout;
    ServerLimits limits TZ_GUARDED_BY(theMainThread);
    std::vector<std::unique_ptr<ServerClient>> clients TZ_GUARDED_BY(theMainThread);
    /** The records of clients by id. */
    std::unordered_map<std::int32_t, ServerClient*> clientIndex TZ_GUARDED_BY(theMainThread);
    /** Records held by each link and each peer address (those of other processes only). */
    std::unordered_map<std::uint64_t, std::int32_t> linkSubscriptions TZ_GUARDED_BY(theMainThread);
    std::unordered_map<std::string, std::int32_t> addressSubscriptions TZ_GUARDED_BY(theMainThread);
    /** New subscriptions refused for a bound, for the report lines. */
    std::uint64_t refusedSubscriptions TZ_GUARDED_BY(theMainThread) = 0;
    /** Clients a send found gone, freed by removeGoneClients where no send or loop over clients runs. */
    std::vector<std::int32_t> goneClients TZ_GUARDED_BY(theMainThread);
    std::int64_t lastTimeoutCheck TZ_GUARDED_BY(theMainThread) = 0;
    std::vector<MutableCString> conditions TZ_GUARDED_BY(theMainThread);
    std::vector<ServerClientGroup> groups TZ_GUARDED_BY(theMainThread);
    ClientEdits edits;
};

} // namespace tz
