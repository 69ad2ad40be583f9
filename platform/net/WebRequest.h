// The web request of the network library: one HTTP exchange on the transfer thread, reported to its
// observers on the main thread.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/VariantData.h"
#include "platform/net/ByteStream.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/WebInterfaces.h"
#include "platform/system/threads/MainThread.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tz::net {

/** IWebRequest over the transfer thread. While a transfer runs the request keeps itself alive; the
    transfer thread's news arrive as messages posted to it through the signal handler, and it passes them
    on to its observers as "onprogress", "onreadystatechange", "onload", "onerror" and "onabort". */
class WebRequest final : public Counted<IWebRequest, ISubject, IObserver> {
public:
    WebRequest() = default;

    // IWebRequest
    std::int32_t getReadyState() const override TZ_REQUIRES(theMainThread) { return readyState; }
    bool getResponseHeader(const char* name, std::string& value) const override TZ_REQUIRES(theMainThread);
    std::int32_t getState() const override TZ_REQUIRES(theMainThread) { return state; }
    std::int64_t getResponseSize() const override TZ_REQUIRES(theMainThread);
    IStream* getResponse() const override TZ_REQUIRES(theMainThread) { return response.get(); }
    std::int32_t getStatus() const override TZ_REQUIRES(theMainThread) { return status; }
    void abort() override;
    tresult open(const char* method, const char* url, bool async, const char* user, const char* password,
                 const char* reserved) override;
    tresult setRequestHeader(const char* name, const char* value) override;
    tresult send(IUnknown* body, std::int32_t flags) override;

    // ISubject
    void addObserver(IObserver* observer) override;
    void removeObserver(IObserver* observer) override;
    void signal(IMessage& message) override;
    void deferSignal(IMessage* message) override;

    // IObserver: the transfer thread's posted news.
    void notify(ISubject* subject, IMessage& message) override TZ_REQUIRES(theMainThread);

private:
    ~WebRequest() override;

    void post(bool done);
    void signalNamed(const char* id, const VariantData* arguments = nullptr, std::int32_t count = 0);
    void finishTransfer() TZ_REQUIRES(theMainThread);
    void failWithoutExchange();

    std::int32_t readyState TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t state TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t status TZ_GUARDED_BY(theMainThread) = 0;
    std::string method TZ_GUARDED_BY(theMainThread);
    std::string url TZ_GUARDED_BY(theMainThread);
    std::vector<std::pair<std::string, std::string>> headers TZ_GUARDED_BY(theMainThread);
    std::map<std::string, std::string> responseHeaders TZ_GUARDED_BY(theMainThread);
    ObjectRef<ByteStream> response TZ_GUARDED_BY(theMainThread);
    std::shared_ptr<Transfer> transfer TZ_GUARDED_BY(theMainThread);
    /** Set while a transfer runs, so the request outlives it. */
    ObjectRef<WebRequest> keepAlive TZ_GUARDED_BY(theMainThread);
};

} // namespace tz::net
