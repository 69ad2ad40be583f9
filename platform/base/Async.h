// The faces of asynchronous operations, their completion handler, and the hook through which the platform
// makes operations of the one implementation the object library installs.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/base/VariantData.h"

#include <atomic>
#include <cstdint>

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

/** The operation face, answered under two identifiers. Results travel in the Variant layout. */
class IAsyncOperation : public IUnknown {
public:
    static constexpr UID iid{0x5395A579, 0xE320, 0x48DB, 0x8B, 0x40, 0x0F, 0xAE, 0x65, 0xB7, 0x2D, 0xFD};
    static constexpr UID iid2{0x26E783FE, 0x62BF, 0x427A, 0xA5, 0x44, 0x6B, 0xD2, 0x71, 0xE8, 0xDC, 0xF0};

    enum State : std::int32_t { kNone = 0, kStarted = 1, kCompleted = 2, kFailed = 3, kCancelled = 4 };
    static constexpr bool isTerminal(std::int32_t state) { return state > kStarted; }

    virtual std::int32_t getState() const = 0;
    /** Copies the result into out: a string or object comes with a reference of out's own, and an owned
        string or object out held before is released first. */
    virtual void getResult(VariantData& out) const = 0;
    /** The operation keeps its own reference to a string or object, whether value owned one or not. */
    virtual void setResult(const VariantData& value) = 0;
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

/** How the maker of an operation moves it on: the operations the hook makes answer this face. */
class IAsyncOperationControl : public IUnknown {
public:
    static constexpr UID iid{0x0C31D2F6, 0x71DB, 0x450B, 0x97, 0x59, 0x81, 0xC0, 0x64, 0xF4, 0xB4, 0xA8};

    /** Enters the state now (a terminal one calls the completion handler). */
    virtual void setState(std::int32_t state) = 0;
    /** Enters the state when the signal queue is next served, never inside this call. */
    virtual void setStateDeferred(std::int32_t state) = 0;

protected:
    ~IAsyncOperationControl() = default;
};

/** Makes a new operation (count 1) in state kNone. */
using AsyncOperationFactory = IAsyncOperation* (*)();

namespace detail {
inline std::atomic<AsyncOperationFactory>& asyncOperationFactory() {
    static std::atomic<AsyncOperationFactory> factory{nullptr};
    return factory;
}
} // namespace detail

/** Installs how the platform makes operations (the object library installs its AsyncOperation as it
    loads); null removes it. */
inline void ZorvSetAsyncOperationFactory(AsyncOperationFactory factory) {
    detail::asyncOperationFactory().store(factory, std::memory_order_release);
}

inline AsyncOperationFactory ZorvGetAsyncOperationFactory() {
    return detail::asyncOperationFactory().load(std::memory_order_acquire);
}

/** A new operation (count 1), or null when no factory is installed or it made none. */
inline IAsyncOperation* ZorvCreateAsyncOperation() {
    AsyncOperationFactory factory = ZorvGetAsyncOperationFactory();
    return factory ? factory() : nullptr;
}

/** Sets the result of an operation made by the hook and enters state, now or (deferred) at the next turn
    of the signal queue. False when the operation has no control face. */
inline bool ZorvFinishAsyncOperation(IAsyncOperation* operation, const VariantData& result,
                                     std::int32_t state, bool deferred) {
    if (!operation) return false;
    IAsyncOperationControl* control = queryInterface<IAsyncOperationControl>(operation);
    if (!control) return false;
    operation->setResult(result);
    if (deferred)
        control->setStateDeferred(state);
    else
        control->setState(state);
    control->release(); // the queried control face
    return true;
}

} // namespace tz
