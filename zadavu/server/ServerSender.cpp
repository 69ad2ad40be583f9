/*
 * Encodes messages and hands the packets to the network manager, for one client or for a group.
 * Group sends meet in broadcastEncoded, which asks a callback for the packet of an encoding and
 * then addresses that same packet to one client after another. The root's afterSend may change the
 * client table during such a series, so ids are held across it instead of record pointers. A send
 * answered with an unknown endpoint marks the client for removal in a later idle step.
 */
#include "zadavu/server/ServerSender.h"

#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/SyncState.h"

#include <string>
#include <utility>
#include <vector>

namespace tz {

namespace {

// An encoding of 0, a client with no choice of its own, counts as not binary, so a broadcast gives
// that client the default.
bool isBinaryEncoding(std::int32_t encoding) {
    return encoding == PacketCode::kUBJsonMessage || encoding == PacketCode::kZippedUBJsonMessage;
}

} // namespace

// Members are initialized in declaration order: networkManager must stay declared before
// fileTransferManager, which is obtained from it.
ServerSender::ServerSender(ServerRootComponent& root)
    : root(root), defaultEncoding(PacketCode::kZippedJsonMessage), networkManager(UCGetNetworkManager()),
      fileTransferManager(UCGetFileTransferManager(networkManager)) {}

ServerSender::ServerSender(ServerRootComponent& root, const ServerSender& other)
    : root(root), defaultEncoding(other.defaultEncoding), networkManager(other.networkManager),
      fileTransferManager(other.fileTransferManager) {}

std::int32_t ServerSender::encodingFor(const ServerClient& client) const {
    return client.encoding != 0 ? client.encoding : defaultEncoding;
}

// False means either that the message could not be encoded, which is reported, or that the send
// did not succeed. Only a send's result reaches noteSendResult.
bool ServerSender::sendMessage(const MessageAttributes& message, std::int32_t encoding,
                               std::int32_t clientId) {
    Packet packet;
    if (!message.writePacket(packet, encoding)) {
        UCReportMessage(0, "Message '%s' could not be encoded for client %d", message.getName().str(),
                        clientId);
        return false;
    }
    packet.setEndpoints(serverId, clientId);
    const std::int32_t result = networkManager->send(&packet.getRecord(), 0);
    noteSendResult(result, clientId);
    return result == kTrunnelOk;
}

bool ServerSender::sendPacket(const void* packet) {
    const std::int32_t result = networkManager->send(packet, 0);
    if (result == kTrunnelOk) return true;
    // The caller names no client here, so a failed send reads the target back from the packet's
    // own header; if that cannot be read, nobody is noted.
    if (PacketHeader header; PacketHeader::read(packet, PacketHeader::kSize, header))
        noteSendResult(result, header.targetId);
    return false;
}

void ServerSender::noteSendResult(std::int32_t result, std::int32_t clientId) {
    // Only a client with a record counts, once: a gone link's subscribers would otherwise be sent every
    // change until their time-out.
    ServerClientTable& clients = root.getClientTable();
    if (result != kTrunnelUnknownEndpoint || !clients.findClient(clientId)) return;
    clients.noteGone(clientId);
}

void ServerSender::broadcastMessage(const ServerClientGroup& group, const MessageAttributes& message) {
    Packet binary, other;
    broadcastEncoded(group, message.getName().str(), [&](std::int32_t encoding) -> Packet* {
        // A kUBJsonMessage default lands in other. It cannot meet a second encoding there, because
        // a binary default is the only one asked for.
        Packet& packet = encoding == PacketCode::kZippedUBJsonMessage ? binary : other;
        return message.writePacket(packet, encoding) ? &packet : nullptr;
    });
}

// With a default that is not binary, clients asking for a binary encoding are served first and the
// rest afterwards, so sends need not follow the group's order. For example, with default
// kZippedJsonMessage and clients 1 (encoding 0), 2 (kUBJsonMessage) and 3 (kJsonMessage), client 2
// is sent kZippedUBJsonMessage, then 1 and 3 get the default.
void ServerSender::broadcastEncoded(const ServerClientGroup& group, const char* name,
                                    const std::function<Packet*(std::int32_t)>& packetOf) {
    if (group.empty()) return;
    const ServerClientTable& clients = root.getClientTable();
    // A subclass's afterSend may remove clients (freeing their records) or regroup: only ids are kept
    // across it, each looked up again before its send.
    std::vector<std::int32_t> ids;
    ids.reserve(group.size());
    for (const ServerClient* client : group)
        ids.push_back(client->clientId);
    const auto sendTo = [this, &clients](Packet& packet, std::int32_t clientId) {
        TZ_ASSERT_MAIN_THREAD();
        if (!clients.findClient(clientId)) return;
        packet.setEndpoints(serverId, clientId);
        noteSendResult(networkManager->send(&packet.getRecord(), 0), clientId);
        root.afterSend();
    };
    const auto encodeAs = [&packetOf, name](std::int32_t encoding) {
        Packet* packet = packetOf(encoding);
        if (!packet) UCReportMessage(0, "Message '%s' could not be encoded", name);
        return packet;
    };
    // A binary default goes to the whole group, whatever encoding a client asked for.
    if (isBinaryEncoding(defaultEncoding)) {
        Packet* packet = encodeAs(defaultEncoding);
        if (!packet) return;
        for (const std::int32_t clientId : ids)
            sendTo(*packet, clientId);
        return;
    }
    std::vector<std::int32_t> rest;
    Packet* binary = nullptr;
    for (const std::int32_t clientId : ids) {
        const ServerClient* client = clients.findClient(clientId);
        if (!client) continue;
        if (!isBinaryEncoding(client->encoding)) {
            rest.push_back(clientId);
            continue;
        }
        // Encoded at the first binary client, before anything was sent. A failure here ends the
        // broadcast for the clients in rest too.
        if (!binary && !(binary = encodeAs(PacketCode::kZippedUBJsonMessage))) return;
        sendTo(*binary, clientId);
    }
    if (rest.empty()) return;
    Packet* packet = encodeAs(defaultEncoding);
    if (!packet) return;
    for (const std::int32_t clientId : rest)
        sendTo(*packet, clientId);
}

void ServerSender::sendSynchronize(ServerClient* client) {
    if (!client) {
        broadcastSynchronize(root.getClientTable().allClients(), nullptr);
        return;
    }
    const std::int32_t clientId = client->clientId;
    Packet packet;
    // With no second packet, the 0 beside it is not read as an encoding.
    if (syncstate::writeSyncPackets(packet, encodingFor(*client), nullptr, 0, root, client->clientOptions)) {
        packet.setEndpoints(serverId, clientId);
        noteSendResult(networkManager->send(&packet.getRecord(), 0), clientId);
    } else {
        UCReportMessage(0, "Message 'Synchronize' could not be encoded for client %d", clientId);
    }
    // Runs even when encoding failed, unlike in a broadcast. It comes last because it may free
    // client's record.
    root.afterSend();
}

void ServerSender::synchronizeGroups() {
    const ServerClientTable& clients = root.getClientTable();
    if (clients.countClients() == 0) return;
    // A subclass's afterSend may regroup or remove clients: the groups are kept as ids and each group
    // is served to those of its clients still here, its state built for the first of them.
    std::vector<std::vector<std::int32_t>> current;
    for (const ServerClientGroup& group : clients.getGroups()) {
        std::vector<std::int32_t> ids;
        for (const ServerClient* client : group)
            ids.push_back(client->clientId);
        current.push_back(std::move(ids));
    }
    for (const std::vector<std::int32_t>& ids : current) {
        // Looked up afresh for each group, as serving the group before may have removed clients
        // from this one.
        ServerClientGroup group;
        for (const std::int32_t clientId : ids)
            if (ServerClient* client = clients.findClient(clientId)) group.push_back(client);
        if (group.empty()) continue;
        // One client's options filter the state for all, so the clients of a group must be
        // entitled to the same parts of the tree.
        broadcastSynchronize(group, group.front()->clientOptions);
    }
}

// options may point into a client's record. It is read only in the first call of the callback,
// which comes before the first send and so before an afterSend could free that record.
void ServerSender::broadcastSynchronize(const ServerClientGroup& group, const char* options) {
    // Encoded straight from the tree, both encodings the group takes in one walk: a large tree's state is
    // never held whole.
    const bool binaryDefault = isBinaryEncoding(defaultEncoding);
    bool binaryWanted = false;
    bool otherWanted = binaryDefault;
    // Finds which packets the single walk must fill. Clients asking for kUBJsonMessage and
    // kJsonMessage set both flags: binary then takes kZippedUBJsonMessage and other the default. A
    // binary default needs other alone.
    if (!binaryDefault)
        for (const ServerClient* client : group)
            (isBinaryEncoding(client->encoding) ? binaryWanted : otherWanted) = true;
    Packet binary, other;
    bool encoded = false, written = false;
    broadcastEncoded(group, "Synchronize", [&](std::int32_t encoding) -> Packet* {
        TZ_ASSERT_MAIN_THREAD();
        if (!encoded) {
            encoded = true;
            Packet& first = binaryWanted ? binary : other;
            const std::int32_t firstEncoding =
                binaryWanted ? PacketCode::kZippedUBJsonMessage : defaultEncoding;
            written = syncstate::writeSyncPackets(first, firstEncoding,
                                                  binaryWanted && otherWanted ? &other : nullptr,
                                                  defaultEncoding, root, options);
        }
        if (!written) return nullptr;
        // With kZippedUBJsonMessage as the default, binaryWanted is false, and the request falls
        // through to other, which holds that encoding.
        if (encoding == PacketCode::kZippedUBJsonMessage && binaryWanted) return &binary;
        if (encoding == defaultEncoding && otherWanted) return &other;
        return nullptr;
    });
}

void ServerSender::sendSubscriptionLost(const ServerClient& client) {
    MessageAttributes message("SubscriptionLost");
    // Sent as kJsonMessage regardless of the client's own encoding. The result can be dropped,
    // since sendMessage has already noted a client that is gone.
    sendMessage(message, PacketCode::kJsonMessage, client.clientId);
    root.afterSend();
}

} // namespace tz
