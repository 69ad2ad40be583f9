#include "platform/system/core/SystemTicks.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tz {
namespace {

TEST(SystemTicks, FakeClockReplacesTheRealOneWhileItLives) {
    {
        FakeClock clock;
        EXPECT_EQ(ZorvGetSystemTicks(), FakeClock::kStart);
        clock.advance(250);
        EXPECT_EQ(ZorvGetSystemTicks(), FakeClock::kStart + 250);
        clock.set(-7);
        EXPECT_EQ(ZorvGetSystemTicks(), -7);
    }
    // The real clock counts from boot, never below zero.
    const std::int64_t first = ZorvGetSystemTicks();
    EXPECT_GE(first, 0);
    EXPECT_GE(ZorvGetSystemTicks(), first);

    ZorvSetTickSource([] { return std::int64_t{42}; });
    EXPECT_EQ(ZorvGetSystemTicks(), 42);
    ZorvSetTickSource({});
    EXPECT_GE(ZorvGetSystemTicks(), first);
}

// The coarse reading is the same clock as of its last tick: a fake clock answers it too (the journal's merge
// window is tested on one), and the real one never runs ahead of the exact reading nor lags it by a window.
TEST(SystemTicks, CoarseTicksFollowTheSameClock) {
    {
        FakeClock clock;
        EXPECT_EQ(ZorvGetCoarseSystemTicks(), FakeClock::kStart);
        clock.advance(500);
        EXPECT_EQ(ZorvGetCoarseSystemTicks(), FakeClock::kStart + 500);
    }
    // Exact readings on both sides of the coarse one: however long the thread waits between two readings,
    // the coarse one is never after the second, and lags the first by a tick, far less than a window.
    const std::int64_t exactBefore = ZorvGetSystemTicks();
    const std::int64_t coarse = ZorvGetCoarseSystemTicks();
    const std::int64_t exactAfter = ZorvGetSystemTicks();
    EXPECT_LE(coarse, exactAfter);
    EXPECT_LT(exactBefore - coarse, 100);
    EXPECT_GE(ZorvGetCoarseSystemTicks(), coarse);
}

/** Counts what it hears; may take itself off while it hears. */
struct SwapCounter final : ITickSourceListener {
    void tickSourceReplaced() override {
        ++heard;
        replacedThen = ZorvTickSourceReplaced();
        if (leaveWhenHeard) ZorvRemoveTickSourceListener(this);
    }
    int heard = 0;
    bool replacedThen = false;
    bool leaveWhenHeard = false;
};

TEST(SystemTicks, ListenersHearEverySwapOfTheClockUntilTheyAreRemoved) {
    SwapCounter counter;
    ZorvAddTickSourceListener(&counter);
    ZorvAddTickSourceListener(&counter); // once only
    EXPECT_FALSE(ZorvTickSourceReplaced());
    {
        FakeClock clock;
        EXPECT_EQ(counter.heard, 1);
        EXPECT_TRUE(counter.replacedThen) << "told after the swap";
        EXPECT_TRUE(ZorvTickSourceReplaced());
    }
    EXPECT_EQ(counter.heard, 2) << "the real clock back";
    EXPECT_FALSE(counter.replacedThen);
    ZorvRemoveTickSourceListener(&counter);
    { FakeClock clock; }
    EXPECT_EQ(counter.heard, 2);
}

TEST(SystemTicks, AListenerMayTakeItselfOffWhileItHears) {
    SwapCounter counter;
    counter.leaveWhenHeard = true;
    ZorvAddTickSourceListener(&counter);
    { FakeClock clock; }
    EXPECT_EQ(counter.heard, 1);
}

} // namespace
} // namespace tz
