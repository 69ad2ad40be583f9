#include "platform/system/MainWait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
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

/** For a source just added: takes the wake-up that adding it made, then wakes the main thread from another
    thread while a wait is under way (once the wait has collected the source); whether that ended it early. */
template <class Source>
bool wakeUpEndsAWaitUnderWay(Source& source) {
    std::promise<void> waiting;
    source.collecting = [&] { waiting.set_value(); };
    ZorvWaitOnMainThread(0);
    source.collecting = nullptr;
    waiting = {};
    source.collecting = [&] { waiting.set_value(); };
    std::thread waker([&] {
        waiting.get_future().wait();
        ZorvWakeMainThread();
    });
    const bool early = waitEndsEarly();
    waker.join();
    source.collecting = nullptr;
    return early;
}

/** A stream socket watched by the wait, read by the wait itself where it can (into the buffer this lends),
    or by this source after a poll. */
class ReadAheadSource : public IWaitSource {
public:
    ReadAheadSource() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) ends[0] = ends[1] = -1;
    }
    ~ReadAheadSource() override {
        ::close(ends[0]);
        ::close(ends[1]);
    }

    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
        descriptors.push_back({ends[0], POLLIN, 0});
        if (collecting) collecting();
    }
    void serveWaitDescriptors(const pollfd*, std::size_t count) override {
        ASSERT_EQ(count, 1u);
        EXPECT_FALSE(lentNow);
        char bytes[64];
        const ssize_t got = ::recv(ends[0], bytes, sizeof(bytes), 0);
        if (got > 0) received.append(bytes, static_cast<std::size_t>(got));
        if (got == 0) endOfInput = true;
    }
    bool readsAhead() const override { return true; }
    std::uint8_t* readAheadBuffer(std::size_t index, std::size_t& size) override {
        EXPECT_EQ(index, 0u);
        EXPECT_FALSE(lentNow);
        if (!lending) return nullptr;
        lentNow = true;
        size = sizeof(buffers[0]);
        return buffers[current];
    }
    void serveReadAhead(std::size_t index, std::ptrdiff_t result) override {
        EXPECT_EQ(index, 0u);
        EXPECT_TRUE(lentNow);
        lentNow = false;
        if (result > 0)
            received.append(reinterpret_cast<const char*>(buffers[current]),
                            static_cast<std::size_t>(result));
        if (result == 0) endOfInput = true;
        if (result < 0 && result != -ECANCELED) failures.push_back(result);
    }
    void waitEnded() override { EXPECT_FALSE(lentNow); }

    void send(const char* text) {
        ASSERT_EQ(::send(ends[1], text, std::strlen(text), 0), static_cast<ssize_t>(std::strlen(text)));
    }

    int ends[2] = {-1, -1};
    std::uint8_t buffers[2][64] = {};
    int current = 0; // the buffer lent next
    bool lending = true;
    std::atomic<bool> lentNow{false};
    std::string received;
    bool endOfInput = false;
    std::vector<std::ptrdiff_t> failures;
    std::function<void()> collecting;
};

/** Waits until the source has received count bytes or its end (each wait bounded). */
void waitToReceive(ReadAheadSource& source, std::size_t count) {
    while (source.received.size() < count && !source.endOfInput)
        ASSERT_TRUE(waitEndsEarly());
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
    ZorvAddWaitSource(&source);
    EXPECT_TRUE(wakeUpEndsAWaitUnderWay(source));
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

TEST(MainWait, ASourceThatReadsAheadGetsItsInputInOrderAndItsEnd) {
    ReadAheadSource source;
    ZorvAddWaitSource(&source);
    source.send("ab");
    waitToReceive(source, 2);
    EXPECT_EQ(source.received, "ab");
    // Input that comes while the wait is under way (from another thread, once it has collected).
    std::promise<void> waiting;
    source.collecting = [&] { waiting.set_value(); };
    std::thread peer([&] {
        waiting.get_future().wait();
        source.send("cd");
        ::shutdown(source.ends[1], SHUT_WR);
    });
    waitToReceive(source, 4);
    peer.join();
    source.collecting = nullptr;
    while (!source.endOfInput)
        ASSERT_TRUE(waitEndsEarly());
    EXPECT_EQ(source.received, "abcd");
    EXPECT_TRUE(source.failures.empty());
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, AWaitEndedByAWakeUpLeavesNoReadBehindInALentBuffer) {
    ReadAheadSource source;
    ZorvAddWaitSource(&source);
    EXPECT_TRUE(wakeUpEndsAWaitUnderWay(source));
    EXPECT_FALSE(source.lentNow);
    EXPECT_EQ(source.received, "");
    // A wait that lends nothing, then one that lends the other buffer: what comes meanwhile goes there,
    // and the buffer given back stays untouched.
    source.send("xy");
    source.lending = false;
    ZorvWaitOnMainThread(1);
    source.lending = true;
    source.current = 1;
    waitToReceive(source, 2);
    EXPECT_EQ(source.received, "xy");
    EXPECT_EQ(source.buffers[0][0], 0);
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, RemovingASourceThatReadsAheadGivesItsBufferBackFirst) {
    ReadAheadSource source;
    ZorvAddWaitSource(&source);
    ZorvWaitOnMainThread(0);
    std::promise<void> waiting;
    source.collecting = [&] { waiting.set_value(); };
    std::atomic<bool> lentAfterRemoval{true};
    std::thread remover([&] {
        waiting.get_future().wait();
        ZorvRemoveWaitSource(&source);
        lentAfterRemoval = source.lentNow.load();
    });
    EXPECT_TRUE(waitEndsEarly());
    remover.join();
    EXPECT_FALSE(lentAfterRemoval);
}

} // namespace
} // namespace tz
