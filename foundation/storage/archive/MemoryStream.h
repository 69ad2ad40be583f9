// Memory streams: a growable byte block, a stream position over it usable by value, and the counted
// stream object that answers IStream and IMemoryStream.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/base/Stream.h"

#include <cstdint>

namespace tz {

/** A block of bytes with a capacity: owned (allocated, grown and freed with core_realloc and core_free) or
    borrowed from someone else. A plain value: it frees nothing by itself; whoever holds it does. */
struct GrowableBuffer {
    void* data = nullptr;
    std::int32_t capacity = 0;
    /** Extra bytes allocated beyond the capacity. */
    std::int32_t reserve = 0;
    bool owned = true;

    /** Owned: reallocates to newCapacity + reserve bytes (false, and nothing changed, when memory runs
        out); 0 frees the block. Borrowed: 0 drops the block, anything else fails. Negative sizes fail. */
    bool resize(std::int32_t newCapacity);
};

/** A read/write position, the number of valid bytes and a growth step over a GrowableBuffer. Not counted:
    usable as a member or on the stack; frees an owned block when it goes. Sizes and positions are 32-bit;
    a write that would pass INT32_MAX bytes fails. */
class MemoryStreamBuffer {
public:
    static constexpr std::int32_t kDefaultGrowthStep = 8192;

    /** An owned, empty buffer that grows in steps of 8192 bytes. */
    MemoryStreamBuffer() = default;
    /** Over a caller's block when data is given and size is positive: borrowed, never grown, the whole
        block readable as content; the block must outlive the buffer. Otherwise owned and empty. */
    MemoryStreamBuffer(void* data, std::int32_t size);
    ~MemoryStreamBuffer();
    MemoryStreamBuffer(const MemoryStreamBuffer&) = delete;
    MemoryStreamBuffer& operator=(const MemoryStreamBuffer&) = delete;
    /** Takes other's block and position; other is left with no block (as after detachBuffer). */
    MemoryStreamBuffer(MemoryStreamBuffer&& other) noexcept;
    MemoryStreamBuffer& operator=(MemoryStreamBuffer&& other) noexcept;

    /** Copies up to count bytes from the position; answers how many (0 at the end or for count <= 0). */
    std::int32_t read(void* destination, std::int32_t count);
    /** Copies count bytes at the position, growing an owned block as needed; answers count, or -1 (and
        nothing changed) when the block cannot grow, the size would pass INT32_MAX, or count < 0. */
    std::int32_t write(const void* source, std::int32_t count);
    std::int64_t tell() const { return position; }
    /** Mode 0 from the start, 1 from the position, 2 from the end; other modes keep the position. The
        result is clamped to 0..size; the offset is used in full 64 bits. Answers the new position. */
    std::int64_t seek(std::int64_t offset, std::int32_t mode);

    void* getBuffer() const { return block.data; }
    std::int32_t getSize() const { return size; }
    /** False when size is negative or beyond the capacity. The position is lowered to size when beyond it;
        bytes that come into the content by growing the size read as zero, never as stale contents. */
    bool setSize(std::int32_t newSize);
    /** Grows an owned block to hold at least capacity bytes, keeping the content, position and size; true
        when it already does. False, and nothing changed, for a block that cannot grow or without memory. */
    bool reserve(std::int32_t capacity);
    /** Gives back the part of an owned block that its size does not reach, in whole growth steps: the
        content, position and size stay. A borrowed or empty block stays as it is. */
    void trim();
    /** Resizes the block to exactly capacity bytes (as GrowableBuffer::resize); then the position and size
        are 0. False, and nothing changed, when that fails. */
    bool allocate(std::int32_t capacity);
    /** Hands the block to the caller (capacity: the number of valid bytes, at most the old capacity) and
        leaves the buffer with no block, position and size 0 and not owning anything, so it cannot grow
        again. A caller that received an owned block frees it with core_free. */
    void detachBuffer(GrowableBuffer& out);

    /** The block's bytes from the position on, for a writer that fills them in place (reserve first, at most
        getCapacity() - tell() bytes) and then calls wrote. Null without a block. */
    char* writePointer() const { return block.data ? static_cast<char*>(block.data) + position : nullptr; }
    /** Takes count bytes filled in at writePointer as written: the position moves past them and the size
        grows to hold them, as write would have. count must fit in the block. */
    void wrote(std::int32_t count) {
        position += count;
        if (position > size) size = position;
    }

    std::int32_t getCapacity() const { return block.capacity; }
    std::int32_t getGrowthStep() const { return growthStep; }
    bool ownsBuffer() const { return block.owned; }

private:
    void freeBlock();
    void takeFrom(MemoryStreamBuffer& other);

    GrowableBuffer block;
    std::int32_t growthStep = kDefaultGrowthStep; // 0: never grows
    std::int32_t position = 0;
    std::int32_t size = 0;
};

/** The stream and memory-stream operations of Base (a class with both faces), served by a buffer of its
    own. A copy starts with an empty buffer: the class decides what it copies. */
template <class Base>
class MemoryStreamFaces : public Base {
public:
    std::int32_t read(void* destination, std::int32_t count) override {
        return buffer.read(destination, count);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        return buffer.write(source, count);
    }
    std::int64_t tell() override { return buffer.tell(); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override { return buffer.seek(offset, mode); }

    void* getBuffer() override { return buffer.getBuffer(); }
    std::int32_t getSize() const override { return buffer.getSize(); }
    bool setSize(std::int32_t size) override { return buffer.setSize(size); }
    bool allocate(std::int32_t capacity) override { return buffer.allocate(capacity); }

protected:
    MemoryStreamFaces() = default;
    MemoryStreamFaces(void* data, std::int32_t size) : buffer(data, size) {}
    MemoryStreamFaces(const MemoryStreamFaces& other) : Base(other) {}
    MemoryStreamFaces& operator=(const MemoryStreamFaces&) = delete;

    MemoryStreamBuffer buffer;
};

/** The counted memory stream. queryInterface answers IStream and IMemoryStream with the stream face and
    IUnknown with the object, each retained. One thread uses a stream at a time. */
class MemoryStream : public MemoryStreamFaces<Implements<RefCounted, IMemoryStream, IStream>> {
public:
    MemoryStream() = default;
    /** Over a caller's block (see MemoryStreamBuffer). */
    MemoryStream(void* data, std::int32_t size) : MemoryStreamFaces(data, size) {}
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    void detachBuffer(GrowableBuffer& out) { buffer.detachBuffer(out); }
    MemoryStreamBuffer& getStreamBuffer() { return buffer; }
    const MemoryStreamBuffer& getStreamBuffer() const { return buffer; }

    /** The stream face, for code that holds the object itself. */
    IMemoryStream* asStream() { return this; }
};

} // namespace tz
