// The network manager: a facade over the parts of the library, each with its own lock.
//   EndpointTable     ids, endpoints of both routes, subscriptions, what each link carries
//   DeliveryQueue     packets waiting for the main thread, the delivery turn
//   ReportDispatcher  listeners, error handlers and their reports on the transport thread
//   LinkSet           open links, the acceptor, the main thread's watch of the links
//   TransportThread   the asio context and its thread
// Lock order: endpoint table, link set, report dispatcher, delivery queue, transport thread; no handler,
// listener or report function is called while any of them is held.
#include "platform/trunnel/NetworkManager.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/MainWait.h"
#include "platform/system/SystemTicks.h"
#include "platform/trunnel/DeliveryQueue.h"
#include "platform/trunnel/Discovery.h"
#include "platform/trunnel/EndpointTable.h"
#include "platform/trunnel/LinkSet.h"
#include "platform/trunnel/ReportDispatcher.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TransportThread.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tz {

namespace trunnel {

std::string codeText(std::int32_t code) {
    const char first = static_cast<char>((code >> 8) & 0xFF);
    const char second = static_cast<char>(code & 0xFF);
    const auto printable = [](char c) { return c >= 0x20 && c < 0x7F ? c : '?'; };
    return {printable(first), printable(second)};
}

ServiceCopy ServiceCopy::of(const TrunnelServiceRecord& record) {
    ServiceCopy copy;
    copy.name = record.name ? record.name : "";
    copy.category = record.category ? record.category : "";
    if (record.classId) copy.classId = record.classId;
    if (record.persistentId) copy.persistentId = record.persistentId;
    copy.flags = record.flags;
    return copy;
}

TrunnelServiceRecord ServiceCopy::record() const {
    TrunnelServiceRecord out;
    out.name = name.c_str();
    out.category = category.c_str();
    out.classId = classId ? classId->c_str() : nullptr;
    out.persistentId = persistentId ? persistentId->c_str() : nullptr;
    out.flags = flags;
    return out;
}

} // namespace trunnel

namespace {

using trunnel::codeText;
using trunnel::readInt32;

/** The manager: the operations of the interface, and the glue between the parts. The link callbacks
    (ILinkOwner) come on the thread that reads the link: the transport thread, or the main thread while it
    waits; discovery's on the transport thread. */
class NetworkManager final : public INetworkManager, public trunnel::ILinkOwner, public IDiscoveryListener {
public:
    NetworkManager()
        : thread([this] { return links.tick(); }), reports(thread),
          links(thread, *this,
                [this](const std::shared_ptr<trunnel::TcpLink>& link) { table.acceptedLink(link); }),
          table(reports, links),
          queue([this] { deliver(); }, [](void* self) { static_cast<NetworkManager*>(self)->deliver(); },
                this) {
        applyOptions(TransportOptions{});
    }

    ~NetworkManager() {
        shutDownNetwork();
        thread.stop();
        // Only now: until the transport thread ended, a link starting to read could add it again.
        ZorvRemoveWaitSource(&links);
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
        const TransportOptions current = options();
        if (!current.networkEnabled) return kTrunnelOk;
        if (!thread.ensureRunning()) return kTrunnelNotRunning;
        if (current.exportServers) links.openAcceptor();
        if (!discovery) {
            discovery = std::make_unique<Discovery>(thread.context(), static_cast<IDiscoveryListener&>(*this),
                                                    [this] { return table.takeId(); });
        }
        if (!discovery->isRunning() && !discovery->start(current, current.discoveryBindAddress))
            return kTrunnelNotRunning;
        announceAll();
        return kTrunnelOk;
    }

    /** Discovery forgets what it found; so do the listeners' ids, which a later start gives anew. */
    void stop() override {
        if (discovery) discovery->stop();
        table.forgetDiscovered();
    }

    void configure(std::int32_t, std::int32_t, std::int32_t) override {}

    /** A new name changes the host name of every running server: listeners hear serverChanged. */
    void setLocalName(const char* name) override {
        if (table.setLocalName(name)) announceAll();
    }

    void setDiscoveryMode(std::int32_t) override {}

    void addListener(ITrunnelDiscoveryListener* listener) override {
        if (listener) table.addListener(listener);
    }

    void removeListener(ITrunnelDiscoveryListener* listener) override { reports.removeListener(listener); }

    std::int32_t startServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                             const TrunnelServiceRecord* record, std::int32_t, std::int32_t) override {
        if (!serverId || !handler || !record) return kTrunnelInvalidArgument;
        const std::int32_t result = table.addServer(serverId, handler, *record);
        if (result != kTrunnelOk) return result;
        if (exported()) {
            links.openAcceptor();
            announceAll();
        }
        return kTrunnelOk;
    }

    void stopServer(ITrunnelPacketHandler* handler) override {
        const std::int32_t id = table.removeServer(handler);
        if (id && discovery) discovery->withdraw(id);
    }

    std::int32_t addPacketHandler(std::int32_t* endpointId, ITrunnelPacketHandler* handler) override {
        if (!endpointId || !handler) return kTrunnelInvalidArgument;
        return table.addClient(endpointId, handler);
    }

    void removePacketHandler(ITrunnelPacketHandler* handler) override { table.removeClient(handler); }

    std::int32_t send(const void* packet, std::int32_t) override {
        if (!packet) return kTrunnelInvalidArgument;
        const std::int32_t code = readInt32(packet, 0);
        const std::int32_t size = readInt32(packet, 4);
        const std::int32_t sender = readInt32(packet, 8);
        const std::int32_t target = readInt32(packet, 12);
        if (size < kTrunnelHeaderSize || size > kTrunnelMaxRecordSize) {
            UCReportMessage(0, "packet '%s' refused: size word %d", codeText(code).c_str(), size);
            return kTrunnelInvalidArgument;
        }
        const void* bodySource = nullptr;
        std::uint32_t bodyLength = 0;
        const bool hasBody = trunnelCodeHasBody(code) && size >= kTrunnelBodyRecordSize;
        if (hasBody) {
            std::memcpy(&bodySource, static_cast<const std::byte*>(packet) + kTrunnelBodyAddressOffset,
                        sizeof(bodySource));
            bodyLength = static_cast<std::uint32_t>(readInt32(packet, kTrunnelBodyLengthOffset));
            if (bodyLength > kTrunnelMaxBodySize) {
                UCReportMessage(0, "packet '%s' refused: body of %u bytes", codeText(code).c_str(),
                                bodyLength);
                return kTrunnelBodyTooLarge;
            }
            if (bodyLength > 0 && !bodySource) {
                UCReportMessage(0, "packet '%s' refused: body without bytes", codeText(code).c_str());
                return kTrunnelInvalidArgument;
            }
        }

        const trunnel::PacketRoute route =
            table.route(sender, target, static_cast<std::uint64_t>(size) + bodyLength);
        if (route.kind == trunnel::PacketRoute::link)
            return sendOverLink(packet, code, size, target, bodySource, bodyLength, route);
        reports.flushLines();
        if (route.kind == trunnel::PacketRoute::unknown) {
            reportDrop(Drop::unknownEndpoint, "packet '%s' for unknown endpoint %d dropped", code, target);
            return kTrunnelUnknownEndpoint;
        }

        trunnel::QueuedPacket queued;
        queued.target = target;
        queued.code = code;
        queued.smallBlock = static_cast<std::size_t>(size) <= trunnel::kSmallRecordBlock;
        queued.record = std::make_unique_for_overwrite<std::byte[]>(
            queued.smallBlock ? trunnel::kSmallRecordBlock : static_cast<std::size_t>(size));
        std::memcpy(queued.record.get(), packet, static_cast<std::size_t>(size));
        if (hasBody) {
            const std::byte* bodyCopy = nullptr;
            if (bodyLength > 0) {
                queued.body = std::make_unique_for_overwrite<std::byte[]>(bodyLength);
                std::memcpy(queued.body.get(), bodySource, bodyLength);
                bodyCopy = queued.body.get();
            }
            std::memcpy(queued.record.get() + kTrunnelBodyAddressOffset, &bodyCopy, sizeof(bodyCopy));
        }
        queue.push(std::move(queued));
        ZorvWakeMainThread();
        queue.postTurn();
        return kTrunnelOk;
    }

    void setSubscription(std::int32_t endpointId, std::int32_t serverId, std::int32_t, bool active,
                         bool) override {
        if (const std::int32_t connect = table.setSubscription(endpointId, serverId, active))
            connectLink(connect);
    }

    void idle() override {
        reports.flushLines();
        table.finishUnusedLinks();
        deliver();
    }

    std::int32_t getServerInfo(TrunnelServerInfo* info, std::int32_t serverId) override {
        if (!info) return kTrunnelInvalidArgument;
        return table.serverInfo(*info, serverId);
    }

    /** The in-process list is always current; discovery asks the network once more. */
    void rescan(std::int32_t) override {
        if (discovery && discovery->isRunning()) discovery->rescan();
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
            noteDroppedFrame(link, length, verdict);
            return true;
        }
        const std::int32_t code = readInt32(payload, 0);
        const auto size = static_cast<std::size_t>(readInt32(payload, 4));
        const std::int32_t target = readInt32(payload, 12);
        std::int32_t localSender = 0;
        if (!senderTaken(link, code, readInt32(payload, 8), target, localSender)) return true;
        const std::uint32_t networkBytes = length + trunnel::kQueuedPacketOverhead;
        // Read by the main thread's wait while nothing is queued: rebuilt beside the queue, its turn a call
        // of that thread's next pump.
        trunnel::HerePacket* here = nullptr;
        if (link.readInMainWait() && size <= trunnel::kSmallRecordBlock && !trunnelCodeHasBody(code) &&
            (here = queue.hereBlock(networkBytes))) {
            std::memcpy(here->record, payload, size);
            trunnel::writeInt32(here->record, 8, localSender);
            here->target = target;
            here->code = code;
            here->from = &link;
            here->receivedAt = link.lastReadAt();
            queue.keepHere();
            queue.postTurnHere();
            return true;
        }
        return queueFrame(link, payload, length, target, localSender);
    }

    // Out of line, as queueFrame: the frame kept beside the queue goes without their stack and registers.
    void noteDroppedFrame(trunnel::TcpLink& link, std::uint32_t length, trunnel::FrameVerdict verdict) {
        if (link.firstNote(static_cast<unsigned>(verdict)))
            UCReportMessage(0, "frame of %u bytes from %s:%u dropped: %s", length, link.peerAddress().c_str(),
                            link.peerPort(), trunnel::verdictText(verdict));
    }

    /** linkFrame's look in the table for the frame's sender; false when the frame is refused (with a report
        line). */
    bool senderTaken(trunnel::TcpLink& link, std::int32_t code, std::int32_t remoteSender,
                     std::int32_t target, std::int32_t& localSender) {
        std::string refusal;
        if (const unsigned kind = table.frameFrom(link, remoteSender, target, localSender, refusal)) {
            noteRefusedFrame(link, code, kind, refusal);
            return false;
        }
        return true;
    }

    void noteRefusedFrame(trunnel::TcpLink& link, std::int32_t code, unsigned kind,
                          const std::string& refusal) {
        reports.flushLines();
        if (link.firstNote(kind))
            UCReportMessage(0, "packet '%s' from %s:%u dropped: %s", codeText(code).c_str(),
                            link.peerAddress().c_str(), link.peerPort(), refusal.c_str());
    }

    /** linkFrame's way for a frame queued for the main thread: answers whether link goes on reading. */
    bool queueFrame(trunnel::TcpLink& link, const std::uint8_t* payload, std::uint32_t length,
                    std::int32_t target, std::int32_t localSender) {
        trunnel::RebuiltRecord rebuilt = trunnel::rebuildRecord(payload, length, nullptr);
        trunnel::writeInt32(rebuilt.record.get(), 8, localSender);
        trunnel::QueuedPacket queued;
        queued.target = target;
        queued.code = rebuilt.code;
        queued.route = trunnel::kNetworkRoute;
        queued.networkBytes = length + trunnel::kQueuedPacketOverhead;
        queued.from = &link;
        queued.receivedAt = link.lastReadAt();
        queued.record = std::move(rebuilt.record);
        queued.body = std::move(rebuilt.body);
        queued.smallBlock = rebuilt.smallBlock;
        bool firstPause = false;
        const bool pause = queue.pushFromLink(std::move(queued), link, firstPause);
        if (link.readInMainWait()) {
            queue.postTurnHere();
        } else {
            ZorvWakeMainThread();
            queue.postTurn();
        }
        if (firstPause)
            UCReportMessage(0, "link %s:%u paused: delivery queue full", link.peerAddress().c_str(),
                            link.peerPort());
        return !pause;
    }

    void linkReading(trunnel::TcpLink&) override { links.linkReading(); }
    bool linkMaySendWithWait(trunnel::TcpLink&) override { return true; }
    void linkHeldForWait(trunnel::TcpLink&) override { links.mayHoldForWait(); }

    void linkClosed(trunnel::TcpLink& link, const std::string& reason, bool connectFailed) override {
        const bool quiet = links.closed(link);
        table.linkClosed(link, connectFailed, quiet);
        // What a link closed for a fault brought is not served: its answers could not go back, and a peer
        // that misbehaves must not keep the main thread busy after it is gone.
        if (!link.endedInOrder()) queue.dropFrom(link);
        if (quiet) return;
        // One line a second for each side, with the count of those held back: peers that come and go by
        // the thousand must not flood the report function.
        std::uint64_t heldBack = 0;
        if (!reports.admitDropLine(link.isAccepted() ? Drop::acceptedLinkClosed : Drop::outLinkClosed,
                                   heldBack))
            return;
        std::string line =
            "link " + link.peerAddress() + ":" + std::to_string(link.peerPort()) + " closed: " + reason;
        if (heldBack > 0)
            line += " (and " + std::to_string(heldBack) + " more links closed since the last report)";
        UCReportMessage(0, "%s", line.c_str());
        if (link.heldBackNotes() > 0)
            UCReportMessage(0, "link %s:%u: %llu more dropped frames were not reported",
                            link.peerAddress().c_str(), link.peerPort(),
                            static_cast<unsigned long long>(link.heldBackNotes()));
    }

    // IDiscoveryListener (transport thread)

    void serviceAvailable(const DiscoveredService& service) override { table.serviceAvailable(service); }
    void serviceUnavailable(const DiscoveredService& service) override { table.serviceUnavailable(service); }
    void serviceChanged(const DiscoveredService& service) override { table.serviceChanged(service); }

    // Options and the hand-made route

    void setOptions(const TransportOptions& newOptions) { applyOptions(newOptions); }

    TransportOptions options() {
        MutexLock lock(optionsMutex);
        return currentOptions;
    }

    std::uint16_t exportPort() { return links.exportPort(); }

    void clientSubscribed(std::int32_t clientId) { table.clientSubscribed(clientId); }

    std::uint16_t discoveryPort() { return discovery ? discovery->localPort() : 0; }

    std::int32_t addRemoteServer(const char* address, std::uint16_t port, std::int32_t remoteServerId,
                                 const TrunnelServiceRecord* record) {
        if (!address || !record) return 0;
        asio::error_code error;
        const asio::ip::address parsed = asio::ip::make_address(address, error);
        if (error) return 0;
        return table.addRemoteServer(parsed.to_string(), port, trunnel::isThisMachine(parsed) ? 1 : 0,
                                     remoteServerId, *record);
    }

    // Testing

    void waitForTransport() { reports.waitUntilIdle(); }

    std::int32_t queuedPacketCount() { return static_cast<std::int32_t>(queue.size()); }
    std::uint64_t transportPasses() const { return thread.passCount(); }
    std::uint64_t deliveryTurnsPosted() const { return queue.turnsPosted(); }
    std::int64_t transportDeadline() const { return thread.nextDeadline(); }

    void waitForTransportQueue() {
        if (!thread.isRunning()) return;
        std::promise<void> ran;
        std::future<void> done = ran.get_future();
        thread.post([&ran] { ran.set_value(); });
        done.wait();
    }

    bool waitForPackets(std::int32_t count, std::int32_t timeoutMs) {
        if (static_cast<std::int32_t>(queue.size()) >= count) return true;
        if (timeoutMs <= 0) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            ZorvWaitOnMainThreadUntil(until);
            if (static_cast<std::int32_t>(queue.size()) >= count) return true;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    void reset() {
        waitForTransport();
        reports.clearRegistrations();
        reports.clearDropLines();
        shutDownNetwork();
        waitForTransport();
        table.clear();
        links.clear();
        queue.clear();
        applyOptions(TransportOptions{});
    }

    void limitIds(std::int32_t count) { table.limitIds(count); }
    std::size_t networkEntries() { return table.networkEntries(); }

private:
    using Drop = trunnel::ReportDispatcher::DropKind;

    /** One line a second per kind of dropped packet, with the count of those not reported: a peer or a
        loop sending to a departed endpoint must not flood the report function. */
    void reportDrop(Drop kind, const char* pattern, std::int32_t code, std::int32_t target) {
        std::uint64_t heldBack = 0;
        if (!reports.admitDropLine(kind, heldBack)) return;
        std::string line = pattern; // "%s" stands for the code, "%d" for the target
        const std::size_t codeAt = line.find("%s");
        line.replace(codeAt, 2, codeText(code));
        line.replace(line.find("%d"), 2, std::to_string(target));
        if (heldBack > 0)
            line += " (and " + std::to_string(heldBack) + " more like it since the last report)";
        UCReportMessage(0, "%s", line.c_str());
    }

    void applyOptions(const TransportOptions& newOptions) {
        {
            MutexLock lock(optionsMutex);
            currentOptions = newOptions;
        }
        table.setOptions(newOptions);
        links.setOptions(newOptions);
        queue.setCap(newOptions.deliveryQueueCap);
    }

    bool exported() {
        MutexLock lock(optionsMutex);
        return currentOptions.networkEnabled && currentOptions.exportServers;
    }

    /** Delivers the packets queued before the call; those that handlers send meanwhile wait for the next
        turn, so two endpoints answering each other cannot hold the main thread. A turn also ends once it has
        taken kTurnMs of the system ticks, the rest waiting for the next: however much is queued, the main
        thread gets back to its loop (and to a request to end the program) within that time. */
    void deliver() {
        constexpr std::int64_t kTurnMs = 50;
        std::size_t budget = queue.size();
        if (budget == 0) return;
        const std::int64_t began = ZorvGetCoarseSystemTicks();
        for (bool first = true;; first = false) {
            if (!first && (budget == 0 || queue.size() == 0)) return;
            if (!first && ZorvGetCoarseSystemTicks() - began >= kTurnMs) {
                if (queue.size() > 0) {
                    ZorvWakeMainThread();
                    queue.postTurn();
                }
                return;
            }
            if (const trunnel::HerePacket* here = queue.beginHere(budget)) {
                deliverOne(here->target, trunnel::kNetworkRoute, here->code, here->record, here->receivedAt);
                if (queue.doneHere()) resumeLinks();
                continue;
            }
            std::vector<std::shared_ptr<trunnel::TcpLink>> resumed;
            trunnel::QueuedPacket packet;
            if (!queue.take(budget, packet, resumed)) return;
            for (const auto& link : resumed)
                link->resume();
            deliverOne(packet.target, packet.route, packet.code, packet.record.get(), packet.receivedAt);
        }
    }

    /** Lets the links paused for the cap read again once half of it is free. */
    void resumeLinks() {
        std::vector<std::shared_ptr<trunnel::TcpLink>> resumed;
        queue.resumeFreed(resumed);
        for (const auto& link : resumed)
            link->resume();
    }

    /** Hands record to target's handler, or drops it with a report line when target is gone. */
    void deliverOne(std::int32_t target, std::int32_t route, std::int32_t code, const std::byte* record,
                    std::int64_t receivedAt) {
        ITrunnelPacketHandler* handler = table.beginDelivery(target);
        if (!handler) {
            reportDrop(Drop::goneEndpoint, "packet '%s' for gone endpoint %d dropped", code, target);
            return;
        }
        const TrunnelContext context{target, route, receivedAt};
        handler->handlePacket(&context, record);
        table.endDelivery();
    }

    /** Copies the packet into a frame for its link, the target written as the peer's own id. */
    std::int32_t sendOverLink(const void* packet, std::int32_t code, std::int32_t size, std::int32_t target,
                              const void* body, std::uint32_t bodyLength, const trunnel::PacketRoute& route) {
        if (static_cast<std::uint64_t>(size) + bodyLength > route.frameLimit) {
            UCReportMessage(0, "packet '%s' refused: over the frame limit", codeText(code).c_str());
            return kTrunnelBodyTooLarge;
        }
        const std::shared_ptr<trunnel::TcpLink>& link = route.overLink;
        if (!link || link->isClosed()) {
            reportDrop(Drop::noOpenLink, "packet '%s' for endpoint %d dropped: no open link", code, target);
            return kTrunnelUnknownEndpoint;
        }
        // A small frame is made by the link where it goes (mostly the frame held for the next wait, so it is
        // not copied there); the link copies it only when it cannot be written at once.
        const std::size_t frameSize = trunnel::frameSize(size, bodyLength);
        const auto* record = static_cast<const std::uint8_t*>(packet);
        trunnel::TcpLink::SendResult result = trunnel::TcpLink::SendResult::closed;
        if (frameSize <= trunnel::TcpLink::kMostRecordFrame) {
            result = link->sendRecord({record, size, body, bodyLength, route.peerId});
        } else {
            auto frame = std::make_shared<std::vector<std::uint8_t>>(
                trunnel::encodeFrame(record, size, body, bodyLength));
            trunnel::writeU32(frame->data() + trunnel::kFrameLengthSize + 12,
                              static_cast<std::uint32_t>(route.peerId));
            result = link->send(std::move(frame));
        }
        switch (result) {
        case trunnel::TcpLink::SendResult::taken:
            return kTrunnelOk;
        case trunnel::TcpLink::SendResult::waitingFull:
            UCReportMessage(0,
                            "packet '%s' for endpoint %d refused: too many packets wait for the connection",
                            codeText(code).c_str(), target);
            return kTrunnelQueueFull;
        case trunnel::TcpLink::SendResult::closed:
            break;
        }
        reportDrop(Drop::linkClosing, "packet '%s' for endpoint %d dropped: link closing", code, target);
        return kTrunnelUnknownEndpoint;
    }

    void connectLink(std::int32_t serverId) {
        std::shared_ptr<trunnel::TcpLink> link;
        std::string address;
        std::uint16_t port = 0;
        if (!table.connectTarget(serverId, link, address, port)) return;
        asio::error_code error;
        asio::ip::make_address(address, error);
        if (error || !thread.ensureRunning()) {
            table.connectImpossible(serverId);
            return;
        }
        thread.post([link, address, port] { link->startConnect(address, port); });
    }

    /** Announces every server of this process that the options export. */
    void announceAll() {
        if (!discovery || !exported()) return;
        const std::uint16_t port = links.exportPort();
        if (!port) return;
        for (const auto& service : table.localServices(port))
            if (!discovery->announce(service))
                UCReportMessage(0, "server %d not announced: its texts do not fit", service.serverId);
    }

    /** Ends discovery and closes every link and the acceptor, quietly, on the transport thread. */
    void shutDownNetwork() {
        // Discovery keeps its services across stop and start; those of a reset are gone for good.
        if (discovery) discovery->stop();
        discovery.reset();
        if (!thread.isRunning()) return;
        std::mutex doneMutex;
        std::condition_variable doneCondition;
        bool done = false;
        thread.post([&] {
            links.closeAll();
            std::lock_guard lock(doneMutex);
            done = true;
            doneCondition.notify_all();
        });
        std::unique_lock lock(doneMutex);
        doneCondition.wait(lock, [&] { return done; });
    }

    // Declared first, so it goes last: sockets and timers need its context while they go.
    trunnel::TransportThread thread;
    trunnel::ReportDispatcher reports;
    trunnel::LinkSet links;
    trunnel::EndpointTable table;
    trunnel::DeliveryQueue queue;
    std::unique_ptr<Discovery> discovery; // main thread

    Mutex optionsMutex;
    TransportOptions currentOptions TZ_GUARDED_BY(optionsMutex);
};

NetworkManager& manager() {
    static NetworkManager instance;
    return instance;
}

} // namespace

INetworkManager* UCGetNetworkManager() { return &manager(); }

void trunnelSetTransportOptions(const TransportOptions& options) { manager().setOptions(options); }

TransportOptions trunnelTransportOptions() { return manager().options(); }

std::uint16_t trunnelExportPort() { return manager().exportPort(); }

std::uint16_t trunnelDiscoveryPort() { return manager().discoveryPort(); }

std::int32_t trunnelAddRemoteServer(const char* address, std::uint16_t port, std::int32_t remoteServerId,
                                    const TrunnelServiceRecord* record) {
    return manager().addRemoteServer(address, port, remoteServerId, record);
}

void trunnelClientSubscribed(std::int32_t clientId) { manager().clientSubscribed(clientId); }

bool trunnelWaitForPackets(std::int32_t count, std::int32_t timeoutMs) {
    return manager().waitForPackets(count, timeoutMs);
}

void trunnelWaitForTransport() { manager().waitForTransport(); }

std::int32_t trunnelQueuedPacketCount() { return manager().queuedPacketCount(); }

std::uint64_t trunnelTransportPasses() { return manager().transportPasses(); }

std::uint64_t trunnelDeliveryTurnsPosted() { return manager().deliveryTurnsPosted(); }

std::int64_t trunnelTransportDeadline() { return manager().transportDeadline(); }

void trunnelWaitForTransportQueue() { manager().waitForTransportQueue(); }

void trunnelLimitIdsForTesting(std::int32_t count) { manager().limitIds(count); }

std::size_t trunnelNetworkEntriesForTesting() { return manager().networkEntries(); }

void trunnelResetForTesting() {
    manager().reset();
    UCSetReportFunction({});
}

} // namespace tz
