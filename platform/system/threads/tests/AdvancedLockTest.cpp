/*
 * Checks a read-write lock's rules from two sides: what the thread that holds it may still ask
 * for, and what other threads get meanwhile. Each test takes a fresh lock from the fixture, holds
 * it in one mode on the test's own thread and probes it through short-lived threads. Holds belong
 * to threads, so a probe that gets in gives its hold back before its thread ends.
 */
#include "platform/system/core/testing/Gate.h"
#include "platform/system/threads/Thread.h"

#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tz::test {
namespace {

constexpr std::int32_t kShared = IAdvancedLock::kShared;
constexpr std::int32_t kExclusive = IAdvancedLock::kExclusive;

/** Runs f on another thread and answers what it answered. */
bool onOtherThread(const std::function<bool()>& f) {
    // A plain bool is enough: join() returns only after f has finished, so the write comes before
    // the read.
    bool answer = false;
    std::thread([&] { answer = f(); }).join();
    return answer;
}

class AdvancedLockTest : public ::testing::Test {
protected:
    // Declared before rw, which is bound to the object it holds; members are initialised in this
    // order.
    ObjectRef<IAdvancedLock> lock = adoptRef(ZorvCreateAdvancedLock());
    IAdvancedLock& rw = *lock;
};

TEST_F(AdvancedLockTest, ReadersShareAndAWriterIsAlone) {
    ASSERT_TRUE(rw.lock(kShared));
    EXPECT_TRUE(onOtherThread([&] { return rw.tryLock(kShared) && rw.unlock(kShared); }))
        << "a second reader gets in at once";
    EXPECT_FALSE(onOtherThread([&] { return rw.tryLock(kExclusive); })) << "no writer among readers";
    ASSERT_TRUE(rw.unlock(kShared));

    ASSERT_TRUE(rw.lock(kExclusive));
    EXPECT_FALSE(onOtherThread([&] { return rw.tryLock(kShared); }));
    EXPECT_FALSE(onOtherThread([&] { return rw.tryLock(kExclusive); }));
    ASSERT_TRUE(rw.unlock(kExclusive));
    EXPECT_TRUE(onOtherThread([&] { return rw.tryLock(kExclusive) && rw.unlock(kExclusive); }));
}

TEST_F(AdvancedLockTest, AWaitingWriterGetsInBeforeNewReaders) {
    ASSERT_TRUE(rw.lock(kShared));
    Gate writerIn, writerDone;
    std::thread writer([&] {
        EXPECT_TRUE(rw.lock(kExclusive)); // waits for the reader
        writerIn.open();
        writerDone.wait();
        EXPECT_TRUE(rw.unlock(kExclusive));
    });
    // Once the writer waits, a new reader is held back; until then it gets in.
    bool readerHeldBack = false;
    // This thread's shared hold keeps the writer out throughout, so a refused shared tryLock can
    // only come from the writer's waiting. The loop is needed because the writer may not have
    // reached lock() yet.
    std::thread probe([&] {
        while (rw.tryLock(kShared)) {
            rw.unlock(kShared);
            std::this_thread::yield();
        }
        readerHeldBack = true;
    });
    probe.join();
    EXPECT_TRUE(readerHeldBack);
    EXPECT_TRUE(rw.tryLock(kShared)) << "a thread that reads already is let in again";
    EXPECT_TRUE(rw.unlock(kShared));

    ASSERT_TRUE(rw.unlock(kShared)); // the last reader leaves: the writer gets in
    // Without this the probe below could run before the writer holds the lock; writerDone then
    // keeps it held until the probe has answered.
    writerIn.wait();
    EXPECT_FALSE(onOtherThread([&] { return rw.tryLock(kShared); }));
    writerDone.open();
    writer.join();
    EXPECT_TRUE(onOtherThread([&] { return rw.tryLock(kShared) && rw.unlock(kShared); }));
}

TEST_F(AdvancedLockTest, RequestsThatWouldWaitForeverAreRefused) {
    struct Case {
        const char* name;
        std::int32_t held;      // the mode this thread holds, -1 for none
        std::int32_t requested; // the mode then asked for
        bool answer;
    };
    const Case cases[] = {
        {"exclusive again", kExclusive, kExclusive, false},
        {"shared while exclusive", kExclusive, kShared, false},
        {"exclusive while shared", kShared, kExclusive, false},
        {"shared again", kShared, kShared, true},
        {"an unknown mode", -1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held >= 0) {
            ASSERT_TRUE(rw.lock(c.held));
        }
        // Uses lock() rather than tryLock(), since the refusal must come at once where waiting
        // could never end; a lock that waited here would hang the test.
        EXPECT_EQ(rw.lock(c.requested), c.answer);
        if (c.answer) {
            EXPECT_TRUE(rw.unlock(c.requested));
        }
        if (c.held >= 0) {
            EXPECT_TRUE(rw.unlock(c.held));
        }
        // Succeeds only when no hold is left. For "shared again" two holds were taken, so both
        // unlocks above must have counted.
        EXPECT_TRUE(rw.tryLock(kExclusive)) << "everything was given back";
        EXPECT_TRUE(rw.unlock(kExclusive));
    }
}

TEST_F(AdvancedLockTest, OnlyAHolderGivesItBack) {
    EXPECT_FALSE(rw.unlock(kShared));
    EXPECT_FALSE(rw.unlock(kExclusive));
    EXPECT_FALSE(rw.unlock(7));
    ASSERT_TRUE(rw.lock(kExclusive));
    EXPECT_FALSE(onOtherThread([&] { return rw.unlock(kExclusive); }));
    // The wrong mode is refused even to the holder and leaves the exclusive hold in place, as the
    // next unlock shows.
    EXPECT_FALSE(rw.unlock(kShared));
    EXPECT_TRUE(rw.unlock(kExclusive));
    ASSERT_TRUE(rw.lock(kShared));
    EXPECT_FALSE(onOtherThread([&] { return rw.unlock(kShared); }));
    EXPECT_TRUE(rw.unlock(kShared));
    EXPECT_FALSE(rw.unlock(kShared));
}

} // namespace
} // namespace tz::test
