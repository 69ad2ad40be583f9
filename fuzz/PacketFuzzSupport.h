// Shared part of the fuzz targets of received packets: the input as a series of packets, each delivered to
// a handler as the transport delivers it, and an endpoint that takes whatever is sent to it.
#pragma once

#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tz::fuzz {

/** One packet of an input: its code and the bytes after its header (for a message, its body). */
struct InputPacket {
    std::int32_t code = 0;
    std::vector<std::uint8_t> body;
};

/** The most packets one input delivers. */
inline constexpr std::size_t kMaxInputPackets = 64;

/** The packets of an input: each is its two code letters, its body length (16 bits, little-endian) and its
    body; a last packet that runs short takes what is left. */
inline std::vector<InputPacket> readInputPackets(const std::uint8_t* data, std::size_t size) {
    std::vector<InputPacket> packets;
    std::size_t at = 0;
    while (size - at >= 4 && packets.size() < kMaxInputPackets) {
        InputPacket packet;
        packet.code = makePacketCode(static_cast<char>(data[at]), static_cast<char>(data[at + 1]));
        const std::size_t length = data[at + 2] | (std::size_t{data[at + 3]} << 8);
        at += 4;
        const std::size_t taken = length < size - at ? length : size - at;
        packet.body.assign(data + at, data + at + taken);
        at += taken;
        packets.push_back(std::move(packet));
    }
    return packets;
}

/** A packet in the input's form (the seeds). */
inline std::string inputPacket(std::int32_t code, const void* body, std::size_t length) {
    std::string bytes;
    bytes += static_cast<char>((code >> 8) & 0xFF);
    bytes += static_cast<char>(code & 0xFF);
    bytes += static_cast<char>(length & 0xFF);
    bytes += static_cast<char>((length >> 8) & 0xFF);
    bytes.append(static_cast<const char*>(body), length);
    return bytes;
}

/** Hands packet to handler as the transport does: a message as its 32-byte record pointing at the body,
    any other code as the header and body in one block of exactly the size its size word gives. */
inline void deliverInputPacket(ITrunnelPacketHandler& handler, const InputPacket& packet, std::int32_t sender,
                               std::int32_t target) {
    const TrunnelContext context{target, 1};
    // The body in a block of its own, so reading past it is caught.
    const std::vector<std::uint8_t> body = packet.body;
    if (PacketCode::isAttributeMessage(packet.code)) {
        AttributeMessageRecord record;
        record.header = {packet.code, AttributeMessageRecord::kSize, sender, target};
        record.body = body.empty() ? nullptr : body.data();
        record.bodyLength = static_cast<std::uint32_t>(body.size());
        handler.handlePacket(&context, &record);
        return;
    }
    std::vector<std::uint8_t> bytes(PacketHeader::kSize + body.size());
    PacketHeader{packet.code, static_cast<std::int32_t>(bytes.size()), sender, target}.write(bytes.data());
    std::copy(body.begin(), body.end(), bytes.begin() + PacketHeader::kSize);
    handler.handlePacket(&context, bytes.data());
}

/** Delivers what the network manager has queued, also what is sent meanwhile, in bounded rounds. */
inline void deliverQueued() {
    for (std::int32_t round = 0; round < 64 && trunnelQueuedPacketCountForTesting() > 0; ++round)
        UCGetNetworkManager()->idle();
}

} // namespace tz::fuzz
