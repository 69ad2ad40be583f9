/*
 * Presents a web request as an asynchronous operation that follows the request's state. The
 * operation observes the request from construction to destruction; notify passes progress on to
 * the context and copies state changes, and the request's status becomes the result.
 */
#include "webservice/client/WebRequestOperation.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/Subject.h"

#include <cmath>

namespace tz {

namespace {

/** An integer argument as it is, a floating-point one truncated toward zero (0 when it does not fit). */
std::int64_t truncated(const Variant& value) {
    if (!value.isFloat()) return value.asInt64();
    const double number = value.asDouble();
    // The bound lies just below 2 to the 63rd, so whatever passes can be converted; NaN and the
    // infinities cannot and give 0.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(number);
}

} // namespace

WebRequestOperation::WebRequestOperation(ObjectRef<IWebRequest> followed) : request(std::move(followed)) {
    if (!request) return;
    if (ObjectRef<ISubject> subject = adoptRef(tz::queryInterface<ISubject>(request.get())))
        subject->addObserver(static_cast<IObserver*>(this));
}

// The request may outlive this operation and would otherwise go on notifying a destroyed observer.
WebRequestOperation::~WebRequestOperation() {
    if (!request) return;
    if (ObjectRef<ISubject> subject = adoptRef(tz::queryInterface<ISubject>(request.get())))
        subject->removeObserver(static_cast<IObserver*>(this));
}

tresult WebRequestOperation::queryInterface(const UID& iid, void** out) {
    // Answered by the request itself, so the caller gets the followed request and not this
    // operation.
    if (out && iid == IWebRequest::iid) {
        if (!request) {
            *out = nullptr;
            return kNoInterface;
        }
        return request->queryInterface(iid, out);
    }
    return AsyncOperation::queryInterface(iid, out);
}

void WebRequestOperation::notify(ISubject* subject, IMessage& message) {
    if (!request || !subject) {
        AsyncOperation::notify(subject, message); // deferred state changes
        return;
    }
    // Observers told of a state change may release the last reference, so the operation holds
    // itself until the method is done.
    ObjectRef<WebRequestOperation> keep(this);
    const MutableCString& id = message.getID();
    if (id == "onprogress") {
        IUnknown* context = getContext();
        if (ObjectRef<IWebProgressSink> sink =
                adoptRef(context ? tz::queryInterface<IWebProgressSink>(context) : nullptr))
            sink->updateProgress(message.getArg(0).asDouble(), truncated(message.getArg(1)));
    } else if (id == "onabort") {
        setState(kCancelled);
    }
    // Cancelled is final: whatever state the request reports later is ignored.
    if (state == kCancelled) return;
    const std::int32_t requestState = request->getState();
    if (requestState == state) return;
    // The result is set before the state, so whoever reacts to the new state already finds it.
    if (requestState == kCompleted || requestState == kFailed) onCompleted();
    setState(requestState);
}

// Only asks the request to abort; the state changes when "onabort" reaches notify.
void WebRequestOperation::cancel() {
    ObjectRef<WebRequestOperation> keep(this);
    if (request) request->abort();
}

void WebRequestOperation::onCompleted() { setResult(Variant(request->getStatus())); }

} // namespace tz
