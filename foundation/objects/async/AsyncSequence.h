// AsyncSequence: runs a list of asynchronous steps one after another and stands for the whole run as one
// operation.
#pragma once

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace tz {

/** Begins one step: answers the step's operation (the caller owns the reference), or null when the step
    has nothing to do. */
class IAsyncStarter : public IUnknown {
public:
    static constexpr UID iid{0xA1BC718C, 0x3CFE, 0x4DED, 0xB1, 0xFF, 0x61, 0x05, 0xE8, 0xDE, 0x6C, 0x12};
    virtual IAsyncOperation* start() = 0;

protected:
    ~IAsyncStarter() = default;
};

/** A small starter object that calls a function. */
class AsyncStarter : public SimpleInterfaceObject<IAsyncStarter> {
public:
    using Function = std::function<IAsyncOperation*()>;

    explicit AsyncStarter(Function function) : function(std::move(function)) {}
    IAsyncOperation* start() override { return function ? function() : nullptr; }

    /** A new starter; the caller owns its first reference. */
    static IAsyncStarter* make(Function function) { return new AsyncStarter(std::move(function)); }

private:
    Function function;
};

class AsyncSequenceOperation;

/** The steps run in order; a step whose starter answers null is passed over. A completed step starts the
    next; the sequence completes with the last completed step's result. A failed step ends the sequence
    failed when stopOnFailure is set, otherwise the next step runs and the sequence fails only when no
    step is left. A cancelled step cancels the sequence. A finished sequence drops its steps. */
class AsyncSequence : public SimpleInterfaceObject<IAsyncCompletionHandler> {
public:
    class Step : public Object {
    public:
        Step(IAsyncStarter* starter, IAsyncCompletionHandler* handler) : starter(starter), handler(handler) {}

        ObjectRef<IAsyncStarter> starter;
        ObjectRef<IAsyncOperation> operation;
        ObjectRef<IAsyncCompletionHandler> handler;
    };

    AsyncSequence();
    ~AsyncSequence() override;
    AsyncSequence(const AsyncSequence&) = delete;
    AsyncSequence& operator=(const AsyncSequence&) = delete;

    /** Appends a step (starter and handler retained) and answers its index. The handler, when given, hears
        of the step's operation finishing before the sequence reacts. */
    std::int32_t addStep(IAsyncStarter* starter, IAsyncCompletionHandler* handler = nullptr);
    /** Runs the steps and answers the sequence's operation (the caller owns the reference). A sequence
        without steps answers an operation that is already completed. While a run is going on, a second
        start answers a failed operation and leaves the run alone. */
    IAsyncOperation* start();

    /** The running step reports here. Only the step at the current position moves the sequence on. */
    void onCompletion(IAsyncOperation* operation) override;

    void setStopOnFailure(bool state) { stopOnFailure = state; }
    bool getStopOnFailure() const { return stopOnFailure; }
    std::int32_t countSteps() const { return steps.count(); }
    std::int32_t getCurrent() const { return current; }
    bool isRunning() const { return operation.get() != nullptr; }

private:
    friend class AsyncSequenceOperation;

    Step* stepAt(std::int32_t index) const { return static_cast<Step*>(steps.at(index)); }
    /** Starts the next step that has something to do; false when none is left. */
    bool runNext();
    /** Ends the run: forgets the steps and the operation, then gives the operation its result (when one is
        given) and state (completed when still started). */
    void finish(std::int32_t finalState, const Variant* finalResult);
    /** Cancels the running step's operation. */
    void cancelCurrent();

    bool stopOnFailure = false;
    ObjectArray steps;
    std::int32_t current = -1;
    ObjectRef<AsyncSequenceOperation> operation;
};

/** The operation of a running sequence; cancelling it cancels the step that is running. */
class AsyncSequenceOperation : public AsyncOperation {
public:
    explicit AsyncSequenceOperation(AsyncSequence* sequence) : sequence(sequence) {}
    AsyncSequenceOperation(const AsyncSequenceOperation&) = delete;
    AsyncSequenceOperation& operator=(const AsyncSequenceOperation&) = delete;

    /** Cancels the running step while started; nothing otherwise. */
    void cancel() override;

    AsyncSequence* getSequence() const { return sequence.get(); }

private:
    ObjectRef<AsyncSequence> sequence;
};

} // namespace tz
