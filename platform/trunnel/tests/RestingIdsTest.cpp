/*
 * Checks how released ids rest and come back, with a fake clock so that no test really waits. Ids
 * go in through release with the time of their release, and take hands them out one at a time,
 * answering 0 when none is due. Both are given the time by the caller, so a test decides each id's
 * age by moving the clock between the calls. The parameterized test releases a whole id range link
 * by link and drains it; the others follow single ids up to the edges of their rest.
 */
#include "platform/trunnel/RestingIds.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace tz::test {
namespace {

using trunnel::RestingIds;

constexpr std::int64_t kQuarantineMs = 60000;

/** 16 links took ids 1..kIds by turns (id i went to link i % 16); order gives the order in which the links
    closed and whether a second passes between two closings. */
struct ReleaseCase {
    std::string name;
    std::vector<int> order;
    bool secondApart = false;
};

constexpr int kLinks = 16;
constexpr std::int32_t kIds = 16 * 1024;

std::vector<int> shuffledLinks() {
    std::vector<int> links(kLinks);
    std::iota(links.begin(), links.end(), 0);
    // The fixed seed gives the same order on every run, so a failure can be repeated.
    std::shuffle(links.begin(), links.end(), std::mt19937(7));
    return links;
}

std::vector<int> linksInOrder(bool reversed) {
    std::vector<int> links(kLinks);
    std::iota(links.begin(), links.end(), 0);
    if (reversed) std::reverse(links.begin(), links.end());
    return links;
}

const ReleaseCase kReleaseCases[] = {
    {"in_turn_together", linksInOrder(false), false},
    {"reversed_a_second_apart", linksInOrder(true), true},
    {"shuffled_a_second_apart", shuffledLinks(), true},
};

class InterleavedReleases : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(InterleavedReleases, GiveEveryIdBackAfterTheQuarantineLowestFirst) {
    FakeClock clock;
    RestingIds resting(kQuarantineMs);
    for (const int link : GetParam().order) {
        std::vector<std::int32_t> ids;
        // Each link gets 1024 ids, 16 apart: link 0 releases 1, 17, up to 16369, and link 15
        // releases 16, 32, up to 16384.
        for (std::int32_t id = 1 + link; id <= kIds; id += kLinks)
            ids.push_back(id);
        resting.release(ids, clock.now());
        // Even a second apart, the last of the 16 releases comes 15 s after the first, well inside
        // the 60 s quarantine.
        EXPECT_EQ(resting.take(clock.now()), 0) << "no id is back while it rests";
        if (GetParam().secondApart) clock.advance(1000);
    }
    // Bits by blocks of the id space, however the ids interleave: a block or two a generation.
    EXPECT_LE(resting.blocks(), GetParam().order.size() * (kIds / RestingIds::kBlockIds + 1));
    // Counted from the last release, so the ids of every link are due and the order below depends
    // on the ids alone.
    clock.advance(kQuarantineMs + RestingIds::kGenerationMs);
    std::vector<std::int32_t> back;
    // Ids start at 1, so 0 can end the loop.
    while (const std::int32_t id = resting.take(clock.now()))
        back.push_back(id);
    std::vector<std::int32_t> all(kIds);
    std::iota(all.begin(), all.end(), 1);
    // One comparison catches a lost id, a doubled one and a wrong order.
    EXPECT_EQ(back, all);
    EXPECT_EQ(resting.blocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, InterleavedReleases, ::testing::ValuesIn(kReleaseCases), CaseName());

TEST(RestingIds, AnIdRestsAtLeastTheQuarantineAndAtMostAGenerationMore) {
    FakeClock clock;
    RestingIds resting(kQuarantineMs);
    const std::int32_t ids[] = {7};
    resting.release(ids, clock.now());
    clock.advance(kQuarantineMs - 1);
    EXPECT_EQ(resting.take(clock.now()), 0);
    // Together with the step before, this makes exactly the quarantine plus one generation.
    clock.advance(RestingIds::kGenerationMs + 1);
    EXPECT_EQ(resting.take(clock.now()), 7);
    EXPECT_EQ(resting.take(clock.now()), 0) << "taken once";
}

TEST(RestingIds, IdsReleasedLaterWaitForTheirOwnTime) {
    FakeClock clock;
    RestingIds resting(kQuarantineMs);
    const std::int32_t first[] = {900};
    const std::int32_t later[] = {3};
    resting.release(first, clock.now());
    clock.advance(30000);
    resting.release(later, clock.now());
    // Id 900 is now a quarantine and a generation old, id 3 30 s less.
    clock.advance(kQuarantineMs - 30000 + RestingIds::kGenerationMs);
    EXPECT_EQ(resting.take(clock.now()), 900) << "the lower id still rests";
    EXPECT_EQ(resting.take(clock.now()), 0);
    clock.advance(30000);
    EXPECT_EQ(resting.take(clock.now()), 3);
}

TEST(RestingIds, AClockSetBackKeepsTheIdsResting) {
    FakeClock clock;
    RestingIds resting(kQuarantineMs);
    const std::int32_t ids[] = {5};
    resting.release(ids, clock.now());
    clock.set(FakeClock::kStart - 1000);
    // The time passed is kStart + 59000, reckoned from the clock set back.
    EXPECT_EQ(resting.take(clock.now() + kQuarantineMs), 0);
    EXPECT_EQ(resting.take(FakeClock::kStart + kQuarantineMs + RestingIds::kGenerationMs), 5);
}

} // namespace
} // namespace tz::test
