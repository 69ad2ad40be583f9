#include "platform/trunnel/LinkMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace tz::trunnel {
namespace {

TEST(LinkMutex, ThreadsThatContendForItNeverOverlap) {
    // A read-modify-write of a plain counter, made slow enough that threads find the lock taken and sleep;
    // a lost increment or two holders at once would show in the count.
    constexpr int kThreads = 6;
    constexpr int kRounds = 4000;
    LinkMutex mutex;
    std::int64_t counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                LinkLock lock(mutex);
                if (inside.fetch_add(1) != 0) overlapped = true;
                const std::int64_t seen = counter;
                if (i % 64 == 0) std::this_thread::yield();
                counter = seen + 1;
                inside.fetch_sub(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(counter, std::int64_t{kThreads} * kRounds);
}

TEST(LinkMutex, AThreadThatFindsItTakenSleepsUntilItIsGivenBackAndTakenAgain) {
    LinkMutex mutex;
    LinkLock held(mutex);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        LinkLock lock(mutex);
        got = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got.load()) << "taken while held";
    held.unlock();
    waiter.join();
    EXPECT_TRUE(got.load());
    // Given back by the waiter: it is free again, and the scoped holder takes it once more.
    held.lock();
    std::atomic<bool> second{false};
    std::thread later([&] {
        LinkLock lock(mutex);
        second = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(second.load());
    held.unlock();
    later.join();
    EXPECT_TRUE(second.load());
}

} // namespace
} // namespace tz::trunnel
