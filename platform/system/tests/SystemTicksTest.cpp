/*
 * Checks that the tick source can be replaced, by a FakeClock or a function, and that the real
 * clock returns afterwards.
 */
#include "platform/system/SystemTicks.h"
#include "platform/system/testing/FakeClock.h"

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
        // Fake ticks may go backwards and below zero; they are passed on unchanged.
        clock.set(-7);
        EXPECT_EQ(ZorvGetSystemTicks(), -7);
    }
    // The real clock counts from boot, never below zero.
    const std::int64_t first = ZorvGetSystemTicks();
    EXPECT_GE(first, 0);
    EXPECT_GE(ZorvGetSystemTicks(), first);

    ZorvSetTickSource([] { return std::int64_t{42}; });
    EXPECT_EQ(ZorvGetSystemTicks(), 42);
    // An empty source brings the real clock back.
    ZorvSetTickSource({});
    EXPECT_GE(ZorvGetSystemTicks(), first);
}

} // namespace
} // namespace tz
