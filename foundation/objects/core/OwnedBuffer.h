// OwnedBuffer: a reference-counted block of memory that frees the block when it owns it.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/ScopeGuards.h"

namespace tz {

class OwnedBuffer : public RefCounted {
public:
    /** Holds block; frees it with the text library's allocator at the end when owned. */
    OwnedBuffer(void* block, std::size_t size, bool owned) : block(block), size(size), owned(owned) {}
    ~OwnedBuffer() override {
        if (owned) freeMemory(block);
    }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;

    void* getBlock() const { return block; }
    std::size_t getSize() const { return size; }
    bool ownsBlock() const { return owned; }

private:
    void* block;
    std::size_t size;
    bool owned;
};

} // namespace tz
