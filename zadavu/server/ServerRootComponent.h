// ServerRootComponent: the root of a served tree and the server's end of every client connection — the
// client table, subscriptions, client groups, broadcasts in the clients' encodings, time-outs, and the
// dispatch of what clients send.
#pragma once

#include "foundation/objects/core/ChangeCounts.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/IdleClient.h"
#include "platform/base/ObjectRef.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/protocol/DropLine.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerLimits.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tz {

class FloatParam;
class IParameter;
class Object;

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

/** The server's packet handler and its own operations, in slot order; the network manager calls the
    first, a subclass (the demo host) may override any. A packet is the delivered record, length its size
    word (at least 16 bytes, checked by the transport). */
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
    virtual std::int64_t now() const = 0;
    /** 4, 5, 7: application packets; nothing here. */
    virtual void onPacketMI(const void* packet, std::size_t length) = 0;
    virtual void onPacketTC(const void* packet, std::size_t length) = 0;
    /** 6: "FR", answered by "FD". */
    virtual void onFileRequest(const void* packet, std::size_t length) = 0;
    virtual void onPacketBO(const void* packet, std::size_t length) = 0;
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
    virtual void afterSend() = 0;
    /** 14: the message target for a "url" (empty: the root); only descends. Null when nothing matches. No
        new reference. */
    virtual Object* resolveTarget(const String& url) = 0;
    /** 15: whether a subscription is accepted; true here. */
    virtual bool acceptSubscription(ServerClient& client) = 0;
    /** 16: "Synchronize" to one client in its encoding, or (null) to all clients as one group with no
        condition filter. */
    virtual void sendSynchronize(ServerClient* client) = 0;
};

class ServerRootComponent : public ServerComponent, public ServerConnection {
    DECLARE_CLASS(ServerRootComponent, ServerComponent)
public:
    static constexpr std::int32_t kDefaultClientTimeout = 6000;
    /** Time-out passes run at most this often. */
    static constexpr std::int64_t kTimeoutPassInterval = 1500;
    /** A gap between passes above this means the server itself stalled. */
    static constexpr std::int64_t kStallGap = 2999;

    /** serverId 0, defaultEncoding "ZM", clientTimeout 6000, the process's network and file-transfer
        managers, empty tables, the idle client stopped. */
    explicit ServerRootComponent(const String& name = String());
    /** The tree is copied (ServerComponent's copy); the client table, groups and conditions start empty and
        the idle client stopped, so a clone never shares the records of its source. */
    ServerRootComponent(const ServerRootComponent& other);
    ServerRootComponent& operator=(const ServerRootComponent&) = delete;
    /** Leaves the idle list, ends the edits clients left open, frees the groups, the conditions and every
        client record. */
    ~ServerRootComponent() override;

    Object* clone() const override;
    /** Also answers IIdleTask with the idle client. */
    tresult queryInterface(const UID& iid, void** out) override;

    /** True for exactly this class, whose lookups are UniversalComponent's. */
    bool hasPlainLookups() const override;

    // ServerComponent
    /** Nothing (subclasses may react to every change in the tree). */
    bool paramChanged(IParameter* parameter) override;
    /** "Synchronize" (from a client), "UpdateMenu", "InvokeMenu"; anything else ServerComponent's. */
    void notify(ISubject* subject, IMessage& message) override;
    /** checkClientTimeouts, then the children's idle step. */
    void onIdle() override;

    // ServerConnection
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override;
    std::int64_t now() const override;
    void onPacketMI(const void* packet, std::size_t length) override;
    void onPacketTC(const void* packet, std::size_t length) override;
    void onFileRequest(const void* packet, std::size_t length) override;
    void onPacketBO(const void* packet, std::size_t length) override;
    void onMessage(const TrunnelContext* context, const void* packet, std::size_t length) override;
    void onParameterPacket(const void* packet, std::size_t length) override;
    void synchronizeGroups() override;
    void sendSubscriptionLost(const ServerClient& client) override;
    void regroupClients() override;
    void afterSend() override;
    Object* resolveTarget(const String& url) override;
    bool acceptSubscription(ServerClient& client) override;
    void sendSynchronize(ServerClient* client) override;

    // ---- clients ----

    /** The record of id, made (with a report line, lastSeen = now, its origin) when there is none; null
        for id 0. */
    ServerClient* attachClient(std::int32_t clientId);
    /** A "Subscribe" (argument 0 = the client's id): texts, encoding, then Synchronize and
        "SubscriptionReply", or "forbidden" and the record freed. A new client whose link or address holds
        its bound of subscriptions already is answered "forbidden" at once, and no record is made. */
    void subscribe(const MessageAttributes& message);
    /** Where clientId's packets come from: the network manager's answer (tests fake it). */
    virtual TrunnelClientOrigin clientOrigin(std::int32_t clientId) const;
    /** Has the transport leave what address sends in its sockets for the next ms: the address spent more
        than its share allows (tests fake it). */
    virtual void holdReading(const std::string& address, std::int64_t ms);
    /** An "Unsubscribe": the record freed with a report line, the file-transfer manager told. */
    void unsubscribe(const MessageAttributes& message);
    /** Encodes message at most twice ("ZB" for clients asking "UB" or "ZB", the default for the rest; once
        when the default is binary) and sends it to every client of group, afterSend after each send. A
        client that an afterSend removed meanwhile is skipped. */
    void broadcastMessage(const ServerClientGroup& group, const MessageAttributes& message);
    /** As broadcastMessage, each encoding's packet given by packetOf when first needed (null when it could
        not be encoded; named name in the report). */
    void broadcastEncoded(const ServerClientGroup& group, const char* name,
                          const std::function<Packet*(std::int32_t encoding)>& packetOf);
    /** The "Synchronize" of the state for options (null: for nobody in particular) sent to every client of
        group as broadcastMessage sends a message. */
    void broadcastSynchronize(const ServerClientGroup& group, const char* options);
    /** A time-out pass (runs at most every 1500 ms; a gap above 2999 ms renews every lastSeen). */
    void checkClientTimeouts();
    /** Sends each "SubscriptionLost", tells the file-transfer manager and frees the records (ending the
        edits each left open). */
    void removeClients(const std::vector<ServerClient*>& records);

    /** The record of clientId, or null; by hash, not by a walk through the table. */
    ServerClient* findClient(std::int32_t clientId) const;
    std::int32_t countClients() const { return static_cast<std::int32_t>(clients.size()); }
    ServerClient* getClient(std::int32_t index) const;
    /** The groups of the last regroupClients (at least one, maybe empty, after the first). */
    const std::vector<ServerClientGroup>& getGroups() const { return groups; }
    /** Grows whenever any root's groups, or the records in them, change (a root made or destroyed, clients
        regrouped, a client freed or subscribed again; starts at 1): who receives a change, worked out from
        the groups, stays right while it has not grown. A record's texts are the subscription's: changed
        elsewhere they are seen at the next regroupClients. */
    static std::uint64_t getGroupChangeCount() {
        return changeCounts.clientGroups.load(std::memory_order_acquire);
    }
    /** The client whose "PE" edit of parameter is open, or 0. */
    std::int32_t findEditor(const IParameter& parameter) const;

    // ---- sending ----

    /** Encodes message with encoding, ids serverId → clientId, and sends it (no afterSend). */
    bool sendMessage(const MessageAttributes& message, std::int32_t encoding, std::int32_t clientId);
    /** Sends a fixed-layout packet whose header is already filled (no afterSend). */
    bool sendPacket(const void* packet);
    /** Frees the records of clients a send found gone (their endpoint unknown to the network manager: its
        link closed, or its handler removed), with one report line; the next packet or idle step does it. */
    void removeGoneClients();
    /** The encoding for client: its own, or defaultEncoding when that is 0. */
    std::int32_t encodingFor(const ServerClient& client) const;

    // ---- data ----

    std::int32_t getServerId() const { return serverId; }
    /** The network manager's server start writes here. */
    std::int32_t* getServerIdAddress() { return &serverId; }
    void setServerId(std::int32_t id) { serverId = id; }
    std::int32_t getDefaultEncoding() const { return defaultEncoding; }
    void setDefaultEncoding(std::int32_t encoding) { defaultEncoding = encoding; }
    std::int32_t getClientTimeout() const { return clientTimeout; }
    void setClientTimeout(std::int32_t milliseconds) { clientTimeout = milliseconds; }

    /** What one message from a subscribed client may hold, by kind: the bytes of its text (inflated) and
        its elements. A client's Synchronize carries its state of the whole tree (the host model's is
        about 305,000 elements and 4.2 MiB of JSON at most); every other request, InvokeMethod with its
        arguments included, a few values. A message past its kind's bounds is refused before the rest of
        it is inflated or parsed, so none holds much memory or the main thread for long. */
    struct ClientMessageLimits {
        std::int64_t synchronizeBytes = std::int64_t{8} << 20;
        std::int64_t synchronizeElements = 640000;
        std::int64_t otherBytes = std::int64_t{256} << 10;
        std::int64_t otherElements = 16384;
    };
    const ClientMessageLimits& getClientMessageLimits() const { return clientLimits; }
    void setClientMessageLimits(const ClientMessageLimits& limits) { clientLimits = limits; }
    /** A client's message over a link whose text is larger than kInlineBytes is read off the main thread,
        into the events a client's state is made of (what else it may be, the main thread makes into a list
        once read, within the small bounds of other messages); its changes are then applied on the main
        thread in slices of kSliceMs, links taking turns. Until that is done, the packets of the clients of
        its link wait, copied, so that each is served in the order sent (while fewer than kWaitingBytes of
        a link wait; past that they are dropped). The time taken on either thread is charged to the link. */
    static constexpr std::int64_t kInlineBytes = std::int64_t{64} << 10;
    static constexpr std::int64_t kSliceMs = 8;
    static constexpr std::size_t kWaitingBytes = std::size_t{1} << 20;
    /** Messages an address's links read during a hold of their reading and up to this long after it are
        dropped: they waited in the sockets during the hold, sent while the address was past its share. */
    static constexpr std::int64_t kHoldBacklogMs = 100;
    /** What one peer may make the server do: its subscriptions and its share of the main thread. */
    const ServerLimits& getLimits() const { return limits; }
    void setLimits(const ServerLimits& newLimits) { limits = newLimits; }
    std::int64_t getLastTimeoutCheck() const { return lastTimeoutCheck; }
    INetworkManager* getNetworkManager() const { return networkManager; }
    IFileTransferManager* getFileTransferManager() const { return fileTransferManager; }
    /** The distinct conditions of the tree; the owner fills them (collectConditions) after the build. */
    std::vector<MutableCString>& getConditions() { return conditions; }
    const std::vector<MutableCString>& getConditions() const { return conditions; }
    /** collectConditions of the tree into the list (replacing it). */
    void updateConditions();
    /** The idle client that drives onIdle: the owner starts it (e.g. every 50 ms) when the server starts
        and stops it when the server stops. */
    IdleClient& getIdleClient() { return idleClient; }

    /** The ServerRootComponent behind any interface, or null. */
    static ServerRootComponent* castFrom(IUnknown* object);

private:
    static void countGroupChange() { changeCounts.clientGroups.fetch_add(1, std::memory_order_acq_rel); }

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

    std::int32_t serverId = 0;
    std::int32_t defaultEncoding;
    std::int32_t clientTimeout = kDefaultClientTimeout;
    ClientMessageLimits clientLimits;
    ServerLimits limits;
    INetworkManager* networkManager;
    IFileTransferManager* fileTransferManager;
    std::vector<std::unique_ptr<ServerClient>> clients;
    /** The records of clients by id. */
    std::unordered_map<std::int32_t, ServerClient*> clientIndex;
    /** Records held by each link and each peer address (those of other processes only). */
    std::unordered_map<std::uint64_t, std::int32_t> linkSubscriptions;
    std::unordered_map<std::string, std::int32_t> addressSubscriptions;
    /** New subscriptions refused for a bound, for the report lines. */
    std::uint64_t refusedSubscriptions = 0;
    /** Clients a send found gone, freed by removeGoneClients where no send or loop over clients runs. */
    std::vector<std::int32_t> goneClients;
    std::int64_t lastTimeoutCheck = 0;
    /** While a value packet read over a link is handled: when the link read it (coarse system ticks), the
        sender's sign of life; 0 otherwise (admitChange reads the clock). */
    std::int64_t valueReceivedAt = 0;
    RootIdleClient idleClient{*this};
    std::vector<MutableCString> conditions;
    std::vector<ServerClientGroup> groups;
    /** An edit a client began with "PE": only that client ends it, or its leaving does. */
    struct OpenEdit {
        ObjectRef<IParameter> parameter;
        std::int32_t clientId = 0;
    };
    std::vector<OpenEdit> openEdits;

    /** Keeps clientId for removeGoneClients when result says the network manager no longer knows it. */
    void noteSendResult(std::int32_t result, std::int32_t clientId);
    /** A peer address's time on the main thread, charged against ServerLimits' share and allowance. */
    struct DecodingShare {
        std::int64_t spent = 0; ///< ms of the main thread times 100, less the ms passed since times the share
        std::int64_t at = 0;    ///< when spent was last brought up to date
        std::int64_t heldFrom = 0;  ///< when the last hold of its reading began
        std::int64_t heldUntil = 0; ///< when the last hold of its reading asked of the transport ends
    };
    /** By peer address: all its links, and senders that are no client, share one. */
    std::unordered_map<std::string, DecodingShare> addressDecoding;
    std::uint64_t droppedMessages = 0;
    /** Packets refused by link (0: this process), told at most once a second a link. */
    std::unordered_map<std::uint64_t, DropLine> dropLines;
    /** count packets of sender over link refused, the last for reason (DropLine::note). */
    void noteDropped(std::uint64_t link, std::int32_t senderId, std::uint64_t count,
                     const std::string& reason);
    /** Tells the counts a second old, and forgets the links quiet for a second (idle step). */
    void tellDrops();
    /** handlePacket, the refusals counted in drops. */
    std::int32_t handleCountedPacket(const TrunnelContext* context, const void* packet);
    /** The time a message of senderId takes, from its start to its end, charged to the address it came
        from (none in-process). */
    class DecodingTurn {
    public:
        /** receivedAt: when the link read the message (0: now). */
        DecodingTurn(ServerRootComponent& root, const TrunnelClientOrigin& origin, std::int32_t senderId,
                     std::int64_t receivedAt);
        ~DecodingTurn();
        DecodingTurn(const DecodingTurn&) = delete;
        DecodingTurn& operator=(const DecodingTurn&) = delete;
        /** False when the address spent more than it may: the message is dropped. */
        bool admitted() const { return admit; }

    private:
        ServerRootComponent& root;
        std::string address; ///< empty: nothing charged
        std::int64_t began = 0;
        bool admit = true;
    };
    /** A client's "Synchronize" read from body as its events come: true when done with (applied or
        dropped), false when the body turned out to be another message or to be for a target that is
        no component (then it is made into a list as any other). */
    bool applyClientState(const AttributeMessageRecord& record, const MessageAttributes::BodyText& body);
    /** The limits of a subscribed client's message, by kind. */
    MessageAttributes::KindLimits clientKindLimits() const;
    /** What is done with a client's message made into a list. */
    void serveMessage(MessageAttributes& message);

    struct LargeMessages;
    struct LargeMessagesDeleter {
        void operator()(LargeMessages* messages) const;
    };
    std::unique_ptr<LargeMessages, LargeMessagesDeleter> largeMessages;
    /** Takes a client's message to read off the main thread when its text is large; false when it is
        read here. */
    bool readLater(const AttributeMessageRecord& record, const ServerClient& sender);
    /** Keeps a copy of packet when its sender's link has a large message being read or applied; false
        when it is served now. */
    bool waitBehindLargeMessage(const TrunnelContext* context, const void* packet,
                                const PacketHeader& header);
    /** A turn of the main thread for the large messages read, the links in turn, for about kSliceMs. */
    void serveLargeMessages();
    /** Serves link's large message read and then the packets that waited behind it while goOn answers
        true; true when done with them. */
    bool serveLargeMessage(std::uint64_t link, const std::function<bool()>& goOn);
    /** Adds ms of some thread's time to what address spent. */
    void chargeAddress(const std::string& address, std::int64_t ms);
    /** Charges address the time from its making to its end. */
    class AddressCharge {
    public:
        AddressCharge(ServerRootComponent& root, const std::string& address)
            : root(root), address(address), began(root.now()) {}
        ~AddressCharge() { root.chargeAddress(address, root.now() - began); }
        AddressCharge(const AddressCharge&) = delete;
        AddressCharge& operator=(const AddressCharge&) = delete;

    private:
        ServerRootComponent& root;
        const std::string& address;
        const std::int64_t began;
    };
    /** While share has spent more than the allowance, holds the reading of address until the share has
        taken it back off (holdReading), unless a hold asked before lasts as long. */
    void holdWhileOver(const std::string& address, DecodingShare& share);
    /** Forgets the addresses whose time spent has gone off (idle step). */
    void forgetSpentShares();

    /** The bound origin's link or address reached, or null when another subscription from it is taken. */
    const char* subscriptionBoundReached(const TrunnelClientOrigin& origin) const;
    /** Frees the record of clientId and drops it from the groups (they are rebuilt by the caller), then
        ends the edits the client left open. */
    void freeClient(std::int32_t clientId);
    /** Whether a parameter packet from senderId may change parameter (published, writable, from a client,
        enabled unless it ends an edit); the client's lastSeen renewed when it may. */
    bool admitChange(IParameter& parameter, std::int32_t senderId, bool endsEdit);
    /** The client's lastSeen renewed for a change it sent. */
    void renewSender(ServerClient& client) const;
    /** A "PE" begin from clientId: ignored while the parameter is edited (by anyone). */
    void beginClientEdit(IParameter& parameter, std::int32_t clientId);
    /** A "PE" end from clientId: ignored when another client began the edit. */
    void endClientEdit(IParameter& parameter, std::int32_t clientId);
    /** Ends the open edits of clientId, or of every client. */
    void endClientEdits(std::int32_t clientId, bool everyClient = false);
    /** lastSeen = now when sender has a record; false when it has none. */
    bool refreshClient(std::int32_t senderId);
    /** "InvokeMethod" on target from a known sender. */
    void invokeMethod(Object& target, const MessageAttributes& message);
    /** "UpdateMenu" / "InvokeMenu" from a known sender. */
    void serveMenu(const MessageAttributes& message, bool update);
};

} // namespace tz
