#include "foundation/objects/async/AsyncOperation.h"

#include "foundation/objects/messages/Message.h"

namespace tz {

// Creatable by name through its record, but not listed in the class library.
DEFINE_CLASS(AsyncOperation, Object, "AsyncOperation");
CLASS_INITIALIZER(AsyncOperation) = ClassDescription::Initializer(AsyncOperation::typeInfo).done();

namespace {
// The platform's alerts and dialogs answer operations of this one implementation.
bool installAsyncOperationFactory() {
    ZorvSetAsyncOperationFactory([]() -> IAsyncOperation* { return (new AsyncOperation)->asOperation(); });
    return true;
}
[[maybe_unused]] const bool asyncOperationFactoryInstalled = installAsyncOperationFactory();
} // namespace

// ---- AsyncOperation ----------------------------------------------------------------------------------

AsyncOperation::AsyncOperation(const AsyncOperation& other)
    : Implements(other), state(other.state), result(other.result), completionHandler(other.completionHandler),
      context(other.context) {}

AsyncOperation::~AsyncOperation() { cancelSignals(); }

Object* AsyncOperation::clone() const { return new AsyncOperation(*this); }

void AsyncOperation::notify(ISubject*, IMessage& message) {
    if (message.getID() != MessageID::kSetState) return;
    // An integer's low 32 bits, a double truncated toward zero, anything else 0.
    setState(message.getArg(0).asInt());
}

void AsyncOperation::setState(std::int32_t newState) {
    if (newState == state) return;
    // The handler or an observer may let go of the last reference to this operation.
    ObjectRef<IAsyncOperation> keep(this);
    state = newState;
    if (isTerminal(newState) && completionHandler) {
        // Held for the call: the handler may replace itself.
        ObjectRef<IAsyncCompletionHandler> handler(completionHandler.get());
        handler->onCompletion(this);
    }
    // A handler that moved the state on has announced that change itself.
    if (state == newState) signalChanged();
}

void AsyncOperation::setStateDeferred(std::int32_t newState) {
    Variant self;
    self.setObject(static_cast<IScriptable*>(this)); // the message holds a reference until delivery
    auto* message = new Message(MessageID::kSetState, Variant(newState), self);
    message->post(static_cast<IObserver*>(this), -1);
}

void AsyncOperation::getResult(VariantData& out) const {
    // out may be a plain VariantData: what it owned goes with this holder, the copy's reference moves over.
    Variant previous;
    static_cast<VariantData&>(previous) = out;
    Variant copy(result);
    static_cast<VariantData&>(out) = copy;
    static_cast<VariantData&>(copy) = VariantData();
}

void AsyncOperation::setResult(const VariantData& value) {
    if (&value == &result) return;
    result = Variant::borrowing(value);
    // A borrowed string or object could go away while the result is still read.
    result.share();
}

void AsyncOperation::setCompletionHandler(IAsyncCompletionHandler* handler) {
    completionHandler.assign(handler);
    if (handler && isTerminal(state)) {
        ObjectRef<IAsyncOperation> keep(this);
        ObjectRef<IAsyncCompletionHandler> held(handler);
        held->onCompletion(this);
    }
}

IUnknown* AsyncOperation::getContext() const {
    if (context) return context.get();
    if (!completionHandler) return nullptr;
    IAsyncOperation* chained = tz::queryInterface<IAsyncOperation>(completionHandler.get());
    if (!chained) return nullptr;
    IUnknown* found = chained->getContext();
    chained->release(); // the queried face
    return found;
}

AsyncOperation* AsyncOperation::createCompleted(const Variant& value) {
    auto* operation = new AsyncOperation;
    operation->setResult(value);
    operation->setState(kCompleted);
    return operation;
}

AsyncOperation* AsyncOperation::createFailed() {
    auto* operation = new AsyncOperation;
    operation->setState(kFailed);
    return operation;
}

ObjectRef<IAsyncOperation>& AsyncOperation::ensure(ObjectRef<IAsyncOperation>& holder,
                                                   IAsyncOperation* operation) {
    holder.adopt(operation ? operation : createFailed()->asOperation());
    return holder;
}

ObjectRef<IAsyncOperation>& AsyncOperation::continueWith(IAsyncOperation* source,
                                                         ObjectRef<IAsyncOperation>& out,
                                                         IAsyncCompletionHandler* handler) {
    if (!source) {
        out.adopt(createFailed()->asOperation());
        return out;
    }
    auto* followUp = new AsyncFollowUp(source, handler);
    out.adopt(followUp->asOperation());
    source->setCompletionHandler(followUp->asHandler());
    return out;
}

// ---- AsyncFollowUp -----------------------------------------------------------------------------------

AsyncFollowUp::AsyncFollowUp(IAsyncOperation* source, IAsyncCompletionHandler* handler)
    : source(source), userHandler(handler) {}

AsyncFollowUp::~AsyncFollowUp() = default;

void AsyncFollowUp::onCompletion(IAsyncOperation* operation) {
    if (!operation) return;
    ObjectRef<IAsyncOperation> keep(asOperation());
    // Releasing source below may otherwise free the operation still being read.
    ObjectRef<IAsyncOperation> finished(operation);
    setState(kStarted);
    if (userHandler) {
        ObjectRef<IAsyncCompletionHandler> handler(userHandler.get());
        handler->onCompletion(operation);
    }
    Variant value;
    operation->getResult(value);
    setResult(value);
    setState(operation->getState());
    source.reset();
}

void AsyncFollowUp::cancel() {
    if (!source) return;
    ObjectRef<IAsyncOperation> keep(asOperation());
    ObjectRef<IAsyncOperation> waitedFor(source.get());
    waitedFor->cancel();
}

} // namespace tz
