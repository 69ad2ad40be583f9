// ClientConnection: the connection half of a client root — its endpoint, the subscription to one server
// with the client's identity, the edits that hold echoes off, and the dispatch of received packets by code.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/protocol/DropLine.h"
#include "zadavu/protocol/PacketHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tz {

class MessageAttributes;

/** Edits that ended recently: at most kCapacity entries, one per parameter, ordered by the end of their
    edit, oldest first. Entries are never removed for age: they stop mattering after kHoldOffTime. The
    parameters are retained, so a removed parameter's entry can never match a new one at the same address. */
class RecentEdits {
public:
    static constexpr std::int32_t kCapacity = 64;
    /** An entry holds incoming values off while now − tick is below this. */
    static constexpr std::int64_t kHoldOffTime = 1000;

    struct Entry {
        ObjectRef<IParameter> parameter;
        std::int64_t tick = 0;

        /** Whether incoming values are held off at now. */
        bool holdsOffAt(std::int64_t now) const { return now - tick < kHoldOffTime; }
    };

    /** Moves the parameter's entry to the end with tick; a new parameter pushes out the oldest entry when
        the list is full. */
    void record(IParameter* parameter, std::int64_t tick);
    /** Removes the parameter's entries. */
    void forget(IParameter* parameter);
    /** Whether an entry of parameter ended less than kHoldOffTime before now. */
    bool isHeldOff(const IParameter* parameter, std::int64_t now) const;
    /** The entry of parameter, or null. */
    const Entry* find(const IParameter* parameter) const;

    std::int32_t count() const { return used; }
    /** The entry at index (0 is the oldest); index must be below count(). */
    const Entry& at(std::int32_t index) const { return entries[static_cast<std::size_t>(index)]; }
    void clear();

private:
    std::array<Entry, kCapacity> entries;
    std::int32_t used = 0;

    void removeAt(std::int32_t index);
};

/** The connection of one client endpoint to one server. Registered with the network manager from
    construction to destruction; every handler runs on the main thread. Abstract: the client root answers
    sendSynchronize and findTarget. */
class ClientConnection : public ITrunnelPacketHandler {
public:
    /** The server entry's flag of a connection over a wide-area network. */
    static constexpr std::int32_t kWideAreaFlag = 0x1000;
    /** A keep-alive goes out once this many milliseconds passed since the last one. */
    static constexpr std::int64_t kKeepAliveInterval = 1500;

    /** Registers with the network manager (filling the local id) and reads the identity: the device's
        model and identifier, the computer's name (trimmed, ASCII). The two names are kept as given. */
    ClientConnection(const String& clientName, const String& clientInternalName);
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;
    /** Unregisters from the network manager. */
    ~ClientConnection() override;

    // ITrunnelPacketHandler
    /** Dispatch by code: meters, "LR", "DB", "BO", attribute messages, parameter packets and "TC" go to
        their handler and answer 0, but only when they come from the subscribed server (see isFromServer);
        "FA", "FD", "FS" to the file-transfer manager's entry; any other code to the network manager's
        entry, whose answer is passed back. What the readers refuse meanwhile is counted in the drop line,
        not warned of packet by packet. */
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) final;

    /** Whether code is one that only the subscribed server sends this connection (the codes of our own
        handlers). */
    static bool isServerPacketCode(std::int32_t code);
    /** Whether the packet's senderId is the subscribed server; false, with the refusal counted, when no
        server is known or another endpoint sent it. */
    bool isFromServer(const PacketHeader& header) const TZ_REQUIRES(theMainThread);

    /** The packets refused from the host, told as network reports at most once a second. */
    const DropLine& getDropLine() const TZ_REQUIRES(theMainThread) { return dropLine; }
    /** Tells the refusals kept since the last line once its second is over (an idle step). */
    void tellDrops() TZ_REQUIRES(theMainThread) { dropLine.tell(getTicks()); }

    // ---- operations of the handler, in this order; packet is the delivered record, length its size word
    // ----

    /** Milliseconds of the system ticks. */
    virtual std::int64_t getTicks() const;
    /** "MB", "MR", "MS": nothing here. */
    virtual void handleMeterPacket(const void* packet, std::size_t length);
    /** "LR": nothing here. */
    virtual void handleLRPacket(const void* packet, std::size_t length);
    /** "DB": nothing here. */
    virtual void handleDBPacket(const void* packet, std::size_t length);
    /** "BO": nothing here. */
    virtual void handleEventListPacket(const void* packet, std::size_t length);
    /** "JM", "UB", "ZM", "ZB": decodes the record (checked) and routes the message: to findTarget's
        component of its "url" (dropped when there is none); "MethodResponse" to the pending calls,
        "SubscriptionReply" and "SubscriptionLost" to their handlers, any other name to the target's
        observer. */
    virtual void handleAttributeMessage(const void* packet, std::size_t length);
    /** "PV", "PS", "PC", "PL", "PR": nothing here (the client root applies them). */
    virtual void handleParameterPacket(const void* packet, std::size_t length);
    /** "TC": nothing here. */
    virtual void handleTimePacket(const void* packet, std::size_t length);
    /** Sends the client's own state as "Synchronize"; false when nothing could be sent. */
    virtual bool sendSynchronize() = 0;
    /** The component a message's url names (empty: the root), checked against paths that climb; no new
        reference; null when none. */
    virtual IUnknown* findTarget(const String& url) = 0;
    /** "SubscriptionReply": nothing here. */
    virtual void onSubscriptionReply(MessageAttributes& message);
    /** "SubscriptionLost" (message null: the link was reported lost): with a server, cancels the pending
        calls of this connection and subscribes again with the same server and flags. */
    virtual void onSubscriptionLost(MessageAttributes* message);

    // ---- subscription ----

    /** Sends "Subscribe" ("JM") with the identity and encoding, after remembering flags and serverId and
        telling the network manager of the subscription. */
    void subscribe(std::int32_t serverId, std::int32_t flags);
    /** Sends "Unsubscribe" ("JM") after telling the network manager the subscription ended; clears
        subscribed. The ids stay (see clearServer). */
    void unsubscribe();
    /** Forgets the server: serverId and flags 0. */
    void clearServer() TZ_REQUIRES(theMainThread);
    /** Cancels the pending method calls of this endpoint and server, when the registry exists. */
    void cancelPendingCalls() const TZ_REQUIRES(theMainThread);
    /** Fills "Subscribe" with the keys after "id", as sent for a server entry with connectionFlags. */
    void buildSubscribeMessage(MessageAttributes& message, std::int32_t connectionFlags) const
        TZ_REQUIRES(theMainThread);

    // ---- sending ----

    /** Writes localId and serverId into the header of a fixed-layout packet (size word bytes long) and
        hands it to the network manager; false when the manager refused it or no server is known. */
    bool sendPacket(void* packet);
    /** Encodes message in encoding with the ids localId and serverId and sends it; false when no server is
        known, or it could not be encoded or was refused. */
    bool sendMessage(const MessageAttributes& message, std::int32_t encoding);
    /** "KA" when kKeepAliveInterval passed since lastKeepAlive and a server is known (keepAliveAllowed
        permitting); answers whether one went out. */
    bool runKeepAlive() TZ_REQUIRES(theMainThread);
    /** Whether keep-alives may go out now. While false, lastKeepAlive follows the clock, so the first one
        comes a full interval after it turns true. A control panel answers false until it is synchronized. */
    virtual bool keepAliveAllowed() const { return true; }

    // ---- data ----

    std::int32_t getFlags() const TZ_REQUIRES(theMainThread) { return flags; }
    std::int32_t getServerId() const TZ_REQUIRES(theMainThread) { return serverId; }
    std::int32_t getLocalId() const { return localId; }
    bool isSubscribed() const TZ_REQUIRES(theMainThread) { return subscribed; }
    bool isSuspended() const TZ_REQUIRES(theMainThread) { return suspended; }
    /** While set, no parameter packet leaves this client. */
    void setSuspended(bool state) TZ_REQUIRES(theMainThread) { suspended = state; }
    /** The encoding asked of the server: "ZM". */
    std::int32_t getEncoding() const { return encoding; }
    std::int64_t getLastKeepAlive() const TZ_REQUIRES(theMainThread) { return lastKeepAlive; }
    void setLastKeepAlive(std::int64_t tick) TZ_REQUIRES(theMainThread) { lastKeepAlive = tick; }
    RecentEdits& getRecentEdits() TZ_REQUIRES(theMainThread) { return recentEdits; }
    const RecentEdits& getRecentEdits() const TZ_REQUIRES(theMainThread) { return recentEdits; }

    INetworkManager& getNetworkManager() const { return *networkManager; }
    IFileTransferManager& getFileTransferManager() const { return *fileTransferManager; }

    const String& getClientName() const TZ_REQUIRES(theMainThread) { return clientName; }
    void setClientName(const String& text) TZ_REQUIRES(theMainThread) { clientName = text; }
    const String& getClientInternalName() const TZ_REQUIRES(theMainThread) { return clientInternalName; }
    void setClientInternalName(const String& text) TZ_REQUIRES(theMainThread) { clientInternalName = text; }
    const String& getClientType() const TZ_REQUIRES(theMainThread) { return clientType; }
    void setClientType(const String& text) TZ_REQUIRES(theMainThread) { clientType = text; }
    const String& getClientDescription() const TZ_REQUIRES(theMainThread) { return clientDescription; }
    void setClientDescription(const String& text) TZ_REQUIRES(theMainThread) { clientDescription = text; }
    const String& getClientIdentifier() const TZ_REQUIRES(theMainThread) { return clientIdentifier; }
    void setClientIdentifier(const String& text) TZ_REQUIRES(theMainThread) { clientIdentifier = text; }
    /** Option words separated by single spaces (ASCII). */
    const MutableCString& getClientOptions() const TZ_REQUIRES(theMainThread) { return clientOptions; }
    void setClientOptions(const char* options) TZ_REQUIRES(theMainThread) {
        clientOptions.assign(options ? options : "");
    }
    /** Appends word (ASCII; no spaces) unless it is already there. */
    void addClientOption(const char* word) TZ_REQUIRES(theMainThread);

    /** The host application's names from the object table's "hostapp" object: its information's first
        text (the internal name) and second (the name); both empty when there is no such object or it has
        no application information. */
    static void readHostApplicationNames(String& internalName, String& name);
    /** text trimmed, with every character outside printable ASCII dropped. */
    static String toTrimmedAscii(const String& text);

private:
    /** handlePacket past the header's read. */
    std::int32_t dispatchPacket(const TrunnelContext* context, const void* packet, const PacketHeader& header)
        TZ_REQUIRES(theMainThread);

    std::int32_t flags TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t serverId TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t localId = 0;
    bool suspended TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t encoding = PacketCode::kZippedJsonMessage;
    INetworkManager* networkManager;           // process-wide, never released
    IFileTransferManager* fileTransferManager; // likewise
    std::int64_t lastKeepAlive TZ_GUARDED_BY(theMainThread) = 0;
    bool subscribed TZ_GUARDED_BY(theMainThread) = false;
    RecentEdits recentEdits TZ_GUARDED_BY(theMainThread);
    DropLine dropLine TZ_GUARDED_BY(theMainThread){"endpoint", "connection",
                                                   0}; // named after localId once it is known
    String clientType TZ_GUARDED_BY(theMainThread);
    String clientName TZ_GUARDED_BY(theMainThread);
    String clientInternalName TZ_GUARDED_BY(theMainThread);
    String clientDescription TZ_GUARDED_BY(theMainThread);
    String clientIdentifier TZ_GUARDED_BY(theMainThread);
    MutableCString clientOptions TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
