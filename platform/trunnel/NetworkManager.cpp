// The network manager: a facade over the parts of the library, each with its own lock.
//   EndpointTable     ids, endpoints of both routes, subscriptions, what each link carries
//   DeliveryQueue     packets waiting for the main thread, the delivery turn
//   ReportDispatcher  listeners, error handlers and their reports on the transport thread, report lines
//   LinkSet           open links, the acceptor, the main thread's watch of the links
//   TransportThread   the asio context and its thread
// Lock order: endpoint table, link set, report dispatcher, delivery queue, transport thread; no handler,
// listener or report function is called while any of them is held.
#include "platform/trunnel/NetworkManager.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"
#include "platform/trunnel/DeliveryQueue.h"
#include "platform/trunnel/Discovery.h"
#include "platform/trunnel/EndpointTable.h"
#include "platform/trunnel/LinkSet.h"
#include "platform/trunnel/ReportDispatcher.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/TransportThread.h"
#include "platform/trunnel/TrunnelInternal.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using trunnel::codeText;
using trunnel::readInt32;

/** The manager: the operations of the interface and of the network route, and the glue between the parts,
    which only it reaches. The link callbacks (ILinkOwner) come on the thread that reads the link: the
    transport thread, or the main thread while it waits. Discovery reports to the endpoint table. */
class NetworkManager final : public INetworkManager, public trunnel::ILinkOwner {
public:
    NetworkManager()
        : thread([this] { return std::min(links.tick(), reports.tickLines()); }), reports(thread),
          links(thread, reports, *this,
                [this](const std::shared_ptr<trunnel::TcpLink>& link) { table.acceptedLink(link); }),
          table(reports, links), queue([this](const trunnel::Delivery& packet) { table.deliver(packet); }),
          discovery(thread.context(), table, [this] { return table.takeId(); }) {
        applyOptions(TransportOptions{});
    }

    ~NetworkManager() {
        shutDown();
        table.clear();
        links.clear();
        queue.clear();
    }

    // INetworkManager

    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        if (packet)
            UCReportMessage(0, "no handler for packet '%s' at endpoint %d",
                            codeText(readInt32(packet, 0)).c_str(), context ? context->endpointId : 0);
        return 0;
    }

    std::int32_t start(std::int32_t) override {
        TZ_ASSERT_MAIN_THREAD();
        const TransportOptions current = options();
        if (!current.networkEnabled) return kTrunnelOk;
        if (!thread.ensureRunning()) return kTrunnelNotRunning;
        if (current.exportServers) links.openAcceptor();
        // Without discovery the in-process route still serves: only the network's hosts stay unknown.
        if (!discovery.isRunning() && !discovery.start(current, current.discoveryBindAddress))
            return kTrunnelDiscoveryUnavailable;
        announceAll();
        return kTrunnelOk;
    }

    /** Discovery forgets what it found; so do the listeners' ids, which a later start gives anew. */
    void stop() override {
        TZ_ASSERT_MAIN_THREAD();
        discovery.stop();
        table.forgetDiscovered();
    }

    void configure(std::int32_t, std::int32_t, std::int32_t) override {}

    /** A new name changes the host name of every running server: listeners hear serverChanged. */
    void setLocalName(const char* name) override {
        TZ_ASSERT_MAIN_THREAD();
        if (table.setLocalName(name)) announceAll();
    }

    void setDiscoveryMode(std::int32_t) override {}

    void addListener(ITrunnelDiscoveryListener* listener) override {
        if (listener) table.addListener(listener);
    }

    void removeListener(ITrunnelDiscoveryListener* listener) override { reports.removeListener(listener); }

    std::int32_t startServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                             const TrunnelServiceRecord* record, std::int32_t, std::int32_t) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!serverId || !handler || !record) return kTrunnelInvalidArgument;
        const std::int32_t result = table.addServer(serverId, handler, *record);
        if (result != kTrunnelOk) return result;
        if (exported()) {
            links.openAcceptor();
            announceAll();
        }
        return kTrunnelOk;
    }

    void stopServer(ITrunnelPacketHandler* handler) override TZ_EXCLUDES(announcing) {
        // Out of the table first, outside the lock: the removal waits for a delivery to handler to end,
        // and that delivery may start a server, which announces under the lock.
        const std::int32_t id = table.removeServer(handler);
        if (!id) return;
        MutexLock guard(announcing);
        discovery.withdraw(id);
    }

    std::int32_t addPacketHandler(std::int32_t* endpointId, ITrunnelPacketHandler* handler) override {
        if (!endpointId || !handler) return kTrunnelInvalidArgument;
        return table.addClient(endpointId, handler);
    }

    void removePacketHandler(ITrunnelPacketHandler* handler) override { table.removeClient(handler); }

    std::int32_t send(const void* record, std::int32_t) override {
        trunnel::OutgoingPacket packet;
        if (const std::int32_t refused = trunnel::readOutgoing(record, packet)) return refused;
        const trunnel::PacketRoute route = table.route(
            packet.sender, packet.target, static_cast<std::uint64_t>(packet.size) + packet.bodyLength);
        if (route.kind == trunnel::PacketRoute::link) return table.sendOverLink(packet, route);
        reports.flushLines();
        if (route.kind == trunnel::PacketRoute::unknown) {
            reports.reportDrop(trunnel::ReportDispatcher::DropKind::unknownEndpoint,
                               "packet '%s' for unknown endpoint %d dropped", packet.code, packet.target);
            return kTrunnelUnknownEndpoint;
        }
        queue.pushCopy(packet);
        return kTrunnelOk;
    }

    void setSubscription(std::int32_t endpointId, std::int32_t serverId, std::int32_t, bool active,
                         bool) override {
        if (const std::int32_t connect = table.setSubscription(endpointId, serverId, active))
            table.connect(connect);
    }

    void idle() override {
        reports.flushLines();
        table.finishUnusedLinks();
        queue.deliverTurn();
    }

    std::int32_t getServerInfo(TrunnelServerInfo* info, std::int32_t serverId) override {
        if (!info) return kTrunnelInvalidArgument;
        return table.serverInfo(*info, serverId);
    }

    /** The in-process list is always current; discovery asks the network once more. */
    void rescan(std::int32_t) override {
        TZ_ASSERT_MAIN_THREAD();
        discovery.rescan();
    }

    void setErrorHandler(ITrunnelErrorHandler* handler) override {
        if (handler) reports.addErrorHandler(handler);
    }

    void removeErrorHandler(ITrunnelErrorHandler* handler) override { reports.removeErrorHandler(handler); }

    void simulateErrors() override { table.simulateErrors(); }

    std::int32_t queryClient(std::int32_t clientId) override { return table.queryClient(clientId); }

    // ILinkOwner: linkFrame on the thread that reads the link (the transport thread, or the main thread
    // while it waits), under the link's read lock; the others on the transport thread.

    bool linkFrame(trunnel::TcpLink& link, const std::uint8_t* payload, std::uint32_t length) override {
        const trunnel::FrameVerdict verdict = trunnel::checkFrame(payload, length);
        if (verdict != trunnel::FrameVerdict::ok) {
            link.noteDroppedFrame(length, verdict);
            return true;
        }
        const std::int32_t target = readInt32(payload, 12);
        std::int32_t localSender = 0;
        if (!table.frameFrom(link, readInt32(payload, 0), readInt32(payload, 8), target, localSender))
            return true;
        bool pausedNow = false;
        const bool goesOn = queue.pushFrame(link, payload, length, target, localSender, pausedNow);
        if (pausedNow) reports.reportLinkPaused(link);
        return goesOn;
    }

    void linkReading(trunnel::TcpLink&) override { links.linkReading(); }
    bool linkMaySendWithWait(trunnel::TcpLink&) override { return true; }
    void linkHeldForWait(trunnel::TcpLink&) override { links.mayHoldForWait(); }

    void linkClosed(trunnel::TcpLink& link, const std::string& reason, bool connectFailed) override {
        const bool quiet = links.closed(link);
        table.linkClosed(link, connectFailed, quiet);
        // A server of another process that went unheard stays only while its link lives.
        if (!link.isAccepted()) discovery.holdsChanged();
        // What a link closed for a fault brought is not served: its answers could not go back, and a peer
        // that misbehaves must not keep the main thread busy after it is gone.
        if (!link.endedInOrder()) queue.dropFrom(link);
        if (!quiet)
            reports.reportLinkClosed(link, reason);
        else
            reports.reportHeldNotes(link); // its line would have told them
    }

    // The network route

    /** Ends discovery, closes every link and the acceptor, and ends the transport thread for good. */
    void shutDown() TZ_REQUIRES(theMainThread) {
        shutDownNetwork();
        thread.stop();
        // What the thread had not made by then it never makes. The lines it held back, and those deferred,
        // it counted to the last: told now, as no later pass tells them.
        reports.dropQueued();
        reports.tellAllWaiting();
        // Only now: until the transport thread ended, a link starting to read could add it again.
        links.leaveMainWait();
    }

    void applyOptions(const TransportOptions& newOptions) {
        table.setOptions(newOptions);
        links.setOptions(newOptions);
        queue.setCap(newOptions.deliveryQueueCap);
        queue.setStrangerCap(newOptions.strangerDeliveryCap);
    }

    TransportOptions options() { return links.currentOptions(); }

    std::uint16_t exportPort() { return links.exportPort(); }

    std::uint16_t discoveryPort() { return discovery.localPort(); }

    std::string discoveryFailure() TZ_REQUIRES(theMainThread) { return discovery.failure(); }

    void clientSubscribed(std::int32_t clientId) { table.clientSubscribed(clientId); }

    TrunnelClientOrigin clientOrigin(std::int32_t clientId) { return table.clientOrigin(clientId); }
    void holdReading(const std::string& address, std::int64_t ms) { links.holdReading(address, ms); }
    std::shared_ptr<const void> keepBody(const void* packet) { return queue.keepBody(packet); }

    // Tests

    std::int32_t addRemoteServer(const char* address, std::uint16_t port, std::int32_t remoteServerId,
                                 const TrunnelServiceRecord& record) {
        return table.addRemoteServer(address, port, remoteServerId, record);
    }

    bool waitForPackets(std::int32_t count, std::int32_t timeoutMs) {
        return queue.waitForPackets(count, timeoutMs);
    }
    void waitForReports() { reports.waitUntilIdle(); }
    void waitForTransportQueue() { thread.waitForPosted(); }
    std::size_t queuedPackets() { return queue.size(); }
    std::uint64_t framesInProgress() { return links.framesInProgress(); }
    std::uint64_t heapTrims() { return links.heapTrims(); }
    std::uint64_t transportPasses() { return thread.passCount(); }
    std::uint64_t deliveryTurnsPosted() { return queue.turnsPosted(); }
    std::int64_t transportDeadline() { return thread.nextDeadline(); }
    void limitIds(std::int32_t count) { table.limitIds(count); }
    std::size_t networkEntries() { return table.networkEntries(); }

    bool transportRunning() { return thread.isRunning(); }
    std::size_t openLinks() { return links.size(); }
    void admitAfterAcceptorClosed(int fd) { links.admitAfterAcceptorClosed(fd); }
    trunnel::LinkOutputRecord linkOutput(std::uint16_t peerPort) { return links.outputRecord(peerPort); }

    void reset() TZ_REQUIRES(theMainThread) {
        // A test that shut the route down lets the next one start it again.
        thread.reopen();
        reports.waitUntilIdle();
        reports.clearRegistrations();
        reports.clearDropLines();
        shutDownNetwork();
        reports.waitUntilIdle();
        table.clear();
        links.clear();
        queue.clear();
        applyOptions(TransportOptions{});
    }

private:
    // Declared first, so it goes last: sockets and timers need its context while they go.
    trunnel::TransportThread thread;
    trunnel::ReportDispatcher reports;
    trunnel::LinkSet links;
    trunnel::EndpointTable table;
    trunnel::DeliveryQueue queue;
    // Lives as long as the manager, so stopServer and the port's question may reach it from any thread:
    // start, stop and reset only change its state, under its own lock.
    Discovery discovery;
    /** Held from the table's snapshot of the servers to the end of their announcements, and around a
        withdraw: a server stopped meanwhile on another thread is withdrawn after its announcement, never
        before it, so discovery does not go on announcing a server that is gone. */
    Mutex announcing;

    bool exported() {
        const TransportOptions current = options();
        return current.networkEnabled && current.exportServers;
    }

    /** Announces every server of this process that the options export. */
    void announceAll() TZ_REQUIRES(theMainThread) TZ_EXCLUDES(announcing) {
        if (!exported()) return;
        const std::uint16_t port = links.exportPort();
        if (!port) return;
        std::vector<std::int32_t> unfit;
        {
            MutexLock guard(announcing);
            for (const auto& service : table.localServices(port))
                if (!discovery.announce(service)) unfit.push_back(service.serverId);
        }
        // The report function is the user's: it runs with no lock held.
        for (const std::int32_t serverId : unfit)
            UCReportMessage(0, "server %d not announced: its texts do not fit", serverId);
    }

    /** Ends discovery (its services are gone for good) and closes every link and the acceptor, quietly. */
    void shutDownNetwork() TZ_REQUIRES(theMainThread) {
        discovery.clear();
        links.shutDown();
    }
};

NetworkManager& manager() {
    static NetworkManager instance;
    return instance;
}

} // namespace

INetworkManager* UCGetNetworkManager() { return &manager(); }

void trunnelShutDown() {
    TZ_ASSERT_MAIN_THREAD();
    manager().shutDown();
}

void trunnelSetTransportOptions(const TransportOptions& options) { manager().applyOptions(options); }

TransportOptions trunnelTransportOptions() { return manager().options(); }

std::uint16_t trunnelExportPort() { return manager().exportPort(); }

std::uint16_t trunnelDiscoveryPort() { return manager().discoveryPort(); }

std::string trunnelDiscoveryFailure() {
    TZ_ASSERT_MAIN_THREAD();
    return manager().discoveryFailure();
}

void trunnelClientSubscribed(std::int32_t clientId) { manager().clientSubscribed(clientId); }

TrunnelClientOrigin trunnelClientOrigin(std::int32_t clientId) { return manager().clientOrigin(clientId); }

void trunnelHoldReading(const std::string& address, std::int64_t ms) { manager().holdReading(address, ms); }

std::shared_ptr<const void> trunnelKeepBody(const void* packet) { return manager().keepBody(packet); }

// Tests

std::int32_t trunnelAddRemoteServerForTesting(const char* address, std::uint16_t port,
                                              std::int32_t remoteServerId,
                                              const TrunnelServiceRecord* record) {
    return record ? manager().addRemoteServer(address, port, remoteServerId, *record) : 0;
}

bool trunnelWaitForPacketsForTesting(std::int32_t count, std::int32_t timeoutMs) {
    return manager().waitForPackets(count, timeoutMs);
}
void trunnelWaitForReportsForTesting() { manager().waitForReports(); }
void trunnelWaitForTransportQueueForTesting() { manager().waitForTransportQueue(); }
std::int32_t trunnelQueuedPacketCountForTesting() {
    return static_cast<std::int32_t>(manager().queuedPackets());
}
std::uint64_t trunnelFramesInProgressForTesting() { return manager().framesInProgress(); }
std::uint64_t trunnelHeapTrimsForTesting() { return manager().heapTrims(); }
std::uint64_t trunnelTransportPassesForTesting() { return manager().transportPasses(); }
std::uint64_t trunnelDeliveryTurnsPostedForTesting() { return manager().deliveryTurnsPosted(); }
std::int64_t trunnelTransportDeadlineForTesting() { return manager().transportDeadline(); }
void trunnelLimitIdsForTesting(std::int32_t count) { manager().limitIds(count); }
std::size_t trunnelNetworkEntriesForTesting() { return manager().networkEntries(); }
bool trunnelTransportRunningForTesting() { return manager().transportRunning(); }
std::size_t trunnelOpenLinksForTesting() { return manager().openLinks(); }
void trunnelAdmitAfterAcceptorClosedForTesting(int fd) { manager().admitAfterAcceptorClosed(fd); }
trunnel::LinkOutputRecord trunnelLinkOutputForTesting(std::uint16_t peerPort) {
    return manager().linkOutput(peerPort);
}

void trunnelResetForTesting() {
    TZ_ASSERT_MAIN_THREAD();
    manager().reset();
    UCSetReportFunction({});
}

} // namespace tz
