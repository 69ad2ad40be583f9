#include "platform/system/threads/MainWait.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/testing/MainWaitRoad.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

/** Puts the waits' sleep back as the run set it, whatever the test does (the suite runs on either road). */
struct SleepRestored {
    const MainWaitSleep before = ZorvGetMainWaitSleep();
    ~SleepRestored() { ZorvSetMainWaitSleep(before); }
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
        ++polled;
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
        ++lent;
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
        if (served) std::exchange(served, nullptr)();
    }
    void waitEnded() override {
        EXPECT_FALSE(lentNow);
        if (ending) ending();
    }
    bool lendAgain(WaitRead* reads, std::size_t count) override {
        ++askedAgain;
        if (!keepsReads || refuseAgain) return false;
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(reads[0].fd, ends[0]) << "the descriptor of the wait before";
        EXPECT_FALSE(lentNow);
        ++lent;
        ++lentAgain;
        lentNow = true;
        reads[0].buffer = buffers[current];
        reads[0].size = sizeof(buffers[0]);
        if (collecting) collecting();
        return true;
    }
    void serveLentAgain(const WaitRead* reads, std::size_t count) override {
        EXPECT_EQ(count, 1u);
        serveReadAhead(0, reads[0].result);
    }

    void send(const char* text) {
        ASSERT_EQ(::send(ends[1], text, std::strlen(text), 0), static_cast<ssize_t>(std::strlen(text)));
    }

    int ends[2] = {-1, -1};
    std::uint8_t buffers[2][64] = {};
    int current = 0; // the buffer lent next
    bool lending = true;
    bool keepsReads = false;  // lends the reads of the wait before again when asked
    bool refuseAgain = false; // says they changed
    std::atomic<bool> lentNow{false};
    int lent = 0;       // buffers lent to waits
    int askedAgain = 0; // waits that asked it to lend again
    int lentAgain = 0;  // of those lent, lent again
    int polled = 0;     // waits that served the descriptor after a poll
    std::string received;
    bool endOfInput = false;
    std::vector<std::ptrdiff_t> failures;
    std::function<void()> collecting;
    std::function<void()> ending;
    std::function<void()> served; // once, as a lent buffer comes back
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

TEST(MainWait, SourcesAddedAndRemovedBetweenWaitsAreWatchedFromTheNextWaitOn) {
    PipeSource first, second;
    ZorvAddWaitSource(&first);
    ZorvWaitOnMainThread(0);
    ASSERT_EQ(first.collected, 1);
    // The wait collects the same sources again while they stay.
    ZorvWaitOnMainThread(0);
    EXPECT_EQ(first.collected, 2);
    // One goes and another comes between two waits.
    ZorvRemoveWaitSource(&first);
    ZorvAddWaitSource(&second);
    ZorvWaitOnMainThread(0);
    EXPECT_EQ(first.collected, 2);
    EXPECT_EQ(second.collected, 1);
    ASSERT_EQ(::write(second.ends[1], "x", 1), 1);
    while (second.served == 0)
        ASSERT_TRUE(waitEndsEarly());
    // The first back, the second gone: a set that looks as before, but not the one of the last wait.
    ZorvRemoveWaitSource(&second);
    ZorvAddWaitSource(&first);
    const int secondCollected = second.collected;
    ASSERT_EQ(::write(first.ends[1], "y", 1), 1);
    ASSERT_EQ(::write(second.ends[1], "z", 1), 1);
    while (first.served == 0)
        ASSERT_TRUE(waitEndsEarly());
    EXPECT_EQ(second.collected, secondCollected);
    EXPECT_EQ(second.served, 1);
    ZorvRemoveWaitSource(&first);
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

TEST(MainWait, WaitsThatSleepInPollServeASourceThatReadsAheadAfterThePoll) {
    const SleepRestored restored;
    ZorvSetMainWaitSleep(MainWaitSleep::poll);
    ReadAheadSource source;
    ZorvAddWaitSource(&source);
    source.send("ab");
    waitToReceive(source, 2);
    EXPECT_EQ(source.received, "ab");
    EXPECT_EQ(source.lent, 0);
    EXPECT_GE(source.polled, 1);
    EXPECT_FALSE(ZorvMaySendWithNextWait()) << "sends go at once when the wait polls";
    // Back to the ring (where the system gives one): input goes to lent buffers again.
    ZorvSetMainWaitSleep(MainWaitSleep::ring);
    const int polled = source.polled;
    source.send("cd");
    waitToReceive(source, 4);
    EXPECT_EQ(source.received, "abcd");
    if (source.lent > 0) {
        EXPECT_EQ(source.polled, polled);
        EXPECT_TRUE(ZorvMaySendWithNextWait());
    }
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

TEST(MainWait, AWaitEndedWithMoreReadsUnderWayThanCompletionsAtOnceGivesEveryBufferBackOnce) {
    // Each read cancelled completes twice (the read and its cancel): more than the ring reports at once.
    constexpr std::size_t kSources = 120;
    std::vector<std::unique_ptr<ReadAheadSource>> sources;
    for (std::size_t i = 0; i < kSources; ++i) {
        sources.push_back(std::make_unique<ReadAheadSource>());
        ZorvAddWaitSource(sources.back().get());
    }
    EXPECT_TRUE(wakeUpEndsAWaitUnderWay(*sources.back()));
    for (const auto& source : sources) {
        EXPECT_FALSE(source->lentNow);
        EXPECT_EQ(source->received, "");
        EXPECT_TRUE(source->failures.empty());
    }
    for (const auto& source : sources)
        source->send("ab");
    for (const auto& source : sources)
        waitToReceive(*source, 2);
    for (const auto& source : sources) {
        EXPECT_EQ(source->received, "ab");
        EXPECT_TRUE(source->failures.empty());
    }
    for (const auto& source : sources)
        ZorvRemoveWaitSource(source.get());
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

/** A send handed to the main thread's next wait: a stream socket pair, the bytes, and what the wait said of
    them. */
class HeldSend : public IWaitSend {
public:
    HeldSend() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) ends[0] = ends[1] = -1;
    }
    ~HeldSend() override {
        ZorvForgetWaitSend(this);
        ::close(ends[0]);
        ::close(ends[1]);
    }

    void waitSendDone(std::ptrdiff_t result) override {
        if (reporting) reporting();
        results.push_back(result);
    }

    bool hand(const std::string& text) {
        bytes = text;
        return ZorvSendWithNextWait(ends[0], reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), this);
    }
    /** Fills the socket until it takes nothing more. */
    void fill() {
        const std::string block(4096, 'f');
        while (::send(ends[0], block.data(), block.size(), MSG_DONTWAIT) > 0) {
        }
    }
    /** What the other end holds now (up to 64 bytes). */
    std::string arrived() {
        char buffer[64];
        const ssize_t got = ::recv(ends[1], buffer, sizeof(buffer), MSG_DONTWAIT);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

    int ends[2] = {-1, -1};
    std::string bytes;
    std::vector<std::ptrdiff_t> results;
    std::function<void()> reporting; // called first as it hears
};

/** Adds the source, then lets a wait that could sleep read its input ("a") in the ring; answers whether this
    thread may hand sends to its next wait now. */
bool readInTheRing(ReadAheadSource& source) {
    ZorvAddWaitSource(&source);
    ZorvWaitOnMainThread(0); // takes the wake-up that adding it made
    source.send("a");
    waitToReceive(source, 1);
    return ZorvMaySendWithNextWait();
}

struct WaitSendCase {
    const char* name;
    bool polling;    // a source that does not read ahead makes the wait poll
    bool fullSocket; // the socket takes nothing
};

class SendWithTheNextWait : public ::testing::TestWithParam<WaitSendCase> {};

TEST_P(SendWithTheNextWait, GoesOutWithItAndItsSenderHearsHow) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    PipeSource pipe;
    if (GetParam().polling) ZorvAddWaitSource(&pipe);
    HeldSend send;
    if (GetParam().fullSocket) send.fill();
    ASSERT_TRUE(send.hand("hello"));
    if (!GetParam().fullSocket) {
        EXPECT_EQ(send.arrived(), "") << "not before the wait";
    }
    EXPECT_TRUE(send.results.empty());
    source.send("b"); // ends the next wait
    waitToReceive(source, 2);
    if (GetParam().fullSocket) {
        EXPECT_EQ(send.results, std::vector<std::ptrdiff_t>{-EAGAIN})
            << "a full socket does not hold the wait";
    } else {
        EXPECT_EQ(send.results, std::vector<std::ptrdiff_t>{5});
        EXPECT_EQ(send.arrived(), "hello");
    }
    EXPECT_EQ(source.received, "ab");
    if (GetParam().polling) ZorvRemoveWaitSource(&pipe);
    ZorvRemoveWaitSource(&source);
}

INSTANTIATE_TEST_SUITE_P(MainWait, SendWithTheNextWait,
                         testing::Values(WaitSendCase{"in the ring", false, false},
                                         WaitSendCase{"in the ring to a full socket", false, true},
                                         WaitSendCase{"in a poll", true, false},
                                         WaitSendCase{"in a poll to a full socket", true, true}),
                         test::CaseName());

struct TimeOutCase {
    const char* name;
    int firstMs;        // the time-out of a wait that input ends at once
    int pauseMs;        // before the next wait
    int secondMs;       // that wait's time-out; -1: none (input from another thread ends it)
    bool until = false; // the second wait is given its deadline rather than its time-out
};

class TimeOutInTheRing : public ::testing::TestWithParam<TimeOutCase> {};

// A wait that input ended leaves its time-out set in the ring for the waits after it.
TEST_P(TimeOutInTheRing, EndsTheNextWaitAtItsOwnDeadline) {
    const TimeOutCase& c = GetParam();
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    ZorvWaitOnMainThread(0); // no wake-up left over: the waits below sleep
    source.send("b");
    ZorvWaitOnMainThread(c.firstMs);
    ASSERT_EQ(source.received, "ab");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
    constexpr auto kInputAfter = std::chrono::milliseconds(150);
    std::thread peer;
    if (c.secondMs < 0) {
        peer = std::thread([&] {
            std::this_thread::sleep_for(kInputAfter);
            source.send("c");
        });
    }
    const auto start = Clock::now();
    if (c.until)
        ZorvWaitOnMainThreadUntil(start + std::chrono::milliseconds(c.secondMs));
    else
        ZorvWaitOnMainThread(c.secondMs);
    const auto took = Clock::now() - start;
    if (peer.joinable()) peer.join();
    if (c.secondMs >= 0) {
        EXPECT_GE(took, std::chrono::milliseconds(c.secondMs)) << "not before its deadline";
        EXPECT_LT(took, std::chrono::milliseconds(c.secondMs) + std::chrono::seconds(2)) << "nor long after";
        EXPECT_EQ(source.received, "ab");
    } else {
        EXPECT_EQ(source.received, "abc") << "ended by the input, not by an earlier wait's time-out";
        EXPECT_GE(took, kInputAfter - std::chrono::milliseconds(10));
    }
    ZorvRemoveWaitSource(&source);
}

INSTANTIATE_TEST_SUITE_P(
    MainWait, TimeOutInTheRing,
    testing::Values(TimeOutCase{"earlier than the last wait's", 20000, 0, 50},
                    TimeOutCase{"just after the last wait's", 300, 1, 300},
                    TimeOutCase{"after the last wait's went off", 30, 60, 30},
                    TimeOutCase{"none after a wait with one", 30, 0, -1},
                    TimeOutCase{"until earlier than the last wait's", 20000, 0, 50, true},
                    TimeOutCase{"until just after the last wait's", 300, 1, 300, true},
                    TimeOutCase{"until after the last wait's went off", 30, 60, 30, true}),
    test::CaseName());

struct DeadlineCase {
    const char* name;
    bool polling; // a source that does not read ahead makes the wait poll
    int inMs;     // the deadline from now; negative: passed already
};

class WaitUntil : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(WaitUntil, EndsTheWaitAtTheDeadlineNotBefore) {
    const DeadlineCase& c = GetParam();
    ReadAheadSource source;
    readInTheRing(source);
    PipeSource pipe;
    if (c.polling) ZorvAddWaitSource(&pipe);
    ZorvWaitOnMainThread(0); // no wake-up left over
    const auto start = Clock::now();
    ZorvWaitOnMainThreadUntil(start + std::chrono::milliseconds(c.inMs));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(std::max(c.inMs, 0))) << "not before its deadline";
    EXPECT_LT(took, std::chrono::milliseconds(std::max(c.inMs, 0)) + std::chrono::seconds(2))
        << "nor long after";
    EXPECT_EQ(source.received, "a");
    if (c.polling) ZorvRemoveWaitSource(&pipe);
    ZorvRemoveWaitSource(&source);
}

INSTANTIATE_TEST_SUITE_P(MainWait, WaitUntil,
                         testing::Values(DeadlineCase{"in the ring", false, 40},
                                         DeadlineCase{"in the ring, passed", false, -1000},
                                         DeadlineCase{"in a poll", true, 40},
                                         DeadlineCase{"in a poll, passed", true, -1000}),
                         test::CaseName());

TEST(MainWait, ASourceThatPollsJoiningOneThatReadsAheadMakesTheWaitsPollUntilItLeaves) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    PipeSource pipe;
    ZorvAddWaitSource(&pipe);
    const int lent = source.lent, polled = source.polled;
    source.send("b");
    waitToReceive(source, 2);
    EXPECT_EQ(source.lent, lent) << "no buffer lent while a source that polls takes part";
    EXPECT_GT(source.polled, polled);
    ZorvRemoveWaitSource(&pipe);
    ZorvWaitOnMainThread(0);
    const int polledAlone = source.polled;
    source.send("c");
    waitToReceive(source, 3);
    EXPECT_GT(source.lent, lent) << "read in the ring again once it left";
    EXPECT_EQ(source.polled, polledAlone);
    EXPECT_EQ(source.received, "abc");
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, ASendTakenBackBeforeTheWaitNeverGoesOut) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    HeldSend send;
    ASSERT_TRUE(send.hand("gone"));
    EXPECT_TRUE(ZorvTakeBackWaitSend(&send));
    EXPECT_FALSE(ZorvTakeBackWaitSend(&send)) << "held once";
    source.send("b");
    waitToReceive(source, 2);
    EXPECT_TRUE(send.results.empty());
    EXPECT_EQ(send.arrived(), "");
    // Another thread's sends are not held: only the waiting thread's next wait is sure to come.
    std::thread other([&] {
        EXPECT_FALSE(ZorvMaySendWithNextWait());
        EXPECT_FALSE(send.hand("other"));
    });
    other.join();
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, AThreadWaitingInPlaceOfTheHolderTakesBackItsHeldSendAsItsWaitEnds) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    HeldSend send;
    ASSERT_TRUE(send.hand("held"));
    // The other thread's wait, the one under way, neither takes up this thread's send nor waits for itself.
    bool tookBack = false;
    source.ending = [&] { tookBack = ZorvTakeBackWaitSend(&send); };
    std::thread other([] { ZorvWaitOnMainThread(0); });
    other.join();
    source.ending = nullptr;
    EXPECT_TRUE(tookBack);
    ZorvWaitOnMainThread(0);
    EXPECT_TRUE(send.results.empty());
    EXPECT_EQ(send.arrived(), "") << "taken back, it never goes out";
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, ASendTakenBackFromAnotherThreadAsAWaitBeginsGoesOutOnceOrNever) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    HeldSend send;
    constexpr int kRounds = 2000;
    std::atomic<int> spun{0};
    const auto spin = [&](int times) {
        for (int i = 0; i < times; ++i)
            spun.fetch_add(1);
    };
    std::atomic<int> handed{0};   // the round whose send is held
    std::atomic<int> answered{0}; // the round the other thread tried to take back
    std::atomic<bool> tookBack{false};
    std::thread other([&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (handed.load() < round)
                std::this_thread::yield();
            spin(round % 61 * 40); // before, as or after the wait takes the send up
            tookBack = ZorvTakeBackWaitSend(&send);
            answered = round;
        }
    });
    int reports = 0;
    std::size_t arrived = 0;
    for (int round = 1; round <= kRounds; ++round) {
        ASSERT_TRUE(send.hand("x"));
        handed = round;
        spin(round % 53 * 40);
        ZorvWaitOnMainThread(0);
        while (answered.load() < round)
            std::this_thread::yield();
        ZorvWaitOnMainThread(0); // a send the first wait did not take up goes now
        const int heard = static_cast<int>(send.results.size()) - reports;
        reports += heard;
        ASSERT_EQ(heard + (tookBack ? 1 : 0), 1) << "round " << round;
        arrived += send.arrived().size();
    }
    other.join();
    EXPECT_EQ(arrived, static_cast<std::size_t>(reports)) << "what was reported went out, the rest did not";
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, ForgettingASendThatAWaitMadeEndsThatWaitAndAwaitsItsReport) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    ZorvWaitOnMainThread(0); // no wake-up left over: the next wait sleeps
    HeldSend send;
    ASSERT_TRUE(send.hand("sent"));
    std::size_t reportsWhenForgotten = 0;
    std::thread forgetter([&] {
        // The bytes arrived: the wait under way made the send.
        pollfd arrived{send.ends[1], POLLIN, 0};
        if (::poll(&arrived, 1, static_cast<int>(kBoundMs)) != 1) return;
        ZorvForgetWaitSend(&send);
        reportsWhenForgotten = send.results.size();
    });
    EXPECT_TRUE(waitEndsEarly());
    forgetter.join();
    EXPECT_EQ(reportsWhenForgotten, 1u) << "the report came before the forgetting returned";
    EXPECT_EQ(send.results, std::vector<std::ptrdiff_t>{4});
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, ASenderThatGoesAsTheWaitThatMadeItsSendEndsDoesNotWaitForThatWait) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    auto send = std::make_unique<HeldSend>();
    ASSERT_TRUE(send->hand("sent"));
    // The source held the sender's last reference, and lets it go as the wait ends (on the waiting thread).
    source.ending = [&] {
        if (send && !send->results.empty()) send.reset();
    };
    source.send("b");
    waitToReceive(source, 2);
    source.ending = nullptr;
    EXPECT_FALSE(send) << "forgot its send, which that wait had made, without waiting for the wait";
    ZorvRemoveWaitSource(&source);
}

TEST(MainWait, ASenderLetGoWhileAnotherOfTheSameWaitHearsHearsNothing) {
    ReadAheadSource source;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    HeldSend first;
    auto second = std::make_unique<HeldSend>();
    // The first sender held the second's last reference.
    first.reporting = [&] { second.reset(); };
    ASSERT_TRUE(first.hand("one"));
    ASSERT_TRUE(second->hand("two"));
    source.send("b");
    waitToReceive(source, 2);
    EXPECT_FALSE(second);
    EXPECT_EQ(first.results, std::vector<std::ptrdiff_t>{3});
    ZorvRemoveWaitSource(&source);
}

// The one source that read all its descriptors in the ring in a wait lends the same reads again for the
// next, until something changes between two waits.
enum class Between {
    nothing,
    sourceChanged,
    wakeUp,
    wakeUpDuringTheWait,
    pollSleep,
    sourceThatPollsJoins,
    sourceReplaced
};

struct KeptReadsCase {
    const char* name;
    Between between;
    bool askedAgain; // the wait after it asks the source to lend again
};

class ReadsKeptFromWaitToWait : public ::testing::TestWithParam<KeptReadsCase> {};

TEST_P(ReadsKeptFromWaitToWait, StandUntilSomethingChanges) {
    const KeptReadsCase& c = GetParam();
    const SleepRestored restored;
    ReadAheadSource source;
    source.keepsReads = true;
    if (!readInTheRing(source)) {
        ZorvRemoveWaitSource(&source);
        GTEST_SKIP() << "the system gives this thread no ring";
    }
    EXPECT_EQ(source.lentAgain, 0) << "the first wait that read in the ring collected";
    source.send("b");
    waitToReceive(source, 2);
    ASSERT_EQ(source.received, "ab");
    ASSERT_GE(source.lentAgain, 1) << "the wait after one that read in the ring lends the same again";

    ReadAheadSource other;
    other.keepsReads = true;
    PipeSource pipe;
    std::string expected = "ab";
    // The sources change from inside the serving of a wait, where nothing wakes the next: it finds the
    // change itself.
    const auto changeAsServed = [&](std::function<void()> change) {
        source.served = std::move(change);
        source.send("c");
        waitToReceive(source, 3);
        expected = "abc";
    };
    ReadAheadSource* reader = &source; // the source whose input ends the wait after the change
    switch (c.between) {
    case Between::nothing:
        break;
    case Between::sourceChanged:
        source.refuseAgain = true;
        break;
    case Between::wakeUp:
        ZorvWakeMainThread();
        break;
    case Between::wakeUpDuringTheWait: {
        // From another thread, once the wait has lent the reads again: the buffer comes back with nothing.
        const int lentAgain = source.lentAgain;
        std::promise<void> waiting;
        source.collecting = [&] { waiting.set_value(); };
        std::thread waker([&] {
            waiting.get_future().wait();
            ZorvWakeMainThread();
        });
        EXPECT_TRUE(waitEndsEarly());
        waker.join();
        source.collecting = nullptr;
        EXPECT_EQ(source.lentAgain, lentAgain + 1) << "the wait woken lent again";
        EXPECT_EQ(source.received, "ab");
        break;
    }
    case Between::pollSleep:
        ZorvSetMainWaitSleep(MainWaitSleep::poll);
        break;
    case Between::sourceThatPollsJoins:
        changeAsServed([&] { ZorvAddWaitSource(&pipe); });
        break;
    case Between::sourceReplaced:
        changeAsServed([&] {
            ZorvRemoveWaitSource(&source);
            ZorvAddWaitSource(&other);
        });
        reader = &other;
        break;
    }
    const int asked = source.askedAgain, collected = source.lent - source.lentAgain + source.polled;
    const int waitedBefore = reader->lent + reader->polled;
    const std::string readerExpects = reader == &source ? expected + "d" : "d";
    reader->send("d");
    waitToReceive(*reader, readerExpects.size());
    EXPECT_EQ(reader->received, readerExpects);
    EXPECT_GT(reader->lent + reader->polled, waitedBefore);
    if (c.askedAgain) {
        EXPECT_GT(source.askedAgain, asked);
    } else {
        EXPECT_EQ(source.askedAgain, asked) << "nothing kept";
    }
    if (c.between == Between::sourceChanged) {
        EXPECT_GT(source.lent - source.lentAgain + source.polled, collected) << "collected instead";
    }
    if (c.between == Between::sourceReplaced) {
        EXPECT_EQ(other.lentAgain, 0) << "a new source's first wait collects it";
        EXPECT_EQ(source.received, expected);
    }
    EXPECT_FALSE(source.lentNow);
    EXPECT_FALSE(other.lentNow);
    EXPECT_TRUE(source.failures.empty());
    EXPECT_TRUE(other.failures.empty());
    if (c.between == Between::sourceThatPollsJoins) ZorvRemoveWaitSource(&pipe);
    if (c.between == Between::sourceReplaced) {
        ZorvRemoveWaitSource(&other);
    } else {
        ZorvRemoveWaitSource(&source);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MainWait, ReadsKeptFromWaitToWait,
    testing::Values(KeptReadsCase{"nothing", Between::nothing, true},
                    KeptReadsCase{"the source changed", Between::sourceChanged, true},
                    KeptReadsCase{"a wake-up", Between::wakeUp, false},
                    KeptReadsCase{"a wake-up during the wait", Between::wakeUpDuringTheWait, true},
                    KeptReadsCase{"waits that poll", Between::pollSleep, false},
                    KeptReadsCase{"a source that polls joins", Between::sourceThatPollsJoins, false},
                    KeptReadsCase{"the source replaced", Between::sourceReplaced, false}),
    test::CaseName());

// Wake-ups from other threads against this thread's waits, which mark themselves waiting and pending
// wake-ups cleared in one word: none is lost, whether it comes before the wait begins, during it or as it
// ends, so every wait asked to end does so long before its bound.
TEST(MainWaitStress, NoWakeUpIsLost) {
    PipeSource source; // a wait with a source: the ring's way, where the system gives one
    ZorvAddWaitSource(&source);
    std::atomic<int> asked{0};
    std::atomic<bool> stop{false};
    const auto waker = [&](int spin) {
        int seen = 0;
        while (!stop.load()) {
            const int now = asked.load();
            if (now == seen) continue;
            seen = now;
            // Now before the wait begins, now as it goes on.
            if ((now * spin) % 3 == 0) std::this_thread::yield();
            ZorvWakeMainThread();
        }
    };
    std::thread first(waker, 7), second(waker, 13);
    // A second of three spinning threads: some 250,000 waits under AddressSanitizer. A wake-up lost in the
    // step between the waker's look and its mark, planted, was caught within the first 2,300 of them.
    const auto end = Clock::now() + std::chrono::seconds(1);
    int rounds = 0;
    auto longest = Clock::duration::zero();
    while (Clock::now() < end) {
        asked.store(++rounds);
        const auto start = Clock::now();
        ZorvWaitOnMainThread(kBoundMs);
        longest = std::max(longest, Clock::now() - start);
        if (longest >= std::chrono::milliseconds(kBoundMs)) break;
    }
    stop.store(true);
    first.join();
    second.join();
    ZorvRemoveWaitSource(&source);
    EXPECT_LT(longest, std::chrono::milliseconds(kBoundMs)) << "a wake-up was lost in " << rounds << " waits";
}

#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
// The wait's ring, and the sends held for its next wait, are the main thread's.
TEST(MainWaitDeathTest, AWaitThatWouldReadInTheRingAbortsOffTheMainThread) {
    if (ZorvGetMainWaitSleep() != MainWaitSleep::ring) GTEST_SKIP() << "waits poll in this run";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] {
                     ReadAheadSource source;
                     readInTheRing(source);
                 }).join(),
                 "readsAhead called off the main thread");
}
#endif

// make test runs this program on each road of the main thread's wait: the one taken is the one the run
// asks for.
TEST(MainWaitRoad, IsTheOneThisRunAsksFor) {
    EXPECT_STREQ(test::mainWaitRoadName(test::mainWaitRoadTaken()),
                 test::mainWaitRoadName(test::expectedMainWaitRoad()));
}

} // namespace
} // namespace tz
