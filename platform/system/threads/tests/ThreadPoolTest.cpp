/*
 * Checks a thread pool through its interface, using work items whose gates let a test stop a
 * worker at a known point instead of sleeping. An item writes what happens to it into the
 * fixture's Trace, then posts a message that reaches the observer's log once the main queue is
 * pumped. The trace therefore shows what ran or was cancelled, and the log what was delivered. A
 * test waits for a gate or for the pool's end before it reads the trace. The fixture then takes
 * everything down in a fixed order and counts leftover objects.
 */
#include "platform/system/threads/ThreadPool.h"
#include "platform/system/core/testing/Gate.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/tests/TestObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {
namespace {

/** What the items of one test did, in order, from whichever thread. */
struct Trace {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool ranOnMainThread = false;

    void add(const std::string& line) {
        std::lock_guard guard(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> take() {
        std::lock_guard guard(mutex);
        return std::exchange(lines, {});
    }
};

/** Runs, records, may wait for its release gate (opened by cancel too), then posts its name. */
class TestItem final : public WorkItem {
public:
    // The observer is a plain pointer and adds no reference, so the fixture must keep the observer
    // alive until the pool has joined its workers.
    TestItem(const void* owner, std::string name, Trace& trace, IObserver* observer)
        : WorkItem(owner), name(std::move(name)), trace(trace), observer(observer) {
        ++live;
    }

    Gate started;  // opened when run begins
    Gate resume;   // run waits for it when holding
    Gate finished; // opened when run ends
    bool holding = false;
    static inline std::atomic<int> live{0};

private:
    ~TestItem() override { --live; }

    void run() override {
        if (ZorvIsMainThread()) trace.ranOnMainThread = true;
        trace.add("run " + name);
        started.open();
        if (holding) resume.wait();
        // A cancelled item's post is refused and returns false, which the trace shows as kept. The
        // message has to be freed in that case too, or TearDown would still count it as alive.
        if (!post(observer, new FakeMessage(name))) trace.add("kept " + name);
        // Opened last, so a test that waits for it finds the trace written and the message already
        // posted.
        finished.open();
    }
    void onCancel() override {
        // The line is written before the gate opens, so cancel comes before kept in the trace.
        // Opening the gate lets a held run end; otherwise terminate would wait forever for its
        // thread.
        trace.add("cancel " + name);
        resume.open();
    }

    const std::string name;
    Trace& trace;
    IObserver* observer;
};

class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ZorvResetSignalHandler(); }
    // The pool goes first because its workers use the observer through a plain pointer. The
    // observer's destructor still calls the signal handler, so the handler is reset after it. The
    // live counts come last, when the test body's own references are gone as well.
    void TearDown() override {
        pool.reset();
        observer.reset();
        ZorvResetSignalHandler();
        EXPECT_EQ(TestItem::live, 0);
        EXPECT_EQ(FakeMessage::live, 0);
    }

    // With the default of one worker, items run strictly in scheduling order, which the exact
    // trace comparisons rely on.
    ObjectRef<IThreadPool> makePool(ThreadPoolDescription description = {"PresetWorker", 1, 1, -1}) {
        pool = adoptRef(ZorvCreateThreadPool(description));
        return pool;
    }
    ObjectRef<TestItem> item(const void* owner, const char* name, bool holding = false) {
        auto made = makeRef<TestItem>(owner, name, trace, observer.get());
        made->holding = holding;
        return made;
    }
    /** What reached the observer in one pump of the main queue. */
    std::vector<std::string> pumped() {
        ZorvGetSignalHandler().pump();
        return std::exchange(log, {});
    }

    std::vector<std::string> log;
    ObjectRef<RecordingObserver> observer = makeRef<RecordingObserver>("owner", log);
    Trace trace;
    ObjectRef<IThreadPool> pool;
    const int ownerA = 0, ownerB = 0, ownerC = 0; // owners are told apart by address
};

TEST_F(ThreadPoolTest, ItemsRunInSchedulingOrderOffTheMainThreadAndReportWhenPumped) {
    makePool();
    EXPECT_EQ(pool->countThreads(), 0) << "the worker is made on first use";
    std::vector<ObjectRef<TestItem>> items = {item(&ownerA, "first"), item(&ownerB, "second"),
                                              item(&ownerA, "third")};
    for (const auto& each : items)
        ASSERT_TRUE(pool->scheduleWork(each.get()));
    // One worker runs them in order, so the end of the last means the end of all three.
    items.back()->finished.wait();

    EXPECT_EQ(trace.take(), (std::vector<std::string>{"run first", "run second", "run third"}));
    EXPECT_FALSE(trace.ranOnMainThread);
    EXPECT_EQ(pool->countThreads(), 1);
    EXPECT_TRUE(log.empty()) << "results wait for the main queue";
    EXPECT_EQ(pumped(), (std::vector<std::string>{"owner:-:first", "owner:-:second", "owner:-:third"}));

    // The thread is kept for the next items.
    auto later = item(&ownerA, "later");
    ASSERT_TRUE(pool->scheduleWork(later.get()));
    later->finished.wait();
    EXPECT_EQ(pool->countThreads(), 1);
    EXPECT_EQ(pumped(), std::vector<std::string>{"owner:-:later"});
}

TEST_F(ThreadPoolTest, CancellingAnOwnerDropsItsQueuedItemsAndSilencesItsRunningOne) {
    makePool();
    auto running = item(&ownerA, "running", true);
    auto queuedA = item(&ownerA, "queued A");
    auto queuedB = item(&ownerB, "queued B");
    auto queuedA2 = item(&ownerA, "queued A2");
    for (const auto& each : {running, queuedA, queuedB, queuedA2})
        ASSERT_TRUE(pool->scheduleWork(each.get()));
    // Once started, the item is out of the queue; cancelled earlier, it would be dropped without
    // running.
    running->started.wait();

    pool->cancelWork(&ownerA, IThreadPool::kCancelOwner); // opens the running item's gate too
    running->finished.wait();
    queuedB->finished.wait();
    // Owner A's queued items are cancelled in queue order, then its running one. The item of owner
    // B is left alone and runs as soon as the worker is free.
    EXPECT_EQ(trace.take(), (std::vector<std::string>{"run running", "cancel queued A", "cancel queued A2",
                                                      "cancel running", "kept running", "run queued B"}));
    EXPECT_EQ(pumped(), std::vector<std::string>{"owner:-:queued B"}) << "the cancelled item posted nothing";

    // Other flags, an owner without items and a second cancel do nothing.
    pool->cancelWork(&ownerB, 0);
    pool->cancelWork(&ownerC, IThreadPool::kCancelOwner);
    pool->cancelWork(&ownerA, IThreadPool::kCancelOwner);
    EXPECT_TRUE(trace.take().empty());
    queuedA.reset();
    queuedA2.reset();
    // Left are running and queuedB, which this test itself still refers to.
    EXPECT_EQ(TestItem::live, 2) << "the pool let go of the dropped items";
}

TEST_F(ThreadPoolTest, TerminateCancelsQueuedWorkAndJoinsItsThread) {
    makePool();
    auto running = item(&ownerA, "running", true);
    auto queued = item(&ownerB, "queued");
    ASSERT_TRUE(pool->scheduleWork(running.get()));
    ASSERT_TRUE(pool->scheduleWork(queued.get()));
    running->started.wait();

    pool->terminate(); // returns only once the thread has ended
    EXPECT_EQ(trace.take(),
              (std::vector<std::string>{"run running", "cancel queued", "cancel running", "kept running"}));
    EXPECT_EQ(pool->countThreads(), 0);
    EXPECT_FALSE(pool->scheduleWork(item(&ownerA, "too late").get()));
    pool->terminate();
    // The held item was cancelled before it could post, and the queued one never ran.
    EXPECT_TRUE(pumped().empty());
}

TEST_F(ThreadPoolTest, ShutdownTerminatesEveryLivePool) {
    makePool();
    auto running = item(&ownerA, "running", true);
    ASSERT_TRUE(pool->scheduleWork(running.get()));
    running->started.wait();
    // Given no work, this pool has made no thread, yet it must be closed to new items as well.
    ObjectRef<IThreadPool> idle = adoptRef(ZorvCreateThreadPool({"Idle", 1, 1, -1}));

    ZorvTerminateThreadPools();
    EXPECT_EQ(trace.take(), (std::vector<std::string>{"run running", "cancel running", "kept running"}));
    EXPECT_FALSE(pool->scheduleWork(item(&ownerA, "too late").get()));
    EXPECT_FALSE(idle->scheduleWork(item(&ownerA, "too late").get()));
}

TEST_F(ThreadPoolTest, DescriptionsGiveAtLeastOneThread) {
    struct Case {
        const char* name;
        ThreadPoolDescription description;
        int threads; // how many items run at once
    };
    const Case cases[] = {
        {"the preset worker", {"PresetWorker", 1, 1, -1}, 1},
        {"zero counts", {"Zero", 0, 0, -1}, 1},
        {"negative counts", {"Negative", -3, -1, 0}, 1},
        {"an empty name", {"", 1, 1, -1}, 1},
        {"two threads", {"Two", 1, 2, -1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makePool(c.description);
        auto first = item(&ownerA, "first", true);
        auto second = item(&ownerA, "second", true);
        ASSERT_TRUE(pool->scheduleWork(first.get()));
        ASSERT_TRUE(pool->scheduleWork(second.get()));
        first->started.wait();
        // With a single thread the second item can't start until the first is released, so waiting
        // for it here would hang. Both items hold, so the count is read while the workers are
        // busy.
        if (c.threads == 2) second->started.wait(); // both run at once
        EXPECT_EQ(pool->countThreads(), c.threads);
        first->resume.open();
        second->resume.open();
        second->finished.wait();
        pool.reset(); // terminates and joins
        trace.take();
        pumped();
    }
}

TEST_F(ThreadPoolTest, QueueLimitRefusesFurtherItems) {
    makePool({"Limited", 1, 1, 1});
    auto running = item(&ownerA, "running", true);
    ASSERT_TRUE(pool->scheduleWork(running.get()));
    running->started.wait(); // out of the queue
    auto queued = item(&ownerA, "queued");
    // The limit of 1 counts waiting items and not the running one: the queue is empty here, takes
    // this item, and is then full for the next.
    EXPECT_TRUE(pool->scheduleWork(queued.get()));
    EXPECT_FALSE(pool->scheduleWork(item(&ownerA, "over the limit").get()));
    EXPECT_FALSE(pool->scheduleWork(nullptr));
    running->resume.open();
    queued->finished.wait();
    EXPECT_EQ(pumped(), (std::vector<std::string>{"owner:-:running", "owner:-:queued"}));
}

} // namespace
} // namespace tz::test
