/*
 * Sends request bodies through the transfer engine and brings progress and outcome back to
 * main-thread observers. Each accepted upload gets a number and an entry in a map; the engine's
 * callbacks post ticks carrying that number, and the main thread looks the entry up, tells its
 * observer and drops it at the end tick. A separate transfer object opens a local file, gives the
 * stream to a handler with itself as observer, and relays what it hears to its own observers.
 * Uploader state is touched on the main thread alone, so it needs no lock.
 */
#include "platform/net/Uploads.h"

#include "platform/net/ByteStream.h"
#include "platform/net/NetMessages.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/TransferTick.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

namespace tz {

namespace {

/** The body for transfer: a seekable stream is sent from where it lies, as it goes out, however large;
   another is read whole first (at most limit bytes). */
bool takeBody(IStream& stream, net::Transfer& transfer, std::int64_t limit) {
    // Seeking to the end yields the size; the seek back matters because the engine sends
    // sourceSize bytes counted from the start.
    if (stream.isSeekable()) {
        const std::int64_t size = stream.seek(0, IStream::kSeekEnd);
        if (size < 0 || stream.seek(0, IStream::kSeekSet) != 0) return false;
        transfer.source = &stream;
        transfer.sourceSize = size;
        return true;
    }
    return net::readStream(stream, transfer.body, limit);
}

} // namespace

// ---- WebUploader -----------------------------------------------------------------------------------------

WebUploader::~WebUploader() { ZorvGetSignalHandler().cancelObserver(this); }

tresult WebUploader::startUpload(const char* method, const char* url, IStream* body,
                                 const WebHeaderSet& headers, IObserver* observer) {
    TZ_ASSERT_MAIN_THREAD();
    auto transfer = std::make_shared<net::Transfer>();
    transfer->method = method ? method : "PUT";
    transfer->url = url ? url : "";
    std::string why;
    // A refused url or an unreadable body is reported by the return value alone: nothing is
    // registered yet, so the observer hears nothing.
    if (!net::isAllowedUrl(transfer->url, why)) return kResultFailed;
    transfer->headers = headers;
    if (body && !takeBody(*body, *transfer, net::getTransferLimits().maxMemoryBody)) return kResultFailed;
    const std::int64_t id = nextId++;
    // The callbacks run on the transfer thread: they only post.
    transfer->onProgress = [this, id] {
        ZorvGetSignalHandler().postMessage(this, new net::TransferTick(false, id), 0);
    };
    transfer->onDone = [this, id] {
        ZorvGetSignalHandler().postMessage(this, new net::TransferTick(true, id), 0);
    };
    // The source is read on the transfer thread until the end comes back: held until then.
    running[id] =
        Running{transfer, retainRef(transfer->source), observer,
                transfer->source ? transfer->sourceSize : static_cast<std::int64_t>(transfer->body.size())};
    // Alive until every transfer's end has come back: the transfer thread posts to this object.
    if (!keepAlive) keepAlive = retainRef(this);
    // Comes last: once started, the engine may post at any moment, so the entry and the
    // self-reference must already be in place.
    net::startTransfer(transfer);
    return kResultOk;
}

void WebUploader::cancelUpload(IObserver* observer) {
    TZ_ASSERT_MAIN_THREAD();
    // Entries stay in the map until their end tick, because the engine may still be reading the
    // source they hold.
    for (auto& [id, upload] : running) {
        if (upload.observer != observer) continue;
        net::cancelTransfer(upload.transfer);
        upload.observer = nullptr; // its end is no longer told
    }
}

void WebUploader::tell(IObserver& observer, const char* id, bool isFloat, double value) {
    VariantData argument;
    argument.type = isFloat ? VariantData::kFloat : VariantData::kInt;
    if (isFloat)
        argument.floatValue = value;
    else
        argument.intValue = static_cast<std::int64_t>(value);
    ObjectRef<IMessage> message = adoptRef(ZorvCreateNetMessage(id, &argument, 1));
    if (message) observer.notify(nullptr, *message);
}

void WebUploader::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    auto* tick = subject ? nullptr : dynamic_cast<net::TransferTick*>(&message);
    if (!tick) return;
    const auto found = running.find(tick->id);
    if (found == running.end()) return;
    // A copy, since the entry is erased below and the observer may start or cancel uploads while
    // it is being told.
    Running upload = found->second;
    if (!tick->done) {
        if (!upload.observer) return;
        // Cleared before the count is read, so bytes sent after the reading can be announced by
        // another tick.
        upload.transfer->progressPending.store(false);
        // 50 of 200 bytes gives 0.25; an empty body gives 0 rather than a division by zero, and
        // anything above 1 is told as 1.
        const double fraction = upload.size > 0 ? static_cast<double>(upload.transfer->sentBytes.load()) /
                                                      static_cast<double>(upload.size)
                                                : 0;
        tell(*upload.observer, upload::kProgressNotify, true, fraction > 1 ? 1.0 : fraction);
        return;
    }
    running.erase(found);
    // After the last upload the self-reference moves into this local, so the object outlives the
    // call to the observer even if nobody else holds it.
    ObjectRef<WebUploader> self = running.empty() ? std::move(keepAlive) : ObjectRef<WebUploader>();
    if (!upload.observer) return;
    // A status of 204 is a success; 404, or a transfer that ended without a finished exchange, is
    // a failure.
    const bool accepted =
        upload.transfer->exchanged && upload.transfer->status >= 200 && upload.transfer->status < 300;
    tell(*upload.observer, upload::kUploadComplete, false,
         static_cast<double>(accepted ? kResultOk : kResultFailed));
}

// ---- FileTransfer ----------------------------------------------------------------------------------------

FileTransfer::FileTransfer(std::string targetUrl, std::string sourcePath, ITransferHandler* handler)
    : target(std::move(targetUrl)), source(std::move(sourcePath)), handler(retainRef(handler)) {
    FileInfo info;
    if (ZorvGetFileSystem().getFileInfo(source.c_str(), info) && !info.isFolder && info.size > 0)
        size = info.size;
}

// The handler forgets the run first, as it was given this object as observer; then pending signals
// are dropped for both roles, subject and observer.
FileTransfer::~FileTransfer() {
    handler->resetUpload();
    ZorvGetSignalHandler().cancelSubject(this);
    ZorvGetSignalHandler().cancelObserver(this);
}

bool FileTransfer::start() {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(source.c_str(), IFileSystem::kModeRead));
    if (!stream) return false;
    // The local stream reference ends on return, so a handler that reads later must hold its own.
    handler->beginUpload(static_cast<IObserver*>(this), stream.get());
    return true;
}

void FileTransfer::cancel() { handler->resetUpload(); }

bool FileTransfer::restart() {
    handler->resetUpload();
    return start();
}

void FileTransfer::addObserver(IObserver* observer) { ZorvGetSignalHandler().addObserver(this, observer); }
void FileTransfer::removeObserver(IObserver* observer) {
    ZorvGetSignalHandler().removeObserver(this, observer);
}
void FileTransfer::signal(IMessage& message) { ZorvGetSignalHandler().signal(this, message); }
void FileTransfer::deferSignal(IMessage* message) { ZorvGetSignalHandler().deferSignal(this, message); }

void FileTransfer::notify(ISubject*, IMessage& message) { signal(message); }

FileTransfer* ZorvCreateFileTransfer(const char* targetUrl, const char* sourcePath,
                                     ITransferHandler* handler) {
    // Refused here because the other methods use the handler unchecked, the destructor included.
    if (!handler) return nullptr;
    return new FileTransfer(targetUrl ? targetUrl : "", sourcePath ? sourcePath : "", handler);
}

} // namespace tz
