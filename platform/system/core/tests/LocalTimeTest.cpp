// The local time stamp agrees with the C library's conversion of the same second.
#include "platform/system/core/LocalTime.h"

#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <time.h>

namespace tz {
namespace {

std::time_t secondOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec;
}

/** Reads the stamp between two readings of the second; retried if a second boundary fell between.
    The tick's clock, which std::time reads too, lags the exact one by up to a tick: it opens the
    window and the exact clock closes it, so either reading falls inside. */
bool stampWithinOneSecond(DateTime (*read)(), DateTime& stamp, std::tm& expected) {
    const std::time_t before = secondOf(CLOCK_REALTIME_COARSE);
    stamp = read();
    const std::time_t after = secondOf(CLOCK_REALTIME);
    if (before != after) return false;
    return localtime_r(&before, &expected) != nullptr;
}

void expectAgrees(DateTime (*read)()) {
    DateTime stamp;
    std::tm expected{};
    bool within = false;
    // The two clocks straddle a boundary for up to a tick each second: wait that out.
    for (int attempt = 0; attempt < 100 && !(within = stampWithinOneSecond(read, stamp, expected)); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(within);
    EXPECT_EQ(stamp, DateTime(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                              expected.tm_hour, expected.tm_min, expected.tm_sec, stamp.millisecond));
    EXPECT_GE(stamp.millisecond, 0);
    EXPECT_LT(stamp.millisecond, 1000);
}

// The exact reading and the one as of the last tick (the undo journal's stamps).
TEST(LocalTime, AgreesWithTheLibraryOnEveryThread) {
    for (DateTime (*read)() : {&ZorvGetLocalTime, &ZorvGetCoarseLocalTime}) {
        SCOPED_TRACE(read == &ZorvGetLocalTime ? "exact" : "coarse");
        expectAgrees(read);
        expectAgrees(read); // the second converted once now answers from this thread's memory
        std::thread other([read] { expectAgrees(read); });
        other.join();
    }
}

// Seconds of the wall clock, or of a test's fake clock while one is installed.
TEST(LocalTime, SystemTimeFollowsTheFakeClock) {
    const std::time_t before = secondOf(CLOCK_REALTIME);
    const std::int64_t now = ZorvGetSystemTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, secondOf(CLOCK_REALTIME));
    {
        FakeClock clock(42'999);
        EXPECT_EQ(ZorvGetSystemTime(), 42);
        clock.advance(1);
        EXPECT_EQ(ZorvGetSystemTime(), 43);
    }
    EXPECT_GE(ZorvGetSystemTime(), before);
}

} // namespace
} // namespace tz
