// The web request of the network library: one HTTP exchange on the transfer thread, reported to its
// observers on the main thread.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/VariantData.h"
#include "platform/net/ByteStream.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/WebInterfaces.h"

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
    std::int32_t getReadyState() const override { return readyState; }
    bool getResponseHeader(const char* name, std::string& value) const override;
    std::int32_t getState() const override { return state; }
    std::int64_t getResponseSize() const override;
    IStream* getResponse() const override { return response.get(); }
    std::int32_t getStatus() const override { return status; }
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
    void notify(ISubject* subject, IMessage& message) override;

private:
    ~WebRequest() override;

    void post(bool done);
    void signalNamed(const char* id, const VariantData* arguments = nullptr, std::int32_t count = 0);
    void finishTransfer();
    void failWithoutExchange();

    std::int32_t readyState = 0;
    std::int32_t state = 0;
    std::int32_t status = 0;
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::map<std::string, std::string> responseHeaders;
    ObjectRef<ByteStream> response;
    std::shared_ptr<Transfer> transfer;
    /** Set while a transfer runs, so the request outlives it. */
    ObjectRef<WebRequest> keepAlive;
};

} // namespace tz::net
