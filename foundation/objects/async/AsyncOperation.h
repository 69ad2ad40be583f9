// Asynchronous operations: the one implementation of the platform's operation face — work that finishes
// later, its five states, deferred state changes through the signal queue, ready-made results and
// follow-ups chained behind an operation.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace tz {

/** Work that finishes later. Every state change signals "changed" to the operation's observers; entering
    completed, failed or cancelled also calls the completion handler, which stays installed, so a later
    different terminal state calls it again. Setting the state it already has does nothing. The object
    library installs it as the platform's operation factory (ZorvCreateAsyncOperation) as it loads. */
class AsyncOperation : public Implements<Object, IAsyncOperation, IAsyncOperationControl> {
    DECLARE_CLASS(AsyncOperation, Object)
public:
    AsyncOperation() = default;
    /** The same state, result, handler and context (each retained). Used by clone. */
    AsyncOperation(const AsyncOperation& other);
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    /** Drops what is queued for it, then releases context, handler and result. */
    ~AsyncOperation() override;

    Object* clone() const override;
    /** Takes a deferred "setState" (argument 0: the state); ignores everything else. */
    void notify(ISubject* subject, IMessage& message) override;

    void setState(std::int32_t state) override;
    /** The state changes when the signal queue is next served, on the thread that serves it. */
    void setStateDeferred(std::int32_t state) override;

    std::int32_t getState() const override { return state; }
    void getResult(VariantData& out) const override;
    /** The result keeps its own reference to a string or object, whether value owned one or not. */
    void setResult(const VariantData& value) override;
    void cancel() override { setState(kCancelled); }
    void clearResult() override { result.clear(); }
    void setCompletionHandler(IAsyncCompletionHandler* handler) override;
    void setContext(IUnknown* context) override { this->context.assign(context); }
    IUnknown* getContext() const override;

    const Variant& peekResult() const { return result; }
    IAsyncCompletionHandler* getCompletionHandler() const { return completionHandler.get(); }
    IAsyncOperation* asOperation() { return this; }

    /** A new operation with the result value, completed. */
    static AsyncOperation* createCompleted(const Variant& value = Variant());
    /** A new failed operation. */
    static AsyncOperation* createFailed();
    /** holder takes over operation's reference; a null operation gives holder a new failed one instead,
        so the caller always gets an operation. */
    static ObjectRef<IAsyncOperation>& ensure(ObjectRef<IAsyncOperation>& holder, IAsyncOperation* operation);
    /** Puts into out a follow-up that waits for source, then calls handler (may be null) and takes source's
        result and state. A source that has already finished completes the follow-up before this returns.
        A null source gives out a failed operation. */
    static ObjectRef<IAsyncOperation>& continueWith(IAsyncOperation* source, ObjectRef<IAsyncOperation>& out,
                                                    IAsyncCompletionHandler* handler);

protected:
    std::int32_t state = kNone;
    Variant result;
    ObjectRef<IAsyncCompletionHandler> completionHandler;
    ObjectRef<IUnknown> context;
};

/** Waits for a source operation: when the source finishes, the follow-up calls the caller's handler, takes
    the source's result and then its state. Cancelling it cancels the source. */
class AsyncFollowUp : public Implements<AsyncOperation, IAsyncCompletionHandler> {
public:
    /** Retains source and handler. */
    AsyncFollowUp(IAsyncOperation* source, IAsyncCompletionHandler* handler);
    AsyncFollowUp(const AsyncFollowUp&) = delete;
    AsyncFollowUp& operator=(const AsyncFollowUp&) = delete;
    ~AsyncFollowUp() override;

    void onCompletion(IAsyncOperation* operation) override;
    /** Cancels the source while it is still waited for; nothing afterwards. */
    void cancel() override;

    IAsyncOperation* getSource() const { return source.get(); }
    IAsyncCompletionHandler* asHandler() { return this; }

private:
    ObjectRef<IAsyncOperation> source;
    ObjectRef<IAsyncCompletionHandler> userHandler;
};

/** A small handler object that calls a function. */
class AsyncCompletionHandler : public SimpleInterfaceObject<IAsyncCompletionHandler> {
public:
    using Function = std::function<void(IAsyncOperation* operation)>;

    explicit AsyncCompletionHandler(Function function) : function(std::move(function)) {}
    void onCompletion(IAsyncOperation* operation) override {
        if (function) function(operation);
    }

    /** A new handler; the caller owns its first reference. */
    static IAsyncCompletionHandler* make(Function function) {
        return new AsyncCompletionHandler(std::move(function));
    }

private:
    Function function;
};

} // namespace tz
