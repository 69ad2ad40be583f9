#include "platform/trunnel/FrameBytes.h"

#include <sys/mman.h>

#include <cstring>
#include <utility>

namespace tz::trunnel {

bool FrameBytes::reserve(std::size_t length) {
    if (length <= size()) return true;
    if (length < kMappedAtLeast || mapped) {
        if (!mapped) small.reserve(length);
        return !mapped || length <= mappedLength;
    }
    void* room = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    // What came before the room was asked for (a read's worth at most) moves into it.
    if (!small.empty()) std::memcpy(room, small.data(), small.size());
    mappedSize = small.size();
    std::vector<std::uint8_t>().swap(small);
    mapped = static_cast<std::uint8_t*>(room);
    mappedLength = length;
    return true;
}

void FrameBytes::swap(FrameBytes& other) noexcept {
    small.swap(other.small);
    std::swap(mapped, other.mapped);
    std::swap(mappedSize, other.mappedSize);
    std::swap(mappedLength, other.mappedLength);
}

void FrameBytes::append(const std::uint8_t* bytes, std::size_t count) {
    if (!mapped) {
        small.insert(small.end(), bytes, bytes + count);
        return;
    }
    // The frame's length bounds what is appended: the link takes no more than it reserved.
    std::memcpy(mapped + mappedSize, bytes, count);
    mappedSize += count;
}

void FrameBytes::clear(std::size_t keep) {
    if (mapped || small.capacity() > keep) {
        release();
        return;
    }
    small.clear();
}

void FrameBytes::release() {
    if (mapped) ::munmap(mapped, mappedLength);
    mapped = nullptr;
    mappedSize = mappedLength = 0;
    std::vector<std::uint8_t>().swap(small);
}

} // namespace tz::trunnel
