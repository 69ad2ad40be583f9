// The asynchronous operation that follows one web request: it mirrors the request's progress and state
// and runs a completion hook once before it takes the final state.
#pragma once

#include "foundation/objects/async/AsyncOperation.h"
#include "platform/base/ObjectRef.h"
#include "platform/net/WebInterfaces.h"

#include <cstdint>

namespace tz {

/** Where an operation's progress goes: its own context, else its handler's when the handler is an
    operation (AsyncOperation::getContext). */
class IWebProgressSink : public IUnknown {
public:
    static constexpr UID iid{0x3E0F6C52, 0x8A41, 0x4B9D, 0xB1, 0x07, 0x5C, 0x22, 0xE9, 0x6A, 0x14, 0xD3};
    /** value: the progress as the request reports it (bytes received); count: the expected total. */
    virtual void updateProgress(double value, std::int64_t count) = 0;

protected:
    ~IWebProgressSink() = default;
};

class WebRequestOperation : public AsyncOperation {
public:
    /** Takes over the caller's reference to request and observes it; state 0. A null request gives an
        operation that never moves by itself. */
    explicit WebRequestOperation(ObjectRef<IWebRequest> request);
    WebRequestOperation(const WebRequestOperation&) = delete;
    WebRequestOperation& operator=(const WebRequestOperation&) = delete;
    ~WebRequestOperation() override;

    /** IWebRequest goes to the web request; the operation faces are the operation's own. */
    tresult queryInterface(const UID& iid, void** out) override;
    void notify(ISubject* subject, IMessage& message) override;
    /** Asks the web request to abort; its "onabort" makes the state 4. */
    void cancel() override;

    IWebRequest* getRequest() const { return request.get(); }

protected:
    /** Called once when the request completed or failed, before the operation takes its state; sets the
        result. This one: the HTTP status as an integer. */
    virtual void onCompleted();

    ObjectRef<IWebRequest> request;
};

} // namespace tz
