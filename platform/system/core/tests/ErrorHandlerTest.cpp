/*
 * Checks how reported errors are collected, kept alive and divided into contexts. Errors reported
 * with no context open go to a list shared by the threads, while an open context belongs to its
 * thread and hides what was reported before it. Ending a context passes its errors on to the one
 * around it, or to the shared list if there is none. The tests follow this by counting errors and
 * by comparing the objects handed back with those reported.
 */
#include "platform/system/core/ErrorHandler.h"

#include "platform/base/ObjectRef.h"
#include "platform/system/threads/tests/TestObjects.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tz {
namespace {

using test::Thing;

class ErrorHandlerTest : public ::testing::Test {
protected:
    // Clearing reaches only the current context's errors, so this empties the shared list only if
    // no earlier test left a context open on this thread.
    void SetUp() override { handler.clearErrors(); }
    void TearDown() override { handler.clearErrors(); }

    IErrorHandler& handler = ZorvGetErrorHandler();
};

TEST_F(ErrorHandlerTest, CollectsInOrderAndTheLastIsCurrent) {
    EXPECT_EQ(handler.countErrors(), 0);
    EXPECT_EQ(handler.getCurrentError(), nullptr);

    auto first = makeRef<Thing>();
    auto second = makeRef<Thing>();
    EXPECT_TRUE(handler.reportError(first.get()));
    EXPECT_TRUE(handler.reportError(second.get()));
    // A null event is refused and not stored: the count below stays at 2.
    EXPECT_FALSE(handler.reportError(nullptr));

    EXPECT_EQ(handler.countErrors(), 2);
    // The handler hands out a reference that the caller owns; adoptRef takes it over without
    // adding another, so it is dropped exactly once.
    ObjectRef<IUnknown> current = adoptRef(handler.getCurrentError());
    EXPECT_EQ(current.get(), second.get());
    ObjectRef<IUnknown> at0 = adoptRef(handler.getError(0));
    EXPECT_EQ(at0.get(), first.get());
    // With two errors the valid indexes are 0 and 1; one past the end and a negative index both
    // answer null.
    EXPECT_EQ(handler.getError(2), nullptr);
    EXPECT_EQ(handler.getError(-1), nullptr);
}

TEST_F(ErrorHandlerTest, KeepsEventsAliveUntilCleared) {
    const int before = Thing::live;
    {
        auto event = makeRef<Thing>();
        handler.reportError(event.get());
    }
    EXPECT_EQ(Thing::live, before + 1); // the handler's own reference
    {
        // What the handler hands out carries a reference of its own.
        ObjectRef<IUnknown> current = adoptRef(handler.getCurrentError());
        // Drops the handler's reference while current still holds its own, so the object outlives
        // the clearing and goes at the end of this block.
        handler.clearErrors();
        EXPECT_EQ(Thing::live, before + 1);
        EXPECT_EQ(handler.countErrors(), 0);
    }
    EXPECT_EQ(Thing::live, before);
}

TEST_F(ErrorHandlerTest, ReportsFromSeveralThreadsAreAllKept) {
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    // These threads open no context, so their reports meet in the shared list, which this thread
    // counts after joining them: 4 * 50 = 200.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < kEach; ++i) {
                auto event = makeRef<Thing>();
                handler.reportError(event.get());
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(handler.countErrors(), kThreads * kEach);
}

TEST_F(ErrorHandlerTest, AContextAnswersForItsOwnErrorsAndHandsThemOnWhenItEnds) {
    auto earlier = makeRef<Thing>();
    handler.reportError(earlier.get());
    // Context 0 stands for no open context, where the shared list answers.
    EXPECT_EQ(handler.getCurrentContext(), 0u);

    const IErrorHandler::Context outer = handler.beginContext();
    EXPECT_EQ(handler.getCurrentContext(), outer);
    EXPECT_EQ(handler.countErrors(), 0) << "an earlier error is no error of this work";
    EXPECT_EQ(handler.getCurrentError(), nullptr);
    auto first = makeRef<Thing>();
    handler.reportError(first.get());

    // The nested context starts empty too: first stays with the outer one and is not counted here.
    const IErrorHandler::Context inner = handler.beginContext();
    EXPECT_NE(inner, outer);
    EXPECT_EQ(handler.countErrors(), 0);
    auto second = makeRef<Thing>();
    handler.reportError(second.get());
    EXPECT_EQ(adoptRef(handler.getCurrentError()).get(), second.get());
    handler.endContext(inner);

    // The nested step's error is now part of the work around it, after its own.
    EXPECT_EQ(handler.getCurrentContext(), outer);
    ASSERT_EQ(handler.countErrors(), 2);
    EXPECT_EQ(adoptRef(handler.getError(0)).get(), first.get());
    EXPECT_EQ(adoptRef(handler.getError(1)).get(), second.get());
    handler.endContext(inner); // ended already: nothing changes
    EXPECT_EQ(handler.getCurrentContext(), outer);

    // Ending the outer context ends one left open inside it.
    handler.beginContext();
    // This goes into the context just opened, whose number was not kept, so only ending the outer
    // one can close it.
    auto third = makeRef<Thing>();
    handler.reportError(third.get());
    handler.endContext(outer);
    EXPECT_EQ(handler.getCurrentContext(), 0u);
    // The shared list already held earlier; the outer context adds first and second, and the one
    // left open inside it adds third: 1 + 2 + 1 = 4, still in the order of reporting.
    ASSERT_EQ(handler.countErrors(), 4);
    EXPECT_EQ(adoptRef(handler.getError(0)).get(), earlier.get());
    EXPECT_EQ(adoptRef(handler.getCurrentError()).get(), third.get());
}

TEST_F(ErrorHandlerTest, ClearingAContextLeavesTheOthersAlone) {
    auto earlier = makeRef<Thing>();
    handler.reportError(earlier.get());
    {
        ScopedErrorContext context;
        auto mine = makeRef<Thing>();
        handler.reportError(mine.get());
        // Empties only this scope's context, which then has nothing to hand on when it ends;
        // earlier is still alone in the shared list.
        handler.clearErrors();
        EXPECT_EQ(handler.countErrors(), 0);
    }
    ASSERT_EQ(handler.countErrors(), 1);
    EXPECT_EQ(adoptRef(handler.getCurrentError()).get(), earlier.get());
}

TEST_F(ErrorHandlerTest, ContextsBelongToTheirThread) {
    // Ends with the test body, before TearDown, so mine has moved to the shared list by the time
    // that is cleared.
    ScopedErrorContext context;
    auto mine = makeRef<Thing>();
    handler.reportError(mine.get());
    // Both starting values differ from the expected 1 and 0, so the checks fail if the thread
    // never sets them.
    std::int32_t seenThere = -1;
    IErrorHandler::Context contextThere = 1;
    std::thread other([&] {
        auto theirs = makeRef<Thing>();
        handler.reportError(theirs.get()); // no context there: the shared list
        seenThere = handler.countErrors();
        contextThere = handler.getCurrentContext();
        handler.endContext(handler.getCurrentContext()); // nothing of this thread's to end
    });
    // The join also makes the two values written by the other thread visible here without a lock.
    other.join();
    EXPECT_EQ(seenThere, 1);
    EXPECT_EQ(contextThere, 0u);
    // The other thread's error went to the shared list, so this context still counts only its own,
    // and the endContext call over there has not closed it.
    EXPECT_EQ(handler.countErrors(), 1);
    EXPECT_EQ(adoptRef(handler.getCurrentError()).get(), mine.get());
}

} // namespace
} // namespace tz
