// Uploads on the transfer thread and the transfers of local files that a handler carries out: a PUT of a
// whole stream with its header set, its progress as the share of the body sent, its end as a result code.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"
#include "platform/base/Stream.h"
#include "platform/base/Subject.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tz {

namespace net {
struct Transfer;
}

namespace upload {
/** One argument: the fraction done, 0 to 1. */
inline constexpr const char* kProgressNotify = "progressNotify";
/** One argument: the result code, always a number (0 for success). */
inline constexpr const char* kUploadComplete = "uploadComplete";
} // namespace upload

/** The headers of one request, in order. */
using WebHeaderSet = std::vector<std::pair<std::string, std::string>>;

/** Runs uploads: a request of a stream with headers, told to the observer as "progressNotify" and
    "uploadComplete". Main thread. */
class IUploadService : public IUnknown {
public:
    static constexpr UID iid{0x5B0E3A71, 0x9C24, 0x4D6A, 0x8F, 0x13, 0x2A, 0x61, 0xD4, 0x7E, 0x90, 0xC5};
    /** url: UTF-8 text. The observer is not counted: it stays until it hears the end or cancels. */
    virtual tresult startUpload(const char* method, const char* url, IStream* body,
                                const WebHeaderSet& headers, IObserver* observer) = 0;
    /** Stops the uploads this observer hears of; it hears nothing more of them. */
    virtual void cancelUpload(IObserver* observer) = 0;

protected:
    ~IUploadService() = default;
};

/** What carries out a file transfer: it is handed the transfer's observer and the file's stream, and told to
    forget a run when the transfer restarts, is cancelled or goes. */
class ITransferHandler : public IUnknown {
public:
    static constexpr UID iid{0x9D4A4231, 0x5D41, 0x4A73, 0x92, 0x22, 0xE9, 0x59, 0x84, 0xB0, 0xDE, 0x16};
    virtual void beginUpload(IUnknown* observer, IStream* source) = 0;
    virtual void resetUpload() = 0;

protected:
    ~ITransferHandler() = default;
};

/** The uploader of the network library: sends a seekable body as the transfer thread reads it (any size,
    through a bounded buffer; a body that changes size or cannot be read meanwhile fails the upload), reads
    another whole first (at most the transfer limits' memory size), runs it on the transfer thread, and tells
   the observer on the main thread: "progressNotify" with the share of the body sent, "uploadComplete" with 0
   for a 2xx answer and kResultFailed otherwise. */
class WebUploader final : public Counted<IUploadService, IObserver> {
public:
    WebUploader() = default;

    tresult startUpload(const char* method, const char* url, IStream* body, const WebHeaderSet& headers,
                        IObserver* observer) override;
    void cancelUpload(IObserver* observer) override;
    /** No transfer is running (cancelled ones count until their end came back). */
    bool isIdle() const TZ_REQUIRES(theMainThread) { return running.empty(); }

    /** The transfer thread's news, posted to this object. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    ~WebUploader() override;

    class Tick;
    struct Running {
        std::shared_ptr<net::Transfer> transfer;
        ObjectRef<IStream> source;
        IObserver* observer; // not counted
        std::int64_t size;
    };
    void tell(IObserver& observer, const char* id, bool isFloat, double value);

    std::map<std::int64_t, Running> running TZ_GUARDED_BY(theMainThread);
    ObjectRef<WebUploader> keepAlive TZ_GUARDED_BY(theMainThread);
    std::int64_t nextId TZ_GUARDED_BY(theMainThread) = 1;
};

/** A transfer of a local file to a target: its title and size, and the handler that carries it out. The
    transfer is the handler's observer and passes what it hears on to its own observers. Main thread. */
class FileTransfer final : public Counted<ISubject, IObserver> {
public:
    /** sourcePath: a file path. The size is read now (0 when the file cannot be read). */
    FileTransfer(std::string targetUrl, std::string sourcePath, ITransferHandler* handler);

    const std::string& getTarget() const { return target; }
    const std::string& getSource() const { return source; }
    const std::string& getTitle() const {
        TZ_ASSERT_MAIN_THREAD();
        return title;
    }
    void setTitle(std::string text) {
        TZ_ASSERT_MAIN_THREAD();
        title = std::move(text);
    }
    std::int64_t getSize() const { return size; }
    ITransferHandler& getHandler() const { return *handler; }

    /** Opens the file and hands it to the handler; false when the file cannot be opened. */
    bool start();
    /** The handler forgets the run. */
    void cancel();
    /** The handler forgets the run, then it starts again. */
    bool restart();

    // ISubject
    void addObserver(IObserver* observer) override;
    void removeObserver(IObserver* observer) override;
    void signal(IMessage& message) override;
    void deferSignal(IMessage* message) override;

    // IObserver: the handler's news.
    void notify(ISubject* subject, IMessage& message) override;

private:
    ~FileTransfer() override;

    std::string target;
    std::string source;
    std::string title TZ_GUARDED_BY(theMainThread);
    std::int64_t size = 0;
    ObjectRef<ITransferHandler> handler;
};

/** The transfer manager: a new transfer (a reference for the caller) of the local file at sourcePath to
    targetUrl, carried out by handler; null without a handler. */
FileTransfer* ZorvCreateFileTransfer(const char* targetUrl, const char* sourcePath,
                                     ITransferHandler* handler);

} // namespace tz
