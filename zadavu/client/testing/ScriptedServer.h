// A raw server endpoint on the in-process route for client tests: it records what clients send (messages
// decoded, parameter packets kept for the checked reader) and sends scripted messages and packets back. The
// packets are recorded and delivered as the server tests' client endpoint does (TestClient.h).
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/testing/TestClient.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz::test {

/** The keys of a received message in order, "id" first; empty for other packets. */
inline std::vector<std::string> messageKeys(const ReceivedPacket& packet) {
    std::vector<std::string> list;
    if (!packet.message) return list;
    for (std::int32_t index = 0; index < packet.message->countAttributes(); ++index) {
        MutableCString key;
        if (packet.message->getAttributeName(key, index)) list.emplace_back(key.str());
    }
    return list;
}

/** A server endpoint, running while the object lives. Main thread only. */
class ScriptedServer : public ITrunnelPacketHandler {
public:
    ScriptedServer() {
        TrunnelServiceRecord record;
        record.name = "Scripted Server";
        record.category = "Test";
        running = UCGetNetworkManager()->startServer(&id, this, &record, 0, 0) == kTrunnelOk;
    }
    ~ScriptedServer() override {
        if (running) UCGetNetworkManager()->stopServer(this);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    bool isRunning() const { return running; }
    std::int32_t getId() const { return id; }

    // ---- sending to a client ----

    /** A message by name with a target "url" (empty: none). */
    static ObjectRef<MessageAttributes> makeMessage(const char* name, const char* url = "") {
        auto message = makeRef<MessageAttributes>(name);
        if (url && *url) Attributes::setString(*message, "url", String(url));
        return message;
    }
    /** Encodes message with this server as sender. */
    bool sendMessage(const MessageAttributes& message, std::int32_t clientId,
                     std::int32_t encoding = PacketCode::kZippedJsonMessage) {
        Packet packet;
        if (!message.writePacket(packet, encoding)) return false;
        packet.setEndpoints(id, clientId);
        return UCGetNetworkManager()->send(&packet.getRecord(), 0) == kTrunnelOk;
    }
    /** A built parameter packet (ids set here). */
    bool sendParam(ParamPacketBuffer packet, std::int32_t clientId) {
        packet.setEndpoints(id, clientId);
        return UCGetNetworkManager()->send(packet.data(), 0) == kTrunnelOk;
    }
    /** Bytes as they are, after the ids are written (the size word must match the bytes). */
    bool sendRaw(std::vector<std::uint8_t> bytes, std::int32_t clientId) {
        PacketHeader header;
        if (!PacketHeader::read(bytes.data(), bytes.size(), header)) return false;
        header.senderId = id;
        header.targetId = clientId;
        header.write(bytes.data());
        return UCGetNetworkManager()->send(bytes.data(), 0) == kTrunnelOk;
    }
    /** A packet of code with size bytes, zero after the header. */
    bool sendZeroPacket(std::int32_t code, std::int32_t size, std::int32_t clientId) {
        std::vector<std::uint8_t> bytes(
            static_cast<std::size_t>(size < PacketHeader::kSize ? PacketHeader::kSize : size));
        PacketHeader{code, static_cast<std::int32_t>(bytes.size()), 0, 0}.write(bytes.data());
        return sendRaw(std::move(bytes), clientId);
    }

    // ---- what clients sent ----

    const std::vector<ReceivedPacket>& getReceived() const TZ_REQUIRES(theMainThread) { return received; }
    void clear() {
        TZ_ASSERT_MAIN_THREAD();
        received.clear();
    }
    /** The occurrence-th message of that name, or null. */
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
    /** The codes received, as two-letter texts, in order. */
    std::vector<std::string> codes() const TZ_REQUIRES(theMainThread) {
        std::vector<std::string> list;
        for (const ReceivedPacket& packet : received)
            list.push_back(TestClient::codeText(packet.code()));
        return list;
    }
    /** The parameter packets received, read through the checked reader (views into the records kept
        here: valid until clear or the next delivery). Packets that fail the reader are left out. */
    std::vector<ParamPacketView> paramPackets() const TZ_REQUIRES(theMainThread) {
        std::vector<ParamPacketView> list;
        for (const ReceivedPacket& packet : received) {
            ParamPacketView view;
            if (isParamPacketCode(packet.code()) && packet.readParam(view)) list.push_back(view);
        }
        return list;
    }

    // ITrunnelPacketHandler
    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        TZ_ASSERT_MAIN_THREAD();
        ReceivedPacket entry;
        if (!PacketHeader::read(packet, PacketHeader::kSize, entry.header)) return 0;
        const auto* begin = static_cast<const std::uint8_t*>(packet);
        entry.bytes.assign(begin, begin + (entry.header.size < PacketHeader::kSize ? PacketHeader::kSize
                                                                                   : entry.header.size));
        if (entry.isMessage()) {
            entry.message = MessageAttributes::decode(packet, entry.bytes.size());
            if (entry.message) entry.name = entry.message->getName().str();
        }
        received.push_back(std::move(entry));
        return 0;
    }

private:
    std::int32_t id = 0;
    bool running = false;
    std::vector<ReceivedPacket> received TZ_GUARDED_BY(theMainThread);
};

} // namespace tz::test
