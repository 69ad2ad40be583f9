/*
 * Writes headers as little-endian words and checks a received attribute-message record before it
 * is used in place. The check goes from length to size word to code to body address; the first
 * failure is reported through PacketDrops and answered with null.
 */
#include "zadavu/protocol/PacketHeader.h"

#include "zadavu/protocol/PacketDrops.h"

namespace tz {
namespace {

void writeLittleEndian(unsigned char* at, std::int32_t value) {
    writePacketWord(at, static_cast<std::uint32_t>(value));
}

} // namespace

void PacketHeader::write(void* data) const {
    auto* bytes = static_cast<unsigned char*>(data);
    writeLittleEndian(bytes, code);
    writeLittleEndian(bytes + 4, size);
    writeLittleEndian(bytes + 8, senderId);
    writeLittleEndian(bytes + 12, targetId);
}

const AttributeMessageRecord* AttributeMessageRecord::check(const void* data, std::size_t length) {
    PacketHeader header;
    // The header read needs only 16 bytes, so a length of 16 to 31 passes it and is stopped by the
    // second test.
    if (!PacketHeader::read(data, length, header) || length < static_cast<std::size_t>(kSize)) {
        PacketDrops::report("Attribute message dropped: the record is shorter than %d bytes\n", kSize);
        return nullptr;
    }
    if (header.size != kSize) {
        PacketDrops::report("Attribute message dropped: size word %d, expected %d\n", header.size, kSize);
        return nullptr;
    }
    if (!PacketCode::isAttributeMessage(header.code)) {
        PacketDrops::report("Attribute message dropped: code 0x%04X is no message encoding\n",
                            static_cast<unsigned>(header.code));
        return nullptr;
    }
    // Nothing is copied: the result points into data and is valid only as long as that is.
    const auto* record = static_cast<const AttributeMessageRecord*>(data);
    // A null body of length 0 passes, as an empty message.
    if (record->bodyLength > 0 && !record->body) {
        PacketDrops::report("Attribute message dropped: a body of %u bytes without an address\n",
                            record->bodyLength);
        return nullptr;
    }
    return record;
}

} // namespace tz
