// The position arithmetic of the system library's streams over bytes in memory, shared by the memory
// stream and the package's item buffers.
#pragma once

#include "platform/base/Stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tz::bytecursor {

/** Reads up to count bytes of bytes (a contiguous container of char) at position, moving it on. */
template <class Bytes>
std::int32_t read(const Bytes& bytes, std::size_t& position, void* destination, std::int32_t count) {
    if (count <= 0) return 0;
    if (!destination) return -1;
    if (position >= bytes.size()) return 0;
    const std::size_t taken = std::min(static_cast<std::size_t>(count), bytes.size() - position);
    std::memcpy(destination, bytes.data() + position, taken);
    position += taken;
    return static_cast<std::int32_t>(taken);
}

/** Writes count bytes at position, growing bytes up to limit bytes; -1 and nothing written past it. */
template <class Bytes>
std::int32_t write(Bytes& bytes, std::size_t& position, const void* source, std::int32_t count,
                   std::size_t limit) {
    if (count < 0 || (count > 0 && !source)) return -1;
    const std::size_t end = position + static_cast<std::size_t>(count);
    if (end > limit) return -1;
    if (end > bytes.size()) bytes.resize(end);
    if (count > 0) std::memcpy(bytes.data() + position, source, static_cast<std::size_t>(count));
    position = end;
    return count;
}

/** Moves position by IStream's seek modes, kept within 0 .. size; -1 (position unchanged) for an unknown
    mode, a target before the start or one past what 64 bits hold. */
inline std::int64_t seek(std::size_t size, std::size_t& position, std::int64_t offset, std::int32_t mode) {
    std::int64_t base;
    switch (mode) {
    case IStream::kSeekSet:
        base = 0;
        break;
    case IStream::kSeekCurrent:
        base = static_cast<std::int64_t>(position);
        break;
    case IStream::kSeekEnd:
        base = static_cast<std::int64_t>(size);
        break;
    default:
        return -1;
    }
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
        return -1;
    position =
        static_cast<std::size_t>(std::min<std::int64_t>(base + offset, static_cast<std::int64_t>(size)));
    return static_cast<std::int64_t>(position);
}

} // namespace tz::bytecursor
