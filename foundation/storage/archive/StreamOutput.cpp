#include "foundation/storage/archive/StreamOutput.h"

#include "foundation/storage/archive/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace tz {

namespace {
// Room beyond the flush size, so that the pieces that end a block rarely make the buffer grow.
constexpr std::size_t kGatherSize = StreamOutput::kFlushSize + 1024;
// The first room: most outputs are a few hundred bytes (a preset's description), and a block of
// kGatherSize for each came from the heap's slow path; a larger output doubles it.
constexpr std::size_t kFirstGatherSize = 1024;
constexpr std::int64_t kMostInMemory = std::numeric_limits<std::int32_t>::max();
} // namespace

StreamOutput::StreamOutput(IStream& stream) : stream(stream) {
    auto* memoryStream = dynamic_cast<MemoryStream*>(&stream);
    MemoryStreamBuffer* buffer = memoryStream ? &memoryStream->getStreamBuffer() : nullptr;
    if (buffer && buffer->ownsBuffer() && buffer->getGrowthStep() > 0) {
        // Written in place: the block grows when the first piece asks for room.
        memory = buffer;
        bytes = memory->writePointer();
        capacity = bytes ? static_cast<std::size_t>(memory->getCapacity() - memory->tell()) : 0;
    } else {
        gathered = std::make_unique_for_overwrite<char[]>(kFirstGatherSize);
        bytes = gathered.get();
        capacity = kFirstGatherSize;
    }
}

StreamOutput::~StreamOutput() {
    if (memory && quadrupled) memory->trim();
}

void StreamOutput::append(const void* data, std::size_t count) {
    std::memcpy(room(count), data, count);
    used += count;
}

bool StreamOutput::flush() {
    if (failed) return false;
    if (memory) { // the bytes are in place already
        memory->wrote(static_cast<std::int32_t>(used));
        bytes += used;
        capacity -= used;
        used = 0;
        return true;
    }
    // In pieces a 32-bit count holds: one long text can fill the buffer past that.
    constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;
    for (std::size_t done = 0; done < used;) {
        const auto size = static_cast<std::int32_t>(std::min(kMostPerWrite, used - done));
        if (stream.write(bytes + done, size) != size) return fail();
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
    if (memory) {
        // Documents run to megabytes: the block doubles, which copies half as much as the stream's own
        // steps of a half. From a mebibyte on it quadruples, which copies a third as much as doubling (each
        // copy writes memory the document has not touched yet), and gives back what it did not fill when
        // the output goes. Past what a memory stream holds the bytes are gathered, and handing them on
        // fails.
        const std::int64_t start = memory->tell();
        const auto end = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) + used + count);
        const std::int64_t block = memory->getCapacity();
        const bool quadruple = block >= kQuadrupleFrom;
        const std::int64_t grown =
            std::max<std::int64_t>((quadruple ? 4 : 2) * block, static_cast<std::int64_t>(kFlushSize));
        if (count <= static_cast<std::size_t>(kMostInMemory) && end <= kMostInMemory &&
            memory->reserve(static_cast<std::int32_t>(std::min(std::max(end, grown), kMostInMemory)))) {
            quadrupled = quadrupled || quadruple;
            bytes = memory->writePointer();
            capacity = static_cast<std::size_t>(memory->getCapacity() - start);
            return;
        }
        gatherFromNowOn(count);
        return;
    }
    const std::size_t wanted = std::max(capacity * 2, used + count);
    auto larger = std::make_unique_for_overwrite<char[]>(wanted);
    std::memcpy(larger.get(), bytes, used);
    gathered = std::move(larger);
    bytes = gathered.get();
    capacity = wanted;
}

void StreamOutput::gatherFromNowOn(std::size_t count) {
    const std::size_t wanted = std::max(kGatherSize, used + count);
    gathered = std::make_unique_for_overwrite<char[]>(wanted);
    if (used > 0) std::memcpy(gathered.get(), bytes, used);
    bytes = gathered.get();
    capacity = wanted;
    memory = nullptr;
}

} // namespace tz
