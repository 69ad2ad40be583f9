/*
 * Fills a packet's record from the buffer it takes over.
 */
#include "zadavu/protocol/Packet.h"

namespace tz {

void Packet::takeBody(MemoryStreamBuffer&& bytes) {
    buffer = std::move(bytes);
    // Read after the move, so the address is that of the packet's own buffer.
    record.body = buffer.getSize() > 0 ? buffer.getBuffer() : nullptr;
    record.bodyLength = static_cast<std::uint32_t>(buffer.getSize());
}

} // namespace tz
