#include "foundation/storage/threads/WorkerThread.h"
#include "platform/system/core/testing/Gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace tz {
namespace {

using test::Gate;

/** What the task saw and did; kept outside the worker so that it can be checked after the worker is gone. */
struct Journal {
    Gate entered;
    Gate release;     // the task goes on once this opens
    Gate stopNoticed; // opened when a polling task saw the stop request
    int runs = 0;
    bool cleanedUp = false;
};

class TestWorker : public WorkerThread {
public:
    enum class Task {
        returnAtOnce,    // returns 5 straight away
        pollStop,        // waits for the stop request (or the release gate), then cleans up
        ignoreStop,      // waits for the release gate whatever happens
        waitForTerminate // waits until stop gave up on it, then for the release gate
    };

    TestWorker(Task task, Journal& journal, std::int32_t destroyTimeout = kDestroyTimeout)
        : WorkerThread("TestWorker", destroyTimeout), task(task), journal(journal) {}
    /** run uses this object's members, so the worker is stopped before they go. */
    ~TestWorker() override {
        if (stopInDestructor) stop(-1);
    }

    bool stopInDestructor = true;

protected:
    std::int32_t run() override {
        // Copied first: a worker destroyed by its base destructor alone has lost its own members by the
        // time the task goes on.
        Journal& log = journal;
        const Task kind = task;
        ++log.runs;
        log.entered.open();
        switch (kind) {
        case Task::returnAtOnce:
            return 5;
        case Task::pollStop:
            log.release.waitUnless([this] { return isStopRequested(); });
            if (isStopRequested()) log.stopNoticed.open();
            break;
        case Task::ignoreStop:
            log.release.wait();
            break;
        case Task::waitForTerminate:
            while (!getThread()->isTerminateRequested())
                std::this_thread::yield();
            log.release.wait();
            break;
        }
        log.cleanedUp = true;
        return 0;
    }

private:
    const Task task;
    Journal& journal;
};

TEST(WorkerThread, StopWithoutAThreadDoesNothing) {
    Journal journal;
    {
        TestWorker worker(TestWorker::Task::returnAtOnce, journal);
        EXPECT_FALSE(worker.isRunning());
        EXPECT_FALSE(worker.hasThread());
        EXPECT_TRUE(worker.stop(0));
        EXPECT_FALSE(worker.isStopRequested()) << "nothing to stop";
    }
    EXPECT_EQ(journal.runs, 0);
}

TEST(WorkerThread, FinishedTaskKeepsItsThreadUntilStopped) {
    Journal journal;
    TestWorker worker(TestWorker::Task::returnAtOnce, journal);
    ASSERT_TRUE(worker.start());
    EXPECT_TRUE(worker.hasThread());
    journal.entered.wait();
    while (worker.isRunning())
        std::this_thread::yield();

    EXPECT_TRUE(worker.hasThread());
    EXPECT_FALSE(worker.start()) << "the finished thread is still held";
    EXPECT_TRUE(worker.stop(10000)) << "the thread ends right after its task";
    EXPECT_FALSE(worker.hasThread());
    EXPECT_EQ(journal.runs, 1);

    ASSERT_TRUE(worker.start()) << "stopped: it can start again";
    EXPECT_FALSE(worker.isStopRequested()) << "a new start clears the old request";
    EXPECT_TRUE(worker.stop(-1));
    EXPECT_EQ(journal.runs, 2);
    EXPECT_FALSE(worker.isRunning());
}

TEST(WorkerThread, TaskThatPollsTheRequestEndsAndCleansUp) {
    Journal journal;
    TestWorker worker(TestWorker::Task::pollStop, journal);
    ASSERT_TRUE(worker.start());
    journal.entered.wait();
    EXPECT_TRUE(worker.isRunning());

    EXPECT_TRUE(worker.stop(10000));
    EXPECT_TRUE(journal.cleanedUp);
    EXPECT_FALSE(worker.isRunning());
    EXPECT_FALSE(worker.hasThread());

    // An owner may only ask, then learn later that the task has gone.
    Journal second;
    TestWorker other(TestWorker::Task::pollStop, second);
    ASSERT_TRUE(other.start());
    other.requestStop();
    second.stopNoticed.wait();
    EXPECT_TRUE(other.stop(10000));
    EXPECT_TRUE(second.cleanedUp);
}

TEST(WorkerThread, OverrunningTaskIsNeverKilled) {
    Journal journal;
    TestWorker worker(TestWorker::Task::ignoreStop, journal);
    ASSERT_TRUE(worker.start());
    journal.entered.wait();

    EXPECT_FALSE(worker.stop(10)) << "the task is still under way";
    EXPECT_TRUE(worker.isStopRequested());
    EXPECT_TRUE(worker.isRunning());
    EXPECT_TRUE(worker.hasThread()) << "kept, so that it can still be waited for";
    EXPECT_FALSE(worker.start());
    EXPECT_FALSE(journal.cleanedUp);

    journal.release.open();
    EXPECT_TRUE(worker.stop(10000));
    EXPECT_TRUE(journal.cleanedUp) << "the task's clean-up ran";
    EXPECT_FALSE(worker.isRunning());
    EXPECT_FALSE(worker.hasThread());
    EXPECT_EQ(journal.runs, 1);
}

TEST(WorkerThread, DestructorWaitsForAnOverrunningTaskToEnd) {
    // run here uses only the journal, so the base destructor alone may stop the worker. It gives up on
    // its time-out at once, which lets the task go on; it must still wait for the task's end.
    Journal journal;
    auto worker = std::make_unique<TestWorker>(TestWorker::Task::waitForTerminate, journal, 0);
    worker->stopInDestructor = false;
    ASSERT_TRUE(worker->start());
    journal.entered.wait();

    bool cleanedUpBeforeDestroyed = false;
    std::thread owner([&] {
        worker.reset();
        cleanedUpBeforeDestroyed = journal.cleanedUp;
    });
    journal.release.open();
    owner.join();
    EXPECT_TRUE(cleanedUpBeforeDestroyed);
    EXPECT_EQ(journal.runs, 1);
}

/** What a task of start(Task) owns: it outlives whoever started the task. */
struct OwnedJournal {
    Journal journal;
};

TEST(WorkerThread, AnOwningTaskThatOverrunsIsLetGoAndJoinedLater) {
    auto owned = std::make_shared<OwnedJournal>();
    std::weak_ptr<OwnedJournal> watched = owned;
    WorkerThread worker("TestWorker");
    ASSERT_TRUE(worker.start([owned] {
        ++owned->journal.runs;
        owned->journal.entered.open();
        owned->journal.release.wait();
        owned->journal.cleanedUp = true;
        return 0;
    }));
    Journal& journal = owned->journal;
    owned.reset(); // only the task holds it now
    journal.entered.wait();

    EXPECT_FALSE(worker.letGo(10)) << "the task is still under way";
    EXPECT_FALSE(worker.hasThread()) << "let go: the worker is free again";
    EXPECT_EQ(WorkerThread::countLetGoThreads(), 1);
    EXPECT_FALSE(watched.expired()) << "the running thread holds its task";

    ASSERT_TRUE(worker.start([] { return 0; })) << "a new task starts while the old one runs on";
    EXPECT_TRUE(worker.letGo(10000));

    journal.release.open();
    WorkerThread::joinLetGoThreads();
    EXPECT_EQ(WorkerThread::countLetGoThreads(), 0);
    EXPECT_TRUE(watched.expired()) << "the task went with its thread, after it cleaned up";
}

TEST(WorkerThread, DestructorLetsAnOverrunningOwningTaskGo) {
    auto gate = std::make_shared<Gate>();
    {
        WorkerThread worker("TestWorker", 0);
        ASSERT_TRUE(worker.start([gate] {
            gate->wait();
            return 0;
        }));
    } // does not wait for the gate
    EXPECT_EQ(WorkerThread::countLetGoThreads(), 1);
    gate->open();
    WorkerThread::joinLetGoThreads();
    EXPECT_EQ(WorkerThread::countLetGoThreads(), 0);
}

} // namespace
} // namespace tz
