#include "foundation/objects/async/AsyncSequence.h"

namespace tz {

// ---- AsyncSequence -----------------------------------------------------------------------------------

AsyncSequence::AsyncSequence() { steps.setOwnsItems(true); }

AsyncSequence::~AsyncSequence() = default;

std::int32_t AsyncSequence::addStep(IAsyncStarter* starter, IAsyncCompletionHandler* handler) {
    const std::int32_t index = steps.count();
    steps.add(new Step(starter, handler));
    return index;
}

IAsyncOperation* AsyncSequence::start() {
    // Restarting would hand the running step's report to the new run.
    if (operation) return AsyncOperation::createFailed();

    ObjectRef<IAsyncCompletionHandler> keep(this);
    current = -1;
    ObjectRef<AsyncSequenceOperation> started;
    started = makeRef<AsyncSequenceOperation>(this);
    operation = started;
    started->setState(IAsyncOperation::kStarted);
    if (!runNext()) finish(IAsyncOperation::kCompleted, nullptr);
    // The steps may all have finished already; the caller gets the operation either way.
    return started.detach();
}

bool AsyncSequence::runNext() {
    for (std::int32_t index = current + 1; index < steps.count(); ++index) {
        current = index;
        ObjectRef<Object> step(stepAt(index));
        auto* entry = static_cast<Step*>(step.get());
        ObjectRef<IAsyncOperation> running;
        if (entry->starter) running.adopt(entry->starter->start());
        if (!running) continue; // nothing to do for this step
        entry->operation = running;
        // A step that has finished already reports during this call.
        running->setCompletionHandler(this);
        return true;
    }
    return false;
}

void AsyncSequence::onCompletion(IAsyncOperation* finished) {
    if (!finished) return;
    ObjectRef<IAsyncCompletionHandler> keep(this);
    ObjectRef<IAsyncOperation> held(finished);

    std::int32_t index = -1;
    for (std::int32_t i = 0; i < steps.count(); ++i) {
        IAsyncOperation* stepOperation = stepAt(i)->operation.get();
        if (stepOperation && (stepOperation == finished || isSameObject(stepOperation, finished))) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    if (ObjectRef<IAsyncCompletionHandler> handler = stepAt(index)->handler) handler->onCompletion(finished);

    // An earlier step that reports again (or a step of a run that has ended) does not move the sequence.
    if (!operation || index != current) return;

    switch (finished->getState()) {
    case IAsyncOperation::kCompleted: {
        if (runNext()) return;
        Variant value;
        finished->getResult(value);
        finish(IAsyncOperation::kCompleted, &value);
        break;
    }
    case IAsyncOperation::kFailed:
        if (!stopOnFailure && runNext()) return;
        finish(IAsyncOperation::kFailed, nullptr);
        break;
    case IAsyncOperation::kCancelled:
        finish(IAsyncOperation::kCancelled, nullptr);
        break;
    default:
        break;
    }
}

void AsyncSequence::finish(std::int32_t finalState, const Variant* finalResult) {
    // Everything is put away before the operation changes: its handler may start this sequence again.
    ObjectRef<AsyncSequenceOperation> finishing(std::move(operation));
    current = -1;
    steps.removeAll();
    if (!finishing) return;
    if (finalResult) finishing->setResult(*finalResult);
    if (finalState != IAsyncOperation::kCompleted || finishing->getState() == IAsyncOperation::kStarted)
        finishing->setState(finalState);
}

void AsyncSequence::cancelCurrent() {
    Step* step = stepAt(current);
    if (!step || !step->operation) return;
    ObjectRef<IAsyncCompletionHandler> keep(this);
    ObjectRef<IAsyncOperation> running(step->operation.get());
    running->cancel();
}

// ---- AsyncSequenceOperation --------------------------------------------------------------------------

void AsyncSequenceOperation::cancel() {
    if (state != kStarted || !sequence) return;
    ObjectRef<IAsyncOperation> keep(asOperation());
    // Only the run this operation stands for.
    if (sequence->operation.get() == this) sequence->cancelCurrent();
}

} // namespace tz
