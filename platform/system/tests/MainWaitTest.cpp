#include "platform/system/MainWait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tz {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough that a wait reaching it means the wake-up was lost.
constexpr std::int64_t kBoundMs = 20000;

/** A pipe watched by the wait; optionally says when a wait collects it. */
class PipeSource : public IWaitSource {
public:
    PipeSource() {
        if (::pipe(ends) != 0) ends[0] = ends[1] = -1;
    }
    ~PipeSource() override {
        ::close(ends[0]);
        ::close(ends[1]);
    }

    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
        descriptors.push_back({ends[0], POLLIN, 0});
        ++collected;
        if (collecting) collecting();
    }
    void serveWaitDescriptors(const pollfd* descriptors, std::size_t count) override {
        ASSERT_EQ(count, 1u);
        EXPECT_NE(descriptors[0].revents & POLLIN, 0);
        char byte = 0;
        EXPECT_EQ(::read(ends[0], &byte, 1), 1);
        ++served;
        // Asks for the end of the wait it is served in, which ends anyway.
        ZorvWakeMainThread();
    }

    int ends[2] = {-1, -1};
    std::atomic<int> collected{0};
    std::atomic<int> served{0};
    std::function<void()> collecting;
};

/** Waits once; answers whether it ended well before the bound. */
bool waitEndsEarly() {
    const auto start = Clock::now();
    ZorvWaitOnMainThread(kBoundMs);
    return Clock::now() - start < std::chrono::milliseconds(kBoundMs / 2);
}

TEST(MainWait, AWakeUpBeforeTheWaitEndsItAtOnce) {
    ZorvWakeMainThread();
    ZorvWakeMainThread(); // two make one
    EXPECT_TRUE(waitEndsEarly());
    // Nothing pending now: a short wait runs to its end.
    const auto start = Clock::now();
    ZorvWaitOnMainThread(20);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
}

TEST(MainWait, AWakeUpFromAnotherThreadEndsAWaitUnderWay) {
    PipeSource source;
    std::promise<void> waiting;
    source.collecting = [&] { waiting.set_value(); };
    ZorvAddWaitSource(&source);
    ZorvWaitOnMainThread(0); // takes the wake-up that adding made
    source.collecting = nullptr;
    waiting = {};
    source.collecting = [&] { waiting.set_value(); };
    std::thread waker([&] {
        waiting.get_future().wait();
        ZorvWakeMainThread();
    });
    EXPECT_TRUE(waitEndsEarly());
    waker.join();
    source.collecting = nullptr;
    ZorvRemoveWaitSource(&source);
    EXPECT_EQ(source.served, 0);
}

TEST(MainWait, AReadyDescriptorIsServedBeforeTheWaitReturns) {
    PipeSource source;
    ZorvAddWaitSource(&source);
    ASSERT_EQ(::write(source.ends[1], "x", 1), 1);
    while (source.served == 0)
        ASSERT_TRUE(waitEndsEarly());
    EXPECT_EQ(source.served, 1);
    ZorvRemoveWaitSource(&source);
    // A removed source is neither watched nor served.
    const int collected = source.collected;
    ASSERT_EQ(::write(source.ends[1], "y", 1), 1);
    ZorvWaitOnMainThread(0);
    EXPECT_EQ(source.collected, collected);
    EXPECT_EQ(source.served, 1);
}

TEST(MainWait, RemovingASourceEndsTheWaitThatWatchesIt) {
    PipeSource source;
    ZorvAddWaitSource(&source);
    ZorvWaitOnMainThread(0);
    std::promise<void> waiting;
    source.collecting = [&] { waiting.set_value(); };
    std::thread remover([&] {
        waiting.get_future().wait();
        ZorvRemoveWaitSource(&source); // returns once the wait is done with it
    });
    EXPECT_TRUE(waitEndsEarly());
    remover.join();
}

TEST(MainWait, ASecondWaiterDoesNotTakeTheMainThreadsWakeUp) {
    PipeSource source;
    std::promise<void> waiting;
    source.collecting = [&] { waiting.set_value(); };
    ZorvAddWaitSource(&source);
    ZorvWaitOnMainThread(0);
    source.collecting = nullptr;
    waiting = {};
    source.collecting = [&] { waiting.set_value(); };
    std::thread second([&] {
        waiting.get_future().wait();
        source.collecting = nullptr;
        ZorvWaitOnMainThread(kBoundMs); // a short slice at most
        ZorvWakeMainThread();
    });
    EXPECT_TRUE(waitEndsEarly());
    second.join();
    ZorvRemoveWaitSource(&source);
}

} // namespace
} // namespace tz
