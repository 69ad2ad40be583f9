// Fuzz target: received attribute messages. The first byte picks the packet code (one of the four
// encodings, or for values from 4 on a code that is none), the rest is the body. A message that decodes
// is encoded again in every encoding and decoded back.
#include "fuzz/FuzzSupport.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/MessageCodecState.h"
#include "zadavu/protocol/Packet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    if (size == 0) return 0;
    // Small inputs may inflate to much: a low limit keeps runs fast and still exercises the refusal.
    MessageCodecState::forThisThread().setInflateLimit(1 << 20);
    static constexpr std::int32_t kCodes[] = {PacketCode::kJsonMessage, PacketCode::kUBJsonMessage,
                                              PacketCode::kZippedJsonMessage,
                                              PacketCode::kZippedUBJsonMessage};
    const std::int32_t code = data[0] < 4 ? kCodes[data[0]] : makePacketCode('P', static_cast<char>(data[0]));
    // The body in a block of its own, so reading past it is caught.
    std::vector<std::uint8_t> body(data + 1, data + size);
    AttributeMessageRecord record;
    record.header = {code, AttributeMessageRecord::kSize, 1, 2};
    record.body = body.empty() ? nullptr : body.data();
    record.bodyLength = static_cast<std::uint32_t>(body.size());

    auto message = MessageAttributes::decode(&record, sizeof record);
    if (!message) return 0;
    (void)message->getName();
    (void)message->getUrl();
    for (std::int32_t encoding : kCodes) {
        Packet packet;
        if (!message->writePacket(packet, encoding)) continue; // a list too deep to write is refused
        (void)MessageAttributes::decode(&packet.getRecord(), sizeof(AttributeMessageRecord));
    }
    return 0;
}
