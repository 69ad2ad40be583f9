// Test helpers for packet records: building them byte by byte (little-endian, as every record), a handler
// that keeps what it is handed, and the message a main-queue turn is posted with.
#pragma once

#include "platform/trunnel/NetworkManager.h"

#include "platform/base/Counted.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {

using Bytes = std::vector<std::uint8_t>;

inline void putInt32(Bytes& bytes, std::size_t offset, std::int32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

inline std::int32_t getInt32(const void* record, std::size_t offset) {
    const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
    return static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                     static_cast<std::uint32_t>(bytes[3]) << 24);
}

/** A record of size bytes (at least a header's): the header filled, the rest a pattern, so that a byte
    lost or moved on the way shows. */
inline Bytes makeRecord(std::int32_t code, std::int32_t size, std::int32_t sender, std::int32_t target) {
    Bytes bytes(static_cast<std::size_t>(std::max(size, 16)), 0);
    putInt32(bytes, 0, code);
    putInt32(bytes, 4, size);
    putInt32(bytes, 8, sender);
    putInt32(bytes, 12, target);
    for (std::size_t i = 16; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

/** A body-carrying record (size bytes) pointing at body; an empty body is a null address. */
inline Bytes makeBodyRecord(std::int32_t code, std::int32_t size, std::int32_t sender, std::int32_t target,
                            const std::string& body) {
    Bytes bytes = makeRecord(code, size, sender, target);
    const char* address = body.empty() ? nullptr : body.data();
    std::memcpy(bytes.data() + 16, &address, sizeof(address));
    putInt32(bytes, 24, static_cast<std::int32_t>(body.size()));
    putInt32(bytes, 28, 0);
    return bytes;
}

/** A packet as a handler was handed it, copied during the call. */
struct Received {
    std::int32_t endpoint = 0;   ///< the context's endpoint id (-1 without a context)
    std::int32_t route = 0;      ///< the context's route (-1 without a context)
    std::int64_t receivedAt = 0; ///< the context's time of reading
    std::int32_t code = 0;
    std::int32_t sender = 0;
    std::int32_t target = 0;
    Bytes record;
    std::string body;
    bool bodyAddressNull = false;
    std::thread::id thread;
};

/** Keeps what it is handed; may run an action on each packet. */
class RecordingHandler : public ITrunnelPacketHandler {
public:
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        Received received;
        received.endpoint = context ? context->endpointId : -1;
        received.route = context ? context->route : -1;
        received.receivedAt = context ? context->receivedAt : 0;
        received.code = getInt32(packet, 0);
        received.sender = getInt32(packet, 8);
        received.target = getInt32(packet, 12);
        const std::int32_t size = getInt32(packet, 4);
        received.record.assign(static_cast<const std::uint8_t*>(packet),
                               static_cast<const std::uint8_t*>(packet) + size);
        if (trunnelCodeHasBody(received.code) && size >= 32) {
            const char* body = nullptr;
            std::memcpy(&body, received.record.data() + 16, sizeof(body));
            received.bodyAddressNull = body == nullptr;
            if (body) received.body.assign(body, static_cast<std::size_t>(getInt32(packet, 24)));
        }
        received.thread = std::this_thread::get_id();
        packets.push_back(std::move(received));
        if (onPacket) onPacket(packets.back());
        return 0;
    }

    std::vector<Received> packets;
    std::function<void(const Received&)> onPacket;
};

/** What the message factory makes for a delivery turn; the turn never reads it. */
class TurnMessage : public Counted<IMessage> {
public:
    const MutableCString& getID() const override { std::abort(); }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { std::abort(); }
};

/** Installs a message factory for one test, and counts the delivery turns posted meanwhile. */
struct CountedTurns {
    CountedTurns() : before(trunnelDeliveryTurnsPostedForTesting()) {
        ZorvResetSignalHandler();
        ZorvSetMessageFactory([](const char*) -> IMessage* { return new TurnMessage; });
    }
    ~CountedTurns() {
        ZorvSetMessageFactory({});
        ZorvResetSignalHandler();
    }
    CountedTurns(const CountedTurns&) = delete;
    CountedTurns& operator=(const CountedTurns&) = delete;

    int made() const { return static_cast<int>(trunnelDeliveryTurnsPostedForTesting() - before); }

private:
    const std::uint64_t before;
};

} // namespace tz::test
