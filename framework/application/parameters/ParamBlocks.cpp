#include "framework/application/parameters/ParamBlocks.h"

#include "platform/base/ThreadAnnotations.h"

#include <array>
#include <cstdlib>
#include <unordered_map>

namespace tz {

namespace {

struct FreePlace {
    FreePlace* next;
};

/** The head of a slab, at its start; the places follow. */
struct Slab {
    Slab* prev; // in its size's list of slabs with a free place
    Slab* next;
    FreePlace* freed; // the last place given back first: it is the warmest
    char* unused;     // the rest never handed out begins here
    std::int32_t live;
    std::int32_t placeSize;
    bool listed;
};

constexpr std::size_t kSizes = ParamBlocks::kLargest / 8 + 1;
constexpr std::size_t kFirstPlace = (sizeof(Slab) + 7) / 8 * 8;

/** Slabs are plain heap blocks (an aligned block would cost the heap a split and a hole each); a place
    finds its slab through the slab-sized windows of the address space it overlaps, at most two each. */
constexpr int kWindowShift = 14;
static_assert(std::size_t{1} << kWindowShift == ParamBlocks::kSlabBytes);

struct State {
    Mutex lock;
    Slab* open[kSizes] TZ_GUARDED_BY(lock) = {}; // slabs with a free place, by size / 8
    std::int64_t slabs TZ_GUARDED_BY(lock) = 0;
    std::unordered_map<std::uintptr_t, std::array<Slab*, 2>> windows TZ_GUARDED_BY(lock);

    void enter(Slab* slab) TZ_REQUIRES(lock) {
        const auto start = reinterpret_cast<std::uintptr_t>(slab);
        for (std::uintptr_t w = start >> kWindowShift;
             w <= (start + ParamBlocks::kSlabBytes - 1) >> kWindowShift; w++) {
            std::array<Slab*, 2>& at = windows[w];
            (at[0] ? at[1] : at[0]) = slab;
        }
    }
    void leave(Slab* slab) TZ_REQUIRES(lock) {
        const auto start = reinterpret_cast<std::uintptr_t>(slab);
        for (std::uintptr_t w = start >> kWindowShift;
             w <= (start + ParamBlocks::kSlabBytes - 1) >> kWindowShift; w++) {
            auto found = windows.find(w);
            std::array<Slab*, 2>& at = found->second;
            if (at[0] == slab) at[0] = at[1];
            at[1] = nullptr;
            if (!at[0]) windows.erase(found);
        }
    }
    /** Null for a place that no slab holds, wherever it lies (a window no slab overlaps has no entry). */
    Slab* slabOf(const void* place) const TZ_REQUIRES(lock) {
        const auto address = reinterpret_cast<std::uintptr_t>(place);
        const auto found = windows.find(address >> kWindowShift);
        if (found == windows.end()) return nullptr;
        for (Slab* slab : found->second) {
            const auto start = reinterpret_cast<std::uintptr_t>(slab);
            if (slab && address >= start && address < start + ParamBlocks::kSlabBytes) return slab;
        }
        return nullptr;
    }
};

/** Never destroyed: parameters may go during static destruction. */
State& state() {
    static auto* made = new State;
    return *made;
}

std::size_t roundedSize(std::size_t size) { return size < 8 ? 8 : (size + 7) / 8 * 8; }

char* slabEnd(Slab* slab) { return reinterpret_cast<char*>(slab) + ParamBlocks::kSlabBytes; }

void link(Slab*& first, Slab* slab) {
    slab->prev = nullptr;
    slab->next = first;
    if (first) first->prev = slab;
    first = slab;
    slab->listed = true;
}

void unlink(Slab*& first, Slab* slab) {
    if (slab->prev)
        slab->prev->next = slab->next;
    else
        first = slab->next;
    if (slab->next) slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
    slab->listed = false;
}

} // namespace

void* ParamBlocks::take(std::size_t size) {
    if (size == 0 || size > kLargest) return nullptr;
    size = roundedSize(size);
    State& all = state();
    MutexLock hold(all.lock);
    Slab*& open = all.open[size / 8];
    Slab* slab = open;
    if (!slab) {
        slab = static_cast<Slab*>(std::malloc(kSlabBytes));
        if (!slab) return nullptr;
        all.enter(slab);
        *slab = Slab{nullptr, nullptr,
                     nullptr, reinterpret_cast<char*>(slab) + kFirstPlace,
                     0,       static_cast<std::int32_t>(size),
                     false};
        link(open, slab);
        ++all.slabs;
    }
    void* place;
    if (FreePlace* freed = slab->freed) {
        slab->freed = freed->next;
        place = freed;
    } else {
        place = slab->unused;
        slab->unused += size;
    }
    ++slab->live;
    if (!slab->freed && slab->unused + size > slabEnd(slab)) unlink(open, slab); // full
    return place;
}

void ParamBlocks::give(void* place, std::size_t size) {
    if (!place) return;
    size = roundedSize(size);
    State& all = state();
    MutexLock hold(all.lock);
    Slab* slab = all.slabOf(place);
    Slab*& open = all.open[size / 8];
    if (--slab->live == 0 && !(slab == open && !slab->next)) {
        // Empty, and not the only slab of its size with room: back to the heap.
        if (slab->listed) unlink(open, slab);
        all.leave(slab);
        std::free(slab);
        --all.slabs;
        return;
    }
    auto* freed = static_cast<FreePlace*>(place);
    freed->next = slab->freed;
    slab->freed = freed;
    if (!slab->listed) link(open, slab);
}

void* ParamBlocks::takeOrAllocate(std::size_t size) {
    if (kInUse && size <= kLargest) return take(size);
    return std::malloc(size != 0 ? size : 1);
}

void ParamBlocks::giveOrFree(void* place, std::size_t size) {
    if (kInUse && size <= kLargest)
        give(place, size);
    else
        std::free(place);
}

std::size_t ParamBlocks::placeSize(const void* place) {
    State& all = state();
    MutexLock hold(all.lock);
    const Slab* slab = all.slabOf(place);
    return slab ? static_cast<std::size_t>(slab->placeSize) : 0;
}

std::int64_t ParamBlocks::slabCount() {
    State& all = state();
    MutexLock hold(all.lock);
    return all.slabs;
}

} // namespace tz
