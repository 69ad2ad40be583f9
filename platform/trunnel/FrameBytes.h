// The bytes of a frame that arrives in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz::trunnel {

/** The bytes of a frame still arriving, appended as they come. A frame reserved at kMappedAtLeast bytes or
    more takes pages of its own, which the system fills as bytes arrive and takes back whole when the frame
    goes: from the heap, frames of many links (a peer's half-sent ones, each up to the frame limit) stayed
    with the process after they were freed, and made the heap keep later large blocks too. */
class FrameBytes {
public:
    static constexpr std::size_t kMappedAtLeast = 256u << 10;

    FrameBytes() = default;
    ~FrameBytes() { release(); }
    FrameBytes(const FrameBytes&) = delete;
    FrameBytes& operator=(const FrameBytes&) = delete;

    /** Makes room for length in all, the bytes so far kept; false when the system gives none. */
    bool reserve(std::size_t length);
    void append(const std::uint8_t* bytes, std::size_t count);
    const std::uint8_t* data() const { return mapped ? mapped : small.data(); }
    std::size_t size() const { return mapped ? mappedSize : small.size(); }
    /** Forgets the bytes; the room goes back too when it was mapped or grew past keep. */
    void clear(std::size_t keep);
    /** Forgets the bytes and gives the room back. */
    void release();
    /** Whether the bytes lie in pages of their own. */
    bool isMapped() const { return mapped != nullptr; }
    void swap(FrameBytes& other) noexcept;

private:
    std::vector<std::uint8_t> small;
    std::uint8_t* mapped = nullptr;
    std::size_t mappedSize = 0;
    std::size_t mappedLength = 0; // the mapping's
};

} // namespace tz::trunnel
