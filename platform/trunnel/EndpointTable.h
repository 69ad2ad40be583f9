// Who is who on both routes: endpoints of this process, servers and clients of other processes, the
// subscriptions between them and which link carries whom.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/trunnel/Discovery.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/RestingIds.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tz::trunnel {

class LinkSet;
class ReportDispatcher;
class TcpLink;
struct Delivery;

/** Why a frame from a link was refused; links give one report line per kind (the frame verdicts' kinds
    come first). */
enum RefusalKind : unsigned {
    kNoExportedServer = 16,
    kTooManyEndpoints,
    kNoEndpointOnLink,
    kNotTheLinksServer,
    kLinkNotKnown,
    kNoIdsLeft,
};

/** Where a packet goes: to a handler of this process, over a link, or nowhere. */
struct PacketRoute {
    enum Kind { local, link, unknown } kind = unknown;
    std::shared_ptr<TcpLink> overLink; ///< null while the remote server has no link
    std::int32_t peerId = 0;           ///< the target's own id in its process
    std::uint32_t frameLimit = 0;
};

/** The ids of both routes and what they stand for. Ids are handed out here, positive and never reused in
    a run. Every state change that listeners or error handlers hear of is queued to the report dispatcher
    under this table's lock, so reports keep the order of the changes.
    Lock order: this table, then the link set, the report dispatcher, the delivery queue, the transport
    thread. Any thread; packet handlers are called by the main thread in deliver, with no lock held. Hears
    discovery's services on the transport thread. */
class EndpointTable final : public IDiscoveryListener {
public:
    EndpointTable(ReportDispatcher& reports, LinkSet& links);
    EndpointTable(const EndpointTable&) = delete;
    EndpointTable& operator=(const EndpointTable&) = delete;

    /** Takes the options' limits: export, frame limit, remote ids per link. */
    void setOptions(const TransportOptions& options) TZ_EXCLUDES(mutex);
    /** A new id; 0 once they ran out (with one report line). */
    std::int32_t takeId() TZ_EXCLUDES(mutex);
    void limitIds(std::int32_t count) TZ_EXCLUDES(mutex);

    // ---- Endpoints of this process ----
    std::int32_t addServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                           const TrunnelServiceRecord& record) TZ_EXCLUDES(mutex);
    /** The server's id (0: not a server), after its withdrawal was queued; returns once no delivery to
        handler is running, unless called from inside one. */
    std::int32_t removeServer(ITrunnelPacketHandler* handler) TZ_EXCLUDES(mutex);
    std::int32_t addClient(std::int32_t* endpointId, ITrunnelPacketHandler* handler) TZ_EXCLUDES(mutex);
    /** Returns once no delivery to handler is running, unless called from inside one. */
    void removeClient(ITrunnelPacketHandler* handler) TZ_EXCLUDES(mutex);
    /** Hands packet to its target's handler, marked as being delivered to meanwhile, or drops it with a
        report line when the target is gone (main thread). */
    void deliver(const Delivery& packet) TZ_EXCLUDES(mutex);
    /** True when the name changed (listeners hear serverChanged for every server). */
    bool setLocalName(const char* name) TZ_EXCLUDES(mutex);
    std::string hostName() TZ_EXCLUDES(mutex);
    /** The servers to announce, reached on port. */
    std::vector<DiscoveryLocalService> localServices(std::uint16_t port) TZ_EXCLUDES(mutex);

    // ---- Listeners, subscriptions, queries ----
    /** Registers listener and queues a serverAvailable to it alone for every server known now. */
    void addListener(ITrunnelDiscoveryListener* listener) TZ_EXCLUDES(mutex);
    /** The remote server whose link is to connect now, else 0. */
    std::int32_t setSubscription(std::int32_t endpointId, std::int32_t serverId, bool active)
        TZ_EXCLUDES(mutex);
    void simulateErrors() TZ_EXCLUDES(mutex);
    std::int32_t serverInfo(TrunnelServerInfo& info, std::int32_t serverId) TZ_EXCLUDES(mutex);
    std::int32_t queryClient(std::int32_t clientId) TZ_EXCLUDES(mutex);
    /** A server here took clientId's subscription: the accepted link that carries it is marked so. */
    void clientSubscribed(std::int32_t clientId) TZ_EXCLUDES(mutex);
    /** The link and peer address clientId's packets come over; none (0, "") for an endpoint of this
        process or one unknown. */
    TrunnelClientOrigin clientOrigin(std::int32_t clientId) TZ_EXCLUDES(mutex);
    PacketRoute route(std::int32_t sender, std::int32_t target, std::uint64_t frameBytes) TZ_EXCLUDES(mutex);
    /** Hands packet to the link of its route as a frame, the target written as the peer's own id; answers
        send's result (a refusal or a drop with a report line). */
    std::int32_t sendOverLink(const OutgoingPacket& packet, const PacketRoute& route) TZ_EXCLUDES(mutex);

    // ---- Servers of other processes ----
    /** A server at address (IP text; its context from it) known by hand; its id, or 0 for an address that is
        not an IP address. */
    std::int32_t addRemoteServer(const char* address, std::uint16_t port, std::int32_t remoteServerId,
                                 const TrunnelServiceRecord& record) TZ_EXCLUDES(mutex);
    void serviceAvailable(const DiscoveredService& service) override TZ_EXCLUDES(mutex);
    void serviceUnavailable(const DiscoveredService& service) override TZ_EXCLUDES(mutex);
    void serviceChanged(const DiscoveredService& service) override TZ_EXCLUDES(mutex);
    /** While its link lives: unheard, it is not gone. */
    bool holdsService(const DiscoveredService& service) override TZ_EXCLUDES(mutex);
    /** Forgets every discovered server, as if each had withdrawn. */
    void forgetDiscovered() TZ_EXCLUDES(mutex);
    /** Connects the link of serverId (setSubscription's answer); when it cannot even try, its subscribers
        hear 1004. */
    void connect(std::int32_t serverId) TZ_EXCLUDES(mutex);
    /** Links whose last subscriber went finish once what is queued on them is written. Called on every idle
        pass: most find no link to finish and only look; a link marked after the look is finished by the
        next pass. */
    void finishUnusedLinks() TZ_EXCLUDES(mutex) {
        if (unusedLinks) finishMarkedLinks();
    }

    // ---- Links ----
    void acceptedLink(const std::shared_ptr<TcpLink>& link) TZ_EXCLUDES(mutex);
    /** Checks a frame of code from link and gives its sender a local id; false when it is refused (with a
        report line, the first of its kind on the link). */
    bool frameFrom(TcpLink& link, std::int32_t code, std::int32_t remoteSender, std::int32_t target,
                   std::int32_t& localSender) TZ_EXCLUDES(mutex);
    /** Forgets what link carried; subscribers of its server hear 1003 (1004 when it never connected)
        unless quiet. */
    void linkClosed(const TcpLink& link, bool connectFailed, bool quiet) TZ_EXCLUDES(mutex);

    /** Entries the table holds for the network route: remote clients, accepted links, blocks of resting
        ids (tests). */
    std::size_t networkEntries() TZ_EXCLUDES(mutex);

    /** Forgets every endpoint and subscription, the network route's state and the local name; ids keep
        counting. */
    void clear() TZ_EXCLUDES(mutex);

private:
    struct Endpoint {
        ITrunnelPacketHandler* handler = nullptr;
        bool server = false;
        ServiceCopy service;
    };
    /** A server of another process, found by discovery or added by hand, with its link while subscribed. */
    struct RemoteServer {
        std::string address;
        std::uint16_t port = 0;
        std::int32_t context = 0;
        std::int32_t remoteServerId = 0;
        std::string hostName;
        ServiceCopy service;
        std::shared_ptr<TcpLink> link;
        std::set<std::int32_t> users;   // endpoints subscribed through the link
        std::set<std::int32_t> talkers; // local endpoints that may receive over it
        bool linkUnused = false;        // closed at the next idle, once the last user went
        bool discovered = false;        // found by discovery, so forgotten when it stops
    };
    /** An endpoint of another process that reached a server here over an accepted link. */
    struct RemoteClient {
        std::shared_ptr<TcpLink> link;
        std::int32_t remoteId = 0;
        bool thisMachine = false;
    };
    struct AcceptedPeer {
        std::shared_ptr<TcpLink> link;
        std::map<std::int32_t, std::int32_t> proxies; // remote id -> local id
        std::set<std::int32_t> servers;               // local servers it reached
    };

    /** The link of serverId and where it connects to; false when it has none any more. */
    bool connectTarget(std::int32_t serverId, std::shared_ptr<TcpLink>& link, std::string& address,
                       std::uint16_t& port) TZ_EXCLUDES(mutex);
    /** The link of serverId could not even try: its subscribers hear 1004. */
    void connectImpossible(std::int32_t serverId) TZ_EXCLUDES(mutex);
    /** Waits, the lock let go meanwhile, until no delivery to handler runs (unless called from one). */
    void awaitDeliveryEndLocked(MutexLock& lock, ITrunnelPacketHandler* handler) TZ_REQUIRES(mutex);
    unsigned frameFromLocked(TcpLink& link, std::int32_t remoteSender, std::int32_t target,
                             std::int32_t& localSender, std::string& refusal) TZ_REQUIRES(mutex);
    std::int32_t takeIdLocked() TZ_REQUIRES(mutex);
    /** An id for a remote sender: one a departed sender left kIdQuarantineMs ago, else a new one. */
    std::int32_t takeRemoteIdLocked() TZ_REQUIRES(mutex);
    std::int32_t findEndpointLocked(ITrunnelPacketHandler* handler, bool server) const TZ_REQUIRES(mutex);
    std::string hostNameLocked() const TZ_REQUIRES(mutex);
    void forgetRemoteServerLocked(std::int32_t id, const char* reason) TZ_REQUIRES(mutex);
    void queueErrorLocked(std::int32_t code, std::int32_t serverId) TZ_REQUIRES(mutex);
    void queueErrorAtLocked(std::int32_t code, const std::string& address, std::uint16_t port, bool local)
        TZ_REQUIRES(mutex);
    void clearNetworkLocked() TZ_REQUIRES(mutex);
    /** The server's link is closed at the next idle pass. */
    void markUnusedLocked(RemoteServer& server) TZ_REQUIRES(mutex);
    /** finishUnusedLinks once a link was marked. */
    void finishMarkedLinks() TZ_EXCLUDES(mutex);

    ReportDispatcher& reports;
    LinkSet& links;

    Mutex mutex;
    std::map<std::int32_t, Endpoint> endpoints TZ_GUARDED_BY(mutex);
    std::vector<std::pair<std::int32_t, std::int32_t>> subscriptions TZ_GUARDED_BY(mutex); // endpoint, server
    std::string localName TZ_GUARDED_BY(mutex);
    IdSource ids; // counts by itself
    bool idsOutReported TZ_GUARDED_BY(mutex) = false;
    std::map<std::int32_t, RemoteServer> remoteServers TZ_GUARDED_BY(mutex);
    std::map<std::int32_t, RemoteClient> remoteClients TZ_GUARDED_BY(mutex);
    std::map<const TcpLink*, AcceptedPeer> acceptedPeers TZ_GUARDED_BY(mutex);
    std::map<const TcpLink*, std::int32_t>
        linkServers TZ_GUARDED_BY(mutex); // client-side link -> remote server
    std::set<std::int32_t> forgottenIds TZ_GUARDED_BY(mutex);
    std::deque<std::int32_t> forgottenOrder TZ_GUARDED_BY(mutex);
    /** Ids of remote senders whose link closed, resting before another sender gets them. */
    RestingIds restingIds TZ_GUARDED_BY(mutex);
    bool exportServers TZ_GUARDED_BY(mutex) = false;
    std::uint32_t remoteIdsPerLink TZ_GUARDED_BY(mutex) = 0;
    std::uint32_t frameLimit TZ_GUARDED_BY(mutex) = 0;

    // The delivery running on the main thread.
    ITrunnelPacketHandler* delivering TZ_GUARDED_BY(mutex) = nullptr;
    std::thread::id deliveringThread TZ_GUARDED_BY(mutex);
    ConditionVariable deliveryEnded;
    // Set (under mutex) when a server's link is marked unused; taken by finishUnusedLinks.
    std::atomic<bool> unusedLinks{false};
};

} // namespace tz::trunnel
