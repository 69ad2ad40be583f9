/*
 * Tests the native thread and the reentrant lock through plain interface pointers, so the tests
 * give back their references by hand, and some check the count that release returns. The thread
 * tests share one entry function, which fills a Task on the test's stack and can be held at a
 * gate. A test waits for the thread or for the done gate before it reads the results. The lock
 * tests need further threads, since the holder itself can lock again.
 */
#include "platform/system/threads/Thread.h"
#include "platform/system/core/testing/Gate.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

using test::Gate;

/** What a test thread sees; the entry blocks at `release` when asked to, after opening `entered`. */
struct Task {
    INativeThread* thread = nullptr; // not counted: the thread's own reference keeps it
    bool block = false;
    Gate entered;
    Gate release;
    Gate done;
    int runs = 0;
    std::string threadName;
    // Both start as the opposite of what the terminate test expects, so an entry that skipped them
    // would fail it.
    bool sawTerminate = false;
    bool selfWait = true;
};

std::int32_t taskEntry(void* argument) {
    auto& task = *static_cast<Task*>(argument);
    ++task.runs;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    task.threadName = name;
    task.entered.open();
    if (task.block) task.release.wait();
    if (task.thread) {
        task.sawTerminate = task.thread->isTerminateRequested();
        // Asks the thread to wait for itself; the call has to return false, as the entry could
        // never end while it waits.
        task.selfWait = task.thread->wait(-1);
    }
    task.done.open();
    return 7;
}

TEST(NativeThread, RunsItsEntryOnceWithTheArgumentAndName) {
    struct Case {
        const char* name;
        std::string expected;
    };
    // Linux keeps 16 bytes for a thread name with its terminator, so the 25 letters of the long
    // name are cut to the first 15.
    const Case cases[] = {
        {"Search", "Search"},
        {"AVeryLongThreadNameIndeed", "AVeryLongThread"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Task task;
        INativeThread* thread = ZorvCreateNativeThread(&taskEntry, test.name, &task);
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(thread->wait(0)) << "a thread never started counts as ended";
        thread->setPriority(1);
        EXPECT_EQ(thread->getPriority(), 1);
        EXPECT_TRUE(thread->start());
        EXPECT_FALSE(thread->start()) << "a thread runs its entry once";
        EXPECT_TRUE(thread->wait(-1));
        EXPECT_EQ(task.runs, 1);
        EXPECT_EQ(task.threadName, test.expected);
        thread->release(); // the running thread may still hold its own reference for a moment
    }
}

TEST(NativeThread, AnswersItsFacesAndRefusesANullEntry) {
    EXPECT_EQ(ZorvCreateNativeThread(nullptr, "x", nullptr), nullptr);

    Task task;
    INativeThread* thread = ZorvCreateNativeThread(&taskEntry, nullptr, &task);
    void* out = nullptr;
    // Creation gives one reference and the two successful queries add one each, making three. The
    // failed query adds none and clears out, so the releases answer 2, 1 and 0.
    EXPECT_EQ(thread->queryInterface(INativeThread::iid, &out), kResultOk);
    EXPECT_EQ(out, thread);
    EXPECT_EQ(thread->queryInterface(IUnknown::iid, &out), kResultOk);
    EXPECT_EQ(out, thread);
    EXPECT_EQ(thread->queryInterface(ISyncPrimitive::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(thread->release(), 2);
    EXPECT_EQ(thread->release(), 1);
    EXPECT_EQ(thread->release(), 0); // never started: nothing runs, nothing to join
}

TEST(NativeThread, WaitAnswersFalseWhileTheEntryRunsAndTrueOnceItReturned) {
    Task task;
    task.block = true;
    INativeThread* thread = ZorvCreateNativeThread(&taskEntry, "blocked", &task);
    ASSERT_TRUE(thread->start());
    task.entered.wait();
    // Zero only polls and 10 gives up after a limited time, both with the entry held at its gate.
    EXPECT_FALSE(thread->wait(0));
    EXPECT_FALSE(thread->wait(10));
    task.release.open();
    EXPECT_TRUE(thread->wait(-1));
    EXPECT_TRUE(thread->wait(0));
    thread->release();
}

TEST(NativeThread, TerminateOnlyAsksAndFreesNothingUnderTheRunningThread) {
    Task task;
    task.block = true;
    INativeThread* thread = ZorvCreateNativeThread(&taskEntry, "terminate", &task);
    task.thread = thread;
    ASSERT_TRUE(thread->start());
    task.entered.wait();

    EXPECT_FALSE(thread->isTerminateRequested());
    thread->terminate();
    EXPECT_TRUE(thread->isTerminateRequested());
    EXPECT_FALSE(thread->wait(0)) << "terminate must not end the thread";
    // The last outside reference goes while the entry still runs; the entry then uses the object.
    EXPECT_EQ(thread->release(), 1);
    task.release.open();
    // The test has given up its reference, so the object may vanish once the entry returns; it
    // waits on the Task's gate and not on the thread.
    task.done.wait();

    EXPECT_TRUE(task.sawTerminate);
    EXPECT_FALSE(task.selfWait) << "a thread waiting for itself would never end";
    EXPECT_EQ(task.runs, 1);
}

TEST(SyncPrimitive, IsReentrantForItsHolderAndClosedToOthers) {
    ISyncPrimitive* lock = ZorvCreateSyncPrimitive();
    ASSERT_NE(lock, nullptr);
    // Tries the lock from a fresh thread and gives it straight back if taken, so the lock is left
    // as it was. The join makes the captured results ready to read.
    auto tryFromAnotherThread = [lock](bool unlockToo) {
        bool taken = false;
        bool unlocked = false;
        std::thread other([&] {
            if (unlockToo) unlocked = lock->unlock();
            taken = lock->tryLock();
            if (taken) lock->unlock();
        });
        other.join();
        return std::make_pair(taken, unlocked);
    };

    EXPECT_FALSE(lock->unlock()) << "nobody holds it";
    lock->lock();
    lock->lock();
    EXPECT_TRUE(lock->tryLock());
    EXPECT_EQ(tryFromAnotherThread(true), std::make_pair(false, false)) << "only the holder may give it back";
    // Two lock calls and one tryLock make three holds, so two unlocks leave one and other threads
    // stay out; the third frees the lock and a fourth is refused.
    EXPECT_TRUE(lock->unlock());
    EXPECT_TRUE(lock->unlock());
    EXPECT_EQ(tryFromAnotherThread(false).first, false) << "still held once";
    EXPECT_TRUE(lock->unlock());
    EXPECT_FALSE(lock->unlock());
    EXPECT_EQ(tryFromAnotherThread(false).first, true);

    void* out = nullptr;
    EXPECT_EQ(lock->queryInterface(ISyncPrimitive::iid, &out), kResultOk);
    EXPECT_EQ(out, lock);
    EXPECT_EQ(lock->release(), 1);
    EXPECT_EQ(lock->release(), 0);
}

TEST(SyncPrimitive, KeepsThreadsOutOfEachOther) {
    ISyncPrimitive* lock = ZorvCreateSyncPrimitive();
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long total = 0; // guarded by lock alone
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                lock->lock();
                lock->lock();
                // Read and write are split, so two threads inside at once could lose an increment;
                // the sum must be 4 times 20000, or 80000.
                const long seen = total;
                total = seen + 1;
                lock->unlock();
                lock->unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(total, long{kThreads} * kRounds);
    lock->release();
}

} // namespace
} // namespace tz
