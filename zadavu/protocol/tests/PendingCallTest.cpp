/*
 * Checks how a registry of pending calls gives out call ids, matches answers to calls, cancels
 * calls and tracks nested callers. Apart from the last test, each one builds its own local
 * registry, so ids start at 100 again and no calls carry over between tests. Calls are added with
 * two ids, then ended through an answer message, a direct state change or a cancel. The tests then
 * compare the call's state, the registry's bookkeeping and the states a completion handler
 * recorded. Those three must agree, since a finished call has to notify its handler and give its
 * id back.
 */
#include "zadavu/protocol/PendingCall.h"

#include "foundation/objects/attributes/Attributes.h"
#include "zadavu/protocol/MessageAttributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace tz {
namespace {

constexpr std::int32_t kStarted = IAsyncOperation::kStarted;
constexpr std::int32_t kCompleted = IAsyncOperation::kCompleted;
constexpr std::int32_t kFailed = IAsyncOperation::kFailed;
constexpr std::int32_t kCancelled = IAsyncOperation::kCancelled;

/** A "MethodResponse" as the client reads it; keys left out when not given. */
ObjectRef<MessageAttributes> makeAnswer(std::optional<std::int64_t> callId,
                                        std::optional<std::int64_t> failed, std::optional<Variant> result) {
    // An absent optional leaves its key out altogether, which is different from storing 0. The
    // table in the complete test relies on this to tell a missing "failed" from "failed" set to 0.
    auto answer = makeRef<MessageAttributes>("MethodResponse");
    if (callId) Attributes::setInt64Value(*answer, "callid", *callId);
    if (failed) Attributes::setInt64Value(*answer, "failed", *failed);
    if (result) answer->setAttribute("result", *result);
    return answer;
}

/** Counts the terminal states a call's completion handler saw. */
struct HandlerLog {
    std::vector<std::int32_t> states;
    // The lambda captures this, so a log must stay at its address and outlive any state change of
    // the call it is attached to. A copy would share the handler, which would still write to the
    // first log.
    ObjectRef<IAsyncCompletionHandler> handler = adoptRef(AsyncCompletionHandler::make(
        [this](IAsyncOperation* operation) { states.push_back(operation->getState()); }));
};

TEST(PendingCallRegistry, IdsRunFrom100To227AndThenRunOut) {
    PendingCallRegistry registry;
    // The range holds 227 - 100 + 1 = 128 ids. The local reference is dropped at the end of each
    // pass, yet all 128 calls are still counted afterwards, so the registry itself keeps them
    // alive.
    for (std::int32_t expected = 100; expected <= 227; ++expected) {
        auto call = registry.addCall(1, 2);
        ASSERT_NE(call.get(), nullptr) << expected;
        EXPECT_EQ(call->getCallId(), expected);
        EXPECT_EQ(call->getState(), kStarted);
        EXPECT_TRUE(registry.isCallIdInUse(expected));
    }
    EXPECT_EQ(registry.countFreeCallIds(), 0);
    // With no id left, addCall returns a null reference and leaves the count at 128.
    EXPECT_EQ(registry.addCall(1, 2).get(), nullptr);
    EXPECT_EQ(registry.countCalls(), 128);
}

TEST(PendingCallRegistry, CompleteAppliesTheAnswerToTheCallItNames) {
    const struct {
        const char* what;
        std::optional<std::int64_t> callId; // nullopt: key missing
        std::optional<std::int64_t> failed;
        std::optional<Variant> result;
        bool found;
        std::int32_t state;     // state of call 101 afterwards
        std::int64_t result101; // its result when completed
    } cases[] = {
        {"result completes", 101, 0, Variant(42), true, kCompleted, 42},
        {"missing failed completes", 101, std::nullopt, Variant(7), true, kCompleted, 7},
        {"non-zero failed fails", 101, 1, Variant(42), true, kFailed, 0},
        {"negative failed fails", 101, -3, std::nullopt, true, kFailed, 0},
        {"unknown id changes nothing", 150, 0, Variant(42), false, kStarted, 0},
        {"missing id changes nothing", std::nullopt, 0, Variant(42), false, kStarted, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PendingCallRegistry registry;
        // The first call takes id 100 and acts as a control: an answer naming 101 must leave it
        // started and findable.
        auto first = registry.addCall(1, 2);
        auto second = registry.addCall(1, 2);
        ASSERT_EQ(second->getCallId(), 101);
        HandlerLog log;
        second->setCompletionHandler(log.handler.get());

        EXPECT_EQ(registry.complete(*makeAnswer(c.callId, c.failed, c.result)), c.found);

        EXPECT_EQ(second->getState(), c.state);
        EXPECT_EQ(first->getState(), kStarted);
        EXPECT_EQ(registry.findCall(100), first.get());
        EXPECT_EQ(registry.findCall(101), c.found ? nullptr : second.get());
        EXPECT_EQ(registry.isCallIdInUse(101), !c.found);
        EXPECT_EQ(registry.countCalls(), c.found ? 1 : 2);
        // The result is read only for completed rows; the 0 in the other rows is a filler that is
        // not compared.
        if (c.state == kCompleted) {
            EXPECT_EQ(second->peekResult().asInt64(), c.result101);
        }
        // Comparing the whole list also catches a handler that runs twice, or one that runs when
        // no call matched.
        const std::vector<std::int32_t> seen =
            c.found ? std::vector<std::int32_t>{c.state} : std::vector<std::int32_t>{};
        EXPECT_EQ(log.states, seen);
    }
}

TEST(PendingCallRegistry, AnswerForAFinishedCallOnlyRemovesIt) {
    PendingCallRegistry registry;
    auto call = registry.addCall(1, 2);
    HandlerLog log;
    call->setCompletionHandler(log.handler.get());
    // Setting the state directly notifies the handler but leaves the call registered, so the late
    // answer still finds it and returns true. That answer frees id 100 without changing the state,
    // storing 42 or notifying again.
    call->setState(kCancelled);

    EXPECT_TRUE(registry.complete(*makeAnswer(call->getCallId(), 0, Variant(42))));

    EXPECT_EQ(call->getState(), kCancelled);
    EXPECT_TRUE(call->peekResult().isEmpty());
    EXPECT_EQ(log.states, std::vector<std::int32_t>{kCancelled});
    EXPECT_EQ(registry.countCalls(), 0);
    EXPECT_FALSE(registry.isCallIdInUse(100));
}

TEST(PendingCallRegistry, CancelCallsTakesTheLocalIdOrTheServerId) {
    PendingCallRegistry registry;
    auto ownCall = registry.addCall(5, 9);
    auto sameServer = registry.addCall(6, 9);
    auto otherConnection = registry.addCall(7, 10);
    auto sameLocalOtherServer = registry.addCall(5, 11);
    HandlerLog log;
    sameServer->setCompletionHandler(log.handler.get());

    // One matching id is enough: ownCall (5, 9) matches both, sameServer (6, 9) the second and
    // sameLocalOtherServer (5, 11) the first. Only (7, 10) matches neither, so one of the four
    // calls remains.
    registry.cancelCalls(5, 9);

    EXPECT_EQ(ownCall->getState(), kCancelled);
    EXPECT_EQ(sameServer->getState(), kCancelled);
    EXPECT_EQ(sameLocalOtherServer->getState(), kCancelled);
    EXPECT_EQ(otherConnection->getState(), kStarted);
    EXPECT_EQ(log.states, std::vector<std::int32_t>{kCancelled});
    EXPECT_EQ(registry.countCalls(), 1);
    EXPECT_EQ(registry.findCall(otherConnection->getCallId()), otherConnection.get());
}

TEST(PendingCallRegistry, CancelCallsOffTheMainThreadChangesNothing) {
    ASSERT_TRUE(PendingCallRegistry::isMainThread());
    PendingCallRegistry registry;
    auto call = registry.addCall(5, 9);
    // Starts as true so that the later check for false also proves the worker ran.
    bool workerIsMain = true;
    std::thread worker([&] {
        workerIsMain = PendingCallRegistry::isMainThread();
        registry.cancelCalls(5, 9);
    });
    // The join must come before the checks, because it makes the worker's writes visible to this
    // thread without a lock.
    worker.join();

    EXPECT_FALSE(workerIsMain);
    EXPECT_EQ(call->getState(), kStarted);
    EXPECT_EQ(registry.findCall(100), call.get());
    EXPECT_TRUE(registry.isCallIdInUse(100));
}

// Connections that come and go must not use up the ids of their cancelled calls.
TEST(PendingCallRegistry, CancelledCallsGiveTheirIdsBack) {
    PendingCallRegistry registry;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each round uses up the full id range, so a single id not returned by the cancel would
        // make addCall fail in the next round.
        for (std::int32_t i = 0; i < PendingCallRegistry::kCallIdCount; ++i)
            ASSERT_NE(registry.addCall(round, 100 + round).get(), nullptr) << i;
        registry.cancelCalls(round, 100 + round);
        EXPECT_EQ(registry.countCalls(), 0);
        EXPECT_EQ(registry.countFreeCallIds(), PendingCallRegistry::kCallIdCount);
    }
    auto next = registry.addCall(1, 2);
    ASSERT_NE(next.get(), nullptr);
    EXPECT_EQ(next->getCallId(), 100);
}

TEST(PendingCallRegistry, ObserverMayStartANewCallWhileOneIsCancelled) {
    PendingCallRegistry registry;
    auto call = registry.addCall(5, 9);
    ObjectRef<PendingCall> retry;
    // The handler calls back into the registry while cancelCalls is still running. The new call
    // gets id 100, so the cancelled call's id must be free before its handler runs. Its ids (6,
    // 12) match neither 5 nor 9, so the cancel in progress must leave it registered.
    auto handler =
        adoptRef(AsyncCompletionHandler::make([&](IAsyncOperation*) { retry = registry.addCall(6, 12); }));
    call->setCompletionHandler(handler.get());

    registry.cancelCalls(5, 9);

    ASSERT_NE(retry.get(), nullptr);
    EXPECT_EQ(retry->getCallId(), 100);
    EXPECT_EQ(registry.countCalls(), 1);
    EXPECT_EQ(registry.findCall(100), retry.get());
}

TEST(PendingCallRegistry, CallerStackIsInnermostFirst) {
    PendingCallRegistry registry;
    // An empty stack reports caller 0, and popping it returns false rather than failing.
    EXPECT_EQ(registry.getCurrentCaller(), 0);
    registry.pushCaller(3);
    registry.pushCaller(8);
    EXPECT_EQ(registry.getCurrentCaller(), 8);
    EXPECT_EQ(registry.countCallers(), 2);
    EXPECT_TRUE(registry.popCaller());
    EXPECT_EQ(registry.getCurrentCaller(), 3);
    EXPECT_TRUE(registry.popCaller());
    EXPECT_EQ(registry.getCurrentCaller(), 0);
    EXPECT_FALSE(registry.popCaller());
}

TEST(PendingCallRegistry, InstanceIsMadeOnFirstUseAndStaysTheSame) {
    PendingCallRegistry& registry = PendingCallRegistry::instance();
    EXPECT_EQ(&PendingCallRegistry::instance(), &registry);
    EXPECT_EQ(PendingCallRegistry::peekInstance(), &registry);
}

} // namespace
} // namespace tz
