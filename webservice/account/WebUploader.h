// The upload service on the network library's transfer thread: a PUT of the whole stream, its progress as
// the share of the body sent, its end as a result code.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/net/TransferEngine.h"
#include "webservice/account/StorageUpload.h"

#include <cstdint>
#include <map>
#include <memory>

namespace tz {

class WebUploader : public Implements<Object, IUploadService> {
public:
    WebUploader() = default;
    ~WebUploader() override;

    /** Reads the body whole (at most the library's memory limit) and starts the transfer; the observer
        hears "progressNotify" (fraction sent) and "uploadComplete" (0 for a 2xx answer, else 0x80004005)
        on the main thread. */
    tresult startUpload(const char* method, const Url& url, IStream* body, const Headers& headers,
                        IObserver* observer) override;
    void cancelUpload(IObserver* observer) override;
    /** No transfer is running (cancelled ones count until their end came back). */
    bool isIdle() const { return running.empty(); }

    /** The transfer thread's news, posted to this object. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    class Tick;
    struct Running {
        std::shared_ptr<net::Transfer> transfer;
        IObserver* observer; // not counted: it stays until it is told the end or cancels
        std::int64_t size;
    };
    std::map<std::int64_t, Running> running;
    ObjectRef<Object> keepAlive;
    std::int64_t nextId = 1;
};

} // namespace tz
