// Asynchronous operations: work that finishes later, its five states, the completion handler, deferred
// state changes through the signal queue, ready-made results and follow-ups chained behind an operation.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace tz {

class IAsyncOperation;

class IAsyncCompletionHandler : public IUnknown {
public:
    static constexpr UID iid{0x2F561B7F, 0x36D0, 0x4C10, 0x8B, 0x01, 0xB0, 0xF3, 0x9D, 0x51, 0x9E, 0xE4};
    /** Called on entering a terminal state (and at once when installed on a finished operation). */
    virtual void onCompletion(IAsyncOperation* operation) = 0;

protected:
    ~IAsyncCompletionHandler() = default;
};

/** The operation face, answered under two identifiers. */
class IAsyncOperation : public IUnknown {
public:
    static constexpr UID iid{0x5395A579, 0xE320, 0x48DB, 0x8B, 0x40, 0x0F, 0xAE, 0x65, 0xB7, 0x2D, 0xFD};
    static constexpr UID iid2{0x26E783FE, 0x62BF, 0x427A, 0xA5, 0x44, 0x6B, 0xD2, 0x71, 0xE8, 0xDC, 0xF0};

    enum State : std::int32_t { kNone = 0, kStarted = 1, kCompleted = 2, kFailed = 3, kCancelled = 4 };
    static constexpr bool isTerminal(std::int32_t state) { return state > kStarted; }

    virtual std::int32_t getState() const = 0;
    /** Copies the result into out; strings and objects come with a reference of out's own. */
    virtual void getResult(Variant& out) const = 0;
    virtual void setResult(const Variant& value) = 0;
    virtual void cancel() = 0;
    virtual void clearResult() = 0;
    /** Retains the new handler and releases the old one; a handler set on a finished operation is called
        at once. */
    virtual void setCompletionHandler(IAsyncCompletionHandler* handler) = 0;
    virtual void setContext(IUnknown* context) = 0;
    /** The context, else the context of a handler that is itself an operation; no new reference. */
    virtual IUnknown* getContext() const = 0;

protected:
    ~IAsyncOperation() = default;
};

/** Work that finishes later. Every state change signals "changed" to the operation's observers; entering
    completed, failed or cancelled also calls the completion handler, which stays installed, so a later
    different terminal state calls it again. Setting the state it already has does nothing. */
class AsyncOperation : public Implements<Object, IAsyncOperation> {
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

    virtual void setState(std::int32_t state);
    /** The state changes when the signal queue is next served, on the thread that serves it. */
    virtual void setStateDeferred(std::int32_t state);

    std::int32_t getState() const override { return state; }
    void getResult(Variant& out) const override { out = result; }
    /** The result keeps its own reference to a string or object, whether value owned one or not. */
    void setResult(const Variant& value) override;
    void cancel() override { setState(kCancelled); }
    void clearResult() override { result.clear(); }
    void setCompletionHandler(IAsyncCompletionHandler* handler) override;
    void setContext(IUnknown* context) override { this->context = context; }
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
