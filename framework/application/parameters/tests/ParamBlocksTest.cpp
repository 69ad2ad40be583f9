#include "framework/application/parameters/ParamBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace tz {
namespace {

struct Held {
    unsigned char* place;
    std::size_t size;
    unsigned char mark;
};

/** Takes count places of each size, each filled with its own mark. */
std::vector<Held> takeMarked(const std::vector<std::size_t>& sizes, int count) {
    std::vector<Held> held;
    for (int i = 0; i < count; i++)
        for (std::size_t size : sizes) {
            auto* place = static_cast<unsigned char*>(ParamBlocks::take(size));
            EXPECT_NE(place, nullptr) << size;
            if (!place) continue;
            const auto mark = static_cast<unsigned char>(held.size() * 31 + 7);
            std::memset(place, mark, size);
            held.push_back(Held{place, size, mark});
        }
    return held;
}

bool intact(const Held& held) {
    for (std::size_t i = 0; i < held.size; i++)
        if (held.place[i] != held.mark) return false;
    return true;
}

// Places of mixed sizes, many slabs' worth, never overlap, also after some were given back and taken
// again, and every slab goes back to the heap with its last place (one empty slab of a size may stay).
TEST(ParamBlocks, PlacesNeverOverlapAndSlabsGoWithTheirLastPlace) {
    const std::int64_t before = ParamBlocks::slabCount();
    const std::vector<std::size_t> sizes{72, 88, 104, 136, 1, ParamBlocks::kLargest};
    std::vector<Held> held = takeMarked(sizes, 600);
    EXPECT_GT(ParamBlocks::slabCount(), before + 6);

    // Every third of each size back, then as many again: the freed places are used before new room.
    std::vector<Held> kept;
    for (std::size_t i = 0; i < held.size(); i++) {
        if (i / sizes.size() % 3 == 0)
            ParamBlocks::give(held[i].place, held[i].size);
        else
            kept.push_back(held[i]);
    }
    const std::int64_t afterGiving = ParamBlocks::slabCount();
    std::vector<Held> again = takeMarked(sizes, 200);
    EXPECT_EQ(ParamBlocks::slabCount(), afterGiving);
    kept.insert(kept.end(), again.begin(), again.end());
    for (const Held& h : kept)
        ASSERT_TRUE(intact(h)) << h.size;

    // Back in an order unlike the taking.
    std::reverse(kept.begin(), kept.end());
    std::stable_partition(kept.begin(), kept.end(), [](const Held& h) { return h.size % 16 == 0; });
    for (const Held& h : kept)
        ParamBlocks::give(h.place, h.size);
    EXPECT_LE(ParamBlocks::slabCount(), before + static_cast<std::int64_t>(sizes.size()));
}

// One place still held keeps its slab, and what it holds, while everything around it comes and goes.
TEST(ParamBlocks, APlaceStillHeldKeepsItsSlab) {
    const std::int64_t before = ParamBlocks::slabCount();
    std::vector<Held> held = takeMarked({104}, 1000);
    const Held last = held.front();
    for (int round = 0; round < 3; round++) {
        for (std::size_t i = 1; i < held.size(); i++)
            ParamBlocks::give(held[i].place, held[i].size);
        EXPECT_LE(ParamBlocks::slabCount(), before + 2);
        ASSERT_TRUE(intact(last));
        held = takeMarked({104}, 1000);
        held.insert(held.begin(), last);
        for (std::size_t i = 1; i < held.size(); i++)
            ASSERT_NE(held[i].place, last.place);
    }
    for (const Held& h : held)
        ParamBlocks::give(h.place, h.size);
    EXPECT_LE(ParamBlocks::slabCount(), before + 1);
}

// Parameters are made and released on any thread.
TEST(ParamBlocks, ThreadsTakeAndGiveAlongside) {
    const std::int64_t before = ParamBlocks::slabCount();
    auto work = [](std::size_t size) {
        for (int round = 0; round < 20; round++) {
            std::vector<Held> held = takeMarked({size, 72}, 300);
            for (const Held& h : held)
                EXPECT_TRUE(intact(h));
            for (const Held& h : held)
                ParamBlocks::give(h.place, h.size);
        }
    };
    std::thread one(work, 88);
    std::thread two(work, 104);
    work(136);
    one.join();
    two.join();
    EXPECT_LE(ParamBlocks::slabCount(), before + 4);
}

// A place of no slab has no size, whether or not a slab lies near it in the address space.
TEST(ParamBlocks, APlaceOfNoSlabHasNoSize) {
    std::vector<Held> held = takeMarked({72}, 1);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(ParamBlocks::placeSize(held[0].place), 72u);
    int onTheStack = 0;
    const std::vector<unsigned char> onTheHeap(4096);
    for (const void* elsewhere :
         {static_cast<const void*>(&onTheStack), static_cast<const void*>(onTheHeap.data()),
          static_cast<const void*>(&held)})
        EXPECT_EQ(ParamBlocks::placeSize(elsewhere), 0u);
    ParamBlocks::give(held[0].place, held[0].size);
}

TEST(ParamBlocks, SizesOutsideTheSlabsAreRefused) {
    EXPECT_EQ(ParamBlocks::take(0), nullptr);
    EXPECT_EQ(ParamBlocks::take(ParamBlocks::kLargest + 1), nullptr);
    ParamBlocks::give(nullptr, 72); // nothing to do
}

} // namespace
} // namespace tz
