// BinaryStream: raw byte reads and writes over an IStream, and strings with a length prefix.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "platform/base/Stream.h"

#include <cstdint>

namespace tz {

/** Reads and writes through a stream it does not own.

    A string is stored as a length prefix and then that many bytes, without terminator. The prefix holds
    the length in groups of 7 bits, the most significant group first (not the little-end-first order of
    LEB128): every byte but the last has its top bit set. At most 4 bytes are read; the fourth ends the
    prefix whatever its top bit says, so lengths go up to 2^28 - 1. Reading never allocates more than the
    stream actually delivers. */
class BinaryStream {
public:
    static constexpr std::int32_t kMaxStringLength = (1 << 28) - 1;
    static constexpr std::int32_t kMaxPrefixBytes = 4;

    explicit BinaryStream(IStream& stream) : stream(stream) {}
    virtual ~BinaryStream() = default;
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    /** Answers the number of bytes the stream moved (0 for count <= 0). */
    virtual std::int32_t readBytes(void* buffer, std::int32_t count);
    /** Answers the number of bytes the stream moved; -1 when it failed. */
    virtual std::int32_t writeBytes(const void* buffer, std::int32_t count);

    /** Reads a length prefix; false when the stream ends inside it. */
    [[nodiscard]] bool readLength(std::int32_t& length);
    /** Writes the shortest prefix for length; false for a length outside 0..kMaxStringLength or a short
        write. */
    [[nodiscard]] bool writeLength(std::int32_t length);
    /** The shortest prefix for length (0..kMaxStringLength) put at to (room: kMaxPrefixBytes); answers its
        end. */
    static std::uint8_t* putLength(std::uint8_t* to, std::int32_t length) {
        for (int shift = 21; shift > 0; shift -= 7)
            if ((length >> shift) != 0) *to++ = static_cast<std::uint8_t>(0x80 | ((length >> shift) & 0x7F));
        *to++ = static_cast<std::uint8_t>(length & 0x7F);
        return to;
    }

    /** Reads one string and appends it to out (callers pass an empty one), in chunks of 512 bytes. False
        when the stream ends early; out then keeps the chunks already appended. */
    [[nodiscard]] bool readString(MutableCString& out);
    /** Writes length bytes of text (negative: up to its terminator) with their prefix; false for a length
       beyond kMaxStringLength or a short write. A null text is written as empty. */
    [[nodiscard]] bool writeString(const char* text, std::int32_t length = -1);

    IStream& getStream() const { return stream; }

private:
    IStream& stream;
};

} // namespace tz
