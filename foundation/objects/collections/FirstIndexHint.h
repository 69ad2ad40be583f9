// The first item of a list that matches, looked for first where the same owner's last find stood.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tz {

/** Finds the index of the first item of an owner's list that matches. A list looked up by name again and
    again (a path from a peer names the same children and parameters) is mostly asked for what it gave
    last: a long list first tries the index its last find stood at, one slot per owner's hash on each
    thread (Tag keeps the tables of different lists apart). That index holds while stamp has not changed,
    a count that grows with every change that could move an item or make an earlier one match; the item
    there is taken only when it matches, so it is the first that matches, as the walk would find. */
template <class Tag>
class FirstIndexHint {
public:
    /** Lists up to this long are walked without a hint: the walk is as cheap as looking one up. */
    static constexpr std::int32_t kWalkedWithoutHint = 4;

    /** The first index below count for which matches(index) holds, or -1; for a list longer than
        kWalkedWithoutHint (the caller walks a shorter one itself). */
    template <class Matches>
    [[gnu::noinline]] static std::int32_t find(const void* owner, std::int32_t count, std::uint64_t stamp,
                                               Matches matches) {
        Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(owner) >> 4) % kSlots];
        if (slot.owner == owner && slot.stamp == stamp && slot.index < count && matches(slot.index))
            return slot.index;
        for (std::int32_t index = 0; index < count; index++) {
            if (!matches(index)) continue;
            slot = Slot{owner, stamp, index};
            return index;
        }
        return -1;
    }

private:
    struct Slot {
        const void* owner = nullptr;
        std::uint64_t stamp = 0;
        std::int32_t index = 0;
    };
    static constexpr std::size_t kSlots = 16;
    static inline thread_local Slot slots[kSlots];
};

} // namespace tz
