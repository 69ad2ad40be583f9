// ParamBlocks: where parameter objects, the components holding them and their entry blocks live. Places of
// one size sit in slabs, so a tree of many thousand parameters pays no allocator header and no rounding per
// object; a slab goes back to the heap with the last of its places (only the newest slab of a size is kept
// empty for the next).
#pragma once

#include "platform/base/Sanitizers.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace tz {

class ParamBlocks {
public:
    /** The largest place kept in slabs; larger objects come from the heap. */
    static constexpr std::size_t kLargest = 512;
    /** A slab's size. */
    static constexpr std::size_t kSlabBytes = 16 * 1024;

    /** A place of size bytes (1 to kLargest, rounded up to 8: enough for any parameter's members), or null
        without memory. Any thread. */
    static void* take(std::size_t size);
    /** Gives back a place taken for the same size. Any thread. */
    static void give(void* place, std::size_t size);
    /** The size of a place that take gave (rounded up), read from its slab; 0 for a place of no slab. */
    static std::size_t placeSize(const void* place);
    /** Slabs held now, for every size together. */
    static std::int64_t slabCount();

    /** Whether objects are kept in slabs in this build: sanitizer builds keep each on the heap, where
        leaks and stale uses of each are still seen. */
    static constexpr bool kInUse =
#if defined(TZ_ADDRESS_SANITIZER)
        false;
#else
        true;
#endif
    /** A place from the slabs when kInUse and size fits, else from the heap; null without memory. */
    static void* takeOrAllocate(std::size_t size);
    /** Gives back what takeOrAllocate gave for the same size. */
    static void giveOrFree(void* place, std::size_t size);

    /** operator new of a class whose objects live in slabs: a place when kInUse and size fits, else what
        Base's operator new gives. Throws std::bad_alloc without memory, as operator new must. */
    template <class Base>
    static void* takeForObject(std::size_t size) {
        if (kInUse && size <= kLargest) {
            if (void* place = take(size)) return place;
            throw std::bad_alloc();
        }
        return Base::operator new(size);
    }
    /** The matching operator delete. */
    template <class Base>
    static void giveForObject(void* place, std::size_t size) {
        if (kInUse && size <= kLargest)
            give(place, size);
        else
            Base::operator delete(place);
    }
};

} // namespace tz
