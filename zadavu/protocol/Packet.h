// Packet: an outgoing attribute message, its record and the body bytes it owns.
#pragma once

#include "foundation/storage/archive/MemoryStream.h"
#include "zadavu/protocol/PacketHeader.h"

namespace tz {

/** The record handed to the transport's send call and the buffer its body points into. Senders keep a
    packet only until the send call returns (the transport copies what it keeps). Not copyable: the record
    points into the packet's own buffer. */
class Packet {
public:
    Packet() = default;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    AttributeMessageRecord& getRecord() { return record; }
    const AttributeMessageRecord& getRecord() const { return record; }
    PacketHeader& getHeader() { return record.header; }
    const void* getBody() const { return record.body; }
    std::uint32_t getBodyLength() const { return record.bodyLength; }
    /** Whether the packet owns its body bytes (and frees them when it goes). */
    bool ownsBody() const { return buffer.ownsBuffer(); }

    /** Takes bytes (their block and their size) as the body; body and bodyLength point at them. */
    void takeBody(MemoryStreamBuffer&& bytes);
    /** Sets the ids of the header. */
    void setEndpoints(std::int32_t senderId, std::int32_t targetId) {
        record.header.senderId = senderId;
        record.header.targetId = targetId;
    }

private:
    AttributeMessageRecord record;
    MemoryStreamBuffer buffer;
};

} // namespace tz
