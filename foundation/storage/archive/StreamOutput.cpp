#include "foundation/storage/archive/StreamOutput.h"

#include "foundation/storage/archive/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace tz {

// Room beyond the flush size, so that the pieces that end a block rarely make the buffer grow.
StreamOutput::StreamOutput(IStream& stream)
    : stream(stream), bytes(std::make_unique_for_overwrite<char[]>(kFlushSize + 1024)),
      capacity(kFlushSize + 1024) {
    if (auto* memoryStream = dynamic_cast<MemoryStream*>(&stream)) memory = &memoryStream->getStreamBuffer();
}

void StreamOutput::append(const void* data, std::size_t count) {
    std::memcpy(room(count), data, count);
    used += count;
}

bool StreamOutput::flush() {
    if (failed) return false;
    if (memory) {
        // Documents run to megabytes: a memory stream they are written to doubles when it grows, which
        // copies half as much as its own steps of a half. (When it cannot, the write below fails.)
        constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
        const std::int64_t end = memory->tell() + static_cast<std::int64_t>(used);
        const std::int64_t held = memory->getCapacity();
        if (end > held && end <= kMost)
            (void)memory->reserve(static_cast<std::int32_t>(std::min(std::max(end, 2 * held), kMost)));
    }
    // In pieces a 32-bit count holds: one long text can fill the buffer past that.
    constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;
    for (std::size_t done = 0; done < used;) {
        const auto size = static_cast<std::int32_t>(std::min(kMostPerWrite, used - done));
        if (stream.write(bytes.get() + done, size) != size) return fail();
        done += static_cast<std::size_t>(size);
    }
    used = 0;
    return true;
}

bool StreamOutput::fail() {
    failed = true;
    used = 0;
    return false;
}

void StreamOutput::grow(std::size_t count) {
    const std::size_t wanted = std::max(capacity * 2, used + count);
    auto larger = std::make_unique_for_overwrite<char[]>(wanted);
    std::memcpy(larger.get(), bytes.get(), used);
    bytes = std::move(larger);
    capacity = wanted;
}

} // namespace tz
