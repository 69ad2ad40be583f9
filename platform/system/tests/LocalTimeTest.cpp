// The local time stamp agrees with the C library's conversion of the same second.
#include "platform/system/LocalTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace tz {
namespace {

/** Reads the stamp between two readings of the second; retried if a second boundary fell between. */
bool stampWithinOneSecond(DateTime (*read)(), DateTime& stamp, std::tm& expected) {
    const std::time_t before = std::time(nullptr);
    stamp = read();
    const std::time_t after = std::time(nullptr);
    if (before != after) return false;
    return localtime_r(&before, &expected) != nullptr;
}

void expectAgrees(DateTime (*read)()) {
    DateTime stamp;
    std::tm expected{};
    for (int attempt = 0; attempt < 5 && !stampWithinOneSecond(read, stamp, expected); ++attempt) {
    }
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

} // namespace
} // namespace tz
