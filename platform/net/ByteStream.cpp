#include "platform/net/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace tz::net {

std::int32_t ByteStream::read(void* destination, std::int32_t count) {
    if (count <= 0 || position >= bytes.size()) return 0;
    const std::size_t n = std::min(bytes.size() - position, static_cast<std::size_t>(count));
    std::memcpy(destination, bytes.data() + position, n);
    position += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t ByteStream::write(const void* source, std::int32_t count) {
    if (count < 0) return -1;
    const std::size_t n = static_cast<std::size_t>(count);
    if (position + n > bytes.size()) bytes.resize(position + n);
    std::memcpy(bytes.data() + position, source, n);
    position += n;
    return count;
}

std::int64_t ByteStream::seek(std::int64_t offset, std::int32_t mode) {
    const std::int64_t base = mode == kSeekSet       ? 0
                              : mode == kSeekCurrent ? static_cast<std::int64_t>(position)
                                                     : static_cast<std::int64_t>(bytes.size());
    position =
        static_cast<std::size_t>(std::clamp<std::int64_t>(base + offset, 0, std::int64_t(bytes.size())));
    return static_cast<std::int64_t>(position);
}

bool ByteStream::setSize(std::int32_t size) {
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    position = std::min(position, bytes.size());
    return true;
}

bool ByteStream::allocate(std::int32_t capacity) {
    if (capacity < 0) return false;
    bytes.reserve(static_cast<std::size_t>(capacity));
    return true;
}

bool readStream(IStream& stream, std::string& out, std::int64_t limit) {
    char block[16384];
    for (;;) {
        const std::int32_t got = stream.read(block, sizeof block);
        if (got < 0) return false;
        if (got == 0) return true;
        if (static_cast<std::int64_t>(out.size()) + got > limit) return false;
        out.append(block, static_cast<std::size_t>(got));
    }
}

} // namespace tz::net
