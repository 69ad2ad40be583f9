#include "platform/trunnel/FrameBytes.h"

#include <sys/mman.h>

#include <cstring>

namespace tz::trunnel {

bool FrameBytes::reserve(std::size_t length) {
    if (length < kMappedAtLeast) {
        if (mapped) release();
        small.clear();
        small.reserve(length);
        return true;
    }
    release();
    void* room = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    mapped = static_cast<std::uint8_t*>(room);
    mappedLength = length;
    return true;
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
