// ServerSender: the server root's end of what it sends — its endpoint id, the default message encoding, the
// network and file-transfer managers — and the sends to one client or to a group, each encoding of a message
// made at most once, "Synchronize" included.
#pragma once

#include "platform/system/threads/MainThread.h"
#include "zadavu/server/ServerClientTable.h"

#include <cstdint>
#include <functional>

namespace tz {

class IFileTransferManager;
class INetworkManager;
class MessageAttributes;
class Packet;
class ServerRootComponent;

/** The root's afterSend, which a subclass may override, is called through the root. Main thread. */
class ServerSender {
public:
    /** serverId 0, defaultEncoding "ZM", the process's network and file-transfer managers. */
    explicit ServerSender(ServerRootComponent& root);
    /** other's encoding and managers; serverId 0. */
    ServerSender(ServerRootComponent& root, const ServerSender& other);
    ServerSender(const ServerSender&) = delete;
    ServerSender& operator=(const ServerSender&) = delete;

    std::int32_t getServerId() const TZ_REQUIRES(theMainThread) { return serverId; }
    /** The network manager's server start writes here. */
    std::int32_t* getServerIdAddress() { return &serverId; }
    void setServerId(std::int32_t id) TZ_REQUIRES(theMainThread) { serverId = id; }
    std::int32_t getDefaultEncoding() const TZ_REQUIRES(theMainThread) { return defaultEncoding; }
    void setDefaultEncoding(std::int32_t encoding) TZ_REQUIRES(theMainThread) { defaultEncoding = encoding; }
    INetworkManager* getNetworkManager() const { return networkManager; }
    IFileTransferManager* getFileTransferManager() const { return fileTransferManager; }
    /** The encoding for client: its own, or defaultEncoding when that is 0. */
    std::int32_t encodingFor(const ServerClient& client) const TZ_REQUIRES(theMainThread);

    /** Encodes message with encoding, ids serverId → clientId, and sends it (no afterSend). */
    bool sendMessage(const MessageAttributes& message, std::int32_t encoding, std::int32_t clientId)
        TZ_REQUIRES(theMainThread);
    /** Sends a fixed-layout packet whose header is already filled (no afterSend). */
    bool sendPacket(const void* packet) TZ_REQUIRES(theMainThread);
    /** Encodes message at most twice ("ZB" for clients asking "UB" or "ZB", the default for the rest; once
        when the default is binary) and sends it to every client of group, afterSend after each send. A
        client that an afterSend removed meanwhile is skipped. */
    void broadcastMessage(const ServerClientGroup& group, const MessageAttributes& message)
        TZ_REQUIRES(theMainThread);
    /** As broadcastMessage, each encoding's packet given by packetOf when first needed (null when it could
        not be encoded; named name in the report). */
    void broadcastEncoded(const ServerClientGroup& group, const char* name,
                          const std::function<Packet*(std::int32_t encoding)>& packetOf)
        TZ_REQUIRES(theMainThread);
    /** The "Synchronize" of the state for options (null: for nobody in particular) sent to every client of
        group as broadcastMessage sends a message. */
    void broadcastSynchronize(const ServerClientGroup& group, const char* options) TZ_REQUIRES(theMainThread);
    /** "Synchronize" to one client in its encoding, or (null) to all clients as one group with no condition
        filter. */
    void sendSynchronize(ServerClient* client) TZ_REQUIRES(theMainThread);
    /** One "Synchronize" per group, built for its first client. */
    void synchronizeGroups() TZ_REQUIRES(theMainThread);
    /** "SubscriptionLost" ("JM") to the client. */
    void sendSubscriptionLost(const ServerClient& client) TZ_REQUIRES(theMainThread);

private:
    /** Keeps clientId for removeGoneClients when result says the network manager no longer knows it. */
    void noteSendResult(std::int32_t result, std::int32_t clientId) TZ_REQUIRES(theMainThread);

    ServerRootComponent& root;
    std::int32_t serverId TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t defaultEncoding TZ_GUARDED_BY(theMainThread);
    INetworkManager* networkManager;
    IFileTransferManager* fileTransferManager;
};

} // namespace tz
