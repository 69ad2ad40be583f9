// StreamOutput: bytes gathered for a stream by reserve-then-commit and handed on in pieces, for archive
// writers that encode straight into memory instead of making a call per field.
#pragma once

#include "platform/base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tz {

class MemoryStreamBuffer;

/** A writer asks for room for the most a piece can take, writes through the pointer and commits where it
    ended: one capacity check per piece instead of one per byte. flushIfFull hands the bytes on once a
    block's worth has gathered, so they are still in the processor's cache. After a failure (a short write,
    or fail) what is gathered is dropped and nothing more reaches the stream. The stream must outlive it and
    is not used by anyone else meanwhile. A memory stream that owns its block is written in place (no
    gathering copy) and doubles its block when a piece does not fit, quadruples it once it holds
    kQuadrupleFrom bytes; handing on then only moves its position and size. */
class StreamOutput {
public:
    static constexpr std::size_t kFlushSize = 16 * 1024;
    /** The size from which a memory stream's block grows by four instead of two. */
    static constexpr std::int32_t kQuadrupleFrom = 1 << 20;

    explicit StreamOutput(IStream& stream);
    /** A memory stream's block that was quadrupled gives back what it does not hold (see
        MemoryStreamBuffer::trim). */
    ~StreamOutput();
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    /** Room for count more bytes, valid until the next call. */
    char* room(std::size_t count) {
        if (count > capacity - used) [[unlikely]]
            grow(count);
        return bytes + used;
    }
    /** Takes the bytes up to end (a pointer into the last room) as written. */
    void commit(const char* end) { used = static_cast<std::size_t>(end - bytes); }
    void put(char byte) {
        *room(1) = byte;
        ++used;
    }
    void append(const void* data, std::size_t count);

    /** Hands the bytes to the stream once kFlushSize have gathered; false once the output failed. */
    bool flushIfFull() { return used < kFlushSize ? !failed : flush(); }
    /** Hands what is gathered to the stream; false when the output failed at any point. */
    bool flush();
    /** Drops what is gathered and keeps anything more from the stream; answers false. */
    bool fail();
    bool hasFailed() const { return failed; }

private:
    IStream& stream;
    MemoryStreamBuffer* memory = nullptr; // the stream's own block, written in place; else gathered here
    std::unique_ptr<char[]> gathered;
    char* bytes = nullptr; // where the next hand-on starts: in gathered, or at the memory stream's position
    std::size_t capacity = 0;
    std::size_t used = 0;
    bool failed = false;
    bool quadrupled = false; // the memory stream's block grew by four at least once

    void grow(std::size_t count);
    /** Leaves writing in place: what is written goes on through a buffer of its own. */
    void gatherFromNowOn(std::size_t count);
};

} // namespace tz
