/*
 * Runs an AsyncSequence through steps scripted by letter and checks which steps start, in what
 * order, and how the run's operation ends. A test scripts its steps, starts the run, then finishes
 * the p steps by hand; the starters report back through the fixture's started log and pending
 * list. Nearly every expectation is read straight after the call that causes it, because the
 * sequence advances inside a step's state change; only a deferred completion needs the signal
 * handler pumped. Reference counts show who still holds what.
 */
#include "foundation/objects/async/AsyncSequence.h"

#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::countOf;

/** Steps scripted by letter: c completes at once with the result 10 × index, f fails at once, x is
    cancelled at once, n has nothing to do, p stays started until the test finishes it. Records which
    steps were asked to start. */
class AsyncSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests share the handler that ZorvGetSignalHandler() returns, so each one resets it on
        // both sides.
        ZorvResetSignalHandler();
        fresh();
    }
    // Leaves operation and pending alone: after a script with p steps, the numbering of
    // finishPending would carry on from the earlier run.
    void fresh() {
        sequence = makeRef<AsyncSequence>();
        started.clear();
    }
    void TearDown() override { ZorvResetSignalHandler(); }

    void script(const char* letters) {
        for (const char* letter = letters; *letter; ++letter) {
            const std::int32_t index = static_cast<std::int32_t>(letter - letters);
            const char kind = *letter;
            ObjectRef<IAsyncStarter> starter;
            starter.adopt(AsyncStarter::make([this, index, kind]() -> IAsyncOperation* {
                // Logged before the outcome is chosen, so steps that fail or have nothing to do
                // show up too: "cnc" gives "0;1;2;".
                started += std::to_string(index) + ";";
                switch (kind) {
                case 'c':
                    return AsyncOperation::createCompleted(Variant(index * 10));
                case 'f':
                    return AsyncOperation::createFailed();
                case 'x': {
                    auto* operation = new AsyncOperation;
                    operation->cancel();
                    return operation;
                }
                case 'p': {
                    auto* operation = new AsyncOperation;
                    operation->setState(IAsyncOperation::kStarted);
                    // The list takes a reference of its own; the one from new goes to the caller
                    // with the returned pointer.
                    pending.emplace_back(operation);
                    return operation;
                }
                default:
                    return nullptr;
                }
            }));
            // Steps are numbered from 0, so script() fits a sequence without steps and is called
            // once per sequence.
            EXPECT_EQ(sequence->addStep(starter.get()), index);
        }
    }
    void run() { operation.adopt(sequence->start()); }
    std::int32_t state() const { return operation->getState(); }
    /** Finishes the pending step operation made n-th. */
    void finishPending(std::size_t n, std::int32_t newState, std::int32_t result = 0) {
        // A failed assertion leaves only this helper, not the test, but it does prevent the access
        // past the end.
        ASSERT_LT(n, pending.size());
        // The result goes in first because setState makes the sequence act at once. That may also
        // start the next p step, which appends to pending, so no reference to an element should be
        // kept across the call.
        pending[n]->setResult(Variant(result));
        pending[n]->setState(newState);
    }

    ObjectRef<AsyncSequence> sequence;
    ObjectRef<IAsyncOperation> operation;
    // Ordered by start and counting p steps only: in "cp", step 1 would be pending[0].
    std::vector<ObjectRef<AsyncOperation>> pending;
    std::string started;
};

// The last step decides the outcome unless the run stops early. "fc" ends completed with 10 from
// step 1, but with stopOnFailure it fails after step 0. A cancelled step ends the run under either
// setting, and the earlier result is not handed out.
TEST_F(AsyncSequenceTest, OutcomesOfStepsThatFinishAtOnce) {
    using Op = IAsyncOperation;
    const struct {
        const char* steps;
        bool stopOnFailure;
        std::int32_t state;
        std::int32_t result; // -1: empty
        const char* started;
    } cases[] = {
        {"", false, Op::kCompleted, -1, ""},          {"c", false, Op::kCompleted, 0, "0;"},
        {"cnc", false, Op::kCompleted, 20, "0;1;2;"}, {"nn", false, Op::kCompleted, -1, "0;1;"},
        {"fc", false, Op::kCompleted, 10, "0;1;"},    {"cf", false, Op::kFailed, -1, "0;1;"},
        {"fc", true, Op::kFailed, -1, "0;"},          {"cxc", false, Op::kCancelled, -1, "0;1;"},
        {"cxc", true, Op::kCancelled, -1, "0;1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.steps) + (c.stopOnFailure ? " stopping on failure" : ""));
        fresh();
        sequence->setStopOnFailure(c.stopOnFailure);
        script(c.steps);
        run();
        ASSERT_NE(operation.get(), nullptr);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(started, c.started);
        Variant result;
        operation->getResult(result);
        // Scripted results are 0, 10, 20 and so on, which leaves negative numbers free to mean
        // empty.
        if (c.result < 0)
            EXPECT_TRUE(result.isEmpty());
        else
            EXPECT_EQ(result.asInt(), c.result);
        // A finished run keeps nothing of its steps and lets go of its operation.
        EXPECT_FALSE(sequence->isRunning());
        EXPECT_EQ(sequence->countSteps(), 0);
        EXPECT_EQ(sequence->getCurrent(), -1);
        operation.reset();
        EXPECT_EQ(countOf(sequence.get()), 1);
    }
}

// pending[1] exists only once step 0 has finished, so the finishing calls cannot be reordered. The
// run's result is that of the last step, 3, not a sum or the first.
TEST_F(AsyncSequenceTest, StepsRunOneAfterAnother) {
    script("ppp");
    run();
    EXPECT_EQ(state(), IAsyncOperation::kStarted);
    EXPECT_EQ(started, "0;");
    finishPending(0, IAsyncOperation::kCompleted, 1);
    EXPECT_EQ(started, "0;1;");
    EXPECT_EQ(sequence->getCurrent(), 1);
    finishPending(1, IAsyncOperation::kCompleted, 2);
    EXPECT_EQ(started, "0;1;2;");
    EXPECT_EQ(state(), IAsyncOperation::kStarted);
    finishPending(2, IAsyncOperation::kCompleted, 3);
    EXPECT_EQ(state(), IAsyncOperation::kCompleted);
    Variant result;
    operation->getResult(result);
    EXPECT_EQ(result.asInt(), 3);

    // Every step operation is free again: only the test holds it.
    for (auto& step : pending)
        EXPECT_EQ(countOf(step.get()), 1) << "only the test holds it";
    pending.clear();
    operation.reset();
    EXPECT_EQ(countOf(sequence.get()), 1);
}

// Cancelling goes through the run's operation, down to the step in progress; step 1 is never asked
// to start.
TEST_F(AsyncSequenceTest, CancellingTheSequenceCancelsTheRunningStep) {
    script("pp");
    run();
    operation->cancel();
    EXPECT_EQ(pending[0]->getState(), IAsyncOperation::kCancelled);
    EXPECT_EQ(state(), IAsyncOperation::kCancelled);
    EXPECT_EQ(started, "0;");
    operation->cancel(); // nothing runs any more
    EXPECT_EQ(state(), IAsyncOperation::kCancelled);
    EXPECT_FALSE(sequence->isRunning());
}

// If a late report from step 0 were taken for step 1, the run would end as failed or cancelled
// here instead of staying started.
TEST_F(AsyncSequenceTest, AFinishedStepReportingAgainDoesNotMoveTheSequence) {
    script("pp");
    run();
    finishPending(0, IAsyncOperation::kCompleted);
    finishPending(0, IAsyncOperation::kFailed);
    finishPending(0, IAsyncOperation::kCancelled);
    EXPECT_EQ(state(), IAsyncOperation::kStarted);
    EXPECT_EQ(sequence->getCurrent(), 1);
    finishPending(1, IAsyncOperation::kCompleted, 5);
    EXPECT_EQ(state(), IAsyncOperation::kCompleted);
}

TEST_F(AsyncSequenceTest, SecondStartWhileRunningFails) {
    script("p");
    run();
    ObjectRef<IAsyncOperation> second;
    // Kept apart from operation, which must go on following the first run. The refusal is an
    // operation in the failed state, not null.
    second.adopt(sequence->start());
    EXPECT_EQ(second->getState(), IAsyncOperation::kFailed);
    EXPECT_EQ(started, "0;");
    finishPending(0, IAsyncOperation::kCompleted);
    EXPECT_EQ(state(), IAsyncOperation::kCompleted);

    // The steps went with the finished run: a new start has nothing to do.
    ObjectRef<IAsyncOperation> again;
    again.adopt(sequence->start());
    EXPECT_EQ(again->getState(), IAsyncOperation::kCompleted);
    EXPECT_EQ(started, "0;");
}

TEST_F(AsyncSequenceTest, StepHandlerHearsBeforeTheSequenceMovesOn) {
    std::string log;
    ObjectRef<IAsyncCompletionHandler> handler;
    handler.adopt(AsyncCompletionHandler::make([&](IAsyncOperation* finished) {
        // Position 0 proves that the sequence had not advanced when the handler ran. Appending
        // would expose a second call, as the handler belongs to the first step only.
        log +=
            "step " + std::to_string(finished->getState()) + " at " + std::to_string(sequence->getCurrent());
    }));
    ObjectRef<IAsyncStarter> starter;
    starter.adopt(AsyncStarter::make([] { return AsyncOperation::createCompleted(); }));
    sequence->addStep(starter.get(), handler.get());
    sequence->addStep(starter.get());
    run();
    EXPECT_EQ(log, "step 2 at 0");
    EXPECT_EQ(state(), IAsyncOperation::kCompleted);
}

TEST_F(AsyncSequenceTest, DeferredStepCompletionWaitsForTheQueue) {
    script("pc");
    run();
    pending[0]->setStateDeferred(IAsyncOperation::kCompleted);
    EXPECT_EQ(started, "0;");
    // Delivers the queued completion; step 1 completes at once, so this single pump also ends the
    // run.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(started, "0;1;");
    EXPECT_EQ(state(), IAsyncOperation::kCompleted);
}

TEST_F(AsyncSequenceTest, CallerMayDropEverythingWhileAStepRuns) {
    script("pp");
    run();
    // Holds no reference, so it may be used only while the step is running.
    AsyncSequence* raw = sequence.get();
    sequence.reset();
    operation.reset();
    // The running step keeps the sequence alive; finishing the steps ends the run and frees it.
    EXPECT_EQ(countOf(raw), 2);
    finishPending(0, IAsyncOperation::kCompleted);
    finishPending(1, IAsyncOperation::kCompleted);
    pending.clear(); // LeakSanitizer reports anything still held
}

} // namespace
} // namespace tz
