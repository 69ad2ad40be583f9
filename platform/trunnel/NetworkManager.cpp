#include "platform/trunnel/NetworkManager.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/MainWait.h"
#include "platform/system/SignalHandler.h"
#include "platform/system/SystemTicks.h"
#include "platform/system/Thread.h"
#include "platform/trunnel/Discovery.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tz {

bool trunnelCodeHasBody(std::int32_t code) {
    switch (code) {
    case trunnelCode('J', 'M'):
    case trunnelCode('U', 'B'):
    case trunnelCode('Z', 'M'):
    case trunnelCode('Z', 'B'):
    case trunnelCode('B', 'O'):
        return true;
    default:
        return false;
    }
}

namespace {

// ---- Diagnostics ----

// Held while the function runs, so that once UCSetReportFunction returns the old function is not running on
// any other thread; recursive, so a report function may itself report or replace the function.
std::recursive_mutex& reportMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::function<void(const char*)>& reportFunction() {
    static std::function<void(const char*)> function;
    return function;
}

void reportText(const char* text) {
    std::lock_guard lock(reportMutex());
    if (const std::function<void(const char*)> function = reportFunction()) {
        function(text);
        return;
    }
    const std::string line = std::string("Trunnel:") + text + "\n";
    ZorvDebugPrintCString(line.c_str());
}

std::int32_t readInt32(const void* record, std::size_t offset) {
    std::uint32_t value = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(value);
}

std::string codeText(std::int32_t code) {
    const char first = static_cast<char>((code >> 8) & 0xFF);
    const char second = static_cast<char>(code & 0xFF);
    const auto printable = [](char c) { return c >= 0x20 && c < 0x7F ? c : '?'; };
    return {printable(first), printable(second)};
}

std::string machineName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return "localhost";
    return name;
}

constexpr const char* kInProcessAddress = "127.0.0.1";

// ---- The manager: the in-process route and the network route ----

struct ServiceCopy {
    std::string name;
    std::string category;
    std::optional<std::string> classId;
    std::optional<std::string> persistentId;
    std::uint32_t flags = 0;

    static ServiceCopy of(const TrunnelServiceRecord& record) {
        ServiceCopy copy;
        copy.name = record.name ? record.name : "";
        copy.category = record.category ? record.category : "";
        if (record.classId) copy.classId = record.classId;
        if (record.persistentId) copy.persistentId = record.persistentId;
        copy.flags = record.flags;
        return copy;
    }

    TrunnelServiceRecord record() const {
        TrunnelServiceRecord out;
        out.name = name.c_str();
        out.category = category.c_str();
        out.classId = classId ? classId->c_str() : nullptr;
        out.persistentId = persistentId ? persistentId->c_str() : nullptr;
        out.flags = flags;
        return out;
    }
};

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
    std::shared_ptr<trunnel::TcpLink> link;
    std::set<std::int32_t> users;   // endpoints subscribed through the link
    std::set<std::int32_t> talkers; // local endpoints that may receive over it
    bool linkUnused = false;        // closed at the next idle, once the last user went
    bool discovered = false;        // found by discovery, so forgotten when it stops
};

/** An endpoint of another process that reached a server here over an accepted link. */
struct RemoteClient {
    std::shared_ptr<trunnel::TcpLink> link;
    std::int32_t remoteId = 0;
    bool thisMachine = false;
};

struct AcceptedLink {
    std::shared_ptr<trunnel::TcpLink> link;
    std::map<std::int32_t, std::int32_t> proxies; // remote id -> local id
    std::set<std::int32_t> servers;               // local servers it reached
};

struct QueuedPacket {
    std::int32_t target = 0;
    std::int32_t code = 0;
    std::int32_t route = 0;
    std::uint32_t networkBytes = 0; // frame bytes it came in, counted against the delivery queue cap
    std::unique_ptr<std::byte[]> record;
    std::unique_ptr<std::byte[]> body;
};

/** A registration of a listener or error handler; serial tells a later registration of the same object
    from an earlier one, so a report queued for the earlier one never reaches the later one. */
template <class T>
struct Registration {
    T* object = nullptr;
    std::uint64_t serial = 0;
};

/** One job of the transport thread: a report for a fixed set of registrations. */
struct TransportJob {
    enum Kind { available, unavailable, changed, error } kind = available;
    std::int32_t serverId = 0;
    ServiceCopy service;
    TrunnelErrorRecord errorRecord;
    std::string errorAddress;
    std::vector<Registration<ITrunnelDiscoveryListener>> listeners;
    std::vector<Registration<ITrunnelErrorHandler>> errorHandlers;
};

/** The message of a posted delivery turn: the factory's message, standing for the one turn that may wait
    in the main thread's queue. However it ends (delivered, or released unrun by a reset of the queue),
    another turn may be posted after it. */
class DeliveryTurn final : public Counted<IMessage> {
public:
    DeliveryTurn(IMessage* made, std::shared_ptr<std::atomic<std::uint64_t>> pending, std::uint64_t serial)
        : pending_(std::move(pending)), serial_(serial) {
        made_.adopt(made);
    }

    const MutableCString& getID() const override { return made_->getID(); }
    std::int32_t getArgCount() const override { return made_->getArgCount(); }
    const Variant& getArg(std::int32_t index) const override { return made_->getArg(index); }

private:
    ~DeliveryTurn() override {
        std::uint64_t expected = serial_;
        pending_->compare_exchange_strong(expected, 0);
    }

    ObjectRef<IMessage> made_;
    std::shared_ptr<std::atomic<std::uint64_t>> pending_;
    std::uint64_t serial_;
};

/** Links give one report line per kind of trouble; kinds of refused packets follow the frame verdicts. */
enum RefusalKind : unsigned {
    kNoExportedServer = 16,
    kTooManyEndpoints,
    kNoEndpointOnLink,
    kNotTheLinksServer,
    kLinkNotKnown,
    kNoIdsLeft,
};

/** Ids of forgotten remote servers remembered, so that a later subscription to one reports no invented
    address; older ones are forgotten for good. */
constexpr std::size_t kForgottenIdsKept = 4096;

constexpr std::int32_t kNetworkRoute = 1;
constexpr auto kTickPeriod = std::chrono::milliseconds(10);

class NetworkManager final : public INetworkManager,
                             public IObserver,
                             public trunnel::ILinkOwner,
                             public IDiscoveryListener,
                             public IWaitSource {
public:
    ~NetworkManager() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        shutDownNetwork();
        INativeThread* thread = nullptr;
        {
            std::lock_guard lock(mutex_);
            thread = thread_;
            thread_ = nullptr;
        }
        if (thread) {
            asio::post(io_, [this] { io_.stop(); });
            thread->wait(-1);
            thread->release();
        }
        // Only now: until the transport thread ended, a link starting to read could add it again.
        ZorvRemoveWaitSource(this);
        std::lock_guard lock(mutex_);
        clearNetworkState();
    }

    // INetworkManager

    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        if (packet)
            UCReportMessage(0, "no handler for packet '%s' at endpoint %d",
                            codeText(readInt32(packet, 0)).c_str(), context ? context->endpointId : 0);
        return 0;
    }

    std::int32_t start(std::int32_t) override {
        TransportOptions options;
        {
            std::lock_guard lock(mutex_);
            discovering_ = true;
            options = options_;
        }
        if (!options.networkEnabled) return kTrunnelOk;
        if (!ensureThread()) return kTrunnelNotRunning;
        if (options.exportServers) openAcceptor();
        if (!discovery_) {
            discovery_ = std::make_unique<Discovery>(io_, static_cast<IDiscoveryListener&>(*this), [this] {
                std::lock_guard lock(mutex_);
                return takeIdLocked();
            });
        }
        if (!discovery_->isRunning() && !discovery_->start(options, options.discoveryBindAddress))
            return kTrunnelNotRunning;
        announceAll();
        return kTrunnelOk;
    }

    /** Discovery forgets what it found; so do the listeners' ids, which a later start gives anew. */
    void stop() override {
        {
            std::lock_guard lock(mutex_);
            discovering_ = false;
        }
        if (discovery_) discovery_->stop();
        std::lock_guard lock(mutex_);
        // As if each had withdrawn: subscribers hear 1003, listeners serverUnavailable.
        std::vector<std::int32_t> discovered;
        for (const auto& [id, server] : remoteServers_)
            if (server.discovered) discovered.push_back(id);
        for (const std::int32_t id : discovered)
            forgetRemoteServerLocked(id, "discovery stopped");
    }

    void configure(std::int32_t, std::int32_t, std::int32_t) override {}

    /** A new name changes the host name of every running server: listeners hear serverChanged. */
    void setLocalName(const char* name) override {
        {
            std::lock_guard lock(mutex_);
            const std::string newName = name ? name : "";
            if (newName == localName_) return;
            localName_ = newName;
            for (const auto& [id, endpoint] : endpoints_) {
                if (!endpoint.server) continue;
                queueListenerJob(TransportJob::changed, id);
            }
        }
        announceAll();
    }

    void setDiscoveryMode(std::int32_t) override {}

    void addListener(ITrunnelDiscoveryListener* listener) override {
        if (!listener) return;
        std::lock_guard lock(mutex_);
        if (findRegistration(listeners_, listener)) return;
        listeners_.push_back({listener, ++serial_});
        // Servers already known are reported to this listener alone; later ones reach it through their own
        // announcement, so none is reported twice.
        const auto report = [&](std::int32_t id, const ServiceCopy& service) {
            TransportJob job;
            job.kind = TransportJob::available;
            job.serverId = id;
            job.service = service;
            job.listeners.push_back(listeners_.back());
            queueJob(std::move(job));
        };
        for (const auto& [id, endpoint] : endpoints_)
            if (endpoint.server) report(id, endpoint.service);
        for (const auto& [id, server] : remoteServers_)
            report(id, server.service);
    }

    void removeListener(ITrunnelDiscoveryListener* listener) override {
        std::unique_lock lock(mutex_);
        std::erase_if(listeners_, [&](const auto& entry) { return entry.object == listener; });
        waitUntilNotCalling(lock, listener);
    }

    std::int32_t startServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                             const TrunnelServiceRecord* record, std::int32_t, std::int32_t) override {
        if (!serverId || !handler || !record) return kTrunnelInvalidArgument;
        bool exported = false;
        {
            std::lock_guard lock(mutex_);
            if (findEndpoint(handler, true)) return kTrunnelAlreadyRegistered;
            const std::int32_t id = takeIdLocked();
            if (!id) return kTrunnelIdsExhausted;
            Endpoint& endpoint = endpoints_[id];
            endpoint.handler = handler;
            endpoint.server = true;
            endpoint.service = ServiceCopy::of(*record);
            *serverId = id;
            queueListenerJob(TransportJob::available, id, endpoint.service);
            exported = options_.networkEnabled && options_.exportServers;
        }
        if (exported) {
            openAcceptor();
            announceAll();
        }
        return kTrunnelOk;
    }

    void stopServer(ITrunnelPacketHandler* handler) override {
        std::int32_t id = 0;
        {
            std::lock_guard lock(mutex_);
            id = findEndpoint(handler, true);
            if (!id) return;
            endpoints_.erase(id);
            TransportJob gone;
            gone.kind = TransportJob::unavailable;
            gone.serverId = id;
            gone.listeners = listeners_;
            queueJob(std::move(gone));
            for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
                if (it->second == id) {
                    queueError(kTrunnelErrorLinkLost, id);
                    it = subscriptions_.erase(it);
                } else {
                    ++it;
                }
            }
            // Peers of the server hear its end as their link closing.
            for (auto& [link, accepted] : accepted_)
                if (accepted.servers.contains(id)) accepted.link->finish("server stopped");
        }
        if (discovery_) discovery_->withdraw(id);
    }

    std::int32_t addPacketHandler(std::int32_t* endpointId, ITrunnelPacketHandler* handler) override {
        if (!endpointId || !handler) return kTrunnelInvalidArgument;
        std::lock_guard lock(mutex_);
        if (findEndpoint(handler, false)) return kTrunnelAlreadyRegistered;
        const std::int32_t id = takeIdLocked();
        if (!id) return kTrunnelIdsExhausted;
        endpoints_[id].handler = handler;
        *endpointId = id;
        return kTrunnelOk;
    }

    void removePacketHandler(ITrunnelPacketHandler* handler) override {
        std::lock_guard lock(mutex_);
        const std::int32_t id = findEndpoint(handler, false);
        if (!id) return;
        endpoints_.erase(id);
        std::erase_if(subscriptions_, [&](const auto& entry) { return entry.first == id; });
        for (auto& [serverId, server] : remoteServers_) {
            server.talkers.erase(id);
            if (server.users.erase(id) && server.users.empty() && server.link) server.linkUnused = true;
        }
    }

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

        {
            std::unique_lock lock(mutex_);
            if (!endpoints_.contains(target)) {
                LinkRoute route;
                if (findLinkRouteLocked(sender, target, static_cast<std::uint64_t>(size) + bodyLength,
                                        route)) {
                    lock.unlock();
                    return sendOverLink(packet, code, size, target, hasBody ? bodySource : nullptr,
                                        hasBody ? bodyLength : 0, route);
                }
            }
        }

        QueuedPacket queued;
        queued.target = target;
        queued.code = code;
        queued.record = std::make_unique<std::byte[]>(static_cast<std::size_t>(size));
        std::memcpy(queued.record.get(), packet, static_cast<std::size_t>(size));
        if (hasBody) {
            const std::byte* bodyCopy = nullptr;
            if (bodyLength > 0) {
                queued.body = std::make_unique<std::byte[]>(bodyLength);
                std::memcpy(queued.body.get(), bodySource, bodyLength);
                bodyCopy = queued.body.get();
            }
            std::memcpy(queued.record.get() + kTrunnelBodyAddressOffset, &bodyCopy, sizeof(bodyCopy));
        }

        bool known = false;
        {
            std::lock_guard lock(mutex_);
            known = endpoints_.contains(target);
            if (known) packets_.push_back(std::move(queued));
        }
        flushReports();
        if (!known) {
            UCReportMessage(0, "packet '%s' for unknown endpoint %d dropped", codeText(code).c_str(), target);
            return kTrunnelUnknownEndpoint;
        }
        ZorvWakeMainThread();
        postDeliveryTurn();
        return kTrunnelOk;
    }

    void setSubscription(std::int32_t endpointId, std::int32_t serverId, std::int32_t, bool active,
                         bool) override {
        bool connect = false;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(subscriptions_, [&](const auto& entry) {
                return entry.first == endpointId && entry.second == serverId;
            });
            const auto remote = remoteServers_.find(serverId);
            if (remote != remoteServers_.end()) {
                RemoteServer& server = remote->second;
                if (!active) {
                    if (server.users.erase(endpointId) && server.users.empty() && server.link)
                        server.linkUnused = true;
                    return;
                }
                server.users.insert(endpointId);
                server.talkers.insert(endpointId);
                server.linkUnused = false;
                subscriptions_.emplace_back(endpointId, serverId);
                connect = !server.link;
                if (connect) {
                    server.link = std::make_shared<trunnel::TcpLink>(io_, options_, *this);
                    linkServers_[server.link.get()] = serverId;
                }
            } else {
                if (!active) return;
                const auto local = endpoints_.find(serverId);
                if (local == endpoints_.end() || !local->second.server) {
                    queueError(kTrunnelErrorRefused, serverId);
                    return;
                }
                subscriptions_.emplace_back(endpointId, serverId);
                return;
            }
        }
        if (connect) connectLink(serverId);
    }

    void idle() override {
        flushReports();
        finishUnusedLinks();
        deliver();
    }

    std::int32_t getServerInfo(TrunnelServerInfo* info, std::int32_t serverId) override {
        if (!info) return kTrunnelInvalidArgument;
        std::lock_guard lock(mutex_);
        const auto remote = remoteServers_.find(serverId);
        if (remote != remoteServers_.end()) {
            const RemoteServer& server = remote->second;
            info->serverContext = server.context;
            trunnel::copyTextField(info->hostAddress, sizeof(info->hostAddress), server.address);
            trunnel::copyTextField(info->hostName, sizeof(info->hostName), server.hostName);
            info->port = server.port;
            info->flags = server.service.flags;
            return kTrunnelOk;
        }
        const auto server = endpoints_.find(serverId);
        if (server == endpoints_.end() || !server->second.server) return kTrunnelUnknownEndpoint;
        info->serverContext = kTrunnelInProcessContext;
        trunnel::copyTextField(info->hostAddress, sizeof(info->hostAddress), kInProcessAddress);
        trunnel::copyTextField(info->hostName, sizeof(info->hostName), hostNameLocked());
        info->port = portOf(serverId);
        info->flags = server->second.service.flags;
        return kTrunnelOk;
    }

    /** The in-process list is always current; discovery asks the network once more. */
    void rescan(std::int32_t) override {
        if (discovery_ && discovery_->isRunning()) discovery_->rescan();
    }

    void setErrorHandler(ITrunnelErrorHandler* handler) override {
        if (!handler) return;
        std::lock_guard lock(mutex_);
        if (!findRegistration(errorHandlers_, handler)) errorHandlers_.push_back({handler, ++serial_});
    }

    void removeErrorHandler(ITrunnelErrorHandler* handler) override {
        std::unique_lock lock(mutex_);
        std::erase_if(errorHandlers_, [&](const auto& entry) { return entry.object == handler; });
        waitUntilNotCalling(lock, handler);
    }

    void simulateErrors() override {
        std::lock_guard lock(mutex_);
        for (const auto& [endpoint, server] : subscriptions_)
            queueError(kTrunnelErrorLinkLost, server);
    }

    std::int32_t queryClient(std::int32_t clientId) override {
        std::lock_guard lock(mutex_);
        const auto remote = remoteClients_.find(clientId);
        if (remote != remoteClients_.end()) return remote->second.thisMachine ? 1 : 0;
        const auto local = endpoints_.find(clientId);
        return local != endpoints_.end() && !local->second.server ? 1 : 0;
    }

    // IObserver: a posted delivery turn of the main thread's queue.

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kResultFailed;
        if (iid == IObserver::iid || iid == IUnknown::iid) {
            *out = static_cast<IObserver*>(this);
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }
    void notify(ISubject*, IMessage&) override {
        // Only one turn waits at a time, so this is it; packets sent from here on need a new one.
        pendingTurn_->store(0);
        deliver();
    }

    // ILinkOwner (transport thread)

    bool linkFrame(trunnel::TcpLink& link, const std::uint8_t* payload, std::uint32_t length) override {
        const trunnel::FrameVerdict verdict = trunnel::checkFrame(payload, length);
        if (verdict != trunnel::FrameVerdict::ok) {
            if (link.firstNote(static_cast<unsigned>(verdict)))
                UCReportMessage(0, "frame of %u bytes from %s:%u dropped: %s", length,
                                link.peerAddress().c_str(), link.peerPort(), trunnel::verdictText(verdict));
            return true;
        }
        trunnel::RebuiltRecord rebuilt = trunnel::rebuildRecord(payload, length);
        const std::int32_t remoteSender = readInt32(payload, 8);
        const std::int32_t target = readInt32(payload, 12);
        std::int32_t localSender = 0;
        bool pause = false;
        bool firstPause = false;
        std::string refusal;
        unsigned refusalKind = 0;
        const auto refuse = [&](unsigned kind, std::string text) {
            refusalKind = kind;
            refusal = std::move(text);
        };
        {
            std::lock_guard lock(mutex_);
            if (const auto accepted = accepted_.find(&link); accepted != accepted_.end()) {
                const auto server = endpoints_.find(target);
                if (server == endpoints_.end() || !server->second.server || !options_.exportServers) {
                    refuse(kNoExportedServer, "no exported server " + std::to_string(target));
                } else if (const auto known = accepted->second.proxies.find(remoteSender);
                           known != accepted->second.proxies.end()) {
                    localSender = known->second;
                } else if (accepted->second.proxies.size() >= options_.remoteIdsPerLink) {
                    refuse(kTooManyEndpoints, "too many endpoints on one link");
                } else if ((localSender = takeIdLocked()) == 0) {
                    refuse(kNoIdsLeft, "no endpoint ids left");
                } else {
                    accepted->second.proxies.emplace(remoteSender, localSender);
                    remoteClients_[localSender] = {accepted->second.link, remoteSender,
                                                   link.peerIsThisMachine()};
                }
                if (refusal.empty()) accepted->second.servers.insert(target);
            } else if (const auto serverLink = linkServers_.find(&link); serverLink != linkServers_.end()) {
                const auto server = remoteServers_.find(serverLink->second);
                if (server == remoteServers_.end() || !server->second.talkers.contains(target) ||
                    !endpoints_.contains(target))
                    refuse(kNoEndpointOnLink, "no endpoint " + std::to_string(target) + " on this link");
                else if (remoteSender != server->second.remoteServerId)
                    // Only the server this link was opened for speaks on it: another endpoint of that
                    // process must not pass for it.
                    refuse(kNotTheLinksServer,
                           "sender " + std::to_string(remoteSender) + " is not the link's server");
                else
                    localSender = serverLink->second;
            } else {
                refuse(kLinkNotKnown, "link no longer known");
            }
            if (refusal.empty()) {
                writeInt32(rebuilt.record.get(), 8, localSender);
                QueuedPacket queued;
                queued.target = target;
                queued.code = rebuilt.code;
                queued.route = kNetworkRoute;
                queued.networkBytes = length + trunnel::kQueuedPacketOverhead;
                incomingBytes_ += queued.networkBytes;
                queued.record = std::move(rebuilt.record);
                queued.body = std::move(rebuilt.body);
                packets_.push_back(std::move(queued));
                // A peer faster than the main thread waits in its socket, not in this process's memory.
                pause = incomingBytes_ > options_.deliveryQueueCap;
                if (pause) {
                    const auto self = link.shared_from_this();
                    firstPause =
                        std::find(pausedLinks_.begin(), pausedLinks_.end(), self) == pausedLinks_.end();
                    if (firstPause) pausedLinks_.push_back(self);
                }
            }
        }
        if (!refusal.empty()) {
            flushReports();
            if (link.firstNote(refusalKind))
                UCReportMessage(0, "packet '%s' from %s:%u dropped: %s", codeText(rebuilt.code).c_str(),
                                link.peerAddress().c_str(), link.peerPort(), refusal.c_str());
            return true;
        }
        ZorvWakeMainThread();
        postDeliveryTurn();
        if (firstPause)
            UCReportMessage(0, "link %s:%u paused: delivery queue full", link.peerAddress().c_str(),
                            link.peerPort());
        return !pause;
    }

    void linkReading(trunnel::TcpLink&) override {
        if (!waitSourceAdded_.exchange(true)) ZorvAddWaitSource(this);
        // A wait under way watches the links it found when it began.
        ZorvWakeMainThread();
    }

    // IWaitSource: the main thread reads the links itself while it waits, so a frame reaches it without
    // waking the transport thread first; the transport thread reads them too, whenever the main thread
    // does not wait.

    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
        watched_.clear();
        std::lock_guard lock(mutex_);
        const auto watch = [&](const std::shared_ptr<trunnel::TcpLink>& link) {
            const int fd = link ? link->readDescriptor() : -1;
            if (fd < 0) return;
            descriptors.push_back({fd, POLLIN, 0});
            link->setMainWatching(true);
            watched_.push_back(link);
        };
        for (const auto& [raw, accepted] : accepted_)
            watch(accepted.link);
        for (const auto& [id, server] : remoteServers_)
            watch(server.link);
        for (const auto& link : finishing_)
            watch(link);
    }

    void serveWaitDescriptors(const pollfd* descriptors, std::size_t count) override {
        for (std::size_t i = 0; i < count && i < watched_.size(); ++i)
            if (descriptors[i].revents != 0) watched_[i]->readAvailable();
    }

    void waitEnded() override {
        for (const auto& link : watched_)
            link->setMainWatching(false);
        watched_.clear();
    }

    void linkClosed(trunnel::TcpLink& link, const std::string& reason, bool connectFailed) override {
        bool quiet = false;
        {
            std::lock_guard lock(mutex_);
            quiet = quietClose_;
            if (const auto accepted = accepted_.find(&link); accepted != accepted_.end()) {
                for (const auto& [remoteId, proxy] : accepted->second.proxies)
                    remoteClients_.erase(proxy);
                accepted_.erase(accepted);
            } else if (const auto serverLink = linkServers_.find(&link); serverLink != linkServers_.end()) {
                const std::int32_t serverId = serverLink->second;
                linkServers_.erase(serverLink);
                const auto server = remoteServers_.find(serverId);
                if (server != remoteServers_.end() && server->second.link.get() == &link) {
                    RemoteServer& remote = server->second;
                    const bool wanted = !remote.linkUnused && !remote.users.empty();
                    remote.link.reset();
                    remote.linkUnused = false;
                    if (wanted && !quiet)
                        queueErrorAt(connectFailed ? kTrunnelErrorRefused : kTrunnelErrorLinkLost,
                                     remote.address, remote.port, remote.context != 0);
                    remote.users.clear();
                    remote.talkers.clear();
                    std::erase_if(subscriptions_,
                                  [&](const auto& entry) { return entry.second == serverId; });
                }
            }
        }
        if (quiet) return;
        UCReportMessage(0, "link %s:%u closed: %s", link.peerAddress().c_str(), link.peerPort(),
                        reason.c_str());
        if (link.heldBackNotes() > 0)
            UCReportMessage(0, "link %s:%u: %llu more dropped frames were not reported",
                            link.peerAddress().c_str(), link.peerPort(),
                            static_cast<unsigned long long>(link.heldBackNotes()));
    }

    // IDiscoveryListener (transport thread)

    void serviceAvailable(const DiscoveredService& service) override {
        std::lock_guard lock(mutex_);
        RemoteServer& server = remoteServers_[service.serverId];
        server.address = service.address;
        server.port = service.port;
        server.context = service.serverContext;
        server.remoteServerId = service.remoteServerId;
        server.hostName = service.hostName;
        server.service = ServiceCopy::of(service.record());
        server.discovered = true;
        queueListenerJob(TransportJob::available, service.serverId, server.service);
    }

    void serviceUnavailable(const DiscoveredService& service) override {
        std::lock_guard lock(mutex_);
        forgetRemoteServerLocked(service.serverId, "service withdrawn");
    }

    void serviceChanged(const DiscoveredService& service) override {
        std::lock_guard lock(mutex_);
        const auto server = remoteServers_.find(service.serverId);
        if (server == remoteServers_.end()) return;
        server->second.hostName = service.hostName;
        server->second.service.flags = service.flags;
        queueListenerJob(TransportJob::changed, service.serverId);
    }

    // Options and the hand-made route

    void setOptions(const TransportOptions& options) {
        std::lock_guard lock(mutex_);
        options_ = options;
    }

    TransportOptions options() {
        std::lock_guard lock(mutex_);
        return options_;
    }

    std::uint16_t exportPort() {
        std::lock_guard lock(mutex_);
        return acceptorPort_;
    }

    std::uint16_t discoveryPort() { return discovery_ ? discovery_->localPort() : 0; }

    std::int32_t addRemoteServer(const char* address, std::uint16_t port, std::int32_t remoteServerId,
                                 const TrunnelServiceRecord* record) {
        if (!address || !record) return 0;
        asio::error_code error;
        const asio::ip::address parsed = asio::ip::make_address(address, error);
        if (error) return 0;
        std::lock_guard lock(mutex_);
        const std::int32_t id = takeIdLocked();
        if (!id) return 0;
        RemoteServer& server = remoteServers_[id];
        server.address = parsed.to_string();
        server.port = port;
        server.context = trunnel::isThisMachine(parsed) ? 1 : 0;
        server.remoteServerId = remoteServerId;
        server.service = ServiceCopy::of(*record);
        queueListenerJob(TransportJob::available, id, server.service);
        return id;
    }

    // Testing

    void waitForTransport() {
        std::unique_lock lock(mutex_);
        idleCondition_.wait(lock, [&] { return jobs_.empty() && !working_; });
    }

    std::int32_t queuedPacketCount() {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(packets_.size());
    }

    bool waitForPackets(std::int32_t count, std::int32_t timeoutMs) {
        std::optional<std::chrono::steady_clock::time_point> until; // read the clock only to wait
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (static_cast<std::int32_t>(packets_.size()) >= count) return true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!until) until = now + std::chrono::milliseconds(std::max(timeoutMs, 0));
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now);
            if (left.count() <= 0) return false;
            ZorvWaitOnMainThread(left.count());
        }
    }

    void reset() {
        waitForTransport();
        {
            std::lock_guard lock(mutex_);
            listeners_.clear();
            errorHandlers_.clear();
        }
        shutDownNetwork();
        waitForTransport();
        std::lock_guard lock(mutex_);
        endpoints_.clear();
        subscriptions_.clear();
        packets_.clear();
        localName_.clear();
        discovering_ = false;
        clearNetworkState();
        options_ = TransportOptions{};
        ids_.limit(-1);
        idsOutReported_ = false;
    }

    void limitIds(std::int32_t count) { ids_.limit(count); }

private:
    template <class T>
    static bool findRegistration(const std::vector<Registration<T>>& list, T* object) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& entry) { return entry.object == object; });
    }

    template <class T>
    static bool stillRegistered(const std::vector<Registration<T>>& list,
                                const Registration<T>& registration) {
        return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
            return entry.object == registration.object && entry.serial == registration.serial;
        });
    }

    std::int32_t findEndpoint(ITrunnelPacketHandler* handler, bool server) const {
        for (const auto& [id, endpoint] : endpoints_)
            if (endpoint.handler == handler && endpoint.server == server) return id;
        return 0;
    }

    static std::uint16_t portOf(std::int32_t serverId) { return static_cast<std::uint16_t>(serverId); }

    // Caller holds mutex_.
    std::string hostNameLocked() const { return localName_.empty() ? machineName() : localName_; }

    static void writeInt32(std::byte* record, std::size_t offset, std::int32_t value) {
        for (int i = 0; i < 4; ++i)
            record[offset + static_cast<std::size_t>(i)] =
                static_cast<std::byte>(static_cast<std::uint32_t>(value) >> (8 * i));
    }

    /** One turn at most waits in the main thread's queue, whatever the number of packets: a turn delivers
        every packet queued before it. The queue delivers too when messages can be made; idle() does in any
        case. */
    void postDeliveryTurn() {
        const std::uint64_t serial = ++turnSerial_;
        std::uint64_t none = 0;
        if (!pendingTurn_->compare_exchange_strong(none, serial)) return;
        IMessage* made = ZorvCreateMessage("trunnelDeliver");
        if (!made) {
            pendingTurn_->compare_exchange_strong(none = serial, 0);
            return;
        }
        ZorvGetSignalHandler().postMessage(this, new DeliveryTurn(made, pendingTurn_, serial), 0);
    }

    // Caller holds mutex_. 0 once the ids ran out, with one report line.
    std::int32_t takeIdLocked() {
        const std::int32_t id = ids_.next();
        if (id == 0 && !idsOutReported_) {
            idsOutReported_ = true;
            reportLater_.push_back("no endpoint ids left: new endpoints, servers and peers are refused");
        }
        return id;
    }

    // Caller holds mutex_. The remote server is gone: subscribers hear 1003 (whichever of its end and its
    // link's end comes first), listeners serverUnavailable.
    void forgetRemoteServerLocked(std::int32_t id, const char* reason) {
        const auto server = remoteServers_.find(id);
        if (server == remoteServers_.end()) return;
        if (server->second.link) {
            if (!server->second.linkUnused && !server->second.users.empty())
                queueErrorAt(kTrunnelErrorLinkLost, server->second.address, server->second.port,
                             server->second.context != 0);
            linkServers_.erase(server->second.link.get());
            server->second.link->finish(reason);
            finishing_.push_back(std::move(server->second.link));
        }
        remoteServers_.erase(server);
        std::erase_if(subscriptions_, [&](const auto& entry) { return entry.second == id; });
        if (forgottenIds_.insert(id).second) forgottenOrder_.push_back(id);
        while (forgottenOrder_.size() > kForgottenIdsKept) {
            forgottenIds_.erase(forgottenOrder_.front());
            forgottenOrder_.pop_front();
        }
        queueListenerJob(TransportJob::unavailable, id);
    }

    // Caller holds mutex_.
    void queueError(std::int32_t code, std::int32_t serverId) {
        const auto remote = remoteServers_.find(serverId);
        if (remote != remoteServers_.end()) {
            queueErrorAt(code, remote->second.address, remote->second.port, remote->second.context != 0);
            return;
        }
        // A server of another process that is forgotten: its address is no longer known.
        if (forgottenIds_.contains(serverId)) {
            queueErrorAt(code, "", 0, false);
            return;
        }
        queueErrorAt(code, kInProcessAddress, portOf(serverId), true);
    }

    // Caller holds mutex_.
    void queueErrorAt(std::int32_t code, const std::string& address, std::uint16_t port, bool local) {
        TransportJob job;
        job.kind = TransportJob::error;
        job.errorAddress = address;
        job.errorRecord.code = code;
        job.errorRecord.port = port;
        job.errorRecord.local = local ? 1 : 0;
        job.errorHandlers = errorHandlers_;
        queueJob(std::move(job));
    }

    // Caller holds mutex_. A discovery report for every listener registered now.
    void queueListenerJob(TransportJob::Kind kind, std::int32_t serverId, const ServiceCopy& service = {}) {
        TransportJob job;
        job.kind = kind;
        job.serverId = serverId;
        job.service = service;
        job.listeners = listeners_;
        queueJob(std::move(job));
    }

    // Caller holds mutex_.
    void queueJob(TransportJob job) {
        jobs_.push_back(std::move(job));
        if (!ensureThreadLocked()) {
            // Without a thread the reports cannot keep their threading; they are dropped, not made here.
            jobs_.clear();
            reportLater_.push_back("no transport thread: reports dropped");
            idleCondition_.notify_all();
            return;
        }
        asio::post(io_, [this] { runJobs(); });
    }

    bool ensureThread() {
        std::lock_guard lock(mutex_);
        return ensureThreadLocked();
    }

    // Caller holds mutex_.
    bool ensureThreadLocked() {
        if (thread_) return true;
        if (stopping_) return false;
        thread_ = ZorvCreateNativeThread(&NetworkManager::transportEntry, "trunnel", this);
        if (thread_ && !thread_->start()) {
            thread_->release();
            thread_ = nullptr;
        }
        if (!thread_) return false;
        scheduleTick();
        return true;
    }

    static std::int32_t transportEntry(void* argument) {
        auto* self = static_cast<NetworkManager*>(argument);
        {
            std::lock_guard lock(self->mutex_);
            self->transportThreadId_ = std::this_thread::get_id();
        }
        for (;;) {
            try {
                self->io_.run();
                break;
            } catch (const std::exception& error) {
                UCReportMessage(0, "transport thread: %s", error.what());
            }
        }
        return 0;
    }

    void scheduleTick() {
        tickTimer_.expires_after(kTickPeriod);
        tickTimer_.async_wait([this](const asio::error_code& error) {
            if (error) return;
            tick();
            scheduleTick();
        });
    }

    /** Time-outs and keep-alives of every link, judged on the system ticks. */
    void tick() {
        std::vector<std::shared_ptr<trunnel::TcpLink>> links;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [raw, accepted] : accepted_)
                links.push_back(accepted.link);
            for (const auto& [id, server] : remoteServers_)
                if (server.link) links.push_back(server.link);
            for (const auto& link : finishing_)
                links.push_back(link);
            std::erase_if(finishing_, [](const auto& link) { return link->isClosed(); });
        }
        for (const auto& link : links)
            link->tick();
    }

    void runJobs() {
        std::unique_lock lock(mutex_);
        while (!jobs_.empty()) {
            working_ = true;
            TransportJob job = std::move(jobs_.front());
            jobs_.pop_front();
            run(lock, job);
            working_ = false;
        }
        idleCondition_.notify_all();
    }

    /** Prints the lines queued under the lock. */
    void flushReports() {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            lines.swap(reportLater_);
        }
        for (const auto& line : lines)
            UCReportMessage(0, "%s", line.c_str());
    }

    // Caller holds lock; waits while the transport thread is inside a call to object.
    void waitUntilNotCalling(std::unique_lock<std::mutex>& lock, const void* object) {
        if (std::this_thread::get_id() == transportThreadId_) return;
        callCondition_.wait(lock, [&] { return calling_ != object; });
    }

    // Runs one job with lock held on entry and exit; every call is made without it.
    void run(std::unique_lock<std::mutex>& lock, TransportJob& job) {
        const auto call = [&](const void* object, auto&& function) {
            calling_ = object;
            lock.unlock();
            function();
            lock.lock();
            calling_ = nullptr;
            callCondition_.notify_all();
        };
        if (job.kind == TransportJob::error) {
            job.errorRecord.address = job.errorAddress.c_str();
            for (const auto& handler : job.errorHandlers)
                if (stillRegistered(errorHandlers_, handler))
                    call(handler.object, [&] { handler.object->reportError(&job.errorRecord); });
            return;
        }
        const TrunnelServiceRecord record = job.service.record();
        for (const auto& listener : job.listeners) {
            if (!stillRegistered(listeners_, listener)) continue;
            call(listener.object, [&] {
                switch (job.kind) {
                case TransportJob::available:
                    listener.object->serverAvailable(job.serverId, &record);
                    break;
                case TransportJob::unavailable:
                    listener.object->serverUnavailable(job.serverId);
                    break;
                case TransportJob::changed:
                    listener.object->serverChanged(job.serverId);
                    break;
                case TransportJob::error:
                    break;
                }
            });
        }
    }

    /** Delivers the packets queued before the call; those that handlers send meanwhile wait for the next
        turn, so two endpoints answering each other cannot hold the main thread. */
    void deliver() {
        std::size_t count = std::numeric_limits<std::size_t>::max();
        for (;;) {
            QueuedPacket packet;
            ITrunnelPacketHandler* handler = nullptr;
            std::vector<std::shared_ptr<trunnel::TcpLink>> resumed;
            {
                std::lock_guard lock(mutex_);
                count = std::min(count, packets_.size());
                if (count == 0) return;
                --count;
                packet = std::move(packets_.front());
                packets_.pop_front();
                const auto endpoint = endpoints_.find(packet.target);
                if (endpoint != endpoints_.end()) handler = endpoint->second.handler;
                takeResumableLocked(packet.networkBytes, resumed);
            }
            for (const auto& link : resumed)
                link->resume();
            if (!handler) {
                UCReportMessage(0, "packet '%s' for gone endpoint %d dropped", codeText(packet.code).c_str(),
                                packet.target);
                continue;
            }
            const TrunnelContext context{packet.target, packet.route};
            handler->handlePacket(&context, packet.record.get());
        }
    }

    /** Counts a delivered packet off the delivery queue; once half of the queue's cap is free, the paused
        links are to read again (caller holds mutex_). */
    void takeResumableLocked(std::uint32_t networkBytes,
                             std::vector<std::shared_ptr<trunnel::TcpLink>>& links) {
        if (networkBytes == 0) return;
        incomingBytes_ -= std::min<std::uint64_t>(incomingBytes_, networkBytes);
        if (incomingBytes_ <= options_.deliveryQueueCap / 2) links.swap(pausedLinks_);
    }

    // ---- The network route ----

    /** Where a packet for a remote endpoint goes. */
    struct LinkRoute {
        std::shared_ptr<trunnel::TcpLink> link; // null while the server has no link
        std::int32_t peerId = 0;                // the target's own id in its process
        std::uint32_t frameLimit = 0;
    };

    /** Caller holds mutex_. False when target is not a remote endpoint. A sender to a linked server may
        receive from it over the link, once it sent a frame the link takes. */
    bool findLinkRouteLocked(std::int32_t sender, std::int32_t target, std::uint64_t frameBytes,
                             LinkRoute& route) {
        if (const auto server = remoteServers_.find(target); server != remoteServers_.end()) {
            route.link = server->second.link;
            route.peerId = server->second.remoteServerId;
            if (route.link && frameBytes <= options_.frameLimit) server->second.talkers.insert(sender);
        } else if (const auto client = remoteClients_.find(target); client != remoteClients_.end()) {
            route.link = client->second.link;
            route.peerId = client->second.remoteId;
        } else {
            return false;
        }
        route.frameLimit = options_.frameLimit;
        return true;
    }

    /** Copies the packet into a frame for its link, the target written as the peer's own id. */
    std::int32_t sendOverLink(const void* packet, std::int32_t code, std::int32_t size, std::int32_t target,
                              const void* body, std::uint32_t bodyLength, const LinkRoute& route) {
        if (static_cast<std::uint64_t>(size) + bodyLength > route.frameLimit) {
            UCReportMessage(0, "packet '%s' refused: over the frame limit", codeText(code).c_str());
            return kTrunnelBodyTooLarge;
        }
        const std::shared_ptr<trunnel::TcpLink>& link = route.link;
        if (!link || link->isClosed()) {
            UCReportMessage(0, "packet '%s' for endpoint %d dropped: no open link", codeText(code).c_str(),
                            target);
            return kTrunnelUnknownEndpoint;
        }
        auto frame = std::make_shared<std::vector<std::uint8_t>>(
            trunnel::encodeFrame(static_cast<const std::uint8_t*>(packet), size, body, bodyLength));
        trunnel::writeU32(frame->data() + trunnel::kFrameLengthSize + 12,
                          static_cast<std::uint32_t>(route.peerId));
        switch (link->send(std::move(frame))) {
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
        UCReportMessage(0, "packet '%s' for endpoint %d dropped: link closing", codeText(code).c_str(),
                        target);
        return kTrunnelUnknownEndpoint;
    }

    void connectLink(std::int32_t serverId) {
        std::shared_ptr<trunnel::TcpLink> link;
        asio::ip::tcp::endpoint target;
        {
            std::lock_guard lock(mutex_);
            const auto server = remoteServers_.find(serverId);
            if (server == remoteServers_.end() || !server->second.link) return;
            link = server->second.link;
            asio::error_code error;
            const auto address = asio::ip::make_address(server->second.address, error);
            if (!error) target = asio::ip::tcp::endpoint(address, server->second.port);
            if (error || !ensureThreadLocked()) {
                // Reported as a refused connection: nothing was reached.
                link.reset();
            }
        }
        if (!link) {
            std::lock_guard lock(mutex_);
            const auto server = remoteServers_.find(serverId);
            if (server == remoteServers_.end()) return;
            linkServers_.erase(server->second.link.get());
            server->second.link.reset();
            server->second.users.clear();
            queueErrorAt(kTrunnelErrorRefused, server->second.address, server->second.port,
                         server->second.context != 0);
            return;
        }
        asio::post(io_, [link, target] { link->startConnect(target); });
    }

    /** Links whose last subscriber went close once what is queued on them is written; idle runs after the
        caller's last send (an "Unsubscribe" follows setSubscription 0), so that still goes out. */
    void finishUnusedLinks() {
        std::lock_guard lock(mutex_);
        for (auto& [id, server] : remoteServers_) {
            if (!server.linkUnused || !server.link) continue;
            server.linkUnused = false;
            linkServers_.erase(server.link.get());
            server.link->finish("no longer used");
            finishing_.push_back(std::move(server.link));
            server.link.reset();
            server.talkers.clear();
        }
    }

    /** Opens the acceptor of exported servers once, bound to the configured address. */
    void openAcceptor() {
        TransportOptions options;
        {
            std::lock_guard lock(mutex_);
            if (acceptor_ || !ensureThreadLocked()) return;
            options = options_;
        }
        asio::error_code error;
        const auto address = asio::ip::make_address(options.bindAddress, error);
        if (error) {
            UCReportMessage(0, "no export: bind address '%s' is not an address", options.bindAddress.c_str());
            return;
        }
        auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(io_);
        const asio::ip::tcp::endpoint endpoint(address, options.tcpPort);
        acceptor->open(endpoint.protocol(), error);
        if (!error) acceptor->set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor->bind(endpoint, error);
        if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            UCReportMessage(0, "no export: cannot listen on %s:%u: %s", options.bindAddress.c_str(),
                            options.tcpPort, error.message().c_str());
            return;
        }
        const std::uint16_t port = acceptor->local_endpoint(error).port();
        {
            std::lock_guard lock(mutex_);
            if (acceptor_) return;
            acceptor_ = acceptor;
            acceptorPort_ = port;
        }
        asio::post(io_, [this, acceptor] { acceptNext(acceptor); });
    }

    void acceptNext(const std::shared_ptr<asio::ip::tcp::acceptor>& acceptor) {
        TransportOptions options;
        {
            std::lock_guard lock(mutex_);
            if (acceptor_ != acceptor) return;
            options = options_;
        }
        auto link = std::make_shared<trunnel::TcpLink>(io_, options, *this);
        acceptor->async_accept(link->socket(), [this, acceptor, link](const asio::error_code& error) {
            if (error == asio::error::operation_aborted) return;
            if (!error) {
                admit(link, acceptor);
                acceptNext(acceptor);
                return;
            }
            // Out of descriptors and the like: try again a little later rather than spin.
            UCReportMessage(0, "accept failed: %s", error.message().c_str());
            auto retry = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
            retry->async_wait([this, acceptor, retry](const asio::error_code&) { acceptNext(acceptor); });
        });
    }

    void admit(const std::shared_ptr<trunnel::TcpLink>& link,
               const std::shared_ptr<asio::ip::tcp::acceptor>& acceptor) {
        std::uint32_t cap = 0;
        std::uint64_t refusedBefore = 0;
        bool admitted = false;
        bool firstRefusal = false;
        {
            std::lock_guard lock(mutex_);
            if (acceptor_ != acceptor) {
                // Accepted as a reset closed the acceptor: it belongs to nothing any more.
            } else if (accepted_.size() < options_.connectionCap) {
                accepted_[link.get()].link = link;
                admitted = true;
                refusedBefore = unreportedRefusals_;
                unreportedRefusals_ = 0;
                refusing_ = false;
            } else {
                firstRefusal = !refusing_;
                if (refusing_) ++unreportedRefusals_;
                refusing_ = true;
                cap = options_.connectionCap;
            }
        }
        if (!admitted) {
            asio::error_code ignored;
            link->socket().close(ignored);
            // One line while full; the count of the rest comes with the next admitted connection.
            if (firstRefusal) UCReportMessage(0, "connection refused: %u links open already", cap);
            return;
        }
        if (refusedBefore > 0)
            UCReportMessage(0, "%llu more connections were refused while full",
                            static_cast<unsigned long long>(refusedBefore));
        link->startAccepted();
    }

    /** Announces every server of this process that the options export. */
    void announceAll() {
        std::vector<DiscoveryLocalService> services;
        {
            std::lock_guard lock(mutex_);
            if (!discovery_ || !options_.networkEnabled || !options_.exportServers || !acceptorPort_) return;
            for (const auto& [id, endpoint] : endpoints_) {
                if (!endpoint.server) continue;
                DiscoveryLocalService service;
                service.serverId = id;
                service.name = endpoint.service.name;
                service.category = endpoint.service.category;
                service.classId = endpoint.service.classId.value_or("");
                service.persistentId = endpoint.service.persistentId.value_or("");
                service.hostName = hostNameLocked();
                service.flags = endpoint.service.flags;
                service.tcpPort = acceptorPort_;
                services.push_back(std::move(service));
            }
        }
        for (const auto& service : services)
            if (!discovery_->announce(service))
                UCReportMessage(0, "server %d not announced: its texts do not fit", service.serverId);
    }

    /** Ends discovery and closes every link and the acceptor, quietly, on the transport thread. */
    void shutDownNetwork() {
        // Discovery keeps its services across stop and start; those of a reset are gone for good.
        if (discovery_) discovery_->stop();
        discovery_.reset();
        bool running = false;
        {
            std::lock_guard lock(mutex_);
            running = thread_ != nullptr;
        }
        if (!running) return;
        std::mutex doneMutex;
        std::condition_variable doneCondition;
        bool done = false;
        asio::post(io_, [&] {
            std::vector<std::shared_ptr<trunnel::TcpLink>> links;
            std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
            {
                std::lock_guard lock(mutex_);
                quietClose_ = true;
                for (const auto& [raw, accepted] : accepted_)
                    links.push_back(accepted.link);
                for (const auto& [id, server] : remoteServers_)
                    if (server.link) links.push_back(server.link);
                links.insert(links.end(), finishing_.begin(), finishing_.end());
                acceptor = std::move(acceptor_);
                acceptorPort_ = 0;
            }
            for (const auto& link : links)
                link->closeHere("shut down");
            if (acceptor) {
                asio::error_code ignored;
                acceptor->close(ignored);
            }
            {
                std::lock_guard lock(mutex_);
                quietClose_ = false;
            }
            std::lock_guard lock(doneMutex);
            done = true;
            doneCondition.notify_all();
        });
        std::unique_lock lock(doneMutex);
        doneCondition.wait(lock, [&] { return done; });
    }

    // Caller holds mutex_.
    void clearNetworkState() {
        remoteServers_.clear();
        remoteClients_.clear();
        accepted_.clear();
        linkServers_.clear();
        finishing_.clear();
        pausedLinks_.clear();
        incomingBytes_ = 0;
        refusing_ = false;
        unreportedRefusals_ = 0;
        forgottenIds_.clear();
        forgottenOrder_.clear();
    }

    // Declared first, so it goes last: sockets and timers need it while they go.
    asio::io_context io_;
    // Keeps the transport thread's run going while nothing is queued.
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    asio::steady_timer tickTimer_{io_};
    std::unique_ptr<Discovery> discovery_;

    std::mutex mutex_;
    std::condition_variable idleCondition_;
    std::condition_variable callCondition_;
    std::map<std::int32_t, Endpoint> endpoints_;
    std::vector<std::pair<std::int32_t, std::int32_t>> subscriptions_; // endpoint, server
    std::vector<Registration<ITrunnelDiscoveryListener>> listeners_;
    std::vector<Registration<ITrunnelErrorHandler>> errorHandlers_;
    std::deque<QueuedPacket> packets_;
    std::deque<TransportJob> jobs_;
    std::vector<std::string> reportLater_;
    std::string localName_;
    trunnel::IdSource ids_;
    bool idsOutReported_ = false;
    std::set<std::int32_t> forgottenIds_;
    std::deque<std::int32_t> forgottenOrder_;
    std::shared_ptr<std::atomic<std::uint64_t>> pendingTurn_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::atomic<std::uint64_t> turnSerial_{0};
    std::uint64_t serial_ = 0;
    bool discovering_ = false;
    INativeThread* thread_ = nullptr;
    std::thread::id transportThreadId_;
    bool stopping_ = false;
    bool working_ = false;
    const void* calling_ = nullptr;

    TransportOptions options_;
    std::map<std::int32_t, RemoteServer> remoteServers_;
    std::map<std::int32_t, RemoteClient> remoteClients_;
    std::map<const trunnel::TcpLink*, AcceptedLink> accepted_;
    std::map<const trunnel::TcpLink*, std::int32_t> linkServers_; // client-side link -> remote server
    std::vector<std::shared_ptr<trunnel::TcpLink>> finishing_;
    std::shared_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::uint16_t acceptorPort_ = 0;
    bool quietClose_ = false;
    bool refusing_ = false;
    std::uint64_t unreportedRefusals_ = 0;
    std::uint64_t incomingBytes_ = 0;
    std::vector<std::shared_ptr<trunnel::TcpLink>> pausedLinks_;
    std::atomic<bool> waitSourceAdded_{false};
    std::vector<std::shared_ptr<trunnel::TcpLink>> watched_; // the main thread's wait, in its order
};

/** In-process endpoints share the file system, so no transfer is ever open: requests are taken and
    answered 0, and ending an endpoint's transfers has nothing to end. */
class InProcessFileTransferManager final : public IFileTransferManager {
public:
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        if (!packet) return 0;
        const std::int32_t code = readInt32(packet, 0);
        if (code != trunnelCode('F', 'A') && code != trunnelCode('F', 'D') && code != trunnelCode('F', 'S'))
            UCReportMessage(0, "file transfer: packet '%s' at endpoint %d ignored", codeText(code).c_str(),
                            context ? context->endpointId : 0);
        return 0;
    }

    void endTransfers(std::int32_t, bool) override {}
};

NetworkManager& manager() {
    static NetworkManager instance;
    return instance;
}

InProcessFileTransferManager& fileTransferManager() {
    static InProcessFileTransferManager instance;
    return instance;
}

} // namespace

INetworkManager* UCGetNetworkManager() { return &manager(); }

IFileTransferManager* UCGetFileTransferManager(INetworkManager*) { return &fileTransferManager(); }

void UCReportMessage(std::int32_t, const char* format, ...) {
    if (!format) return;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(arguments);
    reportText(text.c_str());
}

void UCSetReportFunction(std::function<void(const char*)> function) {
    std::lock_guard lock(reportMutex());
    reportFunction() = std::move(function);
}

void trunnelSetTransportOptions(const TransportOptions& options) { manager().setOptions(options); }

TransportOptions trunnelTransportOptions() { return manager().options(); }

std::uint16_t trunnelExportPort() { return manager().exportPort(); }

std::uint16_t trunnelDiscoveryPort() { return manager().discoveryPort(); }

std::int32_t trunnelAddRemoteServer(const char* address, std::uint16_t port, std::int32_t remoteServerId,
                                    const TrunnelServiceRecord* record) {
    return manager().addRemoteServer(address, port, remoteServerId, record);
}

bool trunnelWaitForPackets(std::int32_t count, std::int32_t timeoutMs) {
    return manager().waitForPackets(count, timeoutMs);
}

void trunnelWaitForTransport() { manager().waitForTransport(); }

std::int32_t trunnelQueuedPacketCount() { return manager().queuedPacketCount(); }

void trunnelLimitIdsForTesting(std::int32_t count) { manager().limitIds(count); }

void trunnelResetForTesting() {
    manager().reset();
    UCSetReportFunction({});
}

} // namespace tz
