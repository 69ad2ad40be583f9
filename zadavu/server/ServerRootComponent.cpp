#include "zadavu/server/ServerRootComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/core/SystemTicks.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/SyncState.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>

namespace tz {

namespace {

bool isBinaryEncoding(std::int32_t encoding) {
    return encoding == PacketCode::kUBJsonMessage || encoding == PacketCode::kZippedUBJsonMessage;
}

} // namespace

// ---- ServerClient --------------------------------------------------------------------------------------

void ServerClient::setText(char (&field)[kTextSize], const char* text) {
    const std::string_view kept = cutUtf8(text ? std::string_view(text) : std::string_view(), kTextSize - 1);
    std::memcpy(field, kept.data(), kept.size());
    std::memset(field + kept.size(), 0, kTextSize - kept.size());
}

// ---- ServerRootComponent -------------------------------------------------------------------------------

DEFINE_CLASS(ServerRootComponent, ServerComponent, "ServerRootComponent");
CLASS_INITIALIZER(ServerRootComponent) =
    ClassDescription::Initializer(ServerRootComponent::typeInfo).classNamespace("Zorv").registerClass();

// A root made or destroyed counts as a change of groups: a new root may take a freed one's address.
ServerRootComponent::ServerRootComponent(const String& name)
    : ServerComponent(name), defaultEncoding(PacketCode::kZippedJsonMessage),
      networkManager(UCGetNetworkManager()), fileTransferManager(UCGetFileTransferManager(networkManager)) {
    setTreeRoot(true);
    countGroupChange();
}

ServerRootComponent::ServerRootComponent(const ServerRootComponent& other)
    : ServerComponent(other), ServerConnection(), defaultEncoding(other.defaultEncoding),
      clientTimeout(other.clientTimeout), clientLimits(other.clientLimits), limits(other.limits),
      networkManager(other.networkManager), fileTransferManager(other.fileTransferManager) {
    setTreeRoot(true);
    countGroupChange();
}

ServerRootComponent::~ServerRootComponent() {
    idleClient.stop();
    // A parameter published from outside the tree outlives the root: it must not stay in a client's edit.
    endClientEdits(0, true);
    groups.clear();
    conditions.clear();
    clientIndex.clear();
    linkSubscriptions.clear();
    addressSubscriptions.clear();
    addressDecoding.clear();
    dropLines.clear();
    clients.clear();
    countGroupChange();
    // What is left of the tree no longer has this root.
    setTreeRoot(false);
}

Object* ServerRootComponent::clone() const { return new ServerRootComponent(*this); }

tresult ServerRootComponent::queryInterface(const UID& iid, void** out) {
    if (out && iid == IIdleTask::iid) {
        retain();
        *out = static_cast<IIdleTask*>(&idleClient);
        return kResultOk;
    }
    return ServerComponent::queryInterface(iid, out);
}

bool ServerRootComponent::hasPlainLookups() const { return typeid(*this) == typeid(ServerRootComponent); }

bool ServerRootComponent::paramChanged(IParameter*) { return true; }

void ServerRootComponent::onIdle() {
    removeGoneClients();
    checkClientTimeouts();
    tellDrops();
    forgetSpentShares();
    ServerComponent::onIdle();
}

std::int64_t ServerRootComponent::now() const { return ZorvGetSystemTicks(); }

void ServerRootComponent::onPacketMI(const void*, std::size_t) {}
void ServerRootComponent::onPacketTC(const void*, std::size_t) {}
void ServerRootComponent::onPacketBO(const void*, std::size_t) {}
void ServerRootComponent::afterSend() {}

bool ServerRootComponent::acceptSubscription(ServerClient&) { return true; }

ServerRootComponent* ServerRootComponent::castFrom(IUnknown* object) {
    return unknown_cast<ServerRootComponent>(object);
}

void ServerRootComponent::updateConditions() {
    conditions.clear();
    collectConditions(conditions);
}

// ---- clients -------------------------------------------------------------------------------------------

ServerClient* ServerRootComponent::findClient(std::int32_t clientId) const {
    if (clientId == 0) return nullptr;
    const auto found = clientIndex.find(clientId);
    return found != clientIndex.end() ? found->second : nullptr;
}

TrunnelClientOrigin ServerRootComponent::clientOrigin(std::int32_t clientId) const {
    return trunnelClientOrigin(clientId);
}

void ServerRootComponent::holdReading(const std::string& address, std::int64_t ms) {
    trunnelHoldReading(address, ms);
}

const char* ServerRootComponent::subscriptionBoundReached(const TrunnelClientOrigin& origin) const {
    if (origin.link == 0) return nullptr;
    const auto heldBy = [](const auto& counts, const auto& key) {
        const auto found = counts.find(key);
        return found != counts.end() ? found->second : 0;
    };
    if (heldBy(linkSubscriptions, origin.link) >= limits.subscriptionsPerLink) return "its link";
    if (heldBy(addressSubscriptions, origin.address) >= limits.subscriptionsPerAddress) return "its address";
    return nullptr;
}

ServerClient* ServerRootComponent::getClient(std::int32_t index) const {
    return index >= 0 && index < countClients() ? clients[static_cast<std::size_t>(index)].get() : nullptr;
}

ServerClient* ServerRootComponent::attachClient(std::int32_t clientId) {
    if (clientId == 0) return nullptr;
    if (ServerClient* existing = findClient(clientId)) return existing;
    UCReportMessage(0, "Client %d attached to server %d", clientId, serverId);
    auto record = std::make_unique<ServerClient>();
    record->clientId = clientId;
    record->lastSeen = now();
    record->origin = clientOrigin(clientId);
    if (record->origin.link != 0) {
        ++linkSubscriptions[record->origin.link];
        ++addressSubscriptions[record->origin.address];
    }
    clientIndex[clientId] = record.get();
    // The table grows by half its capacity (at least to the count needed), starting with 5.
    if (clients.size() == clients.capacity())
        clients.reserve(std::max<std::size_t>(clients.capacity() + clients.capacity() / 2,
                                              std::max<std::size_t>(clients.size() + 1, 5)));
    clients.push_back(std::move(record));
    return clients.back().get();
}

void ServerRootComponent::freeClient(std::int32_t clientId) {
    for (ServerClientGroup& group : groups)
        std::erase_if(group, [clientId](const ServerClient* client) { return client->clientId == clientId; });
    if (const ServerClient* record = findClient(clientId); record && record->origin.link != 0) {
        const auto uncount = [](auto& counts, const auto& key) {
            if (const auto found = counts.find(key); found != counts.end() && --found->second <= 0)
                counts.erase(found);
        };
        uncount(linkSubscriptions, record->origin.link);
        uncount(addressSubscriptions, record->origin.address);
    }
    clientIndex.erase(clientId);
    std::erase_if(clients, [clientId](const std::unique_ptr<ServerClient>& client) {
        return client->clientId == clientId;
    });
    countGroupChange();
    // Nobody else may end these edits: left open, they would hold their parameters for good.
    endClientEdits(clientId);
}

bool ServerRootComponent::refreshClient(std::int32_t senderId) {
    ServerClient* client = findClient(senderId);
    if (!client) return false;
    client->lastSeen = now();
    return true;
}

std::int32_t ServerRootComponent::encodingFor(const ServerClient& client) const {
    return client.encoding != 0 ? client.encoding : defaultEncoding;
}

void ServerRootComponent::subscribe(const MessageAttributes& message) {
    const std::int32_t clientId = message.getArg(0).asInt();
    if (clientId == 0) return;
    if (!findClient(clientId))
        if (const char* reached = subscriptionBoundReached(clientOrigin(clientId))) {
            // Reported at the first refusal and then at each power of two, so a flood costs few lines.
            ++refusedSubscriptions;
            if ((refusedSubscriptions & (refusedSubscriptions - 1)) == 0)
                UCReportMessage(0,
                                "Subscription of client %d refused: %s holds its bound of subscriptions "
                                "(%llu refused so far)",
                                clientId, reached, static_cast<unsigned long long>(refusedSubscriptions));
            MessageAttributes reply("SubscriptionReply");
            Attributes::setBoolValue(reply, "forbidden", true);
            sendMessage(reply, PacketCode::kJsonMessage, clientId);
            afterSend();
            return;
        }
    ServerClient* client = attachClient(clientId);
    if (!client) return;

    struct TextKey {
        const char* key;
        char (*field)[ServerClient::kTextSize];
    };
    const TextKey texts[] = {{"clientName", &client->clientName},
                             {"clientInternalName", &client->clientInternalName},
                             {"clientType", &client->clientType},
                             {"clientIdentifier", &client->clientIdentifier},
                             {"clientDescription", &client->clientDescription},
                             {"clientOptions", &client->clientOptions}};
    for (const TextKey& text : texts) {
        String value;
        Attributes::readString(message, value, text.key);
        ServerClient::setText(*text.field, value.toUTF8().c_str());
    }
    // A client subscribing again may sit in a group with other options now.
    countGroupChange();
    client->localFlag = networkManager->queryClient(clientId) != 0;
    client->wanConnection = Attributes::getNumberAsInt64(message, "clientWANConnection") != 0;
    const std::int64_t encoding = Attributes::getNumberAsInt64(message, "clientEncoding");
    if (encoding == 0 || PacketCode::isAttributeMessage(static_cast<std::int32_t>(encoding)))
        client->encoding = static_cast<std::int32_t>(encoding);
    else {
        UCReportMessage(0, "Client %d asked for unknown encoding %lld; the server's default is used",
                        clientId, static_cast<long long>(encoding));
        client->encoding = 0;
    }

    const bool accepted = acceptSubscription(*client);
    // A link that carries no subscription gives way to newcomers: this one stays.
    if (accepted) trunnelClientSubscribed(clientId);
    if (accepted) sendSynchronize(client);

    MessageAttributes reply("SubscriptionReply");
    if (!accepted) Attributes::setBoolValue(reply, "forbidden", true);
    sendMessage(reply, PacketCode::kJsonMessage, clientId);
    afterSend();

    if (!accepted) {
        freeClient(clientId);
        return;
    }
    // sendSynchronize of a subclass may have dropped the client.
    refreshClient(clientId);
    regroupClients();
}

void ServerRootComponent::unsubscribe(const MessageAttributes& message) {
    const std::int32_t clientId = message.getArg(0).asInt();
    if (!findClient(clientId)) return;
    UCReportMessage(0, "Client %d removed from server %d", clientId, serverId);
    fileTransferManager->endTransfers(clientId, false);
    freeClient(clientId);
    if (clients.empty()) lastTimeoutCheck = 0;
    regroupClients();
}

void ServerRootComponent::regroupClients() {
    countGroupChange();
    groups.clear();
    if (conditions.empty() || clients.size() < 2) {
        ServerClientGroup all;
        for (const auto& client : clients)
            all.push_back(client.get());
        groups.push_back(std::move(all));
        return;
    }
    std::vector<std::vector<const MutableCString*>> keys;
    for (const auto& client : clients) {
        std::vector<const MutableCString*> key;
        for (const MutableCString& condition : conditions)
            if (std::strstr(client->clientOptions, condition.str())) key.push_back(&condition);
        const auto match = std::find_if(keys.begin(), keys.end(), [&key](const auto& other) {
            return std::equal(key.begin(), key.end(), other.begin(), other.end(),
                              [](const MutableCString* a, const MutableCString* b) { return *a == *b; });
        });
        if (match != keys.end())
            groups[static_cast<std::size_t>(match - keys.begin())].push_back(client.get());
        else {
            keys.push_back(std::move(key));
            groups.push_back({client.get()});
        }
    }
}

// ---- sending -------------------------------------------------------------------------------------------

bool ServerRootComponent::sendMessage(const MessageAttributes& message, std::int32_t encoding,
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

bool ServerRootComponent::sendPacket(const void* packet) {
    const std::int32_t result = networkManager->send(packet, 0);
    if (result == kTrunnelOk) return true;
    if (PacketHeader header; PacketHeader::read(packet, PacketHeader::kSize, header))
        noteSendResult(result, header.targetId);
    return false;
}

void ServerRootComponent::noteSendResult(std::int32_t result, std::int32_t clientId) {
    // Only a client with a record counts, once: a gone link's subscribers would otherwise be sent every
    // change until their time-out.
    if (result != kTrunnelUnknownEndpoint || !findClient(clientId)) return;
    if (std::find(goneClients.begin(), goneClients.end(), clientId) == goneClients.end())
        goneClients.push_back(clientId);
}

void ServerRootComponent::removeGoneClients() {
    if (goneClients.empty()) return;
    std::vector<std::int32_t> gone;
    gone.swap(goneClients);
    std::size_t removed = 0;
    for (const std::int32_t clientId : gone) {
        if (!findClient(clientId)) continue;
        // No "SubscriptionLost": there is nobody left to read it.
        fileTransferManager->endTransfers(clientId, false);
        freeClient(clientId);
        ++removed;
    }
    if (removed == 0) return;
    UCReportMessage(0, "%zu client(s) removed from server %d: their connection is gone", removed, serverId);
    if (clients.empty()) lastTimeoutCheck = 0;
    regroupClients();
}

void ServerRootComponent::broadcastMessage(const ServerClientGroup& group, const MessageAttributes& message) {
    Packet binary, other;
    broadcastEncoded(group, message.getName().str(), [&](std::int32_t encoding) -> Packet* {
        Packet& packet = encoding == PacketCode::kZippedUBJsonMessage ? binary : other;
        return message.writePacket(packet, encoding) ? &packet : nullptr;
    });
}

void ServerRootComponent::broadcastEncoded(const ServerClientGroup& group, const char* name,
                                           const std::function<Packet*(std::int32_t)>& packetOf) {
    if (group.empty()) return;
    // A subclass's afterSend may remove clients (freeing their records) or regroup: only ids are kept
    // across it, each looked up again before its send.
    std::vector<std::int32_t> ids;
    ids.reserve(group.size());
    for (const ServerClient* client : group)
        ids.push_back(client->clientId);
    const auto sendTo = [this](Packet& packet, std::int32_t clientId) {
        if (!findClient(clientId)) return;
        packet.setEndpoints(serverId, clientId);
        noteSendResult(networkManager->send(&packet.getRecord(), 0), clientId);
        afterSend();
    };
    const auto encodeAs = [&packetOf, name](std::int32_t encoding) {
        Packet* packet = packetOf(encoding);
        if (!packet) UCReportMessage(0, "Message '%s' could not be encoded", name);
        return packet;
    };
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
        const ServerClient* client = findClient(clientId);
        if (!client) continue;
        if (!isBinaryEncoding(client->encoding)) {
            rest.push_back(clientId);
            continue;
        }
        if (!binary && !(binary = encodeAs(PacketCode::kZippedUBJsonMessage))) return;
        sendTo(*binary, clientId);
    }
    if (rest.empty()) return;
    Packet* packet = encodeAs(defaultEncoding);
    if (!packet) return;
    for (const std::int32_t clientId : rest)
        sendTo(*packet, clientId);
}

void ServerRootComponent::sendSynchronize(ServerClient* client) {
    if (!client) {
        ServerClientGroup all;
        for (const auto& record : clients)
            all.push_back(record.get());
        broadcastSynchronize(all, nullptr);
        return;
    }
    const std::int32_t clientId = client->clientId;
    Packet packet;
    if (syncstate::writeSyncPackets(packet, encodingFor(*client), nullptr, 0, *this, client->clientOptions)) {
        packet.setEndpoints(serverId, clientId);
        noteSendResult(networkManager->send(&packet.getRecord(), 0), clientId);
    } else {
        UCReportMessage(0, "Message 'Synchronize' could not be encoded for client %d", clientId);
    }
    afterSend();
}

void ServerRootComponent::synchronizeGroups() {
    if (clients.empty()) return;
    // A subclass's afterSend may regroup or remove clients: the groups are kept as ids and each group
    // is served to those of its clients still here, its state built for the first of them.
    std::vector<std::vector<std::int32_t>> current;
    for (const ServerClientGroup& group : groups) {
        std::vector<std::int32_t> ids;
        for (const ServerClient* client : group)
            ids.push_back(client->clientId);
        current.push_back(std::move(ids));
    }
    for (const std::vector<std::int32_t>& ids : current) {
        ServerClientGroup group;
        for (const std::int32_t clientId : ids)
            if (ServerClient* client = findClient(clientId)) group.push_back(client);
        if (group.empty()) continue;
        broadcastSynchronize(group, group.front()->clientOptions);
    }
}

void ServerRootComponent::broadcastSynchronize(const ServerClientGroup& group, const char* options) {
    // Encoded straight from the tree, both encodings the group takes in one walk: a large tree's state is
    // never held whole.
    const bool binaryDefault = isBinaryEncoding(defaultEncoding);
    bool binaryWanted = false;
    bool otherWanted = binaryDefault;
    if (!binaryDefault)
        for (const ServerClient* client : group)
            (isBinaryEncoding(client->encoding) ? binaryWanted : otherWanted) = true;
    Packet binary, other;
    bool encoded = false, written = false;
    broadcastEncoded(group, "Synchronize", [&](std::int32_t encoding) -> Packet* {
        if (!encoded) {
            encoded = true;
            Packet& first = binaryWanted ? binary : other;
            const std::int32_t firstEncoding =
                binaryWanted ? PacketCode::kZippedUBJsonMessage : defaultEncoding;
            written = syncstate::writeSyncPackets(first, firstEncoding,
                                                  binaryWanted && otherWanted ? &other : nullptr,
                                                  defaultEncoding, *this, options);
        }
        if (!written) return nullptr;
        if (encoding == PacketCode::kZippedUBJsonMessage && binaryWanted) return &binary;
        if (encoding == defaultEncoding && otherWanted) return &other;
        return nullptr;
    });
}

void ServerRootComponent::sendSubscriptionLost(const ServerClient& client) {
    MessageAttributes message("SubscriptionLost");
    sendMessage(message, PacketCode::kJsonMessage, client.clientId);
    afterSend();
}

// ---- time-outs -----------------------------------------------------------------------------------------

void ServerRootComponent::checkClientTimeouts() {
    if (clients.empty()) return;
    const std::int64_t time = now();
    if (lastTimeoutCheck == 0) {
        // The first pass after the table was empty has nothing to compare with.
        lastTimeoutCheck = time;
        return;
    }
    const std::int64_t elapsed = time - lastTimeoutCheck;
    if (elapsed < kTimeoutPassInterval) return;
    if (elapsed > kStallGap) {
        // The server itself stalled: nobody could have been heard meanwhile.
        UCReportMessage(0, "Extending client time out");
        for (const auto& client : clients)
            client->lastSeen = time;
    }
    lastTimeoutCheck = time;
    std::vector<ServerClient*> silent;
    for (const auto& client : clients)
        if (time - client->lastSeen >= clientTimeout) silent.push_back(client.get());
    if (!silent.empty()) removeClients(silent);
}

void ServerRootComponent::removeClients(const std::vector<ServerClient*>& records) {
    std::vector<std::int32_t> ids;
    for (const ServerClient* record : records)
        ids.push_back(record->clientId);
    for (const std::int32_t clientId : ids) {
        const ServerClient* record = findClient(clientId);
        if (!record) continue;
        UCReportMessage(0, "Client %d removed from server %d - TIMED OUT!", clientId, serverId);
        sendSubscriptionLost(*record);
        fileTransferManager->endTransfers(clientId, true);
        freeClient(clientId);
    }
    if (clients.empty()) lastTimeoutCheck = 0;
    regroupClients();
}

// ---- idle client ---------------------------------------------------------------------------------------

tresult ServerRootComponent::RootIdleClient::queryInterface(const UID& iid, void** out) {
    return root.queryInterface(iid, out);
}
std::int32_t ServerRootComponent::RootIdleClient::retain() { return root.retain(); }
std::int32_t ServerRootComponent::RootIdleClient::release() { return root.release(); }
void ServerRootComponent::RootIdleClient::onTimer() { root.onIdle(); }

} // namespace tz
