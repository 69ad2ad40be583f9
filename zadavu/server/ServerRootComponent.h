// ServerRootComponent: the root of a served tree and the server's end of every client connection — the
// client table, subscriptions, client groups, broadcasts in the clients' encodings, time-outs, and the
// dispatch of what clients send — as a facade over the parts that do each.
#pragma once

#include "foundation/objects/core/String.h"
#include "framework/application/components/IdleClient.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/server/ServerClientTable.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRequests.h"
#include "zadavu/server/ServerSender.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class MessageAttributes;
class Object;

/** The server's packet handler and its own operations, in slot order; the network manager calls the
    first, a subclass (the demo host) may override any. Those that do nothing, the clock and the acceptance
    of every subscription are answered here, for the root and its subclasses alike. A packet is the
    delivered record, length its size word (at least 16 bytes, checked by the transport). */
class ServerConnection : public ITrunnelPacketHandler {
public:
    ServerConnection() = default;
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    /** 1: dispatch by code; afterSend after every packet. 0, or the manager's answer for packets handed
        on to it. */
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override = 0;
    /** 2 */
    ~ServerConnection() override = default;
    /** 3: the system ticks. */
    virtual std::int64_t now() const;
    /** 4, 5, 7: application packets; nothing here. */
    virtual void onPacketMI(const void* /*packet*/, std::size_t /*length*/) {}
    virtual void onPacketTC(const void* /*packet*/, std::size_t /*length*/) {}
    /** 6: "FR", answered by "FD". */
    virtual void onFileRequest(const void* packet, std::size_t length) = 0;
    virtual void onPacketBO(const void* /*packet*/, std::size_t /*length*/) {}
    /** 8: an attribute message. */
    virtual void onMessage(const TrunnelContext* context, const void* packet, std::size_t length) = 0;
    /** 9: "PV", "PS", "PC", "PE", "PI", "PM". */
    virtual void onParameterPacket(const void* packet, std::size_t length) = 0;
    /** 10: one "Synchronize" per group, built for its first client. */
    virtual void synchronizeGroups() = 0;
    /** 11: "SubscriptionLost" ("JM") to the client. */
    virtual void sendSubscriptionLost(const ServerClient& client) = 0;
    /** 12: rebuilds the groups. */
    virtual void regroupClients() = 0;
    /** 13: after each send or series of sends; nothing here. */
    virtual void afterSend() {}
    /** 14: the message target for a "url" (empty: the root); only descends. Null when nothing matches. No
        new reference. */
    virtual Object* resolveTarget(const String& url) = 0;
    /** 15: whether a subscription is accepted; true here. */
    virtual bool acceptSubscription(ServerClient& /*client*/) { return true; }
    /** 16: "Synchronize" to one client in its encoding, or (null) to all clients as one group with no
        condition filter. */
    virtual void sendSynchronize(ServerClient* client) = 0;
};

/** A facade: each role is a part of its own — the sends and the server's endpoint (ServerSender), the client
    table with its subscriptions, groups, time-outs and edits (ServerClientTable), the requests clients send
    (ServerRequests, which reads their large messages off the main thread) — and the root hands each call to
    one. The parts call the root's overridable operations through the root. Main thread. */
class ServerRootComponent : public ServerComponent, public ServerConnection {
    DECLARE_CLASS(ServerRootComponent, ServerComponent)
public:
    /** serverId 0, defaultEncoding "ZM", clientTimeout 6000, the process's network and file-transfer
        managers, empty tables, the idle client stopped. */
    explicit ServerRootComponent(const String& name = String());
    /** The tree is copied (ServerComponent's copy); the client table, groups and conditions start empty and
        the idle client stopped, so a clone never shares the records of its source. */
    ServerRootComponent(const ServerRootComponent& other);
    /** Leaves the idle list, ends the edits clients left open, frees the groups, the conditions and every
        client record. */
    ~ServerRootComponent() override;

    Object* clone() const override;
    /** Also answers IIdleTask with the idle client. */
    tresult queryInterface(const UID& iid, void** out) override;

    /** True for exactly this class, whose lookups are UniversalComponent's. */
    bool hasPlainLookups() const override;

    // ServerComponent (its paramChanged does nothing for the root itself; subclasses may react to every
    // change in the tree)
    /** "Synchronize" (from a client), "UpdateMenu", "InvokeMenu"; anything else ServerComponent's. */
    void notify(ISubject* subject, IMessage& message) override;
    /** Frees the clients a send found gone, checkClientTimeouts, tells the refusals, then the children's idle
        step. */
    void onIdle() override;

    // ServerConnection
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        TZ_ASSERT_MAIN_THREAD();
        return requests.handlePacket(context, packet);
    }
    void onFileRequest(const void* packet, std::size_t length) override {
        TZ_ASSERT_MAIN_THREAD();
        requests.onFileRequest(packet, length);
    }
    void onMessage(const TrunnelContext* context, const void* packet, std::size_t length) override {
        TZ_ASSERT_MAIN_THREAD();
        requests.onMessage(context, packet, length);
    }
    void onParameterPacket(const void* packet, std::size_t length) override {
        TZ_ASSERT_MAIN_THREAD();
        requests.onParameterPacket(packet, length);
    }
    void synchronizeGroups() override {
        TZ_ASSERT_MAIN_THREAD();
        sender.synchronizeGroups();
    }
    void sendSubscriptionLost(const ServerClient& client) override {
        TZ_ASSERT_MAIN_THREAD();
        sender.sendSubscriptionLost(client);
    }
    void regroupClients() override {
        TZ_ASSERT_MAIN_THREAD();
        clientTable.regroupClients();
    }
    Object* resolveTarget(const String& url) override {
        TZ_ASSERT_MAIN_THREAD();
        return requests.resolveTarget(url);
    }
    void sendSynchronize(ServerClient* client) override {
        TZ_ASSERT_MAIN_THREAD();
        sender.sendSynchronize(client);
    }

    // ---- clients ----

    /** The record of id, made (with a report line, lastSeen = now, its origin) when there is none; null
        for id 0. */
    ServerClient* attachClient(std::int32_t clientId) {
        TZ_ASSERT_MAIN_THREAD();
        return clientTable.attachClient(clientId);
    }
    /** A "Subscribe" (argument 0 = the client's id): texts, encoding, then Synchronize and
        "SubscriptionReply", or "forbidden" and the record freed. A new client whose link or address holds
        its bound of subscriptions already is answered "forbidden" at once, and no record is made. */
    void subscribe(const MessageAttributes& message) {
        TZ_ASSERT_MAIN_THREAD();
        clientTable.subscribe(message);
    }
    /** An "Unsubscribe": the record freed with a report line, the file-transfer manager told. */
    void unsubscribe(const MessageAttributes& message) {
        TZ_ASSERT_MAIN_THREAD();
        clientTable.unsubscribe(message);
    }
    /** Encodes message at most twice ("ZB" for clients asking "UB" or "ZB", the default for the rest; once
        when the default is binary) and sends it to every client of group, afterSend after each send. A
        client that an afterSend removed meanwhile is skipped. */
    void broadcastMessage(const ServerClientGroup& group, const MessageAttributes& message) {
        TZ_ASSERT_MAIN_THREAD();
        sender.broadcastMessage(group, message);
    }
    /** A time-out pass (runs at most every 1500 ms; a gap above 2999 ms renews every lastSeen). */
    void checkClientTimeouts() {
        TZ_ASSERT_MAIN_THREAD();
        clientTable.checkClientTimeouts();
    }
    /** Sends each "SubscriptionLost", tells the file-transfer manager and frees the records (ending the
        edits each left open). */
    void removeClients(const std::vector<ServerClient*>& records) {
        TZ_ASSERT_MAIN_THREAD();
        clientTable.removeClients(records);
    }
    /** Where clientId's packets come from: the network manager's answer (tests fake it). */
    virtual TrunnelClientOrigin clientOrigin(std::int32_t clientId) const;
    /** Has the transport leave what address sends in its sockets for the next ms: the address spent more
        than its share allows (tests fake it). */
    virtual void holdReading(const std::string& address, std::int64_t ms);

    // ---- the server's start and stop ----

    std::int32_t getServerId() const {
        TZ_ASSERT_MAIN_THREAD();
        return sender.getServerId();
    }
    /** The network manager's server start writes here. */
    std::int32_t* getServerIdAddress() { return sender.getServerIdAddress(); }
    void setServerId(std::int32_t id) {
        TZ_ASSERT_MAIN_THREAD();
        sender.setServerId(id);
    }
    INetworkManager* getNetworkManager() const { return sender.getNetworkManager(); }
    /** The idle client that drives onIdle: the owner starts it (e.g. every 50 ms) when the server starts
        and stops it when the server stops. */
    IdleClient& getIdleClient() { return idleClient; }

    // ---- the parts ----

    /** The sends, the server's id, its default encoding and its managers. */
    ServerSender& getSender() { return sender; }
    /** The client records, groups, conditions, limits and time-outs, and the edits clients left open. */
    ServerClientTable& getClientTable() { return clientTable; }
    const ServerClientTable& getClientTable() const { return clientTable; }
    /** What is done with what clients send, and what one of their messages may hold. */
    ServerRequests& getRequests() { return requests; }

private:
    /** Calls the root's onIdle on each due tick; its IUnknown operations are the root's. */
    class RootIdleClient : public IdleClient {
    public:
        explicit RootIdleClient(ServerRootComponent& root) : root(root) {}
        tresult queryInterface(const UID& iid, void** out) override;
        std::int32_t retain() override;
        std::int32_t release() override;

    protected:
        void onTimer() override;

    private:
        ServerRootComponent& root;
    };

    ServerSender sender;
    ServerClientTable clientTable;
    ServerRequests requests;
    RootIdleClient idleClient{*this};
};

} // namespace tz
