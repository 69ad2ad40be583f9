#include "platform/system/threads/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace tz {
namespace {

void mainThreadOnly() { TZ_ASSERT_MAIN_THREAD(); }

// Asked by a static initialiser of this unit, which may run before the library's own (registries filled
// at start-up check their thread this way).
const bool mainDuringStartUp = ZorvIsMainThread();

TEST(MainThreadTest, TheThreadThatStartedTheProgramIsTheMainThread) {
    EXPECT_TRUE(ZorvIsMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = ZorvIsMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(MainThreadTest, MainThreadOnlyEntryPassesOnTheMainThread) { mainThreadOnly(); }

TEST(MainThreadTest, StaticStartUpRunsOnTheMainThreadWhateverTheOrderOfUnits) {
    EXPECT_TRUE(mainDuringStartUp);
}

#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
TEST(MainThreadDeathTest, MainThreadOnlyEntryAbortsOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread(mainThreadOnly).join(), "mainThreadOnly called off the main thread");
}
#endif

} // namespace
} // namespace tz
