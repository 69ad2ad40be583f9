// The 16-byte header that starts every packet, the register of packet codes and the 32-byte record in
// which an attribute message travels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tz {

/** The little-endian 32-bit word at `at`: every word of a packet is written so. */
inline std::uint32_t readPacketWord(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

/** Writes value at `at` as a little-endian 32-bit word (one store on a little-endian machine). */
inline void writePacketWord(std::uint8_t* at, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof value);
    } else {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

/** The little-endian 16-bit half word at `at` (a parameter packet's flags). */
inline std::uint16_t readPacketHalf(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

/** Writes value at `at` as a little-endian 16-bit half word. */
inline void writePacketHalf(std::uint8_t* at, std::uint16_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof value);
    } else {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }
}

/** A packet code: the first letter in bits 8-15, the second in bits 0-7 ("JM" is 0x4A4D). */
constexpr std::int32_t makePacketCode(char first, char second) {
    return (static_cast<std::int32_t>(static_cast<unsigned char>(first)) << 8) |
           static_cast<std::int32_t>(static_cast<unsigned char>(second));
}

/** Every packet code of the system. */
namespace PacketCode {
// Attribute messages; the code says how the body is encoded.
inline constexpr std::int32_t kJsonMessage = makePacketCode('J', 'M');
inline constexpr std::int32_t kUBJsonMessage = makePacketCode('U', 'B');
inline constexpr std::int32_t kZippedJsonMessage = makePacketCode('Z', 'M');
inline constexpr std::int32_t kZippedUBJsonMessage = makePacketCode('Z', 'B');
// Parameter packets and the keep-alive.
inline constexpr std::int32_t kParamValue = makePacketCode('P', 'V');
inline constexpr std::int32_t kParamString = makePacketCode('P', 'S');
inline constexpr std::int32_t kParamColor = makePacketCode('P', 'C');
inline constexpr std::int32_t kParamEdit = makePacketCode('P', 'E');
inline constexpr std::int32_t kParamIncrement = makePacketCode('P', 'I');
inline constexpr std::int32_t kParamMenu = makePacketCode('P', 'M');
inline constexpr std::int32_t kParamList = makePacketCode('P', 'L');
inline constexpr std::int32_t kParamRange = makePacketCode('P', 'R');
inline constexpr std::int32_t kKeepAlive = makePacketCode('K', 'A');
// File transfer (the transport's file-transfer manager) and the server's file request.
inline constexpr std::int32_t kFileTransferA = makePacketCode('F', 'A');
inline constexpr std::int32_t kFileTransferD = makePacketCode('F', 'D');
inline constexpr std::int32_t kFileTransferS = makePacketCode('F', 'S');
inline constexpr std::int32_t kFileRequest = makePacketCode('F', 'R');
// Application packets (time, meters and others the host application handles).
inline constexpr std::int32_t kTime = makePacketCode('T', 'C');
inline constexpr std::int32_t kMeterB = makePacketCode('M', 'B');
inline constexpr std::int32_t kMeterR = makePacketCode('M', 'R');
inline constexpr std::int32_t kMeterS = makePacketCode('M', 'S');
inline constexpr std::int32_t kApplicationBO = makePacketCode('B', 'O');
inline constexpr std::int32_t kApplicationMI = makePacketCode('M', 'I');
inline constexpr std::int32_t kApplicationLR = makePacketCode('L', 'R');
inline constexpr std::int32_t kApplicationDB = makePacketCode('D', 'B');

/** Every code above, in the register's order. */
inline constexpr std::int32_t kAll[] = {kJsonMessage,
                                        kUBJsonMessage,
                                        kZippedJsonMessage,
                                        kZippedUBJsonMessage,
                                        kParamValue,
                                        kParamString,
                                        kParamColor,
                                        kParamEdit,
                                        kParamIncrement,
                                        kParamMenu,
                                        kParamList,
                                        kParamRange,
                                        kKeepAlive,
                                        kFileTransferA,
                                        kFileTransferD,
                                        kFileTransferS,
                                        kFileRequest,
                                        kTime,
                                        kMeterB,
                                        kMeterR,
                                        kMeterS,
                                        kApplicationBO,
                                        kApplicationMI,
                                        kApplicationLR,
                                        kApplicationDB};

/** Whether code is one of the four attribute-message encodings. */
constexpr bool isAttributeMessage(std::int32_t code) {
    return code == kJsonMessage || code == kUBJsonMessage || code == kZippedJsonMessage ||
           code == kZippedUBJsonMessage;
}
/** Whether code is in the register. */
constexpr bool isKnown(std::int32_t code) {
    for (std::int32_t known : kAll)
        if (known == code) return true;
    return false;
}
} // namespace PacketCode

/** The header of every packet: four little-endian 32-bit integers. */
struct PacketHeader {
    static constexpr std::int32_t kSize = 16;

    std::int32_t code = 0;
    /** The full size of a fixed-layout packet, header included; 32 for an attribute message. */
    std::int32_t size = 0;
    std::int32_t senderId = 0;
    std::int32_t targetId = 0;

    /** Reads a header from the first 16 bytes at data; false (out unchanged) when fewer are given. Inline:
        every packet a server or client handles is read so. */
    static bool read(const void* data, std::size_t length, PacketHeader& out) {
        if (!data || length < static_cast<std::size_t>(kSize)) return false;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out.code = static_cast<std::int32_t>(readPacketWord(bytes));
        out.size = static_cast<std::int32_t>(readPacketWord(bytes + 4));
        out.senderId = static_cast<std::int32_t>(readPacketWord(bytes + 8));
        out.targetId = static_cast<std::int32_t>(readPacketWord(bytes + 12));
        return true;
    }
    /** Writes the 16 bytes of the header at data. */
    void write(void* data) const;
};
static_assert(sizeof(PacketHeader) == PacketHeader::kSize);

/** An attribute message as handed to the transport and delivered by it: the header (size 32), the address
    and length of the body bytes, and 4 zero bytes. The body belongs to the sender (or, when delivered,
    to the transport for the duration of the delivery). */
struct AttributeMessageRecord {
    static constexpr std::int32_t kSize = 32;

    PacketHeader header;
    const void* body = nullptr;
    std::uint32_t bodyLength = 0;
    std::uint32_t padding = 0;

    /** The record at data, checked: null (with a warning) when data is null, length is below 32, the size
        word is not 32, the code is not an attribute-message encoding, or a body of some length has no
        address. The record is read in place: it must be aligned as the transport delivers it. */
    static const AttributeMessageRecord* check(const void* data, std::size_t length);
};
static_assert(sizeof(void*) == 8, "the record's body address is 8 bytes wide");
static_assert(sizeof(AttributeMessageRecord) == AttributeMessageRecord::kSize);
static_assert(offsetof(AttributeMessageRecord, body) == 16);
static_assert(offsetof(AttributeMessageRecord, bodyLength) == 24);

} // namespace tz
