/*
 * Keeps one mutex-guarded table of this process's servers and clients, servers of other processes,
 * and remote clients heard over accepted links. A subscription to a remote server makes one shared
 * link, connect opens it, and linkClosed undoes its state. Outgoing packets ask route for a local
 * target or a link, and sendOverLink then works on that copy without the lock. Incoming frames
 * pass frameFrom, which turns the remote sender's id into a local one. Handlers run on the main
 * thread without the lock, and removal waits for a running one. Methods ending in Locked need the
 * mutex held.
 */
#include "platform/trunnel/EndpointTable.h"

#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/DeliveryQueue.h"
#include "platform/trunnel/Discovery.h"
#include "platform/trunnel/LinkSet.h"
#include "platform/trunnel/ReportDispatcher.h"
#include "platform/trunnel/TcpLink.h"

#include <asio.hpp>

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tz::trunnel {

// Copies the texts, so the caller's record may go afterwards. A null name or category becomes
// empty, while a null class or persistent id stays absent, so that record() can give null back
// instead of an empty text.
ServiceCopy ServiceCopy::of(const TrunnelServiceRecord& record) {
    ServiceCopy copy;
    copy.name = record.name ? record.name : "";
    copy.category = record.category ? record.category : "";
    if (record.classId) copy.classId = record.classId;
    if (record.persistentId) copy.persistentId = record.persistentId;
    copy.flags = record.flags;
    return copy;
}

// The pointers lead into this copy's own strings: the result is valid only while the copy lives
// and its texts are unchanged.
TrunnelServiceRecord ServiceCopy::record() const {
    TrunnelServiceRecord out;
    out.name = name.c_str();
    out.category = category.c_str();
    out.classId = classId ? classId->c_str() : nullptr;
    out.persistentId = persistentId ? persistentId->c_str() : nullptr;
    out.flags = flags;
    return out;
}

namespace {

/** Ids of forgotten remote servers remembered, so that a later subscription to one reports no invented
    address; older ones are forgotten for good. */
constexpr std::size_t kForgottenIdsKept = 4096;

/** How long the id of a remote sender whose link closed rests before another sender gets it: well past a
    server's client time-out, so no server still takes the new sender for the old one. Peers that come and
    go thus cannot use the ids up; ids of this process's own endpoints are never reused. */
constexpr std::int64_t kIdQuarantineMs = 60000;

// The zeroed buffer is offered one byte short, so the text stays terminated even when the host
// name is cut. A failed lookup answers "localhost".
std::string machineName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return "localhost";
    return name;
}

// Keeps the low 16 bits, so the result is no unique key: id 70000 gives 4464 (70000 - 65536), the
// same as id 4464.
std::uint16_t portOf(std::int32_t serverId) { return static_cast<std::uint16_t>(serverId); }

} // namespace

EndpointTable::EndpointTable(ReportDispatcher& reports, LinkSet& links)
    : reports(reports), links(links), restingIds(kIdQuarantineMs) {}

// The limits are read under the same lock at each later frame or route; a route already handed out
// keeps the frame limit it was made with.
void EndpointTable::setOptions(const TransportOptions& options) {
    MutexLock lock(mutex);
    exportServers = options.exportServers;
    remoteIdsPerLink = options.remoteIdsPerLink;
    frameLimit = options.frameLimit;
}

std::int32_t EndpointTable::takeId() {
    MutexLock lock(mutex);
    return takeIdLocked();
}

// Answers 0 when the ids have run out, and each caller must refuse then. The report line is queued
// once and not again until clear resets the flag, so a stream of refused peers can't flood the
// log.
std::int32_t EndpointTable::takeIdLocked() {
    const std::int32_t id = ids.next();
    if (id == 0 && !idsOutReported) {
        idsOutReported = true;
        reports.deferLine("no endpoint ids left: new endpoints, servers and peers are refused");
    }
    return id;
}

// Prefers an id that has finished its rest and takes a fresh one only when none is ready. Only
// proxies of remote senders come through here; local endpoints and remote servers use takeIdLocked
// directly.
std::int32_t EndpointTable::takeRemoteIdLocked() {
    if (const std::int32_t rested = restingIds.take(ZorvGetSystemTicks())) return rested;
    return takeIdLocked();
}

void EndpointTable::limitIds(std::int32_t count) { ids.limit(count); }

// The role is part of the match, so one handler may be registered once as a server and once as a
// client, each under its own id. 0 means not registered.
std::int32_t EndpointTable::findEndpointLocked(ITrunnelPacketHandler* handler, bool server) const {
    for (const auto& [id, endpoint] : endpoints)
        if (endpoint.handler == handler && endpoint.server == server) return id;
    return 0;
}

// Without a name set by setLocalName the machine's name is read afresh on each call, so a renamed
// machine shows at the next query.
std::string EndpointTable::hostNameLocked() const { return localName.empty() ? machineName() : localName; }

std::string EndpointTable::hostName() {
    MutexLock lock(mutex);
    return hostNameLocked();
}

// ---- Endpoints of this process ----

std::int32_t EndpointTable::addServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                                      const TrunnelServiceRecord& record) {
    MutexLock lock(mutex);
    // Checked before an id is taken, so a repeated registration uses none up. On either failure
    // serverId is left untouched.
    if (findEndpointLocked(handler, true)) return kTrunnelAlreadyRegistered;
    const std::int32_t id = takeIdLocked();
    if (!id) return kTrunnelIdsExhausted;
    Endpoint& endpoint = endpoints[id];
    endpoint.handler = handler;
    endpoint.server = true;
    endpoint.service = ServiceCopy::of(record);
    *serverId = id;
    // Queued while the mutex is held: addListener takes the same mutex, so a new listener sees
    // this server either in its initial list or through this report, not both.
    reports.queueDiscovery(ReportDispatcher::Kind::available, id, endpoint.service);
    return kTrunnelOk;
}

// Answers the removed server's id, or 0 when the handler was no server. The endpoint leaves the
// table first, so no new delivery or route can find it while the rest is torn down.
std::int32_t EndpointTable::removeServer(ITrunnelPacketHandler* handler) {
    MutexLock lock(mutex);
    const std::int32_t id = findEndpointLocked(handler, true);
    if (!id) return 0;
    endpoints.erase(id);
    reports.queueDiscovery(ReportDispatcher::Kind::unavailable, id);
    // Subscriptions from clients of this process end here, with one link-lost error for each pair:
    // two subscribed clients queue two errors.
    for (auto it = subscriptions.begin(); it != subscriptions.end();) {
        if (it->second == id) {
            queueErrorLocked(kTrunnelErrorLinkLost, id);
            it = subscriptions.erase(it);
        } else {
            ++it;
        }
    }
    // Peers of the server hear its end as their link closing.
    for (auto& [raw, peer] : acceptedPeers)
        if (peer.servers.contains(id)) peer.link->finish("server stopped");
    // Must come last. The wait releases the mutex, so the table has to be consistent by then, and
    // the endpoint must be gone already or a further delivery could start with this handler.
    awaitDeliveryEndLocked(lock, handler);
    return id;
}

std::int32_t EndpointTable::addClient(std::int32_t* endpointId, ITrunnelPacketHandler* handler) {
    MutexLock lock(mutex);
    if (findEndpointLocked(handler, false)) return kTrunnelAlreadyRegistered;
    const std::int32_t id = takeIdLocked();
    if (!id) return kTrunnelIdsExhausted;
    endpoints[id].handler = handler;
    *endpointId = id;
    return kTrunnelOk;
}

// The client's subscriptions end without an error, since the one who would hear it is leaving. An
// unknown handler changes nothing.
void EndpointTable::removeClient(ITrunnelPacketHandler* handler) {
    MutexLock lock(mutex);
    const std::int32_t id = findEndpointLocked(handler, false);
    if (!id) return;
    endpoints.erase(id);
    std::erase_if(subscriptions, [&](const auto& entry) { return entry.first == id; });
    for (auto& [serverId, server] : remoteServers) {
        server.talkers.erase(id);
        // Only the departure of the last user marks the link; a client that never subscribed
        // erases nothing and so can't mark it. The link itself is closed later, by
        // finishMarkedLinks.
        if (server.users.erase(id) && server.users.empty() && server.link) markUnusedLocked(server);
    }
    awaitDeliveryEndLocked(lock, handler);
}

// Once this returns on another thread, no handlePacket call on this handler is running, so its
// owner may destroy it. The caller must have erased the endpoint before.
void EndpointTable::awaitDeliveryEndLocked(MutexLock& lock, ITrunnelPacketHandler* handler) {
    // A handler removed from inside a delivery (to itself or another) is not waited for: that would wait
    // for this very call.
    if (deliveringThread == std::this_thread::get_id()) return;
    // Waits only for a delivery to this handler; one to a different handler doesn't hold the
    // removal up. deliver wakes the wait when its call has returned.
    deliveryEnded.wait(lock, [&]() TZ_REQUIRES(mutex) { return delivering != handler; });
}

// Looks the target up at delivery time, so a packet queued before its endpoint was removed is
// dropped here, not handed to a dead handler.
void EndpointTable::deliver(const Delivery& packet) {
    TZ_ASSERT_MAIN_THREAD();
    ITrunnelPacketHandler* handler = nullptr;
    {
        // The handler is marked as delivering in the same locked step that finds it. With a gap
        // between the two, a removal could slip in, see nothing running and return just before the
        // call.
        MutexLock lock(mutex);
        const auto endpoint = endpoints.find(packet.target);
        if (endpoint != endpoints.end()) {
            handler = delivering = endpoint->second.handler;
            deliveringThread = std::this_thread::get_id();
        }
    }
    if (!handler) {
        reports.reportDrop(ReportDispatcher::DropKind::goneEndpoint,
                           "packet '%s' for gone endpoint %d dropped", packet.code, packet.target);
        return;
    }
    const TrunnelContext context{packet.target, packet.route, packet.receivedAt};
    // Called without the mutex, so the handler may use the table itself, for instance to subscribe
    // or to remove an endpoint.
    handler->handlePacket(&context, packet.record);
    MutexLock lock(mutex);
    delivering = nullptr;
    deliveringThread = {};
    deliveryEnded.notifyAll();
}

// Null and the empty text both return to the machine's name. The answer tells whether the stored
// name changed; setting the same name again queues no reports.
bool EndpointTable::setLocalName(const char* name) {
    MutexLock lock(mutex);
    const std::string newName = name ? name : "";
    if (newName == localName) return false;
    localName = newName;
    // The host name is part of what serverInfo answers for each local server, so each one is
    // reported as changed. Clients have no such record and are skipped.
    for (const auto& [id, endpoint] : endpoints)
        if (endpoint.server) reports.queueDiscovery(ReportDispatcher::Kind::changed, id);
    return true;
}

// Takes a snapshot in the form Discovery::announce expects: the endpoint id is the announce key
// and port is the same for all services. An absent class or persistent id becomes an empty text,
// which is how a datagram expresses absence.
std::vector<DiscoveryLocalService> EndpointTable::localServices(std::uint16_t port) {
    std::vector<DiscoveryLocalService> services;
    MutexLock lock(mutex);
    for (const auto& [id, endpoint] : endpoints) {
        if (!endpoint.server) continue;
        DiscoveryLocalService service;
        service.serverId = id;
        service.name = endpoint.service.name;
        service.category = endpoint.service.category;
        service.classId = endpoint.service.classId.value_or("");
        service.persistentId = endpoint.service.persistentId.value_or("");
        service.hostName = hostNameLocked();
        service.flags = endpoint.service.flags;
        service.tcpPort = port;
        services.push_back(std::move(service));
    }
    return services;
}

// ---- Listeners, subscriptions, queries ----

void EndpointTable::addListener(ITrunnelDiscoveryListener* listener) {
    MutexLock lock(mutex);
    Registration<ITrunnelDiscoveryListener> added;
    // A listener that isn't taken gets no initial list either.
    if (!reports.addListener(listener, added)) return;
    // Servers already known are reported to this listener alone; later ones reach it through their own
    // announcement, which is queued under this lock, so none is reported twice.
    for (const auto& [id, endpoint] : endpoints)
        if (endpoint.server) reports.queueAvailableFor(added, id, endpoint.service);
    for (const auto& [id, server] : remoteServers)
        reports.queueAvailableFor(added, id, server.service);
}

// Answers the server's id only when a new link was made and still has to be opened, which connect
// does with that id; in every other case the answer is 0. An unsuccessful subscription shows as a
// queued error, not in the result.
std::int32_t EndpointTable::setSubscription(std::int32_t endpointId, std::int32_t serverId, bool active) {
    MutexLock lock(mutex);
    // The old pair goes first in both directions, so subscribing twice leaves one pair and later
    // one error, not two.
    std::erase_if(subscriptions,
                  [&](const auto& entry) { return entry.first == endpointId && entry.second == serverId; });
    const auto remote = remoteServers.find(serverId);
    if (remote == remoteServers.end()) {
        // Ending a subscription to an unknown or local server needs no more than the removal
        // above, and it stays silent. Starting one needs a local server: the id of a client is
        // refused like an unknown id.
        if (!active) return 0;
        const auto local = endpoints.find(serverId);
        if (local == endpoints.end() || !local->second.server) {
            queueErrorLocked(kTrunnelErrorRefused, serverId);
            return 0;
        }
        subscriptions.emplace_back(endpointId, serverId);
        return 0;
    }
    RemoteServer& server = remote->second;
    if (!active) {
        // The endpoint stays among the talkers, so frames from the server still reach it until the
        // marked link is really finished.
        if (server.users.erase(endpointId) && server.users.empty() && server.link) markUnusedLocked(server);
        return 0;
    }
    server.users.insert(endpointId);
    server.talkers.insert(endpointId);
    // Cancels a close that is marked but not yet carried out: unsubscribing and subscribing again
    // before finishMarkedLinks runs keeps the same link.
    server.linkUnused = false;
    subscriptions.emplace_back(endpointId, serverId);
    // All subscribers of one server share its link, so only the first has one made.
    if (server.link) return 0;
    server.link = links.makeLink();
    // The reverse entry lets frameFromLocked and linkClosed get from a link to its server. It has
    // to go whenever the link is given up, or the closing would be reported for it again.
    linkServers[server.link.get()] = serverId;
    return serverId;
}

// Queues one link-lost error for each subscription and leaves links and subscriptions as they are.
void EndpointTable::simulateErrors() {
    MutexLock lock(mutex);
    for (const auto& [endpoint, server] : subscriptions)
        queueErrorLocked(kTrunnelErrorLinkLost, server);
}

// Tries remote servers first, then this process's own. For an unknown id, or the id of a client,
// info stays untouched.
std::int32_t EndpointTable::serverInfo(TrunnelServerInfo& info, std::int32_t serverId) {
    MutexLock lock(mutex);
    const auto remote = remoteServers.find(serverId);
    if (remote != remoteServers.end()) {
        const RemoteServer& server = remote->second;
        info.serverContext = server.context;
        copyTextField(info.hostAddress, sizeof(info.hostAddress), server.address);
        copyTextField(info.hostName, sizeof(info.hostName), server.hostName);
        info.port = server.port;
        info.flags = server.service.flags;
        return kTrunnelOk;
    }
    const auto server = endpoints.find(serverId);
    if (server == endpoints.end() || !server->second.server) return kTrunnelUnknownEndpoint;
    info.serverContext = kTrunnelInProcessContext;
    copyTextField(info.hostAddress, sizeof(info.hostAddress), kInProcessAddress);
    copyTextField(info.hostName, sizeof(info.hostName), hostNameLocked());
    info.port = portOf(serverId);
    info.flags = server->second.service.flags;
    return kTrunnelOk;
}

// Answers 1 for a client on this machine, whether in this process or behind a link, and 0 for one
// on another machine, for an unknown id and for a local server.
std::int32_t EndpointTable::queryClient(std::int32_t clientId) {
    MutexLock lock(mutex);
    const auto remote = remoteClients.find(clientId);
    if (remote != remoteClients.end()) return remote->second.thisMachine ? 1 : 0;
    const auto local = endpoints.find(clientId);
    return local != endpoints.end() && !local->second.server ? 1 : 0;
}

void EndpointTable::clientSubscribed(std::int32_t clientId) {
    MutexLock lock(mutex);
    if (const auto remote = remoteClients.find(clientId); remote != remoteClients.end())
        remote->second.link->markSubscribed();
}

// Only a client behind a link has an origin; a local client or an unknown id gets the default
// value.
TrunnelClientOrigin EndpointTable::clientOrigin(std::int32_t clientId) {
    MutexLock lock(mutex);
    const auto remote = remoteClients.find(clientId);
    if (remote == remoteClients.end() || !remote->second.link) return {};
    return {remote->second.link->serial(), remote->second.link->peerAddress()};
}

std::int32_t EndpointTable::sendOverLink(const OutgoingPacket& packet, const PacketRoute& route) {
    using Drop = ReportDispatcher::DropKind;
    // The sum is made in 64 bits so that a large body can't wrap round to a small total. A frame
    // of exactly the limit passes.
    if (static_cast<std::uint64_t>(packet.size) + packet.bodyLength > route.frameLimit) {
        UCReportMessage(0, "packet '%s' refused: over the frame limit", codeText(packet.code).c_str());
        return kTrunnelBodyTooLarge;
    }
    // The route shares ownership of the link, so the link outlives this call even if the table
    // lets go of it meanwhile; the mutex isn't held here.
    const std::shared_ptr<TcpLink>& link = route.overLink;
    if (!link || link->isClosed()) {
        reports.reportDrop(Drop::noOpenLink, "packet '%s' for endpoint %d dropped: no open link", packet.code,
                           packet.target);
        return kTrunnelUnknownEndpoint;
    }
    switch (link->sendOutgoing({static_cast<const std::uint8_t*>(packet.record), packet.size, packet.body,
                                packet.bodyLength, route.peerId})) {
    case TcpLink::SendResult::taken:
        return kTrunnelOk;
    case TcpLink::SendResult::waitingFull:
        UCReportMessage(0, "packet '%s' for endpoint %d refused: too many packets wait for the connection",
                        codeText(packet.code).c_str(), packet.target);
        return kTrunnelQueueFull;
    // The link can close between the check above and the send, so this result ends as a drop as
    // well, counted under its own kind.
    case TcpLink::SendResult::closed:
        break;
    }
    reports.reportDrop(Drop::linkClosing, "packet '%s' for endpoint %d dropped: link closing", packet.code,
                       packet.target);
    return kTrunnelUnknownEndpoint;
}

// Answers a copy that the caller can use without the lock. For an unknown target the kind keeps
// its default, neither local nor link set here.
PacketRoute EndpointTable::route(std::int32_t sender, std::int32_t target, std::uint64_t frameBytes) {
    PacketRoute route;
    MutexLock lock(mutex);
    if (endpoints.contains(target)) {
        route.kind = PacketRoute::local;
        return route;
    }
    // A sender to a linked server may receive from it over the link, once it sent a frame the link takes.
    if (const auto server = remoteServers.find(target); server != remoteServers.end()) {
        route.overLink = server->second.link;
        route.peerId = server->second.remoteServerId;
        // Entering the sender as a talker is what lets frameFromLocked accept the server's answers
        // to it. An oversized frame won't be sent, so it earns no such entry: with a limit of
        // 1000, a frame of 1000 bytes does and one of 1001 doesn't.
        if (route.overLink && frameBytes <= frameLimit) server->second.talkers.insert(sender);
    } else if (const auto client = remoteClients.find(target); client != remoteClients.end()) {
        route.overLink = client->second.link;
        route.peerId = client->second.remoteId;
    } else {
        return route;
    }
    route.kind = PacketRoute::link;
    route.frameLimit = frameLimit;
    return route;
}

// ---- Servers of other processes ----

std::int32_t EndpointTable::addRemoteServer(const char* address, std::uint16_t port,
                                            std::int32_t remoteServerId, const TrunnelServiceRecord& record) {
    // Takes only a numeric address; null or a host name gives 0 before any id is used up. The
    // parsed form is stored, so the text may differ from the one passed in.
    if (!address) return 0;
    asio::error_code error;
    const asio::ip::address parsed = asio::ip::make_address(address, error);
    if (error) return 0;
    MutexLock lock(mutex);
    const std::int32_t id = takeIdLocked();
    if (!id) return 0;
    RemoteServer& server = remoteServers[id];
    server.address = parsed.to_string();
    server.port = port;
    server.context = isThisMachine(parsed) ? 1 : 0;
    server.remoteServerId = remoteServerId;
    server.service = ServiceCopy::of(record);
    // The discovered flag isn't set on this path, so forgetDiscovered leaves the entry in place.
    reports.queueDiscovery(ReportDispatcher::Kind::available, id, server.service);
    return id;
}

// The entry is filed under the id that Discovery already obtained, so none is taken here. The flag
// set below marks it for removal when discovery stops.
void EndpointTable::serviceAvailable(const DiscoveredService& service) {
    MutexLock lock(mutex);
    RemoteServer& server = remoteServers[service.serverId];
    server.address = service.address;
    server.port = service.port;
    server.context = service.serverContext;
    server.remoteServerId = service.remoteServerId;
    server.hostName = service.hostName;
    server.service = ServiceCopy::of(service.record());
    server.discovered = true;
    reports.queueDiscovery(ReportDispatcher::Kind::available, service.serverId, server.service);
}

void EndpointTable::serviceUnavailable(const DiscoveredService& service) {
    MutexLock lock(mutex);
    forgetRemoteServerLocked(service.serverId, "service withdrawn");
}

// Only host name and flags can differ: Discovery reports a change of the other fields as
// unavailable and then available. A link and its subscribers are therefore left alone.
void EndpointTable::serviceChanged(const DiscoveredService& service) {
    MutexLock lock(mutex);
    const auto server = remoteServers.find(service.serverId);
    if (server == remoteServers.end()) return;
    server->second.hostName = service.hostName;
    server->second.service.flags = service.flags;
    reports.queueDiscovery(ReportDispatcher::Kind::changed, service.serverId);
}

// Tells Discovery to keep a service whose announcements have stopped. A link already marked unused
// doesn't count, since it is about to be finished.
bool EndpointTable::holdsService(const DiscoveredService& service) {
    MutexLock lock(mutex);
    const auto server = remoteServers.find(service.serverId);
    return server != remoteServers.end() && server->second.link && !server->second.linkUnused &&
           !server->second.link->isClosed();
}

void EndpointTable::forgetDiscovered() {
    MutexLock lock(mutex);
    // As if each had withdrawn: subscribers hear 1003, listeners serverUnavailable.
    std::vector<std::int32_t> discovered;
    // The ids are gathered first because forgetting a server erases it from the map being walked.
    for (const auto& [id, server] : remoteServers)
        if (server.discovered) discovered.push_back(id);
    for (const std::int32_t id : discovered)
        forgetRemoteServerLocked(id, "discovery stopped");
}

void EndpointTable::forgetRemoteServerLocked(std::int32_t id, const char* reason) {
    // Subscribers hear 1003 whichever of its end and its link's end comes first.
    const auto server = remoteServers.find(id);
    if (server == remoteServers.end()) return;
    if (server->second.link) {
        // Queued while the entry still holds the address. It is one error for the shared link,
        // however many users it has, and none when the link was no longer wanted.
        if (!server->second.linkUnused && !server->second.users.empty())
            queueErrorAtLocked(kTrunnelErrorLinkLost, server->second.address, server->second.port,
                               server->second.context != 0);
        // Removed before the link ends, so that linkClosed finds no server for it and doesn't
        // queue the same loss again.
        linkServers.erase(server->second.link.get());
        // The link set keeps it until it has closed.
        server->second.link->finish(reason);
    }
    remoteServers.erase(server);
    std::erase_if(subscriptions, [&](const auto& entry) { return entry.second == id; });
    // An id is appended only when it is new to the set, which keeps set and queue the same size.
    // The 4097th id pushes the oldest out of both.
    if (forgottenIds.insert(id).second) forgottenOrder.push_back(id);
    while (forgottenOrder.size() > kForgottenIdsKept) {
        forgottenIds.erase(forgottenOrder.front());
        forgottenOrder.pop_front();
    }
    reports.queueDiscovery(ReportDispatcher::Kind::unavailable, id);
}

// Copies the target under the lock so that connect can open the link without it. False when the
// server is forgotten or its link was given up in the meantime.
bool EndpointTable::connectTarget(std::int32_t serverId, std::shared_ptr<TcpLink>& link, std::string& address,
                                  std::uint16_t& port) {
    MutexLock lock(mutex);
    const auto server = remoteServers.find(serverId);
    if (server == remoteServers.end() || !server->second.link) return false;
    link = server->second.link;
    address = server->second.address;
    port = server->second.port;
    return true;
}

// A target that has vanished since the subscription is skipped without an error here; only a link
// set that refuses the attempt outright leads to connectImpossible.
void EndpointTable::connect(std::int32_t serverId) {
    std::shared_ptr<TcpLink> link;
    std::string address;
    std::uint16_t port = 0;
    if (connectTarget(serverId, link, address, port) && !links.connect(link, address, port))
        connectImpossible(serverId);
}

// The server may have been forgotten between the failed attempt and this lock, and then nothing is
// reported. Dropping the link lets a later subscription make a new one.
void EndpointTable::connectImpossible(std::int32_t serverId) {
    MutexLock lock(mutex);
    const auto server = remoteServers.find(serverId);
    if (server == remoteServers.end()) return;
    if (server->second.link) {
        linkServers.erase(server->second.link.get());
        links.forget(*server->second.link);
        server->second.link.reset();
    }
    server->second.users.clear();
    // Reported as a refused connection: nothing was reached.
    queueErrorAtLocked(kTrunnelErrorRefused, server->second.address, server->second.port,
                       server->second.context != 0);
}

void EndpointTable::markUnusedLocked(RemoteServer& server) {
    server.linkUnused = true;
    unusedLinks = true;
}

// The flag is cleared before the table is walked: a link marked during the walk raises it again
// for the next call instead of being missed. With nothing marked, the mutex isn't touched.
void EndpointTable::finishMarkedLinks() {
    if (!unusedLinks.exchange(false)) return;
    MutexLock lock(mutex);
    for (auto& [id, server] : remoteServers) {
        if (!server.linkUnused || !server.link) continue;
        server.linkUnused = false;
        // The mapping goes first, so the closing that follows reaches linkClosed as an unknown
        // link and queues no error for a link that nobody uses.
        linkServers.erase(server.link.get());
        server.link->finish("no longer used");
        server.link.reset();
        server.talkers.clear();
    }
}

// ---- Links ----

void EndpointTable::acceptedLink(const std::shared_ptr<TcpLink>& link) {
    // Must happen before the link's first frame is judged, or frameFromLocked refuses it as
    // unknown. The peer starts without proxies or servers; its frames add them.
    MutexLock lock(mutex);
    acceptedPeers[link.get()].link = link;
}

// True means the frame may be delivered and localSender holds the id to show for its sender. On
// refusal the lock is released before the reports are flushed and the link is told.
bool EndpointTable::frameFrom(TcpLink& link, std::int32_t code, std::int32_t remoteSender,
                              std::int32_t target, std::int32_t& localSender) {
    std::string refusal;
    unsigned kind = 0;
    {
        MutexLock lock(mutex);
        kind = frameFromLocked(link, remoteSender, target, localSender, refusal);
    }
    if (!kind) return true;
    reports.flushLines();
    link.noteRefusedFrame(code, kind, refusal);
    return false;
}

// Answers 0 for an accepted frame, else the kind of refusal with its text. A link opened by a peer
// may address exported servers; a link opened from here carries only its own server's frames, and
// only to endpoints that have talked to it.
unsigned EndpointTable::frameFromLocked(TcpLink& link, std::int32_t remoteSender, std::int32_t target,
                                        std::int32_t& localSender, std::string& refusal) {
    if (const auto accepted = acceptedPeers.find(&link); accepted != acceptedPeers.end()) {
        AcceptedPeer& peer = accepted->second;
        const auto server = endpoints.find(target);
        if (server == endpoints.end() || !server->second.server || !exportServers) {
            refusal = "no exported server " + std::to_string(target);
            return kNoExportedServer;
        }
        // A sender keeps its local id for the life of the link. The map belongs to one link, so
        // remote id 7 on two links gets two different local ids.
        if (const auto known = peer.proxies.find(remoteSender); known != peer.proxies.end()) {
            localSender = known->second;
        } else if (peer.proxies.size() >= remoteIdsPerLink) {
            // Counts senders, not frames: with a limit of 2 the third new sender is refused while
            // the first two go on.
            refusal = "too many endpoints on one link";
            return kTooManyEndpoints;
        } else if ((localSender = takeRemoteIdLocked()) == 0) {
            refusal = "no endpoint ids left";
            return kNoIdsLeft;
        } else {
            // The two entries mirror each other: this one turns the remote id into the local one
            // for frames coming in, the next leads from the local id back to link and remote id
            // for answers going out.
            peer.proxies.emplace(remoteSender, localSender);
            remoteClients[localSender] = {peer.link, remoteSender, link.peerIsThisMachine()};
        }
        // Remembered so that removeServer can finish the links of the peers that used the server.
        peer.servers.insert(target);
        return 0;
    }
    if (const auto serverLink = linkServers.find(&link); serverLink != linkServers.end()) {
        const auto server = remoteServers.find(serverLink->second);
        // The talker check comes on top of existence: an endpoint that never subscribed or sent to
        // this server can't be reached over its link.
        if (server == remoteServers.end() || !server->second.talkers.contains(target) ||
            !endpoints.contains(target)) {
            refusal = "no endpoint " + std::to_string(target) + " on this link";
            return kNoEndpointOnLink;
        }
        if (remoteSender != server->second.remoteServerId) {
            // Only the server this link was opened for speaks on it: another endpoint of that process must
            // not pass for it.
            refusal = "sender " + std::to_string(remoteSender) + " is not the link's server";
            return kNotTheLinksServer;
        }
        localSender = serverLink->second;
        return 0;
    }
    refusal = "link no longer known";
    return kLinkNotKnown;
}

// Undoes whatever the table holds for a link, by whether it was accepted or opened from here. A
// link already let go on purpose matches neither map and changes nothing.
void EndpointTable::linkClosed(const TcpLink& link, bool connectFailed, bool quiet) {
    MutexLock lock(mutex);
    if (const auto accepted = acceptedPeers.find(&link); accepted != acceptedPeers.end()) {
        // The ids are copied out because erasing the peer below destroys the map they are read
        // from. Then they go to rest, so a new sender doesn't get one at once.
        std::vector<std::int32_t> released;
        released.reserve(accepted->second.proxies.size());
        for (const auto& [remoteId, proxy] : accepted->second.proxies) {
            remoteClients.erase(proxy);
            released.push_back(proxy);
        }
        acceptedPeers.erase(accepted);
        restingIds.release(released, ZorvGetSystemTicks());
        return;
    }
    const auto serverLink = linkServers.find(&link);
    if (serverLink == linkServers.end()) return;
    const std::int32_t serverId = serverLink->second;
    linkServers.erase(serverLink);
    const auto server = remoteServers.find(serverId);
    // Makes sure that the server still uses this very link before its state is reset, so the end
    // of an old link can't tear down a newer one.
    if (server == remoteServers.end() || server->second.link.get() != &link) return;
    RemoteServer& remote = server->second;
    // Judged before the fields it reads are reset below.
    const bool wanted = !remote.linkUnused && !remote.users.empty();
    remote.link.reset();
    remote.linkUnused = false;
    // A link that never came up is reported as refused, one that was up as lost. Quiet suppresses
    // the error but not the clean-up.
    if (wanted && !quiet)
        queueErrorAtLocked(connectFailed ? kTrunnelErrorRefused : kTrunnelErrorLinkLost, remote.address,
                           remote.port, remote.context != 0);
    remote.users.clear();
    remote.talkers.clear();
    // Subscriptions end with their link, so a client has to subscribe again to have a new one
    // made.
    std::erase_if(subscriptions, [&](const auto& entry) { return entry.second == serverId; });
}

// Measures what remote peers occupy: two accepted links with three senders in all give 5, plus the
// blocks of resting ids.
std::size_t EndpointTable::networkEntries() {
    MutexLock lock(mutex);
    return remoteClients.size() + acceptedPeers.size() + restingIds.blocks();
}

// ---- Errors ----

void EndpointTable::queueErrorLocked(std::int32_t code, std::int32_t serverId) {
    // Picks the address by which subscribers know the server: the stored one for a remote server,
    // none for a forgotten one, and the in-process address for any other id, even one that never
    // existed.
    const auto remote = remoteServers.find(serverId);
    if (remote != remoteServers.end()) {
        queueErrorAtLocked(code, remote->second.address, remote->second.port, remote->second.context != 0);
        return;
    }
    // A server of another process that is forgotten: its address is no longer known.
    if (forgottenIds.contains(serverId)) {
        queueErrorAtLocked(code, "", 0, false);
        return;
    }
    queueErrorAtLocked(code, kInProcessAddress, portOf(serverId), true);
}

void EndpointTable::queueErrorAtLocked(std::int32_t code, const std::string& address, std::uint16_t port,
                                       bool local) {
    reports.queueError(code, address, port, local);
}

// Drops the entries without queuing reports or finishing links. Needs the mutex held.
void EndpointTable::clearNetworkLocked() {
    remoteServers.clear();
    remoteClients.clear();
    acceptedPeers.clear();
    linkServers.clear();
    forgottenIds.clear();
    forgottenOrder.clear();
    restingIds.clear();
}

// Empties the table silently: no handler is waited for and nobody hears an error. The options from
// setOptions stay, and a later shortage of ids is reported anew.
void EndpointTable::clear() {
    MutexLock lock(mutex);
    endpoints.clear();
    subscriptions.clear();
    localName.clear();
    clearNetworkLocked();
    ids.limit(-1);
    idsOutReported = false;
}

} // namespace tz::trunnel
