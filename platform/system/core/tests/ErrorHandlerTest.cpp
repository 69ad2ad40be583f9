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
    EXPECT_FALSE(handler.reportError(nullptr));

    EXPECT_EQ(handler.countErrors(), 2);
    ObjectRef<IUnknown> current = adoptRef(handler.getCurrentError());
    EXPECT_EQ(current.get(), second.get());
    ObjectRef<IUnknown> at0 = adoptRef(handler.getError(0));
    EXPECT_EQ(at0.get(), first.get());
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

} // namespace
} // namespace tz
