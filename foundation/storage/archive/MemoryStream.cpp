/*
 * Keeps a stream's bytes in one contiguous memory block with a read and write position.
 * GrowableBuffer handles the block, which is either owned and reallocated on demand or foreign
 * memory that is neither resized nor freed. MemoryStreamBuffer adds position and size on top and
 * keeps 0 <= position <= size <= capacity. Writing grows an owned block in multiples of
 * growthStep; a growthStep of 0 fixes the capacity. Moving or detaching hands the block on and
 * leaves an empty buffer that owns nothing.
 */
#include "foundation/storage/archive/MemoryStream.h"

#include "platform/text/Memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace tz {

namespace {
// Positions and sizes are 32-bit, while sums are formed in 64 bits and compared with this limit
// before they are narrowed.
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();

/** value rounded up to a multiple of step (value >= 1, step >= 1). */
std::int64_t roundUp(std::int64_t value, std::int64_t step) {
    // Taking one off first keeps exact multiples as they are: with step 8, 16 gives 15 - 7 + 8 =
    // 16, and 17 gives 16 - 0 + 8 = 24.
    const std::int64_t n = value - 1;
    return n - n % step + step;
}
} // namespace

// ---- GrowableBuffer ----------------------------------------------------------------------------------

bool GrowableBuffer::resize(std::int32_t newCapacity) {
    if (newCapacity < 0) return false;
    // Foreign memory can only be let go of, by asking for 0; any other capacity is refused.
    if (!owned) {
        if (newCapacity != 0) return false;
        data = nullptr;
        capacity = 0;
        return true;
    }
    if (newCapacity == 0) {
        core_free(data);
        data = nullptr;
        capacity = 0;
        return true;
    }
    // The reserve bytes are allocated on top and not counted in capacity. Adding as size_t keeps a
    // capacity near the 32-bit limit from overflowing.
    const std::size_t bytes = static_cast<std::size_t>(newCapacity) + static_cast<std::size_t>(reserve);
    void* grown = core_realloc(data, bytes);
    // The fields change only after success, so a failed resize leaves the old block in use.
    if (!grown) return false;
    data = grown;
    capacity = newCapacity;
    return true;
}

// ---- MemoryStreamBuffer ------------------------------------------------------------------------------

MemoryStreamBuffer::MemoryStreamBuffer(void* data, std::int32_t size) {
    if (!data || size <= 0) return;
    block.data = data;
    block.capacity = size;
    block.owned = false;
    // With no growth step, write and reserve fail at the end of the caller's memory instead of
    // trying to reallocate it.
    growthStep = 0;
    this->size = size;
}

MemoryStreamBuffer::~MemoryStreamBuffer() { freeBlock(); }

MemoryStreamBuffer::MemoryStreamBuffer(MemoryStreamBuffer&& other) noexcept { takeFrom(other); }

MemoryStreamBuffer& MemoryStreamBuffer::operator=(MemoryStreamBuffer&& other) noexcept {
    // On self-assignment freeBlock would release the very block that is to be taken over.
    if (this != &other) {
        freeBlock();
        takeFrom(other);
    }
    return *this;
}

void MemoryStreamBuffer::freeBlock() {
    if (block.owned && block.data) core_free(block.data);
    block = GrowableBuffer();
}

void MemoryStreamBuffer::takeFrom(MemoryStreamBuffer& other) {
    // The source is left with a block marked as not owned, so its destructor frees nothing.
    // Writing bytes to it fails until another buffer is moved in, because such a block refuses to
    // grow.
    block = std::exchange(other.block, GrowableBuffer{nullptr, 0, 0, false});
    growthStep = other.growthStep;
    position = std::exchange(other.position, 0);
    size = std::exchange(other.size, 0);
}

std::int32_t MemoryStreamBuffer::read(void* destination, std::int32_t count) {
    // Cuts the request to what is left: with size 10 and position 8, asking for 5 reads 2. At the
    // end, or for a negative count, the result is 0.
    count = std::min(count, size - position);
    if (count <= 0 || !destination) return 0;
    std::memcpy(destination, static_cast<const char*>(block.data) + position,
                static_cast<std::size_t>(count));
    position += count;
    return count;
}

std::int32_t MemoryStreamBuffer::write(const void* source, std::int32_t count) {
    if (count < 0 || (count > 0 && !source)) return -1;
    const std::int64_t end = std::int64_t{position} + count;
    if (end > kMaxSize) return -1;
    if (end > block.capacity) {
        if (growthStep <= 0) return -1;
        const std::int64_t capacity = block.capacity;
        // Grows by at least half the capacity, so that many small writes need few reallocations.
        // With capacity 100 and step 10, a write ending at 105 makes 150, and one ending at 200
        // makes 200.
        const std::int64_t grown = capacity + std::max<std::int64_t>(growthStep, capacity / 2);
        std::int64_t newCapacity = roundUp(std::max(grown, end), growthStep);
        // Near the 32-bit limit grow only as far as the write needs.
        if (newCapacity > kMaxSize) newCapacity = std::min(roundUp(end, growthStep), kMaxSize);
        if (!block.resize(static_cast<std::int32_t>(newCapacity))) return -1;
    }
    // An empty write may come with a null source or before a block exists, so memcpy is not called
    // for it.
    if (count > 0) {
        std::memcpy(static_cast<char*>(block.data) + position, source, static_cast<std::size_t>(count));
        position += count;
    }
    // Overwriting bytes in the middle leaves the size alone; only writing past the end extends it.
    if (position > size) size = position;
    return count;
}

std::int64_t MemoryStreamBuffer::seek(std::int64_t offset, std::int32_t mode) {
    std::int64_t base;
    switch (mode) {
    case IStream::kSeekSet:
        base = 0;
        break;
    case IStream::kSeekCurrent:
        base = position;
        break;
    case IStream::kSeekEnd:
        base = size;
        break;
    default:
        // An unknown mode does not move the position.
        return position;
    }
    // base is within 0..INT32_MAX, so only a large positive offset can overflow.
    std::int64_t target = offset > std::numeric_limits<std::int64_t>::max() - base
                              ? std::numeric_limits<std::int64_t>::max()
                              : base + offset;
    // Seeking cannot leave the content: with size 10, 5 past the end stops at 10 and 20 before the
    // end stops at 0. A later write therefore never leaves a gap of unset bytes.
    target = std::clamp<std::int64_t>(target, 0, size);
    position = static_cast<std::int32_t>(target);
    return position;
}

bool MemoryStreamBuffer::setSize(std::int32_t newSize) {
    // Works only within the present capacity; a larger size needs reserve first.
    if (newSize < 0 || newSize > block.capacity) return false;
    // Shrinking does not clear the bytes cut off, so they are zeroed when the size grows over them
    // again.
    if (newSize > size)
        std::memset(static_cast<char*>(block.data) + size, 0, static_cast<std::size_t>(newSize - size));
    size = newSize;
    if (position > size) position = size;
    return true;
}

bool MemoryStreamBuffer::reserve(std::int32_t capacity) {
    if (capacity <= block.capacity) return true;
    if (growthStep <= 0) return false;
    // Rounding up may pass the 32-bit limit, so the result is capped before the cast.
    return block.resize(static_cast<std::int32_t>(std::min(roundUp(capacity, growthStep), kMaxSize)));
}

void MemoryStreamBuffer::trim() {
    if (!block.owned || size <= 0 || growthStep <= 0) return;
    // Never below size, so the content survives. An empty buffer has returned above, as roundUp
    // expects at least 1.
    const std::int64_t needed = roundUp(size, growthStep);
    // A block that cannot be resized keeps its size: giving back is only a saving.
    if (needed < block.capacity) (void)block.resize(static_cast<std::int32_t>(needed));
}

bool MemoryStreamBuffer::allocate(std::int32_t capacity) {
    // On failure the content and position stay as they were. On success the old content no longer
    // counts, even if the block kept its bytes.
    if (!block.resize(capacity)) return false;
    position = 0;
    size = 0;
    return true;
}

void MemoryStreamBuffer::detachBuffer(GrowableBuffer& out) {
    out = block;
    // The receiver gets the number of content bytes as its capacity, not the allocated size. The
    // owned flag was copied along, so the duty to free an owned block passes to the receiver.
    out.capacity = std::min(block.capacity, size);
    block = GrowableBuffer{nullptr, 0, 0, false};
    position = 0;
    size = 0;
}

// ---- MemoryStream ------------------------------------------------------------------------------------

} // namespace tz
