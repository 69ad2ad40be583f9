/*
 * Strings and their length prefixes all pass through the virtual readBytes and writeBytes, so an
 * override of those two sees every byte. A short count fails the whole operation without
 * rewinding, which leaves the stream partway through the string.
 */
#include "foundation/storage/archive/BinaryStream.h"

#include <algorithm>
#include <cstring>

namespace tz {

std::int32_t BinaryStream::readBytes(void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    return stream.read(buffer, count);
}

std::int32_t BinaryStream::writeBytes(const void* buffer, std::int32_t count) {
    return stream.write(buffer, count);
}

bool BinaryStream::readLength(std::int32_t& length) {
    std::uint8_t byte = 0;
    if (readBytes(&byte, 1) != 1) return false;
    std::int32_t value = byte & 0x7F;
    // Each further byte shifts the value up by 7 bits: 0x82 0x2C gives 2, then 2 * 128 + 44 = 300.
    // Four groups fill 28 bits, so the value cannot turn negative.
    for (int read = 1; (byte & 0x80) && read < kMaxPrefixBytes; ++read) {
        if (readBytes(&byte, 1) != 1) return false;
        value = (value << 7) | (byte & 0x7F);
    }
    length = value;
    return true;
}

bool BinaryStream::writeLength(std::int32_t length) {
    if (length < 0 || length > kMaxStringLength) return false;
    std::uint8_t bytes[kMaxPrefixBytes];
    const auto count = static_cast<std::int32_t>(putLength(bytes, length) - bytes);
    return writeBytes(bytes, count) == count;
}

bool BinaryStream::readString(MutableCString& out) {
    std::int32_t remaining = 0;
    if (!readLength(remaining)) return false;
    char chunk[512];
    while (remaining > 0) {
        const std::int32_t count = std::min<std::int32_t>(remaining, sizeof chunk);
        if (readBytes(chunk, count) != count) return false;
        out.append(chunk, count);
        remaining -= count;
    }
    return true;
}

bool BinaryStream::writeString(const char* text, std::int32_t length) {
    if (!text) text = "";
    if (length < 0) {
        const std::size_t n = std::strlen(text);
        // Compared before the cast, which could turn a huge length into a small or negative one.
        if (n > static_cast<std::size_t>(kMaxStringLength)) return false;
        length = static_cast<std::int32_t>(n);
    }
    if (!writeLength(length)) return false;
    // An empty string is complete with its prefix, a single zero byte.
    return length == 0 || writeBytes(text, length) == length;
}

} // namespace tz
