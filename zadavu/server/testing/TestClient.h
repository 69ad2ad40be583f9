// A raw client endpoint on the in-process route for server tests: it subscribes with chosen options and
// encoding, records every packet it receives and sends raw packets and messages.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tz::test {

/** Delivers every queued packet, also those sent while delivering (bounded, so a ping-pong cannot hang a
    test); answers the rounds it took. */
inline std::int32_t deliverPackets(std::int32_t maxRounds = 64) {
    std::int32_t rounds = 0;
    while (trunnelQueuedPacketCountForTesting() > 0 && rounds < maxRounds) {
        UCGetNetworkManager()->idle();
        ++rounds;
    }
    return rounds;
}

/** What a "Subscribe" carries. encoding 0 leaves "clientEncoding" out. */
struct Subscription {
    std::string name = "Test Client";
    std::string internalName = "testclient";
    std::string type = "Test";
    std::string description = "";
    std::string identifier = "test-0";
    std::string options = "";
    std::int32_t encoding = PacketCode::kZippedJsonMessage;
    bool wan = false;
};

/** One packet as received: its header, a copy of its bytes (for a message, the decoded message). */
struct ReceivedPacket {
    PacketHeader header;
    std::vector<std::uint8_t> bytes;      ///< the record's size-word bytes (fixed-layout packets)
    ObjectRef<MessageAttributes> message; ///< attribute messages that decoded; null otherwise
    std::string name;                     ///< the message's name; empty for other packets

    std::int32_t code() const { return header.code; }
    bool isMessage() const { return PacketCode::isAttributeMessage(header.code); }
    /** The parameter packet through the checked reader; false when it is none. The views point into
        bytes. */
    bool readParam(ParamPacketView& out) const { return readParamPacket(bytes.data(), bytes.size(), out); }
};

/** A client endpoint registered with the process's network manager while it lives. Main thread only. */
class TestClient : public ITrunnelPacketHandler {
public:
    TestClient() { UCGetNetworkManager()->addPacketHandler(&id, this); }
    ~TestClient() override { UCGetNetworkManager()->removePacketHandler(this); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    std::int32_t getId() const { return id; }

    // ---- sending ----

    /** Encodes message with the client's id as sender and sends it to serverId. */
    bool sendMessage(MessageAttributes& message, std::int32_t serverId,
                     std::int32_t encoding = PacketCode::kJsonMessage) {
        message.setArguments(Variant(id), Variant(serverId));
        Packet packet;
        if (!message.writePacket(packet, encoding)) return false;
        return UCGetNetworkManager()->send(&packet.getRecord(), 0) == kTrunnelOk;
    }
    /** A message by name with a target "url" (empty: none). */
    static ObjectRef<MessageAttributes> makeMessage(const char* name, const char* url = "") {
        auto message = makeRef<MessageAttributes>(name);
        if (url && *url) Attributes::setStringValue(*message, "url", url);
        return message;
    }
    /** "Subscribe" with the texts, the encoding and the WAN flag of subscription. */
    bool subscribe(std::int32_t serverId, const Subscription& subscription = {}) {
        auto message = makeMessage("Subscribe");
        Attributes::setString(*message, "clientName", String(subscription.name.c_str()));
        Attributes::setString(*message, "clientInternalName", String(subscription.internalName.c_str()));
        Attributes::setString(*message, "clientType", String(subscription.type.c_str()));
        Attributes::setString(*message, "clientDescription", String(subscription.description.c_str()));
        Attributes::setString(*message, "clientIdentifier", String(subscription.identifier.c_str()));
        Attributes::setString(*message, "clientOptions", String(subscription.options.c_str()));
        if (subscription.encoding != 0)
            Attributes::setInt64Value(*message, "clientEncoding", subscription.encoding);
        if (subscription.wan) Attributes::setInt64Value(*message, "clientWANConnection", 1);
        return sendMessage(*message, serverId);
    }
    bool unsubscribe(std::int32_t serverId) {
        auto message = makeMessage("Unsubscribe");
        return sendMessage(*message, serverId);
    }
    /** Sends bytes as they are after writing the client's id as sender and serverId as target. */
    bool sendRaw(std::vector<std::uint8_t> bytes, std::int32_t serverId) {
        if (bytes.size() < PacketHeader::kSize) return false;
        PacketHeader header;
        PacketHeader::read(bytes.data(), bytes.size(), header);
        header.senderId = id;
        header.targetId = serverId;
        header.write(bytes.data());
        return UCGetNetworkManager()->send(bytes.data(), 0) == kTrunnelOk;
    }
    /** A built parameter packet (ids set here). */
    bool sendParam(ParamPacketBuffer packet, std::int32_t serverId) {
        packet.setEndpoints(id, serverId);
        return UCGetNetworkManager()->send(packet.data(), 0) == kTrunnelOk;
    }
    /** A bare 16-byte packet of code (e.g. "KA", "FR" are longer: use sendRaw). */
    bool sendHeaderOnly(std::int32_t code, std::int32_t serverId) {
        std::vector<std::uint8_t> bytes(PacketHeader::kSize);
        PacketHeader{code, PacketHeader::kSize, 0, 0}.write(bytes.data());
        return sendRaw(std::move(bytes), serverId);
    }

    // ---- received ----

    const std::vector<ReceivedPacket>& getReceived() const TZ_REQUIRES(theMainThread) { return received; }
    void clear() {
        TZ_ASSERT_MAIN_THREAD();
        received.clear();
    }
    /** The names of the received messages, in order. */
    std::vector<std::string> messageNames() const TZ_REQUIRES(theMainThread) {
        std::vector<std::string> names;
        for (const ReceivedPacket& packet : received)
            if (packet.isMessage()) names.push_back(packet.name);
        return names;
    }
    /** The occurrence-th received packet with this message name, or null. */
    const ReceivedPacket* findMessage(const char* name, std::int32_t occurrence = 0) const
        TZ_REQUIRES(theMainThread) {
        for (const ReceivedPacket& packet : received)
            if (packet.isMessage() && packet.name == name && occurrence-- == 0) return &packet;
        return nullptr;
    }
    std::int32_t countMessages(const char* name) const TZ_REQUIRES(theMainThread) {
        std::int32_t count = 0;
        for (const ReceivedPacket& packet : received)
            if (packet.isMessage() && packet.name == name) ++count;
        return count;
    }
    std::int32_t countCode(std::int32_t code) const TZ_REQUIRES(theMainThread) {
        std::int32_t count = 0;
        for (const ReceivedPacket& packet : received)
            if (packet.code() == code) ++count;
        return count;
    }
    /** The codes of the received packets as two-letter texts, in order ("JM", "PV", ...). */
    std::vector<std::string> codes() const TZ_REQUIRES(theMainThread) {
        std::vector<std::string> list;
        for (const ReceivedPacket& packet : received)
            list.push_back(codeText(packet.code()));
        return list;
    }
    static std::string codeText(std::int32_t code) {
        return {static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
    }

    // ITrunnelPacketHandler
    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        TZ_ASSERT_MAIN_THREAD();
        ReceivedPacket entry;
        if (!PacketHeader::read(packet, PacketHeader::kSize, entry.header)) return 0;
        const auto* begin = static_cast<const std::uint8_t*>(packet);
        entry.bytes.assign(begin, begin + entry.header.size);
        if (entry.isMessage()) {
            entry.message = MessageAttributes::decode(packet, static_cast<std::size_t>(entry.header.size));
            if (entry.message) entry.name = entry.message->getName().str();
        }
        received.push_back(std::move(entry));
        return 0;
    }

private:
    std::int32_t id = 0;
    std::vector<ReceivedPacket> received TZ_GUARDED_BY(theMainThread);
};

} // namespace tz::test
